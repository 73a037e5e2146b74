// Paints a plain in-cell editor widget as the style draws a widget, so style
// sheets and the cell's background reach it.
#ifndef VORNGUI_QTSTYLEDWIDGETPAINT_H
#define VORNGUI_QTSTYLEDWIDGETPAINT_H

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

inline void qtPaintStyledWidget(QWidget* widget) {
    QStyleOption opt;
    opt.initFrom(widget);
    QPainter p(widget);
    widget->style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, widget);
}

#endif
