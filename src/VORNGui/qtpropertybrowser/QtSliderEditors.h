// The open sliders or scroll bars of an int editor factory: horizontal, made
// from the property's step, range and value, and given every value the
// manager reports.
#ifndef VORNGUI_QTSLIDEREDITORS_H
#define VORNGUI_QTSLIDEREDITORS_H

#include "QtIntPropertyManager.h"
#include "QtRangeEditors.h"

template <class Editor>
class QtSliderEditors : public QtRangeEditors<Editor, QtIntPropertyManager, int> {
public:
    Editor* createSlider(QtIntPropertyManager* manager, QtProperty* property, QWidget* parent) {
        Editor* editor = this->createEditor(property, parent);
        editor->setOrientation(Qt::Horizontal);
        editor->setSingleStep(manager->singleStep(property));
        editor->setRange(manager->minimum(property), manager->maximum(property));
        editor->setValue(manager->value(property));
        // A drag reaches the property once, when the handle is released.
        editor->setTracking(false);
        return editor;
    }

    void valueChanged(QtProperty* property, int value) {
        const QList<Editor*> editors = this->editorsOf(property);
        for (Editor* editor : editors) {
            const bool blocked = editor->blockSignals(true);
            editor->setValue(value);
            editor->blockSignals(blocked);
        }
    }
};

#endif
