// The open editors of an integer range factory (spin boxes, sliders, scroll
// bars), kept in step with their manager's range and single step without
// echoing their own signals back.
#ifndef VORNGUI_QTRANGEEDITORS_H
#define VORNGUI_QTRANGEEDITORS_H

#include "QtAbstractEditorFactory.h"

template <class Editor, class Manager, class Value>
class QtRangeEditors : public EditorFactoryPrivate<Editor> {
public:
    // The range may move the value: the editors take the manager's value.
    void rangeChanged(Manager* manager, QtProperty* property, Value min, Value max) {
        if (!this->m_createdEditors.contains(property) || !manager) return;
        const QList<Editor*> editors = this->editorsOf(property);
        for (Editor* editor : editors) {
            const bool blocked = editor->blockSignals(true);
            editor->setRange(min, max);
            editor->setValue(manager->value(property));
            editor->blockSignals(blocked);
        }
    }

    void singleStepChanged(QtProperty* property, Value step) {
        const QList<Editor*> editors = this->editorsOf(property);
        for (Editor* editor : editors) {
            const bool blocked = editor->blockSignals(true);
            editor->setSingleStep(step);
            editor->blockSignals(blocked);
        }
    }
};

#endif
