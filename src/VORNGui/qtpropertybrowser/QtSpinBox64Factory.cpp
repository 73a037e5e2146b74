/*
 * Connects 64-bit integer properties to spin boxes in both directions. Changes of value, range,
 * step and read-only state come from the manager through the slots and go to the private object,
 * which updates the open editors of that property. A user's edit takes the opposite way through
 * slotSetValue, which finds the property from the sending editor and writes to its manager unless
 * the property is read-only. Editors that already show the reported value are skipped, so an edit
 * does not circle back.
 */
#include "QtSpinBox64Factory.h"

#include "QtSpinBoxEditors.h"
#include "QLongLongSpinBox.h"

// The shared template is bound to vn_int64_t from editor to manager, so values beyond the int
// range are not narrowed on the way.
class QtSpinBox64FactoryPrivate : public QtSpinBoxEditors<QLongLongSpinBox, QtInt64PropertyManager, vn_int64_t> {};

QtSpinBox64Factory::QtSpinBox64Factory(QObject* parent)
    : QtAbstractEditorFactory<QtInt64PropertyManager>(parent), d_ptr(new QtSpinBox64FactoryPrivate) {}

// Deleting the editors triggers slotEditorDestroyed, which still needs d_ptr; hence here and not
// after the members are gone.
QtSpinBox64Factory::~QtSpinBox64Factory() { d_ptr->deleteEditors(); }

void QtSpinBox64Factory::connectPropertyManager(QtInt64PropertyManager* manager) {
    connect(manager, &QtInt64PropertyManager::valueChanged, this, &QtSpinBox64Factory::slotPropertyChanged);
    connect(manager, &QtInt64PropertyManager::rangeChanged, this, &QtSpinBox64Factory::slotRangeChanged);
    connect(manager, &QtInt64PropertyManager::singleStepChanged, this, &QtSpinBox64Factory::slotSingleStepChanged);
    connect(manager, &QtInt64PropertyManager::readOnlyChanged, this, &QtSpinBox64Factory::slotReadOnlyChanged);
    // The editors of a destroyed property no longer write to it.
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* property) { d_ptr->propertyDestroyed(property); });
}

void QtSpinBox64Factory::disconnectPropertyManager(QtInt64PropertyManager* manager) {
    // Every connection from the manager to this factory was made in
    // connectPropertyManager (the destroyed() one is gone already).
    disconnect(manager, nullptr, this, nullptr);
}

QWidget* QtSpinBox64Factory::createEditor(QtInt64PropertyManager* manager, QtProperty* property, QWidget* parent) {
    // The editor arrives filled in and not yet connected, so its initial value is not written back
    // to the property.
    QLongLongSpinBox* editor = d_ptr->createSpinBox(manager, property, parent);
    // qOverload selects the signal that carries the number, which must match the parameter of
    // slotSetValue.
    connect(editor, qOverload<vn_int64_t>(&QLongLongSpinBox::valueChanged), this, &QtSpinBox64Factory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtSpinBox64Factory::slotEditorDestroyed);
    return editor;
}

void QtSpinBox64Factory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtSpinBox64Factory::slotPropertyChanged(QtProperty* property, vn_int64_t value) {
    d_ptr->valueChanged(property, currentValue(property, value));
}

void QtSpinBox64Factory::slotRangeChanged(QtProperty* property, vn_int64_t min, vn_int64_t max) {
    d_ptr->rangeChanged(propertyManager(property), property, min, max);
}

void QtSpinBox64Factory::slotSingleStepChanged(QtProperty* property, vn_int64_t step) {
    d_ptr->singleStepChanged(property, step);
}

void QtSpinBox64Factory::slotReadOnlyChanged(QtProperty* property, bool readOnly) {
    // The private object ignores the change when the manager lookup gives null or no editor is
    // open for the property.
    d_ptr->readOnlyChanged(propertyManager(property), property, readOnly);
}

void QtSpinBox64Factory::slotSetValue(vn_int64_t value) {
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!property) return;
    QtInt64PropertyManager* manager = propertyManager(property);
    // Checked again at the moment of writing, so a read-only property stays unchanged even if an
    // editor still emits a value.
    if (!manager || manager->isReadOnly(property)) return;
    manager->setValue(property, value);
}
