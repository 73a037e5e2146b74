// A thumb-wheel slider: a ridged cylinder that turns as the value changes.
// Dragging is relative (the value moves by the difference of the positions'
// values), with a transmission ratio, bounded or unbounded travel and an
// optional wrap-around.
#ifndef VORNGUI_COLORWHEELSLIDER_H
#define VORNGUI_COLORWHEELSLIDER_H

#include <QAbstractSlider>

class ColorWheelSliderPrivate;

class ColorWheelSlider : public QAbstractSlider {
    Q_OBJECT
    Q_PROPERTY(double m_transmission_ratio READ getRatio WRITE setRatio)
    Q_PROPERTY(bool m_is_wrap_around READ getIsWrapAround WRITE setIsWrapAround)
    Q_PROPERTY(int m_number_of_cogs READ getNumberOfCogs WRITE setNumberOfCogs)
    Q_PROPERTY(bool m_is_bounded READ getIsBounded WRITE setIsBounded)

public:
    ColorWheelSlider(int minimum, int maximum, int pageStep, int value, Qt::Orientation orientation,
                     QWidget* parent = nullptr);
    explicit ColorWheelSlider(QWidget* parent = nullptr);
    ~ColorWheelSlider() override;

    QSize sizeHint() const override;
    double getRatio() const;
    void setRatio(double ratio);
    bool getIsWrapAround() const;
    void setIsWrapAround(bool wrap);
    int getNumberOfCogs() const;
    void setNumberOfCogs(int cogs);
    bool getIsBounded() const;
    void setIsBounded(bool bounded);
    // The value a pointer position stands for (see the drag rules above).
    int valueFromPosition(const QPoint& position) const;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void dragTo(const QPoint& position);

    ColorWheelSliderPrivate* d;
};

#endif
