/*
 * Shows red, green and blue numbers, each on a bar and a spin box, and reports an edit of either
 * one at once through the channel's signal. The two widgets of a channel don't set each other: an
 * edit moves only the one touched, and both agree again when the owner calls the channel's set
 * function. Numbers, ranges and start values set by code are applied with signals blocked, so only
 * user edits and a reset are reported.
 */
#include "MixerWidget.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "ColorPanelParts.h"

MixerWidget::MixerWidget(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    colorPanelHeader(this, layout, QStringLiteral("           Gain"), &MainLabel, &ResetButton);

    auto* grid = new QGridLayout;
    slide_red = colorPanelBar(this, "slide_red");
    slide_green = colorPanelBar(this, "slide_green");
    slide_blue = colorPanelBar(this, "slide_blue");
    red_label = colorPanelLabel(this, "red_label", "Red");
    green_label = colorPanelLabel(this, "green_label", "Green");
    blue_label = colorPanelLabel(this, "blue_label", "Blue");
    spin_red = colorPanelSpin(this, "spin_red");
    spin_green = colorPanelSpin(this, "spin_green");
    spin_blue = colorPanelSpin(this, "spin_blue");
    grid->addWidget(slide_red, 0, 0, Qt::AlignHCenter);
    grid->addWidget(slide_green, 0, 1, Qt::AlignHCenter);
    grid->addWidget(slide_blue, 0, 2, Qt::AlignHCenter);
    grid->addWidget(spin_red, 1, 0);
    grid->addWidget(spin_green, 1, 1);
    grid->addWidget(spin_blue, 1, 2);
    grid->addWidget(red_label, 2, 0);
    grid->addWidget(green_label, 2, 1);
    grid->addWidget(blue_label, 2, 2);
    layout->addLayout(grid, 1);

    // The children must already have their object names, since each slot is matched to its sender
    // by name.
    QMetaObject::connectSlotsByName(this);
    update_widgets();
    enable_red_value(false);
    enable_green_value(false);
    enable_blue_value(false);
}

// Puts each bar at 0 with a gradient from black to its pure colour. The block keeps this from
// going out as an edit to 0.
void MixerWidget::update_widgets() {
    const QColor pure[3] = {Qt::red, Qt::green, Qt::blue};
    ColorSlider* bars[3] = {slide_red, slide_green, slide_blue};
    for (int i = 0; i < 3; ++i) {
        const QSignalBlocker blocker(bars[i]);
        bars[i]->setValue(0);
        bars[i]->setVectorBackColor(Qt::black);
        bars[i]->setVectorFrontColor(pure[i]);
    }
}

// The mode also serves as a channel index: mode 1 makes m_reset[1] 1.0, so a reset then gives
// green 1. The test keeps any other number from indexing the array.
void MixerWidget::setDialogMode(MixerWidget::Mode mode) {
    m_mode = mode;
    if (mode >= 0 && mode < 3) m_reset[mode] = 1.0;
}

void MixerWidget::setLableText(const QString& text) { MainLabel->setText(text); }

// An inc below 1 selects hundredths: the bar runs from 0 to 799 whatever min and max are, and
// position 150 means 1.5. Otherwise positions are whole numbers, the casts drop fractions and
// m_scale keeps its earlier value.
void MixerWidget::setSliderParams(double min, double max, double inc) {
    if (inc < 1) {
        m_slideMin = 0;
        m_slideMax = 799;
        m_slideStep = 1;
        m_scale = 100;
        m_spinStep = 0.01;
    } else {
        m_slideMin = static_cast<int>(min);
        m_slideMax = static_cast<int>(max);
        m_slideStep = static_cast<int>(inc);
        m_spinStep = static_cast<int>(inc);
    }
}

// setSliderParams goes first because the loops use its results. Blocking matters here, as a new
// range can clamp a current value and would otherwise emit a change.
void MixerWidget::setMinMaxIncValues(double min, double max, double inc) {
    m_min = min;
    m_max = max;
    m_inc = inc;
    setSliderParams(min, max, inc);
    for (ColorSlider* bar : {slide_red, slide_green, slide_blue}) {
        const QSignalBlocker blocker(bar);
        bar->setRange(m_slideMin, m_slideMax);
        bar->setSingleStep(m_slideStep);
    }
    for (QDoubleSpinBox* spin : {spin_red, spin_green, spin_blue}) {
        const QSignalBlocker blocker(spin);
        spin->setRange(min, max);
        spin->setSingleStep(m_spinStep);
    }
}

void MixerWidget::on_spin_red_valueChanged(double value) { emit redChanged(value); }
void MixerWidget::on_spin_green_valueChanged(double value) { emit greenChanged(value); }
void MixerWidget::on_spin_blue_valueChanged(double value) { emit blueChanged(value); }
// Dividing as double keeps the fraction: 125 at scale 100 is reported as 1.25.
void MixerWidget::on_slide_red_valueChanged(int position) { emit redChanged(double(position) / m_scale); }
void MixerWidget::on_slide_green_valueChanged(int position) { emit greenChanged(double(position) / m_scale); }
void MixerWidget::on_slide_blue_valueChanged(int position) { emit blueChanged(double(position) / m_scale); }

// Brings both widgets to the same number without reporting it. The bar position is truncated,
// while the spin box gets x itself.
void MixerWidget::showValue(ColorSlider* slide, QDoubleSpinBox* spin, float x) {
    const QSignalBlocker slideBlocker(slide);
    const QSignalBlocker spinBlocker(spin);
    slide->setValue(static_cast<int>(static_cast<float>(m_scale) * x));
    spin->setValue(x);
}

void MixerWidget::set_red_value(float x) { showValue(slide_red, spin_red, x); }
void MixerWidget::set_green_value(float x) { showValue(slide_green, spin_green, x); }
void MixerWidget::set_blue_value(float x) { showValue(slide_blue, spin_blue, x); }

// Shows all three numbers before emitting any signal, so a listener that reacts to redChanged
// already finds green and blue reset.
void MixerWidget::reset_widgets() {
    set_red_value(static_cast<float>(m_reset[0]));
    set_green_value(static_cast<float>(m_reset[1]));
    set_blue_value(static_cast<float>(m_reset[2]));
    emit redChanged(m_reset[0]);
    emit greenChanged(m_reset[1]);
    emit blueChanged(m_reset[2]);
}

void MixerWidget::on_ResetButton_clicked() { reset_widgets(); }

// The refresh comes last because it reads the enabled state just set.
void MixerWidget::enableGroup(ColorSlider* slide, QDoubleSpinBox* spin, QLabel* label, bool enable) {
    slide->setEnabled(enable);
    spin->setEnabled(enable);
    label->setEnabled(enable);
    RefreshValueControls();
}

void MixerWidget::enable_red_value(bool enable) { enableGroup(slide_red, spin_red, red_label, enable); }
void MixerWidget::enable_green_value(bool enable) { enableGroup(slide_green, spin_green, green_label, enable); }
void MixerWidget::enable_blue_value(bool enable) { enableGroup(slide_blue, spin_blue, blue_label, enable); }

// One enabled channel is enough to keep the reset button and the title live.
void MixerWidget::RefreshValueControls() {
    const bool enabled = slide_red->isEnabled() || slide_green->isEnabled() || slide_blue->isEnabled();
    ResetButton->setEnabled(enabled);
    MainLabel->setEnabled(enabled);
}
