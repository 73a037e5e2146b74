/*
 * Passes signals between MAC address managers and their line edits, with the editor bookkeeping
 * left to QtAddressEditors. Manager signals enter through the slots and go on to the editors of
 * the property. In the other direction, a finished edit reaches slotSetValue, which finds the
 * property from the sending editor and hands both to editFinished.
 */
#include "QtMacAddressFactory.h"

#include "QtAddressEditors.h"

// An empty subclass, so that the class forward-declared in the header is the shared template bound
// to this manager and quint64.
class QtMacAddressFactoryPrivate : public QtAddressEditors<QtMacAddressPropertyManager, quint64> {};

QtMacAddressFactory::QtMacAddressFactory(QObject* parent)
    : QtAbstractEditorFactory<QtMacAddressPropertyManager>(parent), d_ptr(new QtMacAddressFactoryPrivate) {}

// The editors go while d_ptr still exists, since their destroyed signals can lead back into
// slotEditorDestroyed.
QtMacAddressFactory::~QtMacAddressFactory() { d_ptr->deleteEditors(); }

void QtMacAddressFactory::connectPropertyManager(QtMacAddressPropertyManager* manager) {
    connect(manager, &QtMacAddressPropertyManager::valueChanged, this, &QtMacAddressFactory::slotPropertyChanged);
    connect(manager, &QtMacAddressPropertyManager::echoModeChanged, this, &QtMacAddressFactory::slotEchoModeChanged);
    connect(manager, &QtMacAddressPropertyManager::readOnlyChanged, this, &QtMacAddressFactory::slotReadOnlyChanged);
    // The editors of a destroyed property no longer write to it.
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* property) { d_ptr->propertyDestroyed(property); });
}

void QtMacAddressFactory::disconnectPropertyManager(QtMacAddressPropertyManager* manager) {
    // Every connection from the manager to this factory was made in
    // connectPropertyManager (the destroyed() one is gone already).
    disconnect(manager, nullptr, this, nullptr);
}

QWidget* QtMacAddressFactory::createEditor(QtMacAddressPropertyManager* manager, QtProperty* property,
                                           QWidget* parent) {
    // One group is one or two hexadecimal digits, such as "A" or "0a". The colon and the count of
    // 6 must agree with valueToNumeric in the property manager.
    QLineEdit* editor =
        d_ptr->createAddressEdit(manager, property, parent, QStringLiteral("(?:[a-fA-F0-9]?[a-fA-F0-9])"),
                                 QStringLiteral("\\:"), 6, QStringLiteral("FF:FF:FF:FF:FF:FF"));
    // The address is handed on when editing finishes (Return or focus out),
    // never half-typed.
    connect(editor, &QLineEdit::editingFinished, this, &QtMacAddressFactory::slotSetValue);
    // QObject's destructor emits this signal when the QLineEdit part is already gone, so the slot
    // takes a plain QObject pointer.
    connect(editor, &QObject::destroyed, this, &QtMacAddressFactory::slotEditorDestroyed);
    return editor;
}

void QtMacAddressFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtMacAddressFactory::slotPropertyChanged(QtProperty* property, quint64 value) {
    d_ptr->valueChanged(property, currentValue(property, value));
}

void QtMacAddressFactory::slotEchoModeChanged(QtProperty* property, int echoMode) {
    // The signal carries no manager and a factory can serve several, so the manager is looked up
    // from the property.
    d_ptr->echoModeChanged(propertyManager(property), property, echoMode);
}

void QtMacAddressFactory::slotReadOnlyChanged(QtProperty* property, bool readOnly) {
    d_ptr->readOnlyChanged(propertyManager(property), property, readOnly);
}

void QtMacAddressFactory::slotSetValue() {
    // Works only when invoked by a signal: in a direct call sender() is null, the cast gives null
    // and nothing is written.
    QLineEdit* editor = qobject_cast<QLineEdit*>(sender());
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!editor || !property) return;
    d_ptr->editFinished(propertyManager(property), property, editor);
}
