/*
 * Paints a colour over a background pattern inside a two-pixel bevel and reports clicks and colour
 * changes. The setters store their value and schedule a repaint, and paintEvent hands the drawing
 * to updateRectSize. A mouse button released inside the swatch is a click, while moving out of it
 * with the left button held starts a drag that carries the colour.
 */
#include "ColorViewerWidget.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

ColorViewerWidget::ColorViewerWidget(QWidget* parent) : QWidget(parent) {
    m_background = QBrush(Qt::darkGray, Qt::DiagCrossPattern);
    // Setting a texture changes the brush style, so the hatch pattern from the line above gives
    // way to the tile.
    m_background.setTexture(QPixmap(QStringLiteral(":/color_widgets/alphaback.png")));
}

void ColorViewerWidget::setTransparencyMode(Transparency mode) {
    m_transparency = mode;
    update();
}

void ColorViewerWidget::setBackground(const QBrush& brush) {
    m_background = brush;
    update();
}

QSize ColorViewerWidget::sizeHint() const { return QSize(24, 24); }

// Emits even when the colour is the same as before, so a handler that calls back into setColor
// without a check would recurse.
void ColorViewerWidget::setColor(QColor c) {
    m_color = c;
    update();
    emit colorChanged(c);
}

// Takes just the width and height from r and draws from the widget's origin; that is why
// paintEvent can pass geometry(), whose position is relative to the parent.
void ColorViewerWidget::updateRectSize(QPainter& painter, QRect r) const {
    const int w = r.width(), h = r.height();
    painter.fillRect(QRect(QPoint(1, 1), QPoint(w - 2, h - 2)), m_background);
    // Last column of the opaque part. At width 24 it is 22 for NoAlpha (all opaque), 11 for
    // SplitAlpha (left half opaque) and 0 for AllAlpha, where the opaque rectangle is empty.
    int split = w - 2;
    if (m_transparency == SplitAlpha) split = (w - 2) / 2;
    if (m_transparency == AllAlpha) split = 0;
    QColor opaque = m_color;
    opaque.setAlpha(255);
    painter.fillRect(QRect(QPoint(1, 1), QPoint(split, h - 2)), opaque);
    painter.fillRect(QRect(QPoint(split, 1), QPoint(w - 2, h - 2)), m_color);
    // The bevel comes last because its inner lines cover the outermost pixels of the fills.
    const int ow = width(), oh = height();
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, ow - 1, 0);
    painter.drawLine(0, 0, 0, oh - 1);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(1, 1, ow - 2, 1);
    painter.drawLine(1, 1, 1, oh - 2);
    painter.setPen(palette().color(QPalette::Midlight));
    painter.drawLine(ow - 2, 1, ow - 2, oh - 2);
    painter.drawLine(1, oh - 2, ow - 2, oh - 2);
    painter.setPen(palette().color(QPalette::Button));
    painter.drawLine(ow - 1, 0, ow - 1, oh - 1);
    painter.drawLine(0, oh - 1, ow - 1, oh - 1);
}

void ColorViewerWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    updateRectSize(painter, geometry());
}

void ColorViewerWidget::resizeEvent(QResizeEvent*) { update(); }

void ColorViewerWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (rect().contains(event->pos())) emit clicked();
}

void ColorViewerWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || rect().contains(event->pos())) return;
    auto* mime = new QMimeData;
    mime->setColorData(m_color);
    QPixmap image(24, 24);
    image.fill(m_color);
    // The drag object takes ownership of the mime data. The result of exec is not used, so the
    // swatch keeps its colour although the action is a move.
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(image);
    drag->exec(Qt::MoveAction);
}
