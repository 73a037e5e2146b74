/*
 * Edits string properties in line edits and applies the manager's pattern, echo mode and read-only
 * flag to them. createEditor reads these settings once; after that, a slot per manager signal
 * brings the open editors up to date. Text goes the other way through slotSetValue when an edit is
 * finished. Editors are updated with their signals blocked, so an update from the manager does not
 * look like one from the user.
 */
#include "QtLineEditFactory.h"

#include <QLineEdit>
#include <QRegExpValidator>


class QtLineEditFactoryPrivate : public EditorFactoryPrivate<QLineEdit> {};

QtLineEditFactory::QtLineEditFactory(QObject* parent) : QtAbstractEditorFactory<QtStringPropertyManager>(parent), d_ptr(new QtLineEditFactoryPrivate) {}

// Has to precede the release of d_ptr, which slotEditorDestroyed uses when an editor goes away.
QtLineEditFactory::~QtLineEditFactory() { d_ptr->deleteEditors(); }

void QtLineEditFactory::connectPropertyManager(QtStringPropertyManager* manager) {
    connect(manager, &QtStringPropertyManager::valueChanged, this, &QtLineEditFactory::slotPropertyChanged);
    connect(manager, &QtStringPropertyManager::regExpChanged, this, &QtLineEditFactory::slotRegExpChanged);
    connect(manager, &QtStringPropertyManager::echoModeChanged, this, &QtLineEditFactory::slotEchoModeChanged);
    connect(manager, &QtStringPropertyManager::readOnlyChanged, this, &QtLineEditFactory::slotReadOnlyChanged);
    // The editors of a destroyed property no longer write to it.
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* property) { d_ptr->propertyDestroyed(property); });
}

void QtLineEditFactory::disconnectPropertyManager(QtStringPropertyManager* manager) {
    // Every connection from the manager to this factory was made in
    // connectPropertyManager (the destroyed() one is gone already).
    disconnect(manager, nullptr, this, nullptr);
}

QWidget* QtLineEditFactory::createEditor(QtStringPropertyManager* manager, QtProperty* property, QWidget* parent) {
    QLineEdit* editor = d_ptr->createEditor(property, parent);
    editor->setEchoMode(manager->echoMode(property));
    editor->setReadOnly(manager->isReadOnly(property));
    const QRegExp regExp = manager->regExp(property);
    // With a validator set, QLineEdit emits editingFinished only for acceptable text, so a text
    // that does not match is not written to the property. The editor is the validator's parent and
    // deletes it.
    if (regExp.isValid()) editor->setValidator(new QRegExpValidator(regExp, editor));
    // setText is not held back by the validator: a stored text that does not match the pattern is
    // still shown.
    editor->setText(manager->value(property));
    // The text reaches the property once, when the user ends the edit
    // (Return or focus out), not at every keystroke.
    connect(editor, &QLineEdit::editingFinished, this, &QtLineEditFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtLineEditFactory::slotEditorDestroyed);
    return editor;
}

// Only the address of the object is of use here; by the time destroyed() is emitted it is no
// longer a QLineEdit.
void QtLineEditFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtLineEditFactory::slotPropertyChanged(QtProperty* property, const QString& changedTo) {
    const QString value = currentValue(property, changedTo);
    const QList<QLineEdit*> editors = d_ptr->editorsOf(property);
    for (QLineEdit* editor : editors) {
        // setText would move the cursor to the end and clear the selection and undo history, so an
        // editor that already shows the value is left alone.
        if (editor->text() == value) continue;
        const bool blocked = editor->blockSignals(true);
        editor->setText(value);
        editor->blockSignals(blocked);
    }
}

void QtLineEditFactory::slotRegExpChanged(QtProperty* property, const QRegExp& regExp) {
    // Nothing to do for a property without open editors, or one whose manager is not attached to
    // this factory.
    if (!d_ptr->m_createdEditors.contains(property) || !propertyManager(property)) return;
    const QList<QLineEdit*> editors = d_ptr->editorsOf(property);
    for (QLineEdit* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        // Fetched before setValidator replaces it. The line edit does not delete a replaced
        // validator, which would otherwise stay as its child until the editor is destroyed.
        const QValidator* oldValidator = editor->validator();
        // An invalid pattern removes the validator, so any text is accepted again.
        editor->setValidator(regExp.isValid() ? new QRegExpValidator(regExp, editor) : nullptr);
        delete oldValidator;
        editor->blockSignals(blocked);
    }
}

void QtLineEditFactory::slotEchoModeChanged(QtProperty* property, int echoMode) {
    if (!d_ptr->m_createdEditors.contains(property) || !propertyManager(property)) return;
    const QList<QLineEdit*> editors = d_ptr->editorsOf(property);
    for (QLineEdit* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        // The signal carries the mode as an int, hence the conversion back to the enum.
        editor->setEchoMode(QLineEdit::EchoMode(echoMode));
        editor->blockSignals(blocked);
    }
}

void QtLineEditFactory::slotReadOnlyChanged(QtProperty* property, bool readOnly) {
    if (!d_ptr->m_createdEditors.contains(property) || !propertyManager(property)) return;
    const QList<QLineEdit*> editors = d_ptr->editorsOf(property);
    for (QLineEdit* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        // Text already typed stays in the editor, but slotSetValue will not store it while the
        // property is read-only.
        editor->setReadOnly(readOnly);
        editor->blockSignals(blocked);
    }
}

void QtLineEditFactory::slotSetValue() {
    auto* editor = qobject_cast<QLineEdit*>(sender());
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!editor || !property) return;
    QtStringPropertyManager* manager = propertyManager(property);
    // Checked again at this point because a read-only line edit can still emit editingFinished
    // when it loses the focus.
    if (!manager || manager->isReadOnly(property)) return;
    manager->setValue(property, editor->text());
}
