// A hue ring around a saturation/value square. Dragging on the ring picks the
// hue, inside the square saturation (towards the hue marker's right-hand
// corner) and value. The ring and the square are cached images: the ring is
// rebuilt on resize and wheel-width changes, the square also on hue changes.
#ifndef VORNGUI_COLORWHEELWIDGET_H
#define VORNGUI_COLORWHEELWIDGET_H

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

class ColorWheelWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ getColor WRITE setColor NOTIFY colorChanged DESIGNABLE true STORED false)
    Q_PROPERTY(double hue READ hue WRITE setHue DESIGNABLE false)
    Q_PROPERTY(double saturation READ saturation WRITE setSaturation DESIGNABLE false)
    Q_PROPERTY(double value READ value WRITE setValue DESIGNABLE false)
    Q_PROPERTY(unsigned wheelWidth READ wheelWidth WRITE setWheelWidth DESIGNABLE true)

public:
    enum DragTarget { DragNone = 0, DragRing = 1, DragSquare = 2 };

    explicit ColorWheelWidget(QWidget* parent = nullptr);

    QColor getColor() const;
    double hue() const { return m_hue; }
    double saturation() const { return m_saturation; }
    double value() const { return m_value; }
    unsigned wheelWidth() const { return m_wheelWidth; }
    void setWheelWidth(unsigned width);
    QSize sizeHint() const override;

    // Geometry of the current size: outer radius, inner radius, square side.
    int outerRadius() const;
    int innerRadius() const;
    double squareSide() const;

public slots:
    void setColor(QColor c);
    void setHue(double h);
    void setSaturation(double s);
    void setValue(double v);

signals:
    void colorChanged(QColor);
    void colorSelected(QColor);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointF centre() const;
    void updateWheel();
    void updateSquare();
    void dragTo(const QPoint& position);

    double m_hue = 0;
    double m_saturation = 0;
    double m_value = 0;
    unsigned m_wheelWidth = 20;
    DragTarget m_dragTarget = DragNone;
    QPixmap m_ring;
    QImage m_square;
};

#endif
