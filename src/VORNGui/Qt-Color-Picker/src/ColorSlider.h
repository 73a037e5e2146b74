// A slider whose groove is a colour gradient over a checkerboard: each
// position shows the colour it stands for. Colour 0 sits at the left end of a
// horizontal slider and at the top end of a vertical one.
#ifndef VORNGUI_COLORSLIDER_H
#define VORNGUI_COLORSLIDER_H

#include <QBrush>
#include <QColor>
#include <QLinearGradient>
#include <QSlider>
#include <QVector>

class ColorSlider : public QSlider {
    Q_OBJECT
    Q_PROPERTY(QBrush background READ sliderBackground WRITE setSliderBackground)
    Q_PROPERTY(QVector<QColor> colorVector READ colorVector WRITE setColorVector)
    Q_PROPERTY(QLinearGradient gradient READ getGradient WRITE setGradient)
    Q_PROPERTY(QColor frontColor READ getVectorFrontColor WRITE setVectorFrontColor)
    Q_PROPERTY(QColor backColor READ getVectorBackColor WRITE setVectorBackColor)

public:
    explicit ColorSlider(QWidget* parent = nullptr);

    QBrush sliderBackground() const { return m_background; }
    void setSliderBackground(QBrush background);
    QVector<QColor> colorVector() const { return m_colors; }
    void setColorVector(QVector<QColor> colors);
    QLinearGradient getGradient() const;
    void setGradient(QLinearGradient gradient);
    QColor getVectorFrontColor() const;
    void setVectorFrontColor(QColor color);
    QColor getVectorBackColor() const;
    void setVectorBackColor(QColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintTicks(QPainter& painter);

    QVector<QColor> m_colors;
    QBrush m_background;
};

#endif
