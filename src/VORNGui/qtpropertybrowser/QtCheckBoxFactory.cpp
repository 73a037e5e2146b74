/*
 * Keeps check box editors and boolean properties in step, in both directions. A change in the
 * manager arrives by signal and is shown in each editor that d_ptr lists for the property, with
 * the check box's signals blocked. A click arrives in slotSetValue, which finds the property from
 * the sending editor and writes to its manager. The manager's own signal then refreshes the
 * editors.
 */
#include "QtCheckBoxFactory.h"

#include "QtBoolEdit.h"


class QtCheckBoxFactoryPrivate : public EditorFactoryPrivate<QtBoolEdit> {};

QtCheckBoxFactory::QtCheckBoxFactory(QObject* parent) : QtAbstractEditorFactory<QtBoolPropertyManager>(parent), d_ptr(new QtCheckBoxFactoryPrivate) {}

// Runs in the destructor body, while d_ptr still exists, because a deleted editor emits
// destroyed() and that can still call slotEditorDestroyed.
QtCheckBoxFactory::~QtCheckBoxFactory() { d_ptr->deleteEditors(); }

void QtCheckBoxFactory::connectPropertyManager(QtBoolPropertyManager* manager) {
    connect(manager, &QtBoolPropertyManager::valueChanged, this, &QtCheckBoxFactory::slotPropertyChanged);
    connect(manager, &QtBoolPropertyManager::textVisibleChanged, this, &QtCheckBoxFactory::slotTextVisibleChanged);
    // The editors of a destroyed property no longer write to it.
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* property) { d_ptr->propertyDestroyed(property); });
}

void QtCheckBoxFactory::disconnectPropertyManager(QtBoolPropertyManager* manager) {
    // Every connection from the manager to this factory was made in
    // connectPropertyManager (the destroyed() one is gone already).
    disconnect(manager, nullptr, this, nullptr);
}

QWidget* QtCheckBoxFactory::createEditor(QtBoolPropertyManager* manager, QtProperty* property, QWidget* parent) {
    QtBoolEdit* editor = d_ptr->createEditor(property, parent);
    editor->setChecked(manager->value(property));
    editor->setTextVisible(manager->textVisible(property));
    // Connected after the initial state is set, so filling a new editor does not write the value
    // back to the manager.
    connect(editor, &QtBoolEdit::toggled, this, &QtCheckBoxFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtCheckBoxFactory::slotEditorDestroyed);
    return editor;
}

void QtCheckBoxFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtCheckBoxFactory::slotPropertyChanged(QtProperty* property, bool changedTo) {
    const bool value = currentValue(property, changedTo);
    const QList<QtBoolEdit*> editors = d_ptr->editorsOf(property);
    for (QtBoolEdit* editor : editors) {
        // Without the block, showing a value would come back through toggled() and slotSetValue as
        // if the user had clicked.
        editor->blockCheckBoxSignals(true);
        editor->setChecked(value);
        editor->blockCheckBoxSignals(false);
    }
}

void QtCheckBoxFactory::slotTextVisibleChanged(QtProperty* property, bool textVisible) {
    if (!propertyManager(property)) return;
    const QList<QtBoolEdit*> editors = d_ptr->editorsOf(property);
    for (QtBoolEdit* editor : editors) editor->setTextVisible(textVisible);
}

void QtCheckBoxFactory::slotSetValue(bool value) {
    // sender() identifies the editor, so this slot works only when an editor's signal invokes it.
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!property) return;
    if (QtBoolPropertyManager* manager = propertyManager(property)) manager->setValue(property, value);
}
