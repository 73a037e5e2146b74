/*
 * Opens line edits for IPv4 address properties and keeps them in step with the manager. Manager
 * signals arrive at the slots here, which pass them to the shared address-editor code in d_ptr. In
 * the other direction, a finished edit reaches slotSetValue, which finds the property from the
 * sending editor and hands both on with the property's manager.
 */
#include "QtIpAddressFactory.h"

#include "QtAddressEditors.h"

// A class of its own rather than an alias, because the header forward-declares it by this name.
class QtIpAddressFactoryPrivate : public QtAddressEditors<QtIpAddressPropertyManager, uint> {};

QtIpAddressFactory::QtIpAddressFactory(QObject* parent)
    : QtAbstractEditorFactory<QtIpAddressPropertyManager>(parent), d_ptr(new QtIpAddressFactoryPrivate) {}

// Done in the destructor body, while d_ptr still exists: an editor's destroyed() signal leads to
// slotEditorDestroyed, which uses it.
QtIpAddressFactory::~QtIpAddressFactory() { d_ptr->deleteEditors(); }

void QtIpAddressFactory::connectPropertyManager(QtIpAddressPropertyManager* manager) {
    connect(manager, &QtIpAddressPropertyManager::valueChanged, this, &QtIpAddressFactory::slotPropertyChanged);
    connect(manager, &QtIpAddressPropertyManager::echoModeChanged, this, &QtIpAddressFactory::slotEchoModeChanged);
    connect(manager, &QtIpAddressPropertyManager::readOnlyChanged, this, &QtIpAddressFactory::slotReadOnlyChanged);
    // The editors of a destroyed property no longer write to it.
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* property) { d_ptr->propertyDestroyed(property); });
}

void QtIpAddressFactory::disconnectPropertyManager(QtIpAddressPropertyManager* manager) {
    // Every connection from the manager to this factory was made in
    // connectPropertyManager (the destroyed() one is gone already).
    disconnect(manager, nullptr, this, nullptr);
}

QWidget* QtIpAddressFactory::createEditor(QtIpAddressPropertyManager* manager, QtProperty* property, QWidget* parent) {
    // The pattern covers one group: 0 to 199 (leading zeros allowed), 200 to 249, or 250 to 255.
    // Its (?:...) keeps the alternatives together when groups are joined by the escaped dot.
    QLineEdit* editor =
        d_ptr->createAddressEdit(manager, property, parent, QStringLiteral("(?:[0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])"),
                                 QStringLiteral("\\."), 4, QStringLiteral("255.255.255.255"));
    // The address is handed on when editing finishes (Return or focus out),
    // never half-typed.
    connect(editor, &QLineEdit::editingFinished, this, &QtIpAddressFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtIpAddressFactory::slotEditorDestroyed);
    return editor;
}

// destroyed() comes from the QObject destructor, when the QLineEdit part is already gone, so the
// object serves only as a key.
void QtIpAddressFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtIpAddressFactory::slotPropertyChanged(QtProperty* property, uint value) {
    d_ptr->valueChanged(property, currentValue(property, value));
}

void QtIpAddressFactory::slotEchoModeChanged(QtProperty* property, int echoMode) {
    d_ptr->echoModeChanged(propertyManager(property), property, echoMode);
}

void QtIpAddressFactory::slotReadOnlyChanged(QtProperty* property, bool readOnly) {
    d_ptr->readOnlyChanged(propertyManager(property), property, readOnly);
}

void QtIpAddressFactory::slotSetValue() {
    // sender() is set only while a signal is being delivered; in a direct call it is null and the
    // check below returns.
    QLineEdit* editor = qobject_cast<QLineEdit*>(sender());
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!editor || !property) return;
    d_ptr->editFinished(propertyManager(property), property, editor);
}
