#include "QtMacAddressFactory.h"

#include <QLineEdit>
#include <QRegExpValidator>

#include "QtAddressPattern.h"


class QtMacAddressFactoryPrivate : public EditorFactoryPrivate<QLineEdit> {};

QtMacAddressFactory::QtMacAddressFactory(QObject* parent) : QtAbstractEditorFactory<QtMacAddressPropertyManager>(parent), d_ptr(new QtMacAddressFactoryPrivate) {}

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

QWidget* QtMacAddressFactory::createEditor(QtMacAddressPropertyManager* manager, QtProperty* property, QWidget* parent) {
    QLineEdit* editor = d_ptr->createEditor(property, parent);
    editor->setValidator(new QRegExpValidator(QRegExp(qtAddressPattern(QStringLiteral("(?:[a-fA-F0-9]?[a-fA-F0-9])"), QStringLiteral("\\:"), 6)), editor));
    editor->setEchoMode(manager->echoMode(property));
    editor->setReadOnly(manager->isReadOnly(property));
    editor->setPlaceholderText(QStringLiteral("FF:FF:FF:FF:FF:FF"));
    editor->setText(QtMacAddressPropertyManager::valueToString(manager->value(property)));
    // The address is handed on when editing finishes (Return or focus out),
    // never half-typed.
    connect(editor, &QLineEdit::editingFinished, this, &QtMacAddressFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtMacAddressFactory::slotEditorDestroyed);
    return editor;
}

void QtMacAddressFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtMacAddressFactory::slotPropertyChanged(QtProperty* property, quint64 value) {
    const QString text = QtMacAddressPropertyManager::valueToString(value);
    const QList<QLineEdit*> editors = d_ptr->editorsOf(property);
    for (QLineEdit* editor : editors) {
        if (editor->text() == text) continue;
        const bool blocked = editor->blockSignals(true);
        editor->setText(text);
        editor->blockSignals(blocked);
    }
}

void QtMacAddressFactory::slotEchoModeChanged(QtProperty* property, int echoMode) {
    if (!d_ptr->m_createdEditors.contains(property) || !propertyManager(property)) return;
    const QList<QLineEdit*> editors = d_ptr->editorsOf(property);
    for (QLineEdit* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setEchoMode(QLineEdit::EchoMode(echoMode));
        editor->blockSignals(blocked);
    }
}

void QtMacAddressFactory::slotReadOnlyChanged(QtProperty* property, bool readOnly) {
    if (!d_ptr->m_createdEditors.contains(property) || !propertyManager(property)) return;
    const QList<QLineEdit*> editors = d_ptr->editorsOf(property);
    for (QLineEdit* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setReadOnly(readOnly);
        editor->blockSignals(blocked);
    }
}

void QtMacAddressFactory::slotSetValue() {
    QLineEdit* editor = qobject_cast<QLineEdit*>(sender());
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!editor || !property) return;
    QtMacAddressPropertyManager* manager = propertyManager(property);
    if (!manager || manager->isReadOnly(property)) return;
    manager->setValue(property, QtMacAddressPropertyManager::valueToNumeric(editor->text()));
    // The canonical text of the value, also when the value did not change.
    const QString text = QtMacAddressPropertyManager::valueToString(manager->value(property));
    if (editor->text() != text) {
        const bool blocked = editor->blockSignals(true);
        editor->setText(text);
        editor->blockSignals(blocked);
    }
}
