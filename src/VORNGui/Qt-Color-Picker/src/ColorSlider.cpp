/*
 * Paints a slider in layers: background brush, colour gradient, a one-pixel frame, then the
 * style's handle and optional ticks. The gradient is not stored but built from m_colors at each
 * paint, with the colours evenly spaced. The colour setters therefore just change the vector and
 * call update().
 */
#include "ColorSlider.h"

#include <QPainter>
#include <QStyleOptionSlider>

#include <cmath>

ColorSlider::ColorSlider(QWidget* parent) : QSlider(parent), m_colors{Qt::black, Qt::white} {
    m_background = QBrush(Qt::darkGray, Qt::DiagCrossPattern);
    m_background.setTexture(QPixmap(QStringLiteral(":/color_widgets/alphaback.png")));
    setOrientation(Qt::Horizontal);
}

void ColorSlider::setSliderBackground(QBrush background) {
    m_background = std::move(background);
    update();
}

void ColorSlider::setColorVector(QVector<QColor> colors) {
    m_colors = std::move(colors);
    update();
}

// The unit-length axis is stretched over the whole widget. Three colours land at 0, 0.5 and 1; a
// single colour is put at both ends, which also avoids dividing by n - 1 = 0.
QLinearGradient ColorSlider::getGradient() const {
    QLinearGradient gradient(0, 0, orientation() == Qt::Horizontal ? 1 : 0, orientation() == Qt::Horizontal ? 0 : 1);
    gradient.setCoordinateMode(QGradient::StretchToDeviceMode);
    const int n = m_colors.size();
    for (int i = 0; i < n; ++i) gradient.setColorAt(n == 1 ? 0 : double(i) / (n - 1), m_colors[i]);
    if (n == 1) gradient.setColorAt(1, m_colors[0]);
    return gradient;
}

// Keeps the stop colours but not their positions: stops at 0, 0.2 and 1 come back from getGradient
// at 0, 0.5 and 1.
void ColorSlider::setGradient(QLinearGradient gradient) {
    m_colors.clear();
    for (const QGradientStop& stop : gradient.stops()) m_colors.append(stop.second);
    update();
}

QColor ColorSlider::getVectorFrontColor() const { return m_colors.isEmpty() ? QColor() : m_colors.front(); }

void ColorSlider::setVectorFrontColor(QColor color) {
    if (m_colors.isEmpty())
        m_colors.append(color);
    else
        m_colors.front() = color;
    update();
}

QColor ColorSlider::getVectorBackColor() const { return m_colors.isEmpty() ? QColor() : m_colors.back(); }

void ColorSlider::setVectorBackColor(QColor color) {
    // A single colour counts as the front one, so the back colour is added behind it instead of
    // replacing it.
    if (m_colors.size() >= 2)
        m_colors.back() = color;
    else
        m_colors.append(color);
    update();
}

void ColorSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width();
    const int h = height();
    // Both corners are inclusive: a width of 100 fills columns 1 to 98 and leaves 0 and 99 for the
    // frame lines.
    const QRect inside(QPoint(1, 1), QPoint(w - 2, h - 2));
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    painter.drawRect(inside);
    if (!m_colors.isEmpty()) {
        painter.setBrush(getGradient());
        painter.drawRect(inside);
    }

    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, w - 1, 0);
    painter.drawLine(0, 0, 0, h - 1);
    painter.setPen(palette().color(QPalette::Midlight));
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    painter.drawLine(0, h - 1, w - 1, h - 1);

    QStyleOptionSlider option;
    initStyleOption(&option);
    // Asking for the handle alone keeps the style's groove from covering the gradient.
    option.subControls = QStyle::SC_SliderHandle;
    if (isSliderDown()) option.state |= QStyle::State_Sunken;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);

    if (tickPosition() != QSlider::NoTicks) paintTicks(painter);
}

void ColorSlider::paintTicks(QPainter& painter) {
    // An empty range or a zero interval draws no ticks (no division by zero,
    // no endless loop).
    const int interval = tickInterval() != 0 ? tickInterval() : pageStep();
    const int range = maximum() - minimum();
    if (interval <= 0 || range <= 0) return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const int hw = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).width();
    const int w = width();
    const int h = height();
    painter.setPen(QColor(QStringLiteral("#a5a294")));
    // The 64-bit counter cannot overflow when the maximum lies close to the int limit.
    for (qint64 v = minimum(); v <= maximum(); v += interval) {
        // Ticks follow the handle's centre, which travels the width less one handle. With w = 110,
        // hw = 10 and a range of 0 to 100, the value 50 gives 100 * 0.5 + 5 - 1 = 54.
        const int x = int(std::lround(double(w - hw) * double(v - minimum()) / range + hw * 0.5)) - 1;
        if (tickPosition() == TicksAbove || tickPosition() == TicksBothSides) painter.drawLine(x, 0, x, 4);
        if (tickPosition() == TicksBelow || tickPosition() == TicksBothSides) painter.drawLine(x, h - 1, x, h - 5);
    }
}
