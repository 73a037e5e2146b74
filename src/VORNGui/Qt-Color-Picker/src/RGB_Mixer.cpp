/*
 * Joins three MixerWidget rows to a parameter model and carries coefficients both ways. An edit in
 * a row emits a signal, its slot passes an input and an output index to write(), and write()
 * builds the feature name and sets it on the model. In the other direction ParameterCallback takes
 * the name apart again and picks the row from the last letter and the control from the letter
 * before it. Both directions index the same "RGB" string, so its order has to match the order of
 * the rows. Without a model, edits are dropped.
 */
#include "RGB_Mixer.h"

#include <QFrame>
#include <QVBoxLayout>

#include <cstring>

#include "MixerWidget.h"

namespace {

// Position in this string is the channel index: R is 0, G is 1, B is 2. write() goes from index to
// letter and ParameterCallback from letter to index.
const char rgbMixerChannels[] = "RGB";

QFrame* rgbMixerLine(QWidget* parent, const char* name) {
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The row belongs to parent through Qt's object tree, so nothing here deletes it. The limits are
// the same for all nine coefficients: the step is 1/16384 and the maximum is one step below 8.
MixerWidget* rgbMixerRow(QWidget* parent, const char* name, MixerWidget::Mode mode, const char* label) {
    auto* row = new MixerWidget(parent);
    row->setObjectName(QLatin1String(name));
    row->setDialogMode(mode);
    row->setLableText(QLatin1String(label));
    row->setMinMaxIncValues(0, 7.99993896484375, 0.00006103515625);
    return row;
}

}  // namespace

RGB_Mixer::RGB_Mixer(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Form"));
    auto* layout = new QVBoxLayout(this);
    RedOutput = rgbMixerRow(this, "RedOutput", MixerWidget::RedOutput, "Red Output");
    GreenOutput = rgbMixerRow(this, "GreenOutput", MixerWidget::GreenOutput, "Green Output");
    BlueOutput = rgbMixerRow(this, "BlueOutput", MixerWidget::BlueOutput, "Blue Output");
    layout->addWidget(RedOutput);
    layout->addWidget(rgbMixerLine(this, "line_2"));
    layout->addWidget(GreenOutput);
    layout->addWidget(rgbMixerLine(this, "line"));
    layout->addWidget(BlueOutput);

    // The sending row fixes the output and the signal fixes the input, so nine connections cover
    // the matrix. Crossing two of them would write a coefficient into the wrong cell.
    connect(RedOutput, &MixerWidget::redChanged, this, &RGB_Mixer::onRedOutputRedChanged);
    connect(RedOutput, &MixerWidget::greenChanged, this, &RGB_Mixer::onRedOutputGreenChanged);
    connect(RedOutput, &MixerWidget::blueChanged, this, &RGB_Mixer::onRedOutputBlueChanged);
    connect(GreenOutput, &MixerWidget::redChanged, this, &RGB_Mixer::onGreenOutputRedChanged);
    connect(GreenOutput, &MixerWidget::greenChanged, this, &RGB_Mixer::onGreenOutputGreenChanged);
    connect(GreenOutput, &MixerWidget::blueChanged, this, &RGB_Mixer::onGreenOutputBlueChanged);
    connect(BlueOutput, &MixerWidget::redChanged, this, &RGB_Mixer::onBlueOutputRedChanged);
    connect(BlueOutput, &MixerWidget::greenChanged, this, &RGB_Mixer::onBlueOutputGreenChanged);
    connect(BlueOutput, &MixerWidget::blueChanged, this, &RGB_Mixer::onBlueOutputBlueChanged);
}

RGB_Mixer::~RGB_Mixer() {
    // The model holds a pointer to this listener, which must be withdrawn before the object is
    // gone.
    if (m_model) m_model->UnregisterParameterListenner(this);
}

// Passing null only detaches. The old model is released first, so the mixer does not go on
// listening to two models.
void RGB_Mixer::SetModel(VORN_ParameterModel* model) {
    if (m_model) m_model->UnregisterParameterListenner(this);
    m_model = model;
    if (m_model) {
        // Registration comes before the invalidation, so that reports which follow from it can
        // reach this listener.
        m_model->RegisterParameterListenner(this);
        m_model->InvalidateParameters();
    }
}

// Stops listening but keeps m_model, so edits in the rows are still written to it.
void RGB_Mixer::UnregisterVORN_ParameterModel() {
    if (m_model) m_model->UnregisterParameterListenner(this);
}

void RGB_Mixer::Destroying() {
    if (m_model) m_model->UnregisterParameterListenner(this);
    // With the pointer cleared, later edits return early in write() and the destructor does not
    // touch the model.
    m_model = nullptr;
}

// Sets all nine controls alike, but only until the next value report: ParameterCallback then sets
// that coefficient's state from isWritable.
void RGB_Mixer::setViewsEnabled(bool enable) {
    for (MixerWidget* row : {RedOutput, GreenOutput, BlueOutput}) {
        row->enable_red_value(enable);
        row->enable_green_value(enable);
        row->enable_blue_value(enable);
    }
}

void RGB_Mixer::write(int input, int output, double value) {
    if (!m_model) return;
    // The input letter comes first: write(1, 0, v) sets "ColorTransformationGR", the share of
    // green in the red output.
    const QString name = QStringLiteral("ColorTransformation") + QLatin1Char(rgbMixerChannels[input]) +
                         QLatin1Char(rgbMixerChannels[output]);
    m_model->SetParameter(name, QVariant(value));
}

void RGB_Mixer::onRedOutputRedChanged(double value) { write(0, 0, value); }
void RGB_Mixer::onRedOutputGreenChanged(double value) { write(1, 0, value); }
void RGB_Mixer::onRedOutputBlueChanged(double value) { write(2, 0, value); }
void RGB_Mixer::onGreenOutputRedChanged(double value) { write(0, 1, value); }
void RGB_Mixer::onGreenOutputGreenChanged(double value) { write(1, 1, value); }
void RGB_Mixer::onGreenOutputBlueChanged(double value) { write(2, 1, value); }
void RGB_Mixer::onBlueOutputRedChanged(double value) { write(0, 2, value); }
void RGB_Mixer::onBlueOutputGreenChanged(double value) { write(1, 2, value); }
void RGB_Mixer::onBlueOutputBlueChanged(double value) { write(2, 2, value); }

void RGB_Mixer::ParameterCallback(const VORN_ParameterModel*, const NodeDescriptor* descriptor, int) {
    if (!descriptor || !descriptor->name || descriptor->reason != NewParameterValue) return;
    const char* name = descriptor->name;
    static const char prefix[] = "ColorTransformation";
    // sizeof counts the terminating zero, so one is taken off, leaving 19 characters.
    const size_t prefixLength = sizeof prefix - 1;
    // Requiring exactly 21 characters keeps the two letter reads below inside the name and rejects
    // longer features with the same prefix.
    if (std::strncmp(name, prefix, prefixLength) != 0 || std::strlen(name) != prefixLength + 2) return;
    const char* input = std::strchr(rgbMixerChannels, name[prefixLength]);
    const char* output = std::strchr(rgbMixerChannels, name[prefixLength + 1]);
    // strchr also finds the terminating zero of the string, so a match has to point at a real
    // letter as well.
    if (!input || !output || !*input || !*output) return;
    MixerWidget* rows[3] = {RedOutput, GreenOutput, BlueOutput};
    // The distance from the start of the string is the index: for "ColorTransformationGB" the
    // output B gives 2, the BlueOutput row, and the input G gives 1, its green control.
    MixerWidget* row = rows[output - rgbMixerChannels];
    const float value = static_cast<float>(descriptor->floatValue);
    const bool writable = descriptor->isWritable;
    switch (input - rgbMixerChannels) {
        case 0: row->set_red_value(value); row->enable_red_value(writable); break;
        case 1: row->set_green_value(value); row->enable_green_value(writable); break;
        default: row->set_blue_value(value); row->enable_blue_value(writable); break;
    }
}
