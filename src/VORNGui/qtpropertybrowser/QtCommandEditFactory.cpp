/*
 * Turns button presses into command notifications. A click reaches slotSetValue, which resolves
 * the property from the sender and calls setValue on the manager, and that emits valueChanged even
 * for an unchanged value. In the other direction, value and read-only changes are applied to the
 * open buttons with their signals blocked.
 */
#include "QtCommandEditFactory.h"

#include <QPushButton>


class QtCommandEditFactoryPrivate : public EditorFactoryPrivate<QPushButton> {};

QtCommandEditFactory::QtCommandEditFactory(QObject* parent) : QtAbstractEditorFactory<QtCommandPropertyManager>(parent), d_ptr(new QtCommandEditFactoryPrivate) {}

// The editors go while d_ptr still exists, since their destroyed() signals can call back into this
// factory.
QtCommandEditFactory::~QtCommandEditFactory() { d_ptr->deleteEditors(); }

void QtCommandEditFactory::connectPropertyManager(QtCommandPropertyManager* manager) {
    connect(manager, &QtCommandPropertyManager::valueChanged, this, &QtCommandEditFactory::slotPropertyChanged);
    connect(manager, &QtCommandPropertyManager::readOnlyChanged, this, &QtCommandEditFactory::slotReadOnlyChanged);
    // The editors of a destroyed property no longer write to it.
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* property) { d_ptr->propertyDestroyed(property); });
}

void QtCommandEditFactory::disconnectPropertyManager(QtCommandPropertyManager* manager) {
    // Every connection from the manager to this factory was made in
    // connectPropertyManager (the destroyed() one is gone already).
    disconnect(manager, nullptr, this, nullptr);
}

QWidget* QtCommandEditFactory::createEditor(QtCommandPropertyManager* manager, QtProperty* property, QWidget* parent) {
    QPushButton* editor = d_ptr->createEditor(property, parent);
    // Takes the read-only state at creation; later changes arrive through slotReadOnlyChanged.
    editor->setEnabled(!manager->isReadOnly(property));
    editor->setText(tr("Execute"));
    // clicked() fires on each press, even when the checked state stays the same. A button that is
    // not checkable passes false each time, and the manager still reports every call.
    connect(editor, &QPushButton::clicked, this, &QtCommandEditFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtCommandEditFactory::slotEditorDestroyed);
    return editor;
}

void QtCommandEditFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtCommandEditFactory::slotPropertyChanged(QtProperty* property, bool value) {
    const QList<QPushButton*> editors = d_ptr->editorsOf(property);
    for (QPushButton* editor : editors) {
        if (editor->isChecked() == value) continue;
        // Keeps the previous blocking state and restores it below, so a block set by someone else
        // is not lifted early.
        const bool blocked = editor->blockSignals(true);
        editor->setChecked(value);
        editor->blockSignals(blocked);
    }
}

void QtCommandEditFactory::slotReadOnlyChanged(QtProperty* property, bool readOnly) {
    // Nothing to do without an editor for the property, or when its manager does not belong to
    // this factory.
    if (!d_ptr->m_createdEditors.contains(property) || !propertyManager(property)) return;
    const QList<QPushButton*> editors = d_ptr->editorsOf(property);
    for (QPushButton* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setEnabled(!readOnly);
        editor->blockSignals(blocked);
    }
}

void QtCommandEditFactory::slotSetValue(bool value) {
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!property) return;
    QtCommandPropertyManager* manager = propertyManager(property);
    // Checked here as well as through the disabled button, because the manager's setValue does not
    // look at the read-only flag itself.
    if (!manager || manager->isReadOnly(property)) return;
    manager->setValue(property, value);
}
