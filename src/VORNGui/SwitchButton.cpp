/*
 * Builds a switch out of four child widgets, two labels, a growing background and a sliding
 * circle, over a body it paints itself. A mouse press or a setValue with a new value ends in
 * switchOver, which starts one animation for the circle's position and one for the background's
 * size, flips the value, passes it to the circle and emits valueChanged. The enabled state is held
 * as a flag in the switch, the circle and the background, and setEnabled sets the three together
 * so that their painting agrees.
 */
#include "SwitchButton.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>

#include <algorithm>

#include "VNLogger.h"

VNLOGGER_BIND_FILE();

SwitchButton::SwitchBackground::SwitchBackground(QWidget* parent, QColor, bool)
    : QWidget(parent), m_gradient(0, 25, 70, 0), m_disabledGradient(0, 25, 70, 0) {
    m_gradient.setColorAt(0, QColor(154, 194, 50));
    m_gradient.setColorAt(0.25, QColor(154, 210, 50));
    m_gradient.setColorAt(0.95, QColor(154, 194, 50));
    m_disabledGradient.setColorAt(0, QColor(190, 190, 190));
    m_disabledGradient.setColorAt(0.25, QColor(230, 230, 230));
    m_disabledGradient.setColorAt(0.95, QColor(190, 190, 190));
    // The height is fixed and only the width is left to the animation, whose sizes are 20 high as
    // well.
    setFixedHeight(20);
}

void SwitchButton::SwitchBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_enabled ? QColor(154, 190, 50) : QColor(150, 150, 150));
    painter.drawRoundedRect(0, 0, width(), height(), 10, 10);
    // One pixel smaller on each side than the fill before it, which stays visible as a thin rim.
    painter.setBrush(m_enabled ? m_gradient : m_disabledGradient);
    painter.drawRoundedRect(1, 1, width() - 2, height() - 2, 8, 8);
}

SwitchButton::SwitchCircle::SwitchCircle(QIcon onIcon, QIcon offIcon, QWidget* parent, QColor, bool)
    : QWidget(parent),
      m_penColour(120, 120, 120),
      m_gradient(10, 10, 12),
      m_onIcon(std::move(onIcon)),
      m_offIcon(std::move(offIcon)) {
    m_gradient.setColorAt(0, Qt::white);
    m_gradient.setColorAt(0.6, Qt::white);
    m_gradient.setColorAt(1, QColor(205, 205, 205));
    setFixedSize(20, 20);
}

void SwitchButton::SwitchCircle::setValue(bool value) {
    if (m_value != value) m_value = value;
}

void SwitchButton::SwitchCircle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_penColour);
    painter.drawEllipse(0, 0, 20, 20);
    // The rim is made without a pen: an 18 pixel disc over the 20 pixel one leaves one pixel of
    // the darker colour around it.
    painter.setBrush(m_gradient);
    painter.drawEllipse(1, 1, 18, 18);
    const QIcon& icon = m_value ? m_onIcon : m_offIcon;
    icon.paint(&painter, QRect(0, 0, 20, 20), Qt::AlignCenter, m_enabled ? QIcon::Normal : QIcon::Disabled,
               m_value ? QIcon::On : QIcon::Off);
}

SwitchButton::SwitchButton(QIcon onIcon, QString onText, QIcon offIcon, QString offText, SwitchButton::Style style,
                           QWidget* parent)
    : QWidget(parent),
      m_bodyGradient(35, 30, 35, 0),
      m_innerGradient(50, 30, 35, 0),
      m_disabledInnerGradient(50, 30, 35, 0),
      m_penColour(120, 120, 120),
      m_offColour(255, 255, 255),
      m_onColour(154, 205, 50) {
    m_bodyGradient.setColorAt(0, QColor(210, 210, 210));
    m_bodyGradient.setColorAt(0.25, QColor(255, 255, 255));
    m_bodyGradient.setColorAt(0.82, QColor(255, 255, 255));
    m_bodyGradient.setColorAt(1, QColor(210, 210, 210));
    m_innerGradient.setColorAt(0, QColor(230, 230, 230));
    m_innerGradient.setColorAt(0.25, Qt::white);
    m_innerGradient.setColorAt(0.82, Qt::white);
    m_innerGradient.setColorAt(1, QColor(230, 230, 230));
    m_disabledInnerGradient.setColorAt(0, QColor(200, 200, 200));
    m_disabledInnerGradient.setColorAt(0.25, QColor(230, 230, 230));
    m_disabledInnerGradient.setColorAt(0.82, QColor(230, 230, 230));
    m_disabledInnerGradient.setColorAt(1, QColor(200, 200, 200));

    // The order of creation is the stacking order, later children on top. The grown background
    // therefore covers the off text, the on text lies above the background, and the circle slides
    // over them all. Creating them in another order would hide the wrong text.
    m_offLabel = new QLabel(this);
    m_background = new SwitchBackground(this, m_onColour, false);
    m_onLabel = new QLabel(this);
    m_circle = new SwitchCircle(std::move(onIcon), std::move(offIcon), this, m_offColour, false);
    m_circleAnimation = new QPropertyAnimation(this);
    m_backgroundAnimation = new QPropertyAnimation(this);
    // "pos" and "size" are properties QWidget already has, so the two child classes need none of
    // their own for the slide.
    m_circleAnimation->setTargetObject(m_circle);
    m_circleAnimation->setPropertyName("pos");
    m_backgroundAnimation->setTargetObject(m_background);
    m_backgroundAnimation->setPropertyName("size");
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    // The named styles replace the texts the caller gave; only StyleCustom keeps them. This has to
    // come before the texts are set and measured.
    switch (style) {
        case StyleYesNo: onText = QStringLiteral("Yes"); offText = QStringLiteral("No"); break;
        case StyleOnOff: onText = QStringLiteral("On"); offText = QStringLiteral("Off"); break;
        case StyleTrueFalse: onText = QStringLiteral("True"); offText = QStringLiteral("False"); break;
        case StyleEmpty: onText.clear(); offText.clear(); break;
        case StyleCustom: break;
    }
    m_onLabel->move(12, 5);
    m_offLabel->setText(offText);
    m_onLabel->setText(onText);

    const QFontMetrics metrics(m_onLabel->font());
    const int onWidth = metrics.boundingRect(onText).width();
    const int offWidth = metrics.boundingRect(offText).width();
    // The wider text decides, so that the switch keeps its width when it flips. With texts 20 and
    // 16 wide the width is 20 + 49 = 69.
    const int width = std::max(onWidth, offWidth) + 49;
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(
        VNLOG_FILE_LOGGER, __FUNCTION__,
        "[216]: '%s', textOnRect.width: %d; '%s', textOffRect.width: %d; setFixedSizeWidth : %d",
        onText.toUtf8().constData(), onWidth, offText.toUtf8().constData(), offWidth, width);
    setFixedSize(width, 24);
    // The off text ends 17 pixels before the right edge: at width 69 and a text width of 16 it
    // starts at 69 - 16 - 17 = 36.
    m_offLabel->move(width - offWidth - 17, 5);
    m_offLabel->setStyleSheet(QStringLiteral("color: rgb(120, 120, 120); font-weight: bold;"));
    m_onLabel->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255); font-weight: bold;"));
    m_background->resize(20, 20);
    m_background->move(2, 2);
    m_circle->move(2, 2);
}

// The animations go before the widgets they move. Deleting a child takes it out of this widget's
// child list, so QWidget's destructor does not delete it a second time.
SwitchButton::~SwitchButton() {
    delete m_circleAnimation;
    delete m_backgroundAnimation;
    delete m_circle;
    delete m_background;
    delete m_onLabel;
    delete m_offLabel;
}

void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    const int w = width();
    const int h = height();
    // The body is built from nested fills, each one pixel further in than the last: rim, outer
    // gradient, grey ring, inner gradient. At a width of 69 the innermost is 63 wide.
    painter.setBrush(m_penColour);
    painter.drawRoundedRect(0, 0, w, h, 12, 12);
    painter.setBrush(m_bodyGradient);
    painter.drawRoundedRect(1, 1, w - 2, h - 2, 10, 10);
    painter.setBrush(QColor(210, 210, 210));
    painter.drawRoundedRect(2, 2, w - 4, h - 4, 10, 10);
    painter.setBrush(m_enabled ? m_innerGradient : m_disabledInnerGradient);
    painter.drawRoundedRect(3, 3, w - 6, h - 6, 7, 7);
}

// A disabled switch ignores the user's clicks only: a value the program sets is
// always shown, so that a switch the user may not operate still tells the state.
void SwitchButton::mousePressEvent(QMouseEvent*) {
    if (m_enabled) switchOver();
}

void SwitchButton::setValue(bool value) {
    // An unchanged value neither slides nor emits. This also ends the loop when a handler of
    // valueChanged sets the same value back.
    if (value == m_value) return;
    switchOver();
    if (!m_enabled) showLabelOfValue();
}

void SwitchButton::showLabelOfValue() {
    m_onLabel->setVisible(m_value);
    m_offLabel->setVisible(!m_value);
}

// Flips the value whatever it is; setValue therefore compares first. The slide starts at the
// resting place of the old value, not at the circle's present position, so a flip in mid-slide
// jumps there.
void SwitchButton::switchOver() {
    m_circleAnimation->stop();
    m_backgroundAnimation->stop();
    m_circleAnimation->setDuration(m_duration);
    m_backgroundAnimation->setDuration(m_duration);
    const int w = width();
    // m_value is still the old value here, so this branch slides to on. At width 69 the circle
    // goes from x 2 to 47 and the background from 20 to 65 wide.
    if (!m_value) {
        m_circleAnimation->setStartValue(QPoint(2, 2));
        m_circleAnimation->setEndValue(QPoint(w - 22, 2));
        m_backgroundAnimation->setStartValue(QSize(20, 20));
        m_backgroundAnimation->setEndValue(QSize(w - 4, 20));
    } else {
        m_circleAnimation->setStartValue(QPoint(w - 22, 2));
        m_circleAnimation->setEndValue(QPoint(2, 2));
        m_backgroundAnimation->setStartValue(QSize(w - 4, 20));
        m_backgroundAnimation->setEndValue(QSize(20, 20));
    }
    m_circleAnimation->start();
    m_backgroundAnimation->start();
    m_value = !m_value;
    // The circle has its own copy of the value for choosing the icon. It is brought up to date
    // before the signal, so that a handler finds both equal.
    m_circle->setValue(m_value);
    emit valueChanged(m_value);
}

// This hides QWidget::setEnabled, which is not virtual: a call through a QWidget pointer changes
// Qt's state but not the flags used here.
void SwitchButton::setEnabled(bool enabled) {
    m_enabled = enabled;
    m_circle->setEnabled(enabled);
    m_background->setEnabled(enabled);
    showLabelOfValue();
    // Comes last because the change of Qt's enabled state repaints the widget and its children,
    // which then read the new flags.
    QWidget::setEnabled(enabled);
}
