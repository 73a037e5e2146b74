// The colour panel of one camera: gain, gamma and black level per colour
// channel, written through the camera's parameter model (selector first, then
// the value) and shown from the values the model reports back. The gamma curve
// goes into the camera's lookup table, as one "LUTValueAll" byte array when the
// camera has that feature, else entry by entry.
#ifndef VORNGUI_COLOR_WHEELS_BARS_WIDGET_H
#define VORNGUI_COLOR_WHEELS_BARS_WIDGET_H

#include <QByteArray>
#include <QVector>
#include <QWidget>

#include <cstdint>

#include "VORN_ParameterModel.h"

class ColorWidget;

class Color_Wheels_Bars_Widget : public QWidget, public VORN_ParameterListenner {
    Q_OBJECT

public:
    enum GammaMode { GammaRed = 0, GammaGreen = 1, GammaBlue = 2 };

    explicit Color_Wheels_Bars_Widget(QWidget* parent = nullptr);
    ~Color_Wheels_Bars_Widget() override;

    void SetModel(VORN_ParameterModel* model);
    VORN_ParameterModel* model() const { return m_model; }
    void SetMode(int page);

    void ParameterCallback(const VORN_ParameterModel* model, const NodeDescriptor* descriptor, int depth) override;
    void Destroying() override;

    void initializeViews();
    void SetLUTVectorSizeAndInitialize(int size);
    int lutSize() const { return m_lutSize; }
    const QVector<uint16_t>& lut(GammaMode mode) const { return m_luts[mode]; }
    bool isMono() const { return m_dataType == 1; }

signals:
    // The bound model went away: the panel is detached for good.
    void modelDestroyed(Color_Wheels_Bars_Widget* panel);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void onGainRedChanged(double value);
    void onGainGreenChanged(double value);
    void onGainBlueChanged(double value);
    void onGainValueChanged(double c);
    void onOffsetRedChanged(double value);
    void onOffsetGreenChanged(double value);
    void onOffsetBlueChanged(double value);
    void onOffsetValueChanged(double c);
    void onGammaRedChanged(double value);
    void onGammaGreenChanged(double value);
    void onGammaBlueChanged(double value);
    void onGammaValueChanged(double c);
    void recalculateLUT(double value, GammaMode mode);

private:
    void writeChannel(const char* selector, int channel, const char* feature, double value);
    void writeGamma(int channel, double value);
    void onPixelFormat();
    void showChannelValue(ColorWidget* widget, const NodeDescriptor* descriptor);

    VORN_ParameterModel* m_model = nullptr;
    ColorWidget* GainWidget;
    ColorWidget* GammaWidget;
    ColorWidget* OffsetWidget;
    int m_showCount = 0;
    QVector<uint16_t> m_luts[3];
    int m_lutSize = 256;
    int m_rememberedLutSize = 0;
    int m_dataType = 0;
    bool m_wholeTable = false;
    QByteArray m_lutBytes;
};

#endif
