// The open line edits of an address editor factory (IPv4 or MAC), kept in step
// with their manager: each takes a validator of N groups of one pattern, the
// property's echo mode, read-only state and the text of its value, and shows
// the canonical text of the value again after an edit.
#ifndef VORNGUI_QTADDRESSEDITORS_H
#define VORNGUI_QTADDRESSEDITORS_H

#include <QLineEdit>
#include <QRegExpValidator>

#include "QtAbstractEditorFactory.h"
#include "QtAddressPattern.h"

template <class Manager, class Value>
class QtAddressEditors : public EditorFactoryPrivate<QLineEdit> {
public:
    QLineEdit* createAddressEdit(Manager* manager, QtProperty* property, QWidget* parent, const QString& group,
                                 const QString& separator, int groups, const QString& placeholder) {
        QLineEdit* editor = createEditor(property, parent);
        editor->setValidator(new QRegExpValidator(QRegExp(qtAddressPattern(group, separator, groups)), editor));
        editor->setEchoMode(manager->echoMode(property));
        editor->setReadOnly(manager->isReadOnly(property));
        editor->setPlaceholderText(placeholder);
        editor->setText(Manager::valueToString(manager->value(property)));
        return editor;
    }

    void valueChanged(QtProperty* property, Value value) {
        const QString text = Manager::valueToString(value);
        const QList<QLineEdit*> editors = editorsOf(property);
        for (QLineEdit* editor : editors) setTextQuietly(editor, text);
    }

    void echoModeChanged(Manager* manager, QtProperty* property, int echoMode) {
        if (!m_createdEditors.contains(property) || !manager) return;
        const QList<QLineEdit*> editors = editorsOf(property);
        for (QLineEdit* editor : editors) {
            const bool blocked = editor->blockSignals(true);
            editor->setEchoMode(QLineEdit::EchoMode(echoMode));
            editor->blockSignals(blocked);
        }
    }

    void readOnlyChanged(Manager* manager, QtProperty* property, bool readOnly) {
        if (!m_createdEditors.contains(property) || !manager) return;
        const QList<QLineEdit*> editors = editorsOf(property);
        for (QLineEdit* editor : editors) {
            const bool blocked = editor->blockSignals(true);
            editor->setReadOnly(readOnly);
            editor->blockSignals(blocked);
        }
    }

    // The editor's text written to its property, unless the property is gone
    // or read-only; the editor then shows the canonical text of the value,
    // also when the value did not change.
    void editFinished(Manager* manager, QtProperty* property, QLineEdit* editor) {
        if (!manager || manager->isReadOnly(property)) return;
        manager->setValue(property, Manager::valueToNumeric(editor->text()));
        setTextQuietly(editor, Manager::valueToString(manager->value(property)));
    }

private:
    static void setTextQuietly(QLineEdit* editor, const QString& text) {
        if (editor->text() == text) return;
        const bool blocked = editor->blockSignals(true);
        editor->setText(text);
        editor->blockSignals(blocked);
    }
};

#endif
