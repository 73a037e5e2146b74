/*
 * Paints a two-colour gradient into a small image and uses it as a lookup table for the handle's
 * colour. setColor fills the image and connects valueChanged to changeColor, which turns the value
 * into a pixel position and rebuilds the style sheet with that pixel's colour. Until setColor has
 * run, the handle keeps its default look.
 */
#include "VNSlider.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

VNSlider::VNSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent),
      m_gradient(100, 100, QImage::Format_RGB32),
      m_first(79, 0, 231),
      m_second(251, 192, 22) {}

void VNSlider::setColor(QColor first, QColor second) {
    m_first = first;
    m_second = second;
    QLinearGradient gradient(0, 0, 100, 0);
    gradient.setColorAt(0, first);
    gradient.setColorAt(1, second);
    QPainter painter(&m_gradient);
    painter.fillRect(m_gradient.rect(), gradient);
    painter.end();
    connect(this, &QSlider::valueChanged, this, &VNSlider::changeColor);
    // valueChanged fires only on a change, so the current value has to be coloured by hand.
    changeColor(value());
}

// An empty range keeps the handle's colour (nothing to divide by).
void VNSlider::changeColor(int v) {
    const int range = maximum() - minimum();
    if (range <= 0) return;
    const int w = m_gradient.width(), h = m_gradient.height();
    int x, y;
    if (orientation() == Qt::Horizontal) {
        // The product is taken in 64 bits so that a wide range cannot overflow. With limits 0 and
        // 200, value 50 gives pixel 25; the maximum gives 100, which is held to 99, the last
        // pixel.
        x = std::min(static_cast<int>(static_cast<long long>(w) * (v - minimum()) / range), w - 1);
        y = h / 2;
    } else {
        y = std::min(static_cast<int>(static_cast<long long>(h) * (v - minimum()) / range), h - 1);
        x = w / 2;
    }
    const QString name = QColor(m_gradient.pixel(x, y)).name();
    const QString gap(32, QLatin1Char(' '));
    setStyleSheet(QStringLiteral("QSlider::handle:") +
                  (orientation() == Qt::Horizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical")) +
                  QStringLiteral("{") + gap + QStringLiteral("border-radius: 5px;") + gap +
                  QStringLiteral("border: 2px solid #FFFFFF;") + gap + QStringLiteral("width: 20px;") + gap +
                  QStringLiteral("margin: -5px 0;") + QString(34, QLatin1Char(' ')) + QStringLiteral("background: ") +
                  name + QStringLiteral("}"));
}
