#include "GraphicsViewWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

GraphicsViewWindow::GraphicsViewWindow(QWidget* parent) : QGraphicsView(parent) {}

void GraphicsViewWindow::SetNormalCursor(const QCursor& cursor) {
    m_normalCursor = cursor;
    viewport()->setCursor(m_normalCursor);
}

void GraphicsViewWindow::mouseMoveEvent(QMouseEvent* event) {
    QGraphicsView::mouseMoveEvent(event);
    const QPointF p = event->localPos();
    emit mouseAddressChanged(QPoint(static_cast<int>(std::lround(p.x())) + horizontalScrollBar()->value(),
                                    static_cast<int>(std::lround(p.y())) + verticalScrollBar()->value()));
}

void GraphicsViewWindow::enterEvent(QEvent* event) {
    QWidget::enterEvent(event);
    viewport()->setCursor(m_normalCursor);
}

void GraphicsViewWindow::mousePressEvent(QMouseEvent* event) {
    QGraphicsView::mousePressEvent(event);
    viewport()->setCursor(Qt::ClosedHandCursor);
}

void GraphicsViewWindow::mouseReleaseEvent(QMouseEvent* event) {
    QGraphicsView::mouseReleaseEvent(event);
    viewport()->setCursor(m_normalCursor);
}

// The arrow keys nudge the mouse pointer by one screen pixel, so that a
// pixel can be aimed at exactly; the keys still scroll the view first.
void GraphicsViewWindow::keyPressEvent(QKeyEvent* event) {
    QGraphicsView::keyPressEvent(event);
    QPoint step;
    switch (event->key()) {
    case Qt::Key_Right: step = QPoint(1, 0); break;
    case Qt::Key_Left: step = QPoint(-1, 0); break;
    case Qt::Key_Down: step = QPoint(0, 1); break;
    case Qt::Key_Up: step = QPoint(0, -1); break;
    default: break;
    }
    if (!step.isNull()) QCursor::setPos(QCursor::pos() + step);
    setCursor(cursor());
}

void GraphicsViewWindow::drawBackground(QPainter* painter, const QRectF& rect) {
    QBrush brush(Qt::Dense7Pattern);
    brush.setTransform(painter->worldTransform().inverted());
    painter->fillRect(rect, brush);
    QGraphicsView::drawBackground(painter, rect);
}
