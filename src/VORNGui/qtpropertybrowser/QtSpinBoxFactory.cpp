/*
 * Connects int properties to spin boxes in both directions. The manager's signals reach the open
 * editors through the slots and the private object, with the editors' own signals blocked while
 * they are updated. An editor's change reaches the manager through slotSetValue, which depends on
 * sender() to know which property is meant. Connections to a manager are made and dropped as a
 * whole, while those of an editor last as long as the widget.
 */
#include "QtSpinBoxFactory.h"

#include "QtSpinBoxEditors.h"
#include "QxtBaseSpinBox.h"

// Both the editor and the manager work in int here; the template supplies the creation and update
// logic, so a change there affects the 64-bit factory too.
class QtSpinBoxFactoryPrivate : public QtSpinBoxEditors<QxtBaseSpinBox, QtIntPropertyManager, int> {};

QtSpinBoxFactory::QtSpinBoxFactory(QObject* parent)
    : QtAbstractEditorFactory<QtIntPropertyManager>(parent), d_ptr(new QtSpinBoxFactoryPrivate) {}

// The editors must be deleted before d_ptr, whose bookkeeping is updated by slotEditorDestroyed as
// each one goes.
QtSpinBoxFactory::~QtSpinBoxFactory() { d_ptr->deleteEditors(); }

void QtSpinBoxFactory::connectPropertyManager(QtIntPropertyManager* manager) {
    connect(manager, &QtIntPropertyManager::valueChanged, this, &QtSpinBoxFactory::slotPropertyChanged);
    connect(manager, &QtIntPropertyManager::rangeChanged, this, &QtSpinBoxFactory::slotRangeChanged);
    connect(manager, &QtIntPropertyManager::singleStepChanged, this, &QtSpinBoxFactory::slotSingleStepChanged);
    connect(manager, &QtIntPropertyManager::readOnlyChanged, this, &QtSpinBoxFactory::slotReadOnlyChanged);
    // The editors of a destroyed property no longer write to it.
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* property) { d_ptr->propertyDestroyed(property); });
}

void QtSpinBoxFactory::disconnectPropertyManager(QtIntPropertyManager* manager) {
    // Every connection from the manager to this factory was made in
    // connectPropertyManager (the destroyed() one is gone already).
    disconnect(manager, nullptr, this, nullptr);
}

QWidget* QtSpinBoxFactory::createEditor(QtIntPropertyManager* manager, QtProperty* property, QWidget* parent) {
    QxtBaseSpinBox* editor = d_ptr->createSpinBox(manager, property, parent);
    // The signal is named through QSpinBox, the base that declares it, and qOverload<int> picks
    // the numeric form where a text overload exists too.
    connect(editor, qOverload<int>(&QSpinBox::valueChanged), this, &QtSpinBoxFactory::slotSetValue);
    // Lets the private object forget an editor that its view or parent widget deletes, so later
    // manager changes do not touch a dangling pointer.
    connect(editor, &QObject::destroyed, this, &QtSpinBoxFactory::slotEditorDestroyed);
    return editor;
}

void QtSpinBoxFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtSpinBoxFactory::slotPropertyChanged(QtProperty* property, int value) {
    d_ptr->valueChanged(property, currentValue(property, value));
}

void QtSpinBoxFactory::slotRangeChanged(QtProperty* property, int min, int max) {
    d_ptr->rangeChanged(propertyManager(property), property, min, max);
}

void QtSpinBoxFactory::slotSingleStepChanged(QtProperty* property, int step) {
    d_ptr->singleStepChanged(property, step);
}

void QtSpinBoxFactory::slotReadOnlyChanged(QtProperty* property, bool readOnly) {
    // Open editors follow the flag at once, so a property can be locked while it is being edited.
    d_ptr->readOnlyChanged(propertyManager(property), property, readOnly);
}

void QtSpinBoxFactory::slotSetValue(int value) {
    // Gives null when the sender is not an editor known for a property, and the value is then
    // ignored.
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!property) return;
    QtIntPropertyManager* manager = propertyManager(property);
    // The null test has to come first, since the read-only state is asked of the manager itself.
    if (!manager || manager->isReadOnly(property)) return;
    manager->setValue(property, value);
}
