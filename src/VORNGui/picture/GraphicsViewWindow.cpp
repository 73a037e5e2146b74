#include "GraphicsViewWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVarLengthArray>

#include <cmath>

#include "VNLogger.h"

// The view logs nothing itself; its logger gives the picture view the level
// key "LogLevel.graphicsviewwindow" beside those of the library's other parts.
[[maybe_unused]] static VNPocoLogger* VNLOG_FILE_LOGGER =
    InitLogger(nullptr, "graphicsviewwindow", VNLOG_LEVEL_INHERIT);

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

// The pattern keeps its screen size at every zoom. A picture covers its
// part of the background whole, so only the strips around it are filled:
// a pattern filled under the picture with every frame would cost as much as
// drawing the picture.
void GraphicsViewWindow::drawBackground(QPainter* painter, const QRectF& rect) {
    // The strips of the exposed rectangle that the picture leaves free: none
    // when it covers the whole view, as it does while streaming.
    QVarLengthArray<QRectF, 4> strips;
    const QRectF picture = m_opaquePicture.intersected(rect);
    if (picture.isEmpty()) {
        strips.append(rect);
    } else {
        const QRectF around[] = {
            QRectF(rect.left(), rect.top(), rect.width(), picture.top() - rect.top()),
            QRectF(rect.left(), picture.bottom(), rect.width(), rect.bottom() - picture.bottom()),
            QRectF(rect.left(), picture.top(), picture.left() - rect.left(), picture.height()),
            QRectF(picture.right(), picture.top(), rect.right() - picture.right(), picture.height()),
        };
        for (const QRectF& strip : around)
            if (strip.width() > 0 && strip.height() > 0) strips.append(strip);
    }
    if (!strips.isEmpty()) {
        QBrush pattern(Qt::Dense7Pattern);
        pattern.setTransform(painter->worldTransform().inverted());
        // A viewport that leaves its background to this view (see
        // SetOpaquePictureRect) gets it under the pattern.
        const bool ground = viewport()->testAttribute(Qt::WA_OpaquePaintEvent);
        const QBrush groundBrush = viewport()->palette().brush(viewport()->backgroundRole());
        for (const QRectF& strip : strips) {
            if (ground) painter->fillRect(strip, groundBrush);
            painter->fillRect(strip, pattern);
        }
    }
    QGraphicsView::drawBackground(painter, rect);
}

// With an opaque picture the viewport does not fill its background before
// each paint (the whole viewport for every frame): the view fills it around
// the picture itself.
void GraphicsViewWindow::SetOpaquePictureRect(const QRectF& rect) {
    m_opaquePicture = rect;
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, !rect.isEmpty());
}
