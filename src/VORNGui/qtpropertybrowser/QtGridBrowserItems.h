// The widgets of a property in the two-column grid browsers (button and
// group-box browsers): the name (label, button or group box) shows the
// property's tips, enabled state and a modified mark; the editor or value
// label beside it shows the value text; a new row of name and editor goes
// into the grid, the name across both columns when there is nothing beside it.
#ifndef VORNGUI_QTGRIDBROWSERITEMS_H
#define VORNGUI_QTGRIDBROWSERITEMS_H

#include <QGridLayout>
#include <QLabel>
#include <QMap>
#include <QWidget>

#include "QtGridLayoutRows.h"
#include "QtProperty.h"

// The main grid of a browser, its items kept at the top.
inline QGridLayout* qtGridBrowserLayout(QWidget* browser) {
    QGridLayout* layout = new QGridLayout();
    browser->setLayout(layout);
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Expanding), 0, 0);
    return layout;
}

// A widget that shows the property's name.
inline void qtGridBrowserShowName(QWidget* w, const QtProperty* property) {
    QFont font = w->font();
    font.setUnderline(property->isModified());
    w->setFont(font);
    w->setToolTip(property->toolTip());
    w->setStatusTip(property->statusTip());
    w->setWhatsThis(property->whatsThis());
    w->setEnabled(property->isEnabled());
}

// The editor of the property: the value text as its tool tip.
inline void qtGridBrowserShowEditor(QWidget* editor, const QtProperty* property) {
    QFont font = editor->font();
    font.setUnderline(false);
    editor->setFont(font);
    editor->setEnabled(property->isEnabled());
    editor->setToolTip(property->valueText());
}

// The label of the value text, in place of an editor: the value text is its
// tool tip too, so that a text cut by a narrow column can still be read.
inline void qtGridBrowserShowValueLabel(QLabel* label, const QtProperty* property) {
    QFont font = label->font();
    font.setUnderline(false);
    label->setFont(font);
    label->setText(property->valueText());
    label->setToolTip(property->valueText());
    label->setEnabled(property->isEnabled());
}

// A row inserted at `row`: the name in column 0, the editor or else the
// value label in column 1.
inline void qtGridBrowserInsertRow(QGridLayout* layout, int row, QLabel* name, QWidget* editor, QLabel* valueLabel) {
    qtGridInsertRow(layout, row);
    int span = 1;
    if (editor)
        layout->addWidget(editor, row, 1);
    else if (valueLabel)
        layout->addWidget(valueLabel, row, 1);
    else
        span = 2;
    layout->addWidget(name, row, 0, 1, span);
}

// An editor being destroyed leaves its item; the sender is in the middle of
// its destruction, so it is found by address.
template <class Item>
void qtGridBrowserEditorDestroyed(QMap<QWidget*, Item*>& widgetToItem, QObject* editor) {
    for (auto it = widgetToItem.begin(); it != widgetToItem.end(); ++it) {
        if (static_cast<QObject*>(it.key()) != editor) continue;
        it.value()->widget = nullptr;
        widgetToItem.erase(it);
        return;
    }
}

#endif
