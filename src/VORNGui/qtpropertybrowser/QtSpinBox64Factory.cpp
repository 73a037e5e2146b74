#include "QtSpinBox64Factory.h"

#include "QLongLongSpinBox.h"


class QtSpinBox64FactoryPrivate : public EditorFactoryPrivate<QLongLongSpinBox> {};

QtSpinBox64Factory::QtSpinBox64Factory(QObject* parent) : QtAbstractEditorFactory<QtInt64PropertyManager>(parent), d_ptr(new QtSpinBox64FactoryPrivate) {}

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
    QLongLongSpinBox* editor = d_ptr->createEditor(property, parent);
    editor->setSingleStep(manager->singleStep(property));
    editor->setRange(manager->minimum(property), manager->maximum(property));
    editor->setValue(manager->value(property));
    editor->setKeyboardTracking(false);
    editor->setReadOnly(manager->isReadOnly(property));
    if (manager->intBase(property) == 16) {
        editor->setDisplayIntegerBase(16);
        editor->setPrefix(QStringLiteral("0x"));
        editor->setBase(16);
        editor->setUpperCase(true);
    }
    connect(editor, qOverload<vn_int64_t>(&QLongLongSpinBox::valueChanged), this, &QtSpinBox64Factory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtSpinBox64Factory::slotEditorDestroyed);
    return editor;
}

void QtSpinBox64Factory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtSpinBox64Factory::slotPropertyChanged(QtProperty* property, vn_int64_t value) {
    const QList<QLongLongSpinBox*> editors = d_ptr->editorsOf(property);
    for (QLongLongSpinBox* editor : editors) {
        if (!(editor->value() != value)) continue;
        const bool blocked = editor->blockSignals(true);
        editor->setValue(value);
        editor->blockSignals(blocked);
    }
}

void QtSpinBox64Factory::slotRangeChanged(QtProperty* property, vn_int64_t min, vn_int64_t max) {
    if (!d_ptr->m_createdEditors.contains(property)) return;
    QtInt64PropertyManager* manager = propertyManager(property);
    if (!manager) return;
    const QList<QLongLongSpinBox*> editors = d_ptr->editorsOf(property);
    for (QLongLongSpinBox* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setRange(min, max);
        editor->setValue(manager->value(property));
        editor->blockSignals(blocked);
    }
}

void QtSpinBox64Factory::slotSingleStepChanged(QtProperty* property, vn_int64_t step) {
    const QList<QLongLongSpinBox*> editors = d_ptr->editorsOf(property);
    for (QLongLongSpinBox* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setSingleStep(step);
        editor->blockSignals(blocked);
    }
}

void QtSpinBox64Factory::slotReadOnlyChanged(QtProperty* property, bool readOnly) {
    if (!d_ptr->m_createdEditors.contains(property)) return;
    if (!propertyManager(property)) return;
    const QList<QLongLongSpinBox*> editors = d_ptr->editorsOf(property);
    for (QLongLongSpinBox* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setReadOnly(readOnly);
        editor->blockSignals(blocked);
    }
}

void QtSpinBox64Factory::slotSetValue(vn_int64_t value) {
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!property) return;
    QtInt64PropertyManager* manager = propertyManager(property);
    if (!manager || manager->isReadOnly(property)) return;
    manager->setValue(property, value);
}
