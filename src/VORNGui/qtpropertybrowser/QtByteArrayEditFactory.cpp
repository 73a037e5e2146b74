/*
 * Connects byte-array properties to their open editors in both directions. A change of the
 * manager's value or read-only flag is copied to the property's editors, and an edit goes from the
 * editor through slotSetValue() to the manager. The private class keeps the link between editors
 * and properties, so the end of either one is reported to it.
 */
#include "QtByteArrayEditFactory.h"

#include "QtByteArrayEditWidget.h"


class QtByteArrayEditFactoryPrivate : public EditorFactoryPrivate<QtByteArrayEditWidget> {};

QtByteArrayEditFactory::QtByteArrayEditFactory(QObject* parent) : QtAbstractEditorFactory<QtByteArrayPropertyManager>(parent), d_ptr(new QtByteArrayEditFactoryPrivate) {}

// Runs in the destructor body, where the bookkeeping in d_ptr is still alive.
QtByteArrayEditFactory::~QtByteArrayEditFactory() { d_ptr->deleteEditors(); }

void QtByteArrayEditFactory::connectPropertyManager(QtByteArrayPropertyManager* manager) {
    connect(manager, &QtByteArrayPropertyManager::valueChanged, this, &QtByteArrayEditFactory::slotPropertyChanged);
    connect(manager, &QtByteArrayPropertyManager::readOnlyChanged, this,
            &QtByteArrayEditFactory::slotReadOnlyChanged);
    // The editors of a destroyed property no longer write to it.
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* property) { d_ptr->propertyDestroyed(property); });
}

void QtByteArrayEditFactory::disconnectPropertyManager(QtByteArrayPropertyManager* manager) {
    // Every connection from the manager to this factory was made in
    // connectPropertyManager (the destroyed() one is gone already).
    disconnect(manager, nullptr, this, nullptr);
}

QWidget* QtByteArrayEditFactory::createEditor(QtByteArrayPropertyManager* manager, QtProperty* property, QWidget* parent) {
    QtByteArrayEditWidget* editor = new QtByteArrayEditWidget(parent);
    d_ptr->initializeEditor(property, editor);
    // Value and flag are set before valueChanged is connected, so filling a new editor can't write
    // back to the manager.
    editor->setValue(manager->value(property));
    editor->setReadOnly(manager->isReadOnly(property));
    connect(editor, &QtByteArrayEditWidget::valueChanged, this, &QtByteArrayEditFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtByteArrayEditFactory::slotEditorDestroyed);
    return editor;
}

void QtByteArrayEditFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

// Open editors follow the manager's value (setValue emits nothing).
void QtByteArrayEditFactory::slotPropertyChanged(QtProperty* property, const QByteArray& changedTo) {
    const QByteArray value = currentValue(property, changedTo);
    const QList<QtByteArrayEditWidget*> editors = d_ptr->editorsOf(property);
    for (QtByteArrayEditWidget* editor : editors) editor->setValue(value);
}

void QtByteArrayEditFactory::slotReadOnlyChanged(QtProperty* property, bool readOnly) {
    const QList<QtByteArrayEditWidget*> editors = d_ptr->editorsOf(property);
    for (QtByteArrayEditWidget* editor : editors) editor->setReadOnly(readOnly);
}

// The sender identifies the editor, so this works only as a connected slot. When the manager takes
// new bytes it emits valueChanged, which returns through slotPropertyChanged() to the editors; the
// one that sent them already holds them, so its setValue() does nothing and the loop ends.
void QtByteArrayEditFactory::slotSetValue(const QByteArray& value) {
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!property) return;
    QtByteArrayPropertyManager* manager = propertyManager(property);
    if (!manager || manager->isReadOnly(property)) return;
    manager->setValue(property, value);
}
