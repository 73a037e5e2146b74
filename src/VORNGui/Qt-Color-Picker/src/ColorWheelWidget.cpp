/*
 * Shows and edits a colour as a hue ring around a rotated saturation and value square, with each
 * component kept in 0 to 1. A press picks the ring or the square by its distance from the centre,
 * and later moves are converted to that part's components until the release. Drags and setColor
 * emit signals, while the setters for single components just repaint. Painting and dragging have
 * to use the same rotation of the square, or the marker would leave the pointer.
 */
#include "ColorWheelWidget.h"

#include <QConicalGradient>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// The ring's colours, one gradient for every wheel of the process.
const QConicalGradient& colorWheelRingGradient() {
    // Built once, on first use. The stops are 1/23 apart with the hue equal to the position; min
    // keeps accumulated rounding from passing 1, and the last stop is set to red so the ring
    // closes.
    static const QConicalGradient gradient = [] {
        QConicalGradient g(0, 0, 0);
        double t = 0;
        for (int i = 0; i < 24; ++i, t += 1.0 / 23) g.setColorAt(t, QColor::fromHsvF(std::min(t, 1.0), 1, 1, 1));
        g.setColorAt(1, QColor::fromHsvF(0, 1, 1, 1));
        return g;
    }();
    return gradient;
}

double colorWheelClamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

}  // namespace

ColorWheelWidget::ColorWheelWidget(QWidget* parent) : QWidget(parent) {}

// Alpha is fixed at 1, so an alpha passed to setColor is not kept here.
QColor ColorWheelWidget::getColor() const { return QColor::fromHsvF(m_hue, m_saturation, m_value, 1.0); }

int ColorWheelWidget::outerRadius() const { return std::min(width(), height()) / 2; }

// The cast makes the subtraction signed. In a widget smaller than the ring the result is negative,
// which is why users of it test for sizes above zero.
int ColorWheelWidget::innerRadius() const { return outerRadius() - static_cast<int>(m_wheelWidth); }

// Side of the square that fits in the inner circle: radius 80 gives about 113.
double ColorWheelWidget::squareSide() const { return innerRadius() * std::sqrt(2.0); }

QPointF ColorWheelWidget::centre() const { return QPointF(width() / 2, height() / 2); }

QSize ColorWheelWidget::sizeHint() const {
    return QSize(static_cast<int>(m_wheelWidth) * 5, static_cast<int>(m_wheelWidth) * 5);
}

void ColorWheelWidget::setColor(QColor c) {
    const double oldHue = m_hue;
    // Greys have no hue and report -1, which becomes 0.
    m_hue = c.hueF() < 0 ? 0 : c.hueF();
    m_saturation = c.saturationF();
    m_value = c.valueF();
    // The square's pixels depend on the hue alone, so other changes skip the rebuild. Adding 1 is
    // needed because qFuzzyCompare is relative and does not work near zero.
    if (!qFuzzyCompare(m_hue + 1, oldHue + 1)) updateSquare();
    update();
    emit colorChanged(c);
}

void ColorWheelWidget::setHue(double h) {
    m_hue = colorWheelClamp01(h);
    updateSquare();
    update();
}

void ColorWheelWidget::setSaturation(double s) {
    m_saturation = colorWheelClamp01(s);
    update();
}

void ColorWheelWidget::setValue(double v) {
    m_value = colorWheelClamp01(v);
    update();
}

void ColorWheelWidget::setWheelWidth(unsigned width) {
    m_wheelWidth = width;
    updateWheel();
    updateSquare();
    update();
}

void ColorWheelWidget::updateWheel() {
    const int r = outerRadius();
    const int side = static_cast<int>(static_cast<double>(r) * 2);
    // At least one pixel, since a zero-sized pixmap is null and cannot be painted on.
    m_ring = QPixmap(std::max(side, 1), std::max(side, 1));
    m_ring.fill(Qt::transparent);
    QPainter painter(&m_ring);
    painter.setRenderHint(QPainter::Antialiasing);
    // Source mode replaces pixels, so the transparent inner circle below cuts a hole in the disc;
    // normal blending would leave the disc whole.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.translate(r, r);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(colorWheelRingGradient()));
    painter.drawEllipse(QPointF(0, 0), r, r);
    painter.setBrush(QBrush(Qt::transparent, Qt::SolidPattern));
    const int inner = innerRadius();
    if (inner > 0) painter.drawEllipse(QPointF(0, 0), inner, inner);
}

// Saturation grows with the column and value with the row: at side 100, pixel (50, 25) has
// saturation 0.5 and value 0.25. With no room the image stays null and paintEvent stops after the
// ring.
void ColorWheelWidget::updateSquare() {
    const int side = static_cast<int>(squareSide());
    if (side <= 0) {
        m_square = QImage();
        return;
    }
    m_square = QImage(side, side, QImage::Format_RGB32);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            m_square.setPixel(i, j, QColor::fromHsvF(m_hue, double(i) / side, double(j) / side, 1.0).rgb());
}

void ColorWheelWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(centre());
    if (m_ring.isNull()) updateWheel();
    const int r = outerRadius();
    const int inner = innerRadius();
    painter.drawPixmap(-r, -r, m_ring);

    QLineF marker(0, 0, r, 0);
    // QLineF counts angles counter-clockwise from three o'clock, like the conical gradient, so hue
    // 0.25 puts the marker at the top.
    marker.setAngle(360 * m_hue);
    QLineF markerInner(0, 0, inner, 0);
    markerInner.setAngle(360 * m_hue);
    painter.setPen(QPen(Qt::black, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(marker.p2(), markerInner.p2());

    if (m_square.isNull()) updateSquare();
    if (m_square.isNull()) return;
    const double side = squareSide();
    // QPainter turns clockwise for positive angles, hence the minus. The extra 45 degrees bring
    // the corner of full saturation and full value to the hue marker.
    painter.rotate(-(360 * m_hue + 45));
    const double corner = -inner / std::sqrt(2.0);
    painter.drawImage(QPointF(corner, corner), m_square);
    painter.setPen(QPen(m_value > 0.5 ? Qt::black : Qt::white, 3));
    painter.setBrush(Qt::NoBrush);
    // Reverse of the formula in dragTo: saturation and value 0.5 lie at the centre.
    painter.drawEllipse(QPointF(m_saturation * side - side / 2, m_value * side - side / 2), 6, 6);
}

void ColorWheelWidget::mousePressEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QLineF ray(centre(), event->pos());
    const int distance = static_cast<int>(std::lround(ray.length()));
    // The inner circle also takes in the areas beside the square, where dragTo clamps to the
    // nearest edge. A press outside the ring starts no drag.
    if (distance <= innerRadius())
        m_dragTarget = DragSquare;
    else if (distance <= outerRadius())
        m_dragTarget = DragRing;
}

void ColorWheelWidget::dragTo(const QPoint& position) {
    if (m_dragTarget == DragNone) return;
    QLineF ray(centre(), position);
    if (m_dragTarget == DragRing) {
        double angle = ray.angle();
        if (angle >= 360) angle = 0;
        m_hue = angle / 360;
        updateSquare();
    } else {
        const double side = squareSide();
        if (side > 0) {
            // Turns the pointer back into the square's unrotated frame. With side 100, an offset
            // of (25, -10) then gives saturation 0.75 and value 0.4.
            ray.setAngle(ray.angle() - 360 * m_hue - 45);
            const QPointF offset = ray.p2() - ray.p1();
            m_saturation = colorWheelClamp01(offset.x() / side + 0.5);
            m_value = colorWheelClamp01(offset.y() / side + 0.5);
        }
    }
    // colorSelected marks a change made with the pointer; setColor emits colorChanged alone.
    emit colorSelected(getColor());
    emit colorChanged(getColor());
    update();
}

void ColorWheelWidget::mouseMoveEvent(QMouseEvent* event) { dragTo(event->pos()); }

void ColorWheelWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Applies the final position before the target is cleared, as dragTo does nothing without one.
    dragTo(event->pos());
    m_dragTarget = DragNone;
}

void ColorWheelWidget::resizeEvent(QResizeEvent*) {
    // Both images are sized from the radius, so both have to follow the new size.
    updateWheel();
    updateSquare();
}
