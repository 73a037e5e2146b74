// One colour-correction control: four numbers (all channels, red, green,
// blue), each with a vertical colour bar and a spin box, or a colour wheel in
// place of the bars. It reports edited numbers as signals and shows numbers
// it is given (without reporting them). The dialog mode sets the scaling and
// whether a change is reported at once (1, 2) or when a bar is released (0).
#ifndef VORNGUI_COLORWIDGET_H
#define VORNGUI_COLORWIDGET_H

#include <QColor>
#include <QWidget>

class ColorSlider;
class ColorWheelWidget;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QStackedWidget;

class ColorWidget : public QWidget {
    Q_OBJECT

public:
    enum Mode { Mode0 = 0, Mode1 = 1, Mode2 = 2 };

    explicit ColorWidget(QWidget* parent = nullptr);

    void setDialogMode(ColorWidget::Mode mode);
    int dialogMode() const { return m_mode; }
    void setIsMonoCamera(bool mono);
    bool isMonoCamera() const { return m_mono; }
    void set_page(int page);
    void setLabelText(const QString& text);
    void setMinMaxIncValues(double min, double max, double inc);
    int scale() const { return m_scale; }

    void set_value_value(float x);
    void set_red_value(float x);
    void set_green_value(float x);
    void set_blue_value(float x);

    void enable_value_value(bool enable);
    void enable_red_value(bool enable);
    void enable_green_value(bool enable);
    void enable_blue_value(bool enable);
    void RefreshValueControls();

    QColor color() const;

public slots:
    void setColor(QColor c);

signals:
    void redChanged(double);
    void greenChanged(double);
    void blueChanged(double);
    void valueChanged(double);

protected slots:
    void init_widgets();
    void set_rgb();

private slots:
    void on_spin_red_valueChanged(double value);
    void on_spin_green_valueChanged(double value);
    void on_spin_blue_valueChanged(double value);
    void on_spin_value_valueChanged(double value);
    void on_slide_red_valueChanged(int position);
    void on_slide_green_valueChanged(int position);
    void on_slide_blue_valueChanged(int position);
    void on_slide_value_valueChanged(int position);
    void on_slide_red_sliderReleased();
    void on_slide_green_sliderReleased();
    void on_slide_blue_sliderReleased();
    void on_slide_value_sliderReleased();
    void on_color_wheel_colorSelected(QColor c);
    void on_ResetButton_clicked();
    void setSliderParams(double min, double max, double inc);

private:
    void colourSpinChanged(QDoubleSpinBox* spin, ColorSlider* slide, double value, void (ColorWidget::*signal)(double));
    void colourReleased(QDoubleSpinBox* spin, ColorSlider* slide, void (ColorWidget::*signal)(double));
    void showValue(QDoubleSpinBox* spin, ColorSlider* slide, float x);
    void enableGroup(ColorSlider* slide, QDoubleSpinBox* spin, QLabel* label, bool enable);

    int m_mode = 0;
    bool m_mono = false;
    int m_scale = 1;
    double m_min = 0, m_max = 0, m_inc = 0;
    double m_spinStep = 1;
    int m_slideMin = 0, m_slideMax = 0, m_slideStep = 1;

    QLabel* MainLabel;
    QPushButton* ResetButton;
    QStackedWidget* stacked_page;
    ColorWheelWidget* color_wheel;
    ColorSlider* slide_value;
    ColorSlider* slide_red;
    ColorSlider* slide_green;
    ColorSlider* slide_blue;
    QDoubleSpinBox* spin_value;
    QDoubleSpinBox* spin_red;
    QDoubleSpinBox* spin_green;
    QDoubleSpinBox* spin_blue;
    QLabel* value_label;
    QLabel* red_label;
    QLabel* green_label;
    QLabel* blue_label;
};

#endif
