/*
 * Paints a mark onto a copy of a pixmap to make an icon.
 */
#include "vorngui_global.h"

#include <QPainter>

#include "VNLogger.h"

VNLOGGER_BIND_FILE();

QIcon ComposeMarkedIcon(const QPixmap& base, const QPixmap& mark) {
    QPixmap composed = base;
    {
        // The scope ends painting before the pixmap is used.
        QPainter painter(&composed);
        painter.drawPixmap(0, base.height() - mark.height(), mark);
    }
    QIcon icon;
    icon.addPixmap(composed, QIcon::Normal, QIcon::On);
    return icon;
}
