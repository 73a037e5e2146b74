/*
 * Connects three colour controls to a camera's parameter model. Gain and offset edits go through
 * writeChannel, which sets a selector and then the value; gamma edits go through writeGamma, which
 * selects a table and has recalculateLUT compute and send the curve. Reports come back through
 * ParameterCallback, which enables controls, shows gain and black level, and resizes the tables
 * when the pixel format changes. The data type and the presence of "LUTValueAll", both learnt from
 * the model, decide how later edits and reports are handled.
 */
#include "color_wheels_bars_widget.h"

#include <QFrame>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

#include "ColorWidget.h"
#include "VNLogger.h"

// The panel logs nothing itself; its logger gives it the level key
// "LogLevel.color_wheels_bars_widget" beside those of the library's other parts.
[[maybe_unused]] static VNPocoLogger* VNLOG_FILE_LOGGER =
    InitLogger(nullptr, "color_wheels_bars_widget", VNLOG_LEVEL_INHERIT);

namespace {

QFrame* colorPanelLine(QWidget* parent, const char* name) {
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

ColorWidget* colorPanelControl(QWidget* parent, const char* name) {
    auto* widget = new ColorWidget(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Table size of each data width of the pixel interface (0: not recognised).
int colorPanelLutSizeOfWidth(int width) {
    // The sizes are 2 to the power 8, 10, 12, 14 and 16. The largest has 65535 as its last index,
    // which still fits a uint16_t entry.
    switch (width) {
        case 1: return 256;
        case 2: return 1024;
        case 3: return 4096;
        case 4: return 16384;
        case 5: return 65536;
        default: return 0;
    }
}

}  // namespace

Color_Wheels_Bars_Widget::Color_Wheels_Bars_Widget(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Form"));
    auto* layout = new QVBoxLayout(this);
    GainWidget = colorPanelControl(this, "GainWidget");
    GammaWidget = colorPanelControl(this, "GammaWidget");
    OffsetWidget = colorPanelControl(this, "OffsetWidget");
    layout->addWidget(GainWidget);
    layout->addWidget(colorPanelLine(this, "line_2"));
    layout->addWidget(GammaWidget);
    layout->addWidget(colorPanelLine(this, "line"));
    layout->addWidget(OffsetWidget);

    GammaWidget->setLabelText(QStringLiteral("Gamma"));
    GainWidget->setLabelText(QStringLiteral("Gain"));
    OffsetWidget->setLabelText(QStringLiteral("Offset"));
    GammaWidget->setDialogMode(ColorWidget::Mode0);
    // recalculateLUT raises to the power 1 / (value + 1), so 0 is the straight line, 1 gives the
    // power 0.5 and values towards -1 give ever steeper curves.
    GammaWidget->setMinMaxIncValues(-1, 1, 0.01);
    GainWidget->setDialogMode(ColorWidget::Mode1);
    // The step is 1/16384 and the maximum lies one step below 8.
    GainWidget->setMinMaxIncValues(0, 7.99993896484375, 0.00006103515625);
    OffsetWidget->setDialogMode(ColorWidget::Mode2);
    OffsetWidget->setMinMaxIncValues(-1023, 1023, 1);

    connect(GainWidget, &ColorWidget::valueChanged, this, &Color_Wheels_Bars_Widget::onGainValueChanged);
    connect(GainWidget, &ColorWidget::redChanged, this, &Color_Wheels_Bars_Widget::onGainRedChanged);
    connect(GainWidget, &ColorWidget::greenChanged, this, &Color_Wheels_Bars_Widget::onGainGreenChanged);
    connect(GainWidget, &ColorWidget::blueChanged, this, &Color_Wheels_Bars_Widget::onGainBlueChanged);
    connect(OffsetWidget, &ColorWidget::valueChanged, this, &Color_Wheels_Bars_Widget::onOffsetValueChanged);
    connect(OffsetWidget, &ColorWidget::redChanged, this, &Color_Wheels_Bars_Widget::onOffsetRedChanged);
    connect(OffsetWidget, &ColorWidget::greenChanged, this, &Color_Wheels_Bars_Widget::onOffsetGreenChanged);
    connect(OffsetWidget, &ColorWidget::blueChanged, this, &Color_Wheels_Bars_Widget::onOffsetBlueChanged);
    connect(GammaWidget, &ColorWidget::valueChanged, this, &Color_Wheels_Bars_Widget::onGammaValueChanged);
    connect(GammaWidget, &ColorWidget::redChanged, this, &Color_Wheels_Bars_Widget::onGammaRedChanged);
    connect(GammaWidget, &ColorWidget::greenChanged, this, &Color_Wheels_Bars_Widget::onGammaGreenChanged);
    connect(GammaWidget, &ColorWidget::blueChanged, this, &Color_Wheels_Bars_Widget::onGammaBlueChanged);
    // Gives the tables a size to work with until a pixel format is reported.
    SetLUTVectorSizeAndInitialize(256);
}

Color_Wheels_Bars_Widget::~Color_Wheels_Bars_Widget() {
    // The model must not keep a pointer to a listener that no longer exists.
    if (m_model) m_model->UnregisterParameterListenner(this);
}

// Leaves the old model before taking the new one; null only detaches. The controls are not touched
// here, they follow from the model's reports.
void Color_Wheels_Bars_Widget::SetModel(VORN_ParameterModel* model) {
    if (m_model) m_model->UnregisterParameterListenner(this);
    m_model = model;
    if (m_model) m_model->RegisterParameterListenner(this);
}

void Color_Wheels_Bars_Widget::Destroying() {
    if (!m_model) return;
    m_model->UnregisterParameterListenner(this);
    m_model = nullptr;
    // Emitted after the pointer is cleared, so a receiver that asks model() gets null. A repeated
    // call returns at the top and does not emit again.
    emit modelDestroyed(this);
}

void Color_Wheels_Bars_Widget::SetMode(int page) {
    GainWidget->set_page(page);
    GammaWidget->set_page(page);
    OffsetWidget->set_page(page);
}

// The selector has to go first, because the value feature applies to the channel selected at that
// moment. A red gain of 1.5 becomes GainSelector = 1, then Gain = 1.5. Channel 0 is the common
// value; 1, 2 and 3 are red, green and blue.
void Color_Wheels_Bars_Widget::writeChannel(const char* selector, int channel, const char* feature, double value) {
    if (!m_model) return;
    m_model->SetParameter(QLatin1String(selector), QVariant(channel));
    m_model->SetParameter(QLatin1String(feature), QVariant(value));
}

void Color_Wheels_Bars_Widget::onGainValueChanged(double c) { writeChannel("GainSelector", 0, "Gain", c); }
void Color_Wheels_Bars_Widget::onGainRedChanged(double value) { writeChannel("GainSelector", 1, "Gain", value); }
void Color_Wheels_Bars_Widget::onGainGreenChanged(double value) { writeChannel("GainSelector", 2, "Gain", value); }
void Color_Wheels_Bars_Widget::onGainBlueChanged(double value) { writeChannel("GainSelector", 3, "Gain", value); }

void Color_Wheels_Bars_Widget::onOffsetValueChanged(double c) {
    writeChannel("BlackLevelSelector", 0, "BlackLevel", c);
}
void Color_Wheels_Bars_Widget::onOffsetRedChanged(double value) {
    writeChannel("BlackLevelSelector", 1, "BlackLevel", value);
}
void Color_Wheels_Bars_Widget::onOffsetGreenChanged(double value) {
    writeChannel("BlackLevelSelector", 2, "BlackLevel", value);
}
void Color_Wheels_Bars_Widget::onOffsetBlueChanged(double value) {
    writeChannel("BlackLevelSelector", 3, "BlackLevel", value);
}

// Here red is 0, not 1 as for gain and black level, and the same number picks the table in m_luts.
// The selector is set before the curve is sent, so the entries land in the right table.
void Color_Wheels_Bars_Widget::writeGamma(int channel, double value) {
    if (!m_model) return;
    m_model->SetParameter(QStringLiteral("LUTSelector"), QVariant(channel));
    recalculateLUT(value, static_cast<GammaMode>(channel));
}

void Color_Wheels_Bars_Widget::onGammaRedChanged(double value) { writeGamma(GammaRed, value); }
void Color_Wheels_Bars_Widget::onGammaGreenChanged(double value) { writeGamma(GammaGreen, value); }
void Color_Wheels_Bars_Widget::onGammaBlueChanged(double value) { writeGamma(GammaBlue, value); }

void Color_Wheels_Bars_Widget::onGammaValueChanged(double c) {
    if (!m_model || isMono()) return;
    // There is no common table, so the value is written to all three. Red comes last, which leaves
    // LUTSelector at 0.
    onGammaBlueChanged(c);
    onGammaGreenChanged(c);
    onGammaRedChanged(c);
}

// Computes entry i as (i / d) to the given power, times d, with d the last index, so both ends of
// the curve stay fixed for values above -1. The result is sent either as a whole or one entry at a
// time.
void Color_Wheels_Bars_Widget::recalculateLUT(double value, GammaMode mode) {
    if (!m_model) return;
    QVector<uint16_t>& table = m_luts[mode];
    const int n = table.size();
    if (n > 0) {
        const double power = 1.0 / (value + 1.0);
        const double d = n - 1;
        for (int i = 0; i < table.size(); ++i) {
            const double e = std::pow(i / d, power) * d;
            // Cuts off the fraction. With 256 entries and value 1, entry 64 is sqrt(64 / 255) *
            // 255 = 127.7, stored as 127.
            const int v = static_cast<int>(e);
            if (m_wholeTable) {
                table[i] = static_cast<uint16_t>(v);
            } else {
                // The index must precede the value it addresses. A table of 256 entries takes 512
                // writes this way, and the copy in m_luts is not changed.
                m_model->SetParameter(QStringLiteral("LUTIndex"), QVariant(static_cast<qlonglong>(i)));
                m_model->SetParameter(QStringLiteral("LUTValue"), QVariant(static_cast<int>(static_cast<uint16_t>(v))));
            }
        }
    }
    if (m_wholeTable) {
        // Copies the entries as raw bytes in the host's byte order, two per entry, so 256 entries
        // make 512 bytes.
        m_lutBytes = QByteArray(reinterpret_cast<const char*>(table.constData()),
                                static_cast<int>(table.size() * sizeof(uint16_t)));
        m_model->SetParameter(QStringLiteral("LUTValueAll"), QVariant(m_lutBytes));
    }
}

void Color_Wheels_Bars_Widget::initializeViews() {
    if (!m_model || isMono()) return;
    // Writes selectors only, no gain or black level. Counting down leaves them on 0, the common
    // channel for gain and black level.
    for (int n = 3; n >= 0; --n) {
        m_model->SetParameter(QStringLiteral("GainSelector"), QVariant(n));
        m_model->SetParameter(QStringLiteral("BlackLevelSelector"), QVariant(n));
        m_model->SetParameter(QStringLiteral("LUTSelector"), QVariant(n));
    }
}

void Color_Wheels_Bars_Widget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as a restored window, and are not
    // counted. After ten counted shows the selectors are no longer stepped.
    if (event->spontaneous() || !m_model || m_showCount >= 10) return;
    initializeViews();
    ++m_showCount;
}

// Resets all three tables to the straight line, discarding any computed curve. A negative size
// counts as 0, and a size above 65536 would make the entries wrap round to 0.
void Color_Wheels_Bars_Widget::SetLUTVectorSizeAndInitialize(int size) {
    m_lutSize = size < 0 ? 0 : size;
    for (QVector<uint16_t>& table : m_luts) {
        table.resize(m_lutSize);
        for (int i = 0; i < m_lutSize; ++i) table[i] = static_cast<uint16_t>(i);
    }
}

void Color_Wheels_Bars_Widget::onPixelFormat() {
    if (!m_model) return;
    _VIDEO_PIXELIF pixel;
    std::memset(&pixel, 0, sizeof pixel);
    int numeric = 0;
    // If the format cannot be read, the tables and the data type stay as they were.
    if (!m_model->GetPixelFormat(&pixel, &numeric)) return;
    const int size = colorPanelLutSizeOfWidth(pixel.data_width);
    if (size) m_rememberedLutSize = size;
    // An unrecognised width falls back to the last recognised size. Before there has been one,
    // that is 0: the tables become empty and recalculateLUT has no entries to compute.
    SetLUTVectorSizeAndInitialize(size ? size : m_rememberedLutSize);
    if (pixel.data_type == 3 || pixel.data_type == 4) {
        m_dataType = pixel.data_type;
    } else if (pixel.data_type == 1) {
        // From here on isMono() holds, which turns off the common gamma edit and the selector
        // stepping and sends each gain and black level report to the common control.
        m_dataType = 1;
        GammaWidget->setIsMonoCamera(true);
    }
}

// The selector value in the report says which channel the number belongs to. On a mono camera it
// is ignored and the common control shows the value; otherwise a selector outside 0 to 3 shows
// nothing. The common control's enabled state follows every report, whichever channel it is for.
void Color_Wheels_Bars_Widget::showChannelValue(ColorWidget* widget, const NodeDescriptor* descriptor) {
    widget->enable_value_value(descriptor->isWritable);
    const float value = static_cast<float>(descriptor->floatValue);
    const int64_t selector = descriptor->selectorValue;
    if (selector == 0 || isMono())
        widget->set_value_value(value);
    else if (selector == 1)
        widget->set_red_value(value);
    else if (selector == 2)
        widget->set_green_value(value);
    else if (selector == 3)
        widget->set_blue_value(value);
}

void Color_Wheels_Bars_Widget::ParameterCallback(const VORN_ParameterModel*, const NodeDescriptor* descriptor, int) {
    if (!descriptor || !descriptor->name) return;
    const char* name = descriptor->name;
    if (descriptor->reason == NewParameter) {
        // Once this feature has been announced, recalculateLUT sends whole tables instead of
        // single entries.
        if (std::strcmp(name, "LUTValueAll") == 0) m_wholeTable = true;
        ColorWidget* selectorWidget = nullptr;
        if (std::strcmp(name, "GainSelector") == 0)
            selectorWidget = GainWidget;
        else if (std::strcmp(name, "BlackLevelSelector") == 0)
            selectorWidget = OffsetWidget;
        else if (std::strcmp(name, "LUTSelector") == 0)
            selectorWidget = GammaWidget;
        // A writable selector means the channels can be set one by one, so it governs all four
        // controls of its widget. Mono cameras skip this.
        if (selectorWidget && !isMono()) {
            selectorWidget->enable_value_value(descriptor->isWritable);
            selectorWidget->enable_red_value(descriptor->isWritable);
            selectorWidget->enable_green_value(descriptor->isWritable);
            selectorWidget->enable_blue_value(descriptor->isWritable);
        }
    } else if (descriptor->reason == NewParameterValue) {
        // LUTValue only sets whether the common gamma control is enabled; no gamma is worked back
        // from the table, so the control keeps the number last entered.
        if (std::strcmp(name, "PixelFormat") == 0)
            onPixelFormat();
        else if (std::strcmp(name, "Gain") == 0)
            showChannelValue(GainWidget, descriptor);
        else if (std::strcmp(name, "BlackLevel") == 0)
            showChannelValue(OffsetWidget, descriptor);
        else if (std::strcmp(name, "LUTValue") == 0)
            GammaWidget->enable_value_value(descriptor->isWritable);
    }
}
