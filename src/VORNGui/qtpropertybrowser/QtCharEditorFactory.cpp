/*
 * Ties open character editors to the manager's values. A new editor is registered with the private
 * class, filled and then connected; from then on manager changes arrive in slotPropertyChanged()
 * and typed characters in slotSetValue(). Both slots look up the other side through the private
 * class.
 */
#include "QtCharEditorFactory.h"

#include "QtCharEdit.h"


class QtCharEditorFactoryPrivate : public EditorFactoryPrivate<QtCharEdit> {};

QtCharEditorFactory::QtCharEditorFactory(QObject* parent) : QtAbstractEditorFactory<QtCharPropertyManager>(parent), d_ptr(new QtCharEditorFactoryPrivate) {}

QtCharEditorFactory::~QtCharEditorFactory() { d_ptr->deleteEditors(); }

void QtCharEditorFactory::connectPropertyManager(QtCharPropertyManager* manager) {
    connect(manager, &QtCharPropertyManager::valueChanged, this, &QtCharEditorFactory::slotPropertyChanged);
    // The editors of a destroyed property no longer write to it.
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* property) { d_ptr->propertyDestroyed(property); });
}

void QtCharEditorFactory::disconnectPropertyManager(QtCharPropertyManager* manager) {
    // Every connection from the manager to this factory was made in
    // connectPropertyManager (the destroyed() one is gone already).
    disconnect(manager, nullptr, this, nullptr);
}

QWidget* QtCharEditorFactory::createEditor(QtCharPropertyManager* manager, QtProperty* property, QWidget* parent) {
    QtCharEdit* editor = new QtCharEdit(parent);
    d_ptr->initializeEditor(property, editor);
    // Filled before the connections are made, so the starting value isn't taken for an edit.
    editor->setValue(manager->value(property));
    connect(editor, &QtCharEdit::valueChanged, this, &QtCharEditorFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtCharEditorFactory::slotEditorDestroyed);
    return editor;
}

void QtCharEditorFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtCharEditorFactory::slotPropertyChanged(QtProperty* property, const QChar& value) {
    const QList<QtCharEdit*> editors = d_ptr->editorsOf(property);
    for (QtCharEdit* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setValue(value);
        // Restores the earlier state rather than false, so an editor blocked by other code stays
        // blocked.
        editor->blockSignals(blocked);
    }
}

// Typing 'a' stores it in the manager, whose valueChanged comes back through
// slotPropertyChanged(); the editor already holds 'a', so its setValue() returns at once and the
// loop ends.
void QtCharEditorFactory::slotSetValue(const QChar& value) {
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!property) return;
    if (QtCharPropertyManager* manager = propertyManager(property)) manager->setValue(property, value);
}
