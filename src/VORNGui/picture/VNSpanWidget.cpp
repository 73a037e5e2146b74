/*
 * Ties two spin boxes and a span slider together, with the slider holding the span that the
 * getters read and the setters change. An edit in a spin box goes to the slider, and the slider's
 * spanChanged updates both boxes and is then passed on as the widget's own signal. The connections
 * are made by object name, so the names given in the constructor are part of the wiring.
 */
#include "VNSpanWidget.h"

#include <QHBoxLayout>
#include <QSpinBox>

#include "GuiSettings.h"
#include "QxtSpanSlider.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

VNSpanWidget::VNSpanWidget(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("VNSpanWidget"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("Form"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_lower = new QSpinBox(this);
    // Has to match the middle part of on_spinBoxLower_valueChanged; under another name the slot is
    // not connected.
    m_lower->setObjectName(QStringLiteral("spinBoxLower"));
    m_lower->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
    m_slider = new QxtSpanSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("horizontalSlider"));
    m_upper = new QSpinBox(this);
    m_upper->setObjectName(QStringLiteral("spinBoxUpper"));
    layout->addWidget(m_lower);
    layout->addWidget(m_slider);
    layout->addWidget(m_upper);
    // Turns the slider alone; the three widgets stay in a horizontal row.
    m_slider->setOrientation(orientation);
    // Looks through the children that exist now for names matching the on_<name>_<signal> slots,
    // so it has to come after they are created and named.
    QMetaObject::connectSlotsByName(this);
    m_slider->setOutsideColors(
        InitSetting<bool>(SettingConf, QStringLiteral("PictureWindow.SpanSliderOutsideColors"), true));
}

int VNSpanWidget::lowerValue() const { return m_slider->lowerValue(); }
int VNSpanWidget::upperValue() const { return m_slider->upperValue(); }
void VNSpanWidget::setLowerValue(int lower) { m_slider->setLowerValue(lower); }
void VNSpanWidget::setUpperValue(int upper) { m_slider->setUpperValue(upper); }
void VNSpanWidget::setSpan(int lower, int upper) { m_slider->setSpan(lower, upper); }
void VNSpanWidget::setLowerPosition(int lower) { m_slider->setLowerPosition(lower); }
void VNSpanWidget::setUpperPosition(int upper) { m_slider->setUpperPosition(upper); }

// All three take the same limit, because a spin box with a narrower range would clamp the value
// the slider gives it and send the clamped one back.
void VNSpanWidget::setMinimum(int minimum) {
    m_slider->setMinimum(minimum);
    m_lower->setMinimum(minimum);
    m_upper->setMinimum(minimum);
}

void VNSpanWidget::setMaximum(int maximum) {
    m_slider->setMaximum(maximum);
    m_lower->setMaximum(maximum);
    m_upper->setMaximum(maximum);
}

void VNSpanWidget::on_spinBoxLower_valueChanged(int value) { m_slider->setLowerValue(value); }
void VNSpanWidget::on_spinBoxUpper_valueChanged(int value) { m_slider->setUpperValue(value); }

void VNSpanWidget::on_horizontalSlider_spanChanged(int lower, int upper) {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, __FUNCTION__,
                                            "[84]: lower changed to %d, upper changed to %d", lower, upper);
    // Setting a box calls its valueChanged slot, which writes the value to the slider again. The
    // round ends there, as QSpinBox signals only when its value really changes.
    m_lower->setValue(lower);
    m_upper->setValue(upper);
    // Sent last, so that listeners find both boxes already updated.
    emit spanChanged(lower, upper);
}
