// One output channel of the RGB mixer: the red, green and blue coefficients
// that feed it, each with a vertical colour bar and a spin box. Every edit is
// reported at once; shown values are set without reporting them.
#ifndef VORNGUI_MIXERWIDGET_H
#define VORNGUI_MIXERWIDGET_H

#include <QWidget>

class ColorSlider;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

class MixerWidget : public QWidget {
    Q_OBJECT

public:
    // RGB_Mixer keeps its rows in this same order, 0 to 2, so the values also serve as output
    // indexes there.
    enum Mode { RedOutput = 0, GreenOutput = 1, BlueOutput = 2 };

    explicit MixerWidget(QWidget* parent = nullptr);

    void setDialogMode(MixerWidget::Mode mode);
    void setLableText(const QString& text);
    // RGB_Mixer passes 0, 8 - 1/16384 and 1/16384, which makes 131071 steps from end to end.
    void setMinMaxIncValues(double min, double max, double inc);
    int scale() const { return m_scale; }
    // Must not emit redChanged: RGB_Mixer calls this while handling a report from its model and
    // connects redChanged to a write, so an emission here would send the reported value straight
    // back.
    void set_red_value(float x);
    void set_green_value(float x);
    void set_blue_value(float x);
    void enable_red_value(bool enable);
    void enable_green_value(bool enable);
    void enable_blue_value(bool enable);
    void reset_widgets();
    void RefreshValueControls();

signals:
    void redChanged(double);
    void greenChanged(double);
    void blueChanged(double);

public slots:
    void update_widgets();
    void on_spin_red_valueChanged(double value);
    void on_spin_green_valueChanged(double value);
    void on_spin_blue_valueChanged(double value);
    // Slider positions are whole numbers while the spin boxes carry doubles, so a position has to
    // be converted before it can be reported as a coefficient.
    void on_slide_red_valueChanged(int position);
    void on_slide_green_valueChanged(int position);
    void on_slide_blue_valueChanged(int position);
    void on_ResetButton_clicked();
    void setSliderParams(double min, double max, double inc);

private:
    void showValue(ColorSlider* slide, QDoubleSpinBox* spin, float x);
    void enableGroup(ColorSlider* slide, QDoubleSpinBox* spin, QLabel* label, bool enable);

    int m_mode = 0;
    double m_reset[3] = {0, 0, 0};
    double m_min = 0, m_max = 0, m_inc = 0;
    double m_spinStep = 1;
    int m_slideMin = 0, m_slideMax = 0, m_slideStep = 1;
    int m_scale = 1;

    // Unlike the numbers above, these pointers have no default value, so the constructor has to
    // set each of them before any method uses it.
    QLabel* MainLabel;
    QPushButton* ResetButton;
    ColorSlider* slide_red;
    ColorSlider* slide_green;
    ColorSlider* slide_blue;
    QLabel* red_label;
    QLabel* green_label;
    QLabel* blue_label;
    QDoubleSpinBox* spin_red;
    QDoubleSpinBox* spin_green;
    QDoubleSpinBox* spin_blue;
};

#endif
