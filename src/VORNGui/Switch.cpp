/*
 * Paints a flat switch by hand and flips it when the left mouse button is released over it. The
 * release changes the value, picks the thumb's brush and starts an animation of the "offset"
 * property. Each step of the animation goes through setOffset, which stores the thumb's position
 * and asks for a repaint, and paintEvent draws from that position and the value. The animation
 * finds the property by its name, so the Q_PROPERTY in the header must keep it.
 */
#include "Switch.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

Switch::Switch(QIcon onIcon, QString, QIcon offIcon, QString, QWidget* parent)
    : QAbstractButton(parent),
      m_offset(8),
      m_thumbY(8),
      m_thumb(QColor(QStringLiteral("#d5d5d5"))),
      m_onBrush(QColor(QStringLiteral("#009688"))),
      m_animation(new QPropertyAnimation(this, "offset", this)),
      m_onIcon(std::move(onIcon)),
      m_offIcon(std::move(offIcon)) {}

Switch::Switch(const QBrush& onBrush, QWidget* parent)
    : QAbstractButton(parent),
      m_offset(8),
      m_thumbY(8),
      m_thumb(QColor(QStringLiteral("#d5d5d5"))),
      m_onBrush(onBrush),
      m_animation(new QPropertyAnimation(this, "offset", this)) {}

// A height of 16 and a margin of 3 give 38 by 22, which leaves a track of 32 by 16 inside the
// margins.
QSize Switch::sizeHint() const { return QSize(2 * (m_height + m_margin), m_height + 2 * m_margin); }

void Switch::setOffset(int offset) {
    m_offset = offset;
    update();
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    const QRect track(m_margin, m_margin, width() - 2 * m_margin, height() - 2 * m_margin);
    // At the hinted size the thumb is 22 wide: the off offset 8 puts its left edge at 0, the on
    // offset 38 - 16 = 22 puts it at 14.
    const QRect thumb(m_offset - m_height / 2, m_thumbY - m_height / 2, height(), height());
    if (isEnabled()) {
        painter.setBrush(m_value ? m_onBrush : QBrush(Qt::black));
        painter.setOpacity(m_value ? 0.5 : 0.38);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.drawRoundedRect(track, 8, 8);
        painter.setBrush(m_thumb);
        painter.setOpacity(1.0);
        painter.drawEllipse(thumb);
        const QIcon& icon = m_value ? m_onIcon : m_offIcon;
        icon.paint(&painter, thumb, Qt::AlignCenter, QIcon::Normal, m_value ? QIcon::On : QIcon::Off);
    } else {
        painter.setBrush(Qt::black);
        painter.setOpacity(0.12);
        painter.drawRoundedRect(track, 8, 8);
        painter.setOpacity(1.0);
        painter.setBrush(QColor(QStringLiteral("#BDBDBD")));
        painter.drawEllipse(thumb);
    }
}

void Switch::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() & Qt::LeftButton) {
        m_value = !m_value;
        m_thumb = m_value ? m_onBrush : QBrush(QColor(QStringLiteral("#d5d5d5")));
        // A click during a slide ends that slide first, so that the new end points apply to a
        // fresh run.
        m_animation->stop();
        m_animation->setDuration(120);
        if (m_value) {
            m_animation->setStartValue(m_height / 2);
            m_animation->setEndValue(width() - m_height);
        } else {
            // The way back starts where the thumb is now, which may be midway.
            m_animation->setStartValue(m_offset);
            m_animation->setEndValue(m_height / 2);
        }
        m_animation->start();
        emit valueChanged(m_value);
    }
    // The base class needs the release too: it ends the pressed state and emits clicked().
    QAbstractButton::mouseReleaseEvent(event);
}

void Switch::enterEvent(QEvent* event) {
    setCursor(Qt::PointingHandCursor);
    QAbstractButton::enterEvent(event);
}
