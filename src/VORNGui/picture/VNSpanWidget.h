// A lower spin box, a span slider and an upper spin box in one row, kept in
// step: the picture window's window of pixel values for display.
#ifndef VORNGUI_PICTURE_VNSPANWIDGET_H
#define VORNGUI_PICTURE_VNSPANWIDGET_H

#include <QWidget>

class QHBoxLayout;
class QSpinBox;
class QxtSpanSlider;

class VNSpanWidget : public QWidget {
    Q_OBJECT

public:
    explicit VNSpanWidget(Qt::Orientation orientation, QWidget* parent = nullptr);
    int lowerValue() const;
    int upperValue() const;
    QxtSpanSlider* slider() const { return m_slider; }

public slots:
    void setLowerValue(int lower);
    void setUpperValue(int upper);
    void setSpan(int lower, int upper);
    void setLowerPosition(int lower);
    void setUpperPosition(int upper);
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void on_spinBoxLower_valueChanged(int value);
    void on_spinBoxUpper_valueChanged(int value);
    void on_horizontalSlider_spanChanged(int lower, int upper);

signals:
    void spanChanged(int lower, int upper);

private:
    QSpinBox* m_lower;
    QxtSpanSlider* m_slider;
    QSpinBox* m_upper;
};

#endif
