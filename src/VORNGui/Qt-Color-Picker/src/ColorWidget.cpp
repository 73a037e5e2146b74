/*
 * Keeps a bar and a spin box in step for each colour channel and for a master value, with a colour
 * wheel on another page. A moved bar writes its position divided by m_scale into its spin box; the
 * spin box's slot then either moves the bar quietly (mode 0) or emits the channel's signal (other
 * modes). Numbers set from outside go through showValue, which blocks both widgets so that nothing
 * is reported back. The mode has to be set before setMinMaxIncValues, because the scaling is
 * worked out there.
 */
#include "ColorWidget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTime>
#include <QVBoxLayout>

#include <cmath>

#include "ColorPanelParts.h"
#include "ColorWheelWidget.h"
#include "SystemMessage.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

// A bar of a channel's 0..255 value.
ColorSlider* colorWidgetBar(QWidget* parent, const char* name) {
    ColorSlider* bar = colorPanelBar(parent, name);
    bar->setRange(0, 255);
    bar->setPageStep(1);
    return bar;
}

}  // namespace

ColorWidget::ColorWidget(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    colorPanelHeader(this, layout, QStringLiteral("        Gain"), &MainLabel, &ResetButton);

    stacked_page = new QStackedWidget(this);
    stacked_page->setObjectName(QStringLiteral("stacked_page"));
    auto* wheelPage = new QWidget(stacked_page);
    wheelPage->setObjectName(QStringLiteral("wheel_page"));
    wheelPage->setMinimumWidth(180);
    auto* wheelLayout = new QVBoxLayout(wheelPage);
    color_wheel = new ColorWheelWidget(wheelPage);
    color_wheel->setObjectName(QStringLiteral("color_wheel"));
    wheelLayout->addWidget(color_wheel);
    auto* barPage = new QWidget(stacked_page);
    barPage->setObjectName(QStringLiteral("bar_page"));
    auto* barLayout = new QHBoxLayout(barPage);
    slide_value = colorWidgetBar(barPage, "slide_value");
    slide_red = colorWidgetBar(barPage, "slide_red");
    slide_green = colorWidgetBar(barPage, "slide_green");
    slide_blue = colorWidgetBar(barPage, "slide_blue");
    barLayout->addWidget(slide_value);
    barLayout->addSpacing(12);
    barLayout->addWidget(slide_red);
    barLayout->addWidget(slide_green);
    barLayout->addWidget(slide_blue);
    stacked_page->addWidget(wheelPage);
    stacked_page->addWidget(barPage);
    // Pages count in the order they were added, so 0 is the wheel and 1 the bars, which show
    // first.
    stacked_page->setCurrentIndex(1);
    layout->addWidget(stacked_page, 1);

    auto* grid = new QGridLayout;
    spin_value = colorPanelSpin(this, "spin_value");
    spin_red = colorPanelSpin(this, "spin_red");
    spin_green = colorPanelSpin(this, "spin_green");
    spin_blue = colorPanelSpin(this, "spin_blue");
    value_label = colorPanelLabel(this, "value_label", "All");
    red_label = colorPanelLabel(this, "red_label", "Red");
    green_label = colorPanelLabel(this, "green_label", "Green");
    blue_label = colorPanelLabel(this, "blue_label", "Blue");
    grid->addWidget(spin_value, 0, 1);
    grid->addWidget(spin_red, 0, 4);
    grid->addWidget(spin_green, 0, 5);
    grid->addWidget(spin_blue, 0, 6);
    grid->addWidget(value_label, 1, 1);
    grid->addWidget(red_label, 1, 4);
    grid->addWidget(green_label, 1, 5);
    grid->addWidget(blue_label, 1, 6);
    layout->addLayout(grid);

    // Has to come after the children are built and named: on_slide_red_valueChanged is tied to the
    // child called slide_red, and renaming either one silently drops the connection.
    QMetaObject::connectSlotsByName(this);

    // Every channel starts disabled, and with it the header, until a caller enables it.
    enable_value_value(false);
    enable_red_value(false);
    enable_green_value(false);
    enable_blue_value(false);
    init_widgets();
}

// Only stores the mode. The ranges and m_scale keep their old numbers until setMinMaxIncValues is
// called again.
void ColorWidget::setDialogMode(ColorWidget::Mode mode) { m_mode = mode; }

void ColorWidget::setIsMonoCamera(bool mono) { m_mono = mono; }

void ColorWidget::set_page(int page) { stacked_page->setCurrentIndex(page); }

void ColorWidget::setLabelText(const QString& text) { MainLabel->setText(text); }

// Read from the wheel, not from the bars or spin boxes, so a number edited there doesn't show up
// here until set_rgb copies the bars into the wheel.
QColor ColorWidget::color() const { return color_wheel->getColor(); }

// Turns the caller's range into whole bar positions, since a bar holds only integers. A position
// is the shown number times m_scale.
void ColorWidget::setSliderParams(double min, double max, double inc) {
    if (m_mode == 0) {
        // With min -1 and max 1 the bar runs from -100 to 100, and position 50 stands for 0.5.
        m_slideMin = static_cast<int>(min * 100);
        m_slideMax = static_cast<int>(max * 100);
        m_slideStep = 1;
        m_scale = 100;
        m_spinStep = inc;
    } else if (m_mode == 1) {
        // The bar range is fixed here whatever min and max are: 799 / 100 gives 7.99 at the top.
        // The spin boxes still take the caller's limits.
        m_slideMin = 0;
        m_slideMax = 799;
        m_slideStep = 1;
        m_scale = 100;
        m_spinStep = 0.01;
    } else {
        // Positions are the numbers themselves and the casts drop any fraction. m_scale is not
        // touched, so it is 1 unless an earlier call in mode 0 or 1 made it 100.
        m_slideMin = static_cast<int>(min);
        m_slideMax = static_cast<int>(max);
        m_slideStep = static_cast<int>(inc);
        m_spinStep = static_cast<int>(inc);
    }
}

// Signals are not blocked here. A value that falls outside the new range is clamped, and the
// valueChanged slot of its widget runs as if the user had edited it.
void ColorWidget::setMinMaxIncValues(double min, double max, double inc) {
    m_min = min;
    m_max = max;
    m_inc = inc;
    setSliderParams(min, max, inc);
    for (ColorSlider* bar : {slide_value, slide_red, slide_green, slide_blue}) {
        bar->setRange(m_slideMin, m_slideMax);
        bar->setSingleStep(m_slideStep);
    }
    for (QDoubleSpinBox* spin : {spin_value, spin_red, spin_green, spin_blue}) {
        spin->setRange(min, max);
        spin->setSingleStep(m_spinStep);
    }
}

// Shared end of the three channel spin box slots. The signal comes in as a member pointer, so one
// body serves red, green and blue.
void ColorWidget::colourSpinChanged(QDoubleSpinBox*, ColorSlider* slide, double value,
                                    void (ColorWidget::*signal)(double)) {
    if (m_mode == 0) {
        // Without the block the bar's slot would write its truncated position back: 0.125 at scale
        // 100 becomes position 12, which would return to the spin box as 0.12.
        const QSignalBlocker blocker(slide);
        slide->setValue(static_cast<int>(value * m_scale));
        return;
    }
    emit(this->*signal)(value);
}

void ColorWidget::on_spin_red_valueChanged(double value) {
    colourSpinChanged(spin_red, slide_red, value, &ColorWidget::redChanged);
}

void ColorWidget::on_spin_green_valueChanged(double value) {
    colourSpinChanged(spin_green, slide_green, value, &ColorWidget::greenChanged);
}

void ColorWidget::on_spin_blue_valueChanged(double value) {
    colourSpinChanged(spin_blue, slide_blue, value, &ColorWidget::blueChanged);
}

// In mode 0 with a colour camera the master number is copied to the three channels, and each
// channel's own slot then moves its bar. With a mono camera only the master bar follows.
void ColorWidget::on_spin_value_valueChanged(double value) {
    if (m_mode == 0) {
        if (!m_mono) {
            spin_red->setValue(value);
            spin_green->setValue(value);
            spin_blue->setValue(value);
        }
        const QSignalBlocker blocker(slide_value);
        slide_value->setValue(static_cast<int>(value * m_scale));
        return;
    }
    emit valueChanged(value);
}

// The cast to double keeps the fraction that integer division would drop: 150 at scale 100 gives
// 1.5. In modes 1 and 2 the spin box's slot then emits the signal, so a drag reports as it goes.
void ColorWidget::on_slide_red_valueChanged(int position) { spin_red->setValue(double(position) / m_scale); }

void ColorWidget::on_slide_green_valueChanged(int position) { spin_green->setValue(double(position) / m_scale); }

void ColorWidget::on_slide_blue_valueChanged(int position) { spin_blue->setValue(double(position) / m_scale); }

void ColorWidget::on_slide_value_valueChanged(int position) { spin_value->setValue(double(position) / m_scale); }

// Reports a finished drag in mode 0. The other modes return at once because their changes went out
// while the bar moved.
void ColorWidget::colourReleased(QDoubleSpinBox* spin, ColorSlider* slide, void (ColorWidget::*signal)(double)) {
    if (m_mode != 0) return;
    spin->setValue(double(slide->value()) / m_scale);
    // Sends what the spin box holds after its own rounding and clamping, so listeners get the
    // number on display.
    emit(this->*signal)(spin->value());
}

void ColorWidget::on_slide_red_sliderReleased() {
    if (m_mode == 0)
        SystemMessageInstance(VNLOG_FILE_LOGGER, "on_slide_red_sliderReleased", Poco::Message::PRIO_INFORMATION).stream
            << "Slider LUT Red released at " << QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz "));
    colourReleased(spin_red, slide_red, &ColorWidget::redChanged);
}

void ColorWidget::on_slide_green_sliderReleased() { colourReleased(spin_green, slide_green, &ColorWidget::greenChanged); }

void ColorWidget::on_slide_blue_sliderReleased() { colourReleased(spin_blue, slide_blue, &ColorWidget::blueChanged); }

// In mode 0 with a colour camera, a master release goes out as three channel signals and not as
// valueChanged.
void ColorWidget::on_slide_value_sliderReleased() {
    const double value = double(slide_value->value()) / m_scale;
    if (m_mode != 0) {
        emit valueChanged(value);
        return;
    }
    if (m_mono) {
        spin_value->setValue(value);
        return;
    }
    const int position = slide_value->value();
    spin_red->setValue(value);
    spin_green->setValue(value);
    spin_blue->setValue(value);
    // The spin box slots may have left these bars one step low: position 29 at scale 100 gives
    // 0.29, and 0.29 * 100 falls just under 29 and truncates to 28. Setting them from the master
    // position puts all four level.
    for (ColorSlider* bar : {slide_red, slide_green, slide_blue}) {
        const QSignalBlocker blocker(bar);
        bar->setValue(position);
    }
    emit redChanged(spin_red->value());
    emit greenChanged(spin_green->value());
    emit blueChanged(spin_blue->value());
    spin_value->setValue(value);
}

// Sends the QColor components as they are, 0 to 255, without dividing by m_scale and without
// moving bars or spin boxes.
void ColorWidget::on_color_wheel_colorSelected(QColor c) {
    emit redChanged(c.red());
    emit greenChanged(c.green());
    emit blueChanged(c.blue());
    emit valueChanged(c.value());
}

// showValue keeps the slots quiet, so each signal is emitted here by hand, once and in every mode.
void ColorWidget::on_ResetButton_clicked() {
    showValue(spin_red, slide_red, 0);
    emit redChanged(0);
    showValue(spin_green, slide_green, 0);
    emit greenChanged(0);
    showValue(spin_blue, slide_blue, 0);
    emit blueChanged(0);
    showValue(spin_value, slide_value, 0);
    emit valueChanged(0);
}

// Both widgets are blocked, since either one's slot would otherwise set the other and, in modes 1
// and 2, report the number as an edit. At scale 100, 1.25 puts the bar at 125.
void ColorWidget::showValue(QDoubleSpinBox* spin, ColorSlider* slide, float x) {
    const QSignalBlocker spinBlocker(spin);
    const QSignalBlocker slideBlocker(slide);
    spin->setValue(x);
    slide->setValue(static_cast<int>(static_cast<float>(m_scale) * x));
}

void ColorWidget::set_value_value(float x) { showValue(spin_value, slide_value, x); }

void ColorWidget::set_red_value(float x) { showValue(spin_red, slide_red, x); }

void ColorWidget::set_green_value(float x) { showValue(spin_green, slide_green, x); }

void ColorWidget::set_blue_value(float x) { showValue(spin_blue, slide_blue, x); }

void ColorWidget::enableGroup(ColorSlider* slide, QDoubleSpinBox* spin, QLabel* label, bool enable) {
    slide->setEnabled(enable);
    spin->setEnabled(enable);
    label->setEnabled(enable);
    RefreshValueControls();
}

void ColorWidget::enable_value_value(bool enable) { enableGroup(slide_value, spin_value, value_label, enable); }

void ColorWidget::enable_red_value(bool enable) { enableGroup(slide_red, spin_red, red_label, enable); }

void ColorWidget::enable_green_value(bool enable) { enableGroup(slide_green, spin_green, green_label, enable); }

void ColorWidget::enable_blue_value(bool enable) { enableGroup(slide_blue, spin_blue, blue_label, enable); }

// The header is live when the master is enabled or when all three colours are; red alone is not
// enough. isEnabled() is also false under a disabled parent, so a call made then leaves the header
// off until a later call.
void ColorWidget::RefreshValueControls() {
    const bool enabled = slide_value->isEnabled() ||
                         (slide_red->isEnabled() && slide_green->isEnabled() && slide_blue->isEnabled());
    ResetButton->setEnabled(enabled);
    MainLabel->setEnabled(enabled);
}

void ColorWidget::setColor(QColor c) {
    color_wheel->setColor(c);
    init_widgets();
}

// Builds the wheel's colour from the bar positions. QColor needs components of 0 to 255, the range
// the bars have before setMinMaxIncValues.
void ColorWidget::set_rgb() {
    if (signalsBlocked()) return;
    color_wheel->setColor(QColor(slide_red->value(), slide_green->value(), slide_blue->value()));
    init_widgets();
}

// Takes the wheel's colour as the source and sets each bar's position and end colours. The bars
// are not blocked, so their slots run too.
void ColorWidget::init_widgets() {
    const QColor c = color_wheel->getColor();
    slide_red->setValue(c.red());
    // Each bar shows what moving it alone would do: for the colour 10, 20, 30 the red bar runs
    // from 0, 20, 30 to 255, 20, 30.
    slide_red->setVectorFrontColor(QColor(255, c.green(), c.blue()));
    slide_red->setVectorBackColor(QColor(0, c.green(), c.blue()));
    slide_green->setValue(c.green());
    slide_green->setVectorFrontColor(QColor(c.red(), 255, c.blue()));
    slide_green->setVectorBackColor(QColor(c.red(), 0, c.blue()));
    slide_blue->setValue(c.blue());
    slide_blue->setVectorFrontColor(QColor(c.red(), c.green(), 255));
    slide_blue->setVectorBackColor(QColor(c.red(), c.green(), 0));
    // Rounds to the nearest position instead of truncating: a wheel value of 0.5 gives 127.5 and
    // so 128.
    slide_value->setValue(static_cast<int>(std::lround(255 * color_wheel->value())));
    slide_value->setVectorFrontColor(QColor::fromHsvF(color_wheel->hue(), color_wheel->saturation(), 1));
    slide_value->setVectorBackColor(QColor::fromHsvF(color_wheel->hue(), color_wheel->saturation(), 0));
}
