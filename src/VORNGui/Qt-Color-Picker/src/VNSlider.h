// A horizontal slider whose handle takes the colour found at its position
// along a two-colour gradient.
#ifndef VORNGUI_VNSLIDER_H
#define VORNGUI_VNSLIDER_H

#include <QColor>
#include <QImage>
#include <QSlider>

class VNSlider : public QSlider {
    Q_OBJECT

public:
    explicit VNSlider(QWidget* parent = nullptr);

    void setColor(QColor first, QColor second);

private slots:
    void changeColor(int v);

private:
    QImage m_gradient;
    QColor m_first;
    QColor m_second;
};

#endif
