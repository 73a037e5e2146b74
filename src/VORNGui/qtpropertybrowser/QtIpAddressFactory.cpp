#include "QtIpAddressFactory.h"

#include <QLineEdit>
#include <QRegExpValidator>

#include "QtAddressPattern.h"


class QtIpAddressFactoryPrivate : public EditorFactoryPrivate<QLineEdit> {};

QtIpAddressFactory::QtIpAddressFactory(QObject* parent) : QtAbstractEditorFactory<QtIpAddressPropertyManager>(parent), d_ptr(new QtIpAddressFactoryPrivate) {}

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
    QLineEdit* editor = d_ptr->createEditor(property, parent);
    editor->setValidator(new QRegExpValidator(QRegExp(qtAddressPattern(QStringLiteral("(?:[0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])"), QStringLiteral("\\."), 4)), editor));
    editor->setEchoMode(manager->echoMode(property));
    editor->setReadOnly(manager->isReadOnly(property));
    editor->setPlaceholderText(QStringLiteral("255.255.255.255"));
    editor->setText(QtIpAddressPropertyManager::valueToString(manager->value(property)));
    // The address is handed on when editing finishes (Return or focus out),
    // never half-typed.
    connect(editor, &QLineEdit::editingFinished, this, &QtIpAddressFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtIpAddressFactory::slotEditorDestroyed);
    return editor;
}

void QtIpAddressFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtIpAddressFactory::slotPropertyChanged(QtProperty* property, uint value) {
    const QString text = QtIpAddressPropertyManager::valueToString(value);
    const QList<QLineEdit*> editors = d_ptr->editorsOf(property);
    for (QLineEdit* editor : editors) {
        if (editor->text() == text) continue;
        const bool blocked = editor->blockSignals(true);
        editor->setText(text);
        editor->blockSignals(blocked);
    }
}

void QtIpAddressFactory::slotEchoModeChanged(QtProperty* property, int echoMode) {
    if (!d_ptr->m_createdEditors.contains(property) || !propertyManager(property)) return;
    const QList<QLineEdit*> editors = d_ptr->editorsOf(property);
    for (QLineEdit* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setEchoMode(QLineEdit::EchoMode(echoMode));
        editor->blockSignals(blocked);
    }
}

void QtIpAddressFactory::slotReadOnlyChanged(QtProperty* property, bool readOnly) {
    if (!d_ptr->m_createdEditors.contains(property) || !propertyManager(property)) return;
    const QList<QLineEdit*> editors = d_ptr->editorsOf(property);
    for (QLineEdit* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setReadOnly(readOnly);
        editor->blockSignals(blocked);
    }
}

void QtIpAddressFactory::slotSetValue() {
    QLineEdit* editor = qobject_cast<QLineEdit*>(sender());
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!editor || !property) return;
    QtIpAddressPropertyManager* manager = propertyManager(property);
    if (!manager || manager->isReadOnly(property)) return;
    manager->setValue(property, QtIpAddressPropertyManager::valueToNumeric(editor->text()));
    // The canonical text of the value, also when the value did not change.
    const QString text = QtIpAddressPropertyManager::valueToString(manager->value(property));
    if (editor->text() != text) {
        const bool blocked = editor->blockSignals(true);
        editor->setText(text);
        editor->blockSignals(blocked);
    }
}
