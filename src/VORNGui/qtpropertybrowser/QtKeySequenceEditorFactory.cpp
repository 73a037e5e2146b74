/*
 * Connects key-sequence editors with the properties they edit. A capture or clear in an editor
 * goes through slotSetValue to the manager; the manager's valueChanged then comes back through
 * slotPropertyChanged to all editors of that property. The loop ends because both the manager and
 * the editor ignore a value equal to the one they hold.
 */
#include "QtKeySequenceEditorFactory.h"

#include "QtKeySequenceEdit.h"


class QtKeySequenceEditorFactoryPrivate : public EditorFactoryPrivate<QtKeySequenceEdit> {};

QtKeySequenceEditorFactory::QtKeySequenceEditorFactory(QObject* parent) : QtAbstractEditorFactory<QtKeySequencePropertyManager>(parent), d_ptr(new QtKeySequenceEditorFactoryPrivate) {}

// The editors go first, while d_ptr is still there for slotEditorDestroyed.
QtKeySequenceEditorFactory::~QtKeySequenceEditorFactory() { d_ptr->deleteEditors(); }

void QtKeySequenceEditorFactory::connectPropertyManager(QtKeySequencePropertyManager* manager) {
    connect(manager, &QtKeySequencePropertyManager::valueChanged, this, &QtKeySequenceEditorFactory::slotPropertyChanged);
    // The editors of a destroyed property no longer write to it.
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* property) { d_ptr->propertyDestroyed(property); });
}

// The wildcard also removes the lambda connection, since this factory is its context object.
void QtKeySequenceEditorFactory::disconnectPropertyManager(QtKeySequencePropertyManager* manager) {
    // Every connection from the manager to this factory was made in
    // connectPropertyManager (the destroyed() one is gone already).
    disconnect(manager, nullptr, this, nullptr);
}

QWidget* QtKeySequenceEditorFactory::createEditor(QtKeySequencePropertyManager* manager, QtProperty* property, QWidget* parent) {
    QtKeySequenceEdit* editor = new QtKeySequenceEdit(parent);
    d_ptr->initializeEditor(property, editor);
    // Loading the stored value emits nothing, so it is not written back to the property.
    editor->setKeySequence(manager->value(property));
    connect(editor, &QtKeySequenceEdit::keySequenceChanged, this, &QtKeySequenceEditorFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtKeySequenceEditorFactory::slotEditorDestroyed);
    return editor;
}

void QtKeySequenceEditorFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtKeySequenceEditorFactory::slotPropertyChanged(QtProperty* property, const QKeySequence& value) {
    // The list includes the editor the change came from; it already holds the value and so keeps
    // its capture position.
    const QList<QtKeySequenceEdit*> editors = d_ptr->editorsOf(property);
    for (QtKeySequenceEdit* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setKeySequence(value);
        // Puts back the earlier state instead of false, in case signals were already blocked.
        editor->blockSignals(blocked);
    }
}

// Runs at each captured key, so a two-key shortcut sets the property twice: first to the one-key
// sequence, then to the full one.
void QtKeySequenceEditorFactory::slotSetValue(const QKeySequence& value) {
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!property) return;
    if (QtKeySequencePropertyManager* manager = propertyManager(property)) manager->setValue(property, value);
}
