// The RGB mixer: the device's 3 x 3 colour-transformation matrix, one row per
// output channel. The coefficient of input X in output Y is the feature
// "ColorTransformation" + X + Y, written on every edit and shown from the
// values the bound model reports.
#ifndef VORNGUI_RGB_MIXER_H
#define VORNGUI_RGB_MIXER_H

#include <QWidget>

#include "VORN_ParameterModel.h"

class MixerWidget;

class RGB_Mixer : public QWidget, public VORN_ParameterListenner {
    Q_OBJECT

public:
    explicit RGB_Mixer(QWidget* parent = nullptr);
    ~RGB_Mixer() override;

    void SetModel(VORN_ParameterModel* model);
    VORN_ParameterModel* model() const { return m_model; }
    void UnregisterVORN_ParameterModel();
    void setViewsEnabled(bool enable);

    void ParameterCallback(const VORN_ParameterModel* model, const NodeDescriptor* descriptor, int depth) override;
    void Destroying() override;

private slots:
    void onRedOutputRedChanged(double value);
    void onRedOutputGreenChanged(double value);
    void onRedOutputBlueChanged(double value);
    void onGreenOutputRedChanged(double value);
    void onGreenOutputGreenChanged(double value);
    void onGreenOutputBlueChanged(double value);
    void onBlueOutputRedChanged(double value);
    void onBlueOutputGreenChanged(double value);
    void onBlueOutputBlueChanged(double value);

private:
    void write(int input, int output, double value);

    VORN_ParameterModel* m_model = nullptr;
    MixerWidget* RedOutput;
    MixerWidget* GreenOutput;
    MixerWidget* BlueOutput;
};

#endif
