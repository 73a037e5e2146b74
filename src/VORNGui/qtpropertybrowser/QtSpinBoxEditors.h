// The open spin boxes of an integer editor factory (int or 64-bit), kept in
// step with their manager: made from the property's step, range, value and
// read-only state (hexadecimal with "0x" when the property's base is 16 at the
// time the editor is made), and updated without echoing their own signals back
// when the manager changes the property.
#ifndef VORNGUI_QTSPINBOXEDITORS_H
#define VORNGUI_QTSPINBOXEDITORS_H

#include <QStringLiteral>

#include "QtRangeEditors.h"

template <class Editor, class Manager, class Value>
class QtSpinBoxEditors : public QtRangeEditors<Editor, Manager, Value> {
public:
    Editor* createSpinBox(Manager* manager, QtProperty* property, QWidget* parent) {
        Editor* editor = this->createEditor(property, parent);
        editor->setSingleStep(manager->singleStep(property));
        editor->setRange(manager->minimum(property), manager->maximum(property));
        editor->setKeyboardTracking(false);
        editor->setReadOnly(manager->isReadOnly(property));
        if (manager->intBase(property) == 16) {
            editor->setDisplayIntegerBase(16);
            editor->setPrefix(QStringLiteral("0x"));
            editor->setBase(16);
            editor->setUpperCase(true);
        }
        // The value last: its text then has the base and prefix it is shown
        // with from now on.
        editor->setValue(manager->value(property));
        return editor;
    }

    void valueChanged(QtProperty* property, Value value) {
        const QList<Editor*> editors = this->editorsOf(property);
        for (Editor* editor : editors) {
            if (editor->value() == value) continue;
            const bool blocked = editor->blockSignals(true);
            editor->setValue(value);
            editor->blockSignals(blocked);
        }
    }

    void readOnlyChanged(Manager* manager, QtProperty* property, bool readOnly) {
        if (!this->m_createdEditors.contains(property) || !manager) return;
        const QList<Editor*> editors = this->editorsOf(property);
        for (Editor* editor : editors) {
            const bool blocked = editor->blockSignals(true);
            editor->setReadOnly(readOnly);
            editor->blockSignals(blocked);
        }
    }
};

#endif
