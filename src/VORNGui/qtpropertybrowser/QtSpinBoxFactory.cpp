#include "QtSpinBoxFactory.h"

#include "QxtBaseSpinBox.h"


class QtSpinBoxFactoryPrivate : public EditorFactoryPrivate<QxtBaseSpinBox> {};

QtSpinBoxFactory::QtSpinBoxFactory(QObject* parent) : QtAbstractEditorFactory<QtIntPropertyManager>(parent), d_ptr(new QtSpinBoxFactoryPrivate) {}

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
    QxtBaseSpinBox* editor = d_ptr->createEditor(property, parent);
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
    connect(editor, qOverload<int>(&QSpinBox::valueChanged), this, &QtSpinBoxFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtSpinBoxFactory::slotEditorDestroyed);
    return editor;
}

void QtSpinBoxFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtSpinBoxFactory::slotPropertyChanged(QtProperty* property, int value) {
    const QList<QxtBaseSpinBox*> editors = d_ptr->editorsOf(property);
    for (QxtBaseSpinBox* editor : editors) {
        if (!(editor->value() != value)) continue;
        const bool blocked = editor->blockSignals(true);
        editor->setValue(value);
        editor->blockSignals(blocked);
    }
}

void QtSpinBoxFactory::slotRangeChanged(QtProperty* property, int min, int max) {
    if (!d_ptr->m_createdEditors.contains(property)) return;
    QtIntPropertyManager* manager = propertyManager(property);
    if (!manager) return;
    const QList<QxtBaseSpinBox*> editors = d_ptr->editorsOf(property);
    for (QxtBaseSpinBox* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setRange(min, max);
        editor->setValue(manager->value(property));
        editor->blockSignals(blocked);
    }
}

void QtSpinBoxFactory::slotSingleStepChanged(QtProperty* property, int step) {
    const QList<QxtBaseSpinBox*> editors = d_ptr->editorsOf(property);
    for (QxtBaseSpinBox* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setSingleStep(step);
        editor->blockSignals(blocked);
    }
}

void QtSpinBoxFactory::slotReadOnlyChanged(QtProperty* property, bool readOnly) {
    if (!d_ptr->m_createdEditors.contains(property)) return;
    if (!propertyManager(property)) return;
    const QList<QxtBaseSpinBox*> editors = d_ptr->editorsOf(property);
    for (QxtBaseSpinBox* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setReadOnly(readOnly);
        editor->blockSignals(blocked);
    }
}

void QtSpinBoxFactory::slotSetValue(int value) {
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!property) return;
    QtIntPropertyManager* manager = propertyManager(property);
    if (!manager || manager->isReadOnly(property)) return;
    manager->setValue(property, value);
}
