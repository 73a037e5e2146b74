/*
 * Keeps spin boxes and floating-point properties in step in both directions. createEditor fills a
 * new box from the manager and only then connects it. A user's edit travels through slotSetValue
 * into the manager, whose change signals come back to the slots here and update the open editors
 * of that property. The record in d_ptr of which editor belongs to which property is shared by
 * these slots. Updates coming from the manager are made with the editor's signals blocked, so that
 * they do not return as edits.
 */
#include "QtDoubleSpinBoxFactory.h"

#include <QDoubleSpinBox>


class QtDoubleSpinBoxFactoryPrivate : public EditorFactoryPrivate<QDoubleSpinBox> {};

QtDoubleSpinBoxFactory::QtDoubleSpinBoxFactory(QObject* parent) : QtAbstractEditorFactory<QtDoublePropertyManager>(parent), d_ptr(new QtDoubleSpinBoxFactoryPrivate) {}

// Runs in the destructor body, while d_ptr and the connections to destroyed() still exist, so
// slotEditorDestroyed can still be called as the editors go.
QtDoubleSpinBoxFactory::~QtDoubleSpinBoxFactory() { d_ptr->deleteEditors(); }

void QtDoubleSpinBoxFactory::connectPropertyManager(QtDoublePropertyManager* manager) {
    connect(manager, &QtDoublePropertyManager::valueChanged, this, &QtDoubleSpinBoxFactory::slotPropertyChanged);
    connect(manager, &QtDoublePropertyManager::rangeChanged, this, &QtDoubleSpinBoxFactory::slotRangeChanged);
    connect(manager, &QtDoublePropertyManager::singleStepChanged, this, &QtDoubleSpinBoxFactory::slotSingleStepChanged);
    connect(manager, &QtDoublePropertyManager::decimalsChanged, this, &QtDoubleSpinBoxFactory::slotDecimalsChanged);
    connect(manager, &QtDoublePropertyManager::readOnlyChanged, this, &QtDoubleSpinBoxFactory::slotReadOnlyChanged);
    // The editors of a destroyed property no longer write to it.
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* property) { d_ptr->propertyDestroyed(property); });
}

void QtDoubleSpinBoxFactory::disconnectPropertyManager(QtDoublePropertyManager* manager) {
    // Every connection from the manager to this factory was made in
    // connectPropertyManager (the destroyed() one is gone already).
    disconnect(manager, nullptr, this, nullptr);
}

QWidget* QtDoubleSpinBoxFactory::createEditor(QtDoublePropertyManager* manager, QtProperty* property, QWidget* parent) {
    QDoubleSpinBox* editor = d_ptr->createEditor(property, parent);
    editor->setSingleStep(manager->singleStep(property));
    // Decimals come before range and value because the spin box rounds both to its current
    // decimals. With its default of two, 0.127 would be stored as 0.13, and raising the decimals
    // later would not bring the digit back.
    editor->setDecimals(manager->decimals(property));
    // The range must precede the value, since setValue clamps to it: under the default maximum of
    // 99.99 a value of 150 would be shown as 99.99.
    editor->setRange(manager->minimum(property), manager->maximum(property));
    editor->setValue(manager->value(property));
    // Without tracking, a typed 125 is reported once, when editing ends or Enter is pressed, and
    // not as 1, 12 and 125.
    editor->setKeyboardTracking(false);
    editor->setReadOnly(manager->isReadOnly(property));
    // Connected after the box is filled, so that the setup calls above do not reach slotSetValue
    // as if the user had edited.
    connect(editor, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &QtDoubleSpinBoxFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtDoubleSpinBoxFactory::slotEditorDestroyed);
    return editor;
}

void QtDoubleSpinBoxFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtDoubleSpinBoxFactory::slotPropertyChanged(QtProperty* property, double changedTo) {
    const double value = currentValue(property, changedTo);
    const QList<QDoubleSpinBox*> editors = d_ptr->editorsOf(property);
    for (QDoubleSpinBox* editor : editors) {
        if (!(editor->value() != value)) continue;
        // An unblocked setValue would call slotSetValue with the rounded number: if the property
        // holds 1.234 and the box shows two decimals, 1.23 would be written back. Restoring the
        // previous state, not plain false, keeps a block set by an outer caller.
        const bool blocked = editor->blockSignals(true);
        editor->setValue(value);
        editor->blockSignals(blocked);
    }
}

void QtDoubleSpinBoxFactory::slotRangeChanged(QtProperty* property, double min, double max) {
    if (!d_ptr->m_createdEditors.contains(property)) return;
    QtDoublePropertyManager* manager = propertyManager(property);
    if (!manager) return;
    const QList<QDoubleSpinBox*> editors = d_ptr->editorsOf(property);
    for (QDoubleSpinBox* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setRange(min, max);
        // setRange may already have moved the shown number: a box at 5 given the range 10 to 20
        // jumps to 10. With signals blocked the manager does not hear of it, so its own value is
        // set again, after the new range is in force.
        editor->setValue(manager->value(property));
        editor->blockSignals(blocked);
    }
}

// A new step leaves the shown number alone, so there is no need to look up the manager and set the
// value again, as the range and decimals slots do.
void QtDoubleSpinBoxFactory::slotSingleStepChanged(QtProperty* property, double step) {
    const QList<QDoubleSpinBox*> editors = d_ptr->editorsOf(property);
    for (QDoubleSpinBox* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setSingleStep(step);
        editor->blockSignals(blocked);
    }
}

void QtDoubleSpinBoxFactory::slotDecimalsChanged(QtProperty* property, int prec) {
    if (!d_ptr->m_createdEditors.contains(property)) return;
    QtDoublePropertyManager* manager = propertyManager(property);
    if (!manager) return;
    const QList<QDoubleSpinBox*> editors = d_ptr->editorsOf(property);
    for (QDoubleSpinBox* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setDecimals(prec);
        // More decimals do not restore digits the box has rounded away. If the manager holds 1.234
        // and the box shows 1.23, going to three decimals alone gives 1.230; setting the manager's
        // value again gives 1.234.
        editor->setValue(manager->value(property));
        editor->blockSignals(blocked);
    }
}

void QtDoubleSpinBoxFactory::slotReadOnlyChanged(QtProperty* property, bool readOnly) {
    if (!d_ptr->m_createdEditors.contains(property)) return;
    if (!propertyManager(property)) return;
    const QList<QDoubleSpinBox*> editors = d_ptr->editorsOf(property);
    for (QDoubleSpinBox* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        // Read-only stops typing and stepping by the user, but setValue still works, so changes of
        // the property keep reaching the editor.
        editor->setReadOnly(readOnly);
        editor->blockSignals(blocked);
    }
}

// The property is found through sender(), so this slot works only when an editor's signal invokes
// it; in a direct call sender() is null. An editor without a recorded property is ignored, and a
// read-only property refuses the edit here as well as in the widget.
void QtDoubleSpinBoxFactory::slotSetValue(double value) {
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!property) return;
    QtDoublePropertyManager* manager = propertyManager(property);
    if (!manager || manager->isReadOnly(property)) return;
    manager->setValue(property, value);
}
