// A colour swatch over a checkerboard: a click target and a drag source of
// its colour.
#ifndef VORNGUI_COLORVIEWERWIDGET_H
#define VORNGUI_COLORVIEWERWIDGET_H

#include <QBrush>
#include <QColor>
#include <QWidget>

// Base of ColorViewerDialog, which connects to clicked to open its dialog and to colorChanged to
// track the colour that a cancel restores.
class ColorViewerWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor m_color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(Transparency m_transparency_mode READ transparencyMode WRITE setTransparencyMode)
    Q_PROPERTY(QBrush m_background READ background WRITE setBackground)

public:
    // Chooses how much of the swatch shows the colour's alpha: none of it, the right half, or the
    // whole area. The opaque part is drawn with alpha forced to 255, so m_color itself keeps its
    // alpha.
    enum Transparency { NoAlpha = 0, SplitAlpha = 1, AllAlpha = 2 };
    Q_ENUM(Transparency)

    explicit ColorViewerWidget(QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    Transparency transparencyMode() const { return m_transparency; }
    void setTransparencyMode(Transparency mode);
    QBrush background() const { return m_background; }
    void setBackground(const QBrush& brush);
    QSize sizeHint() const override;
    void updateRectSize(QPainter& painter, QRect r) const;

public slots:
    void setColor(QColor c);

signals:
    void clicked();
    // Sent by each setColor call, also when the colour did not change.
    void colorChanged(QColor);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The initial red is set without a colorChanged signal.
    QColor m_color = Qt::red;
    QBrush m_background;
    Transparency m_transparency = NoAlpha;
};

#endif
