// The view in which a picture window shows its picture: it reports the mouse
// position in scroll coordinates, shows a closed hand while the picture is
// dragged, lets the arrow keys nudge the mouse pointer by one pixel and
// paints a screen-fixed dot pattern behind the picture.
#ifndef VORNGUI_PICTURE_GRAPHICSVIEWWINDOW_H
#define VORNGUI_PICTURE_GRAPHICSVIEWWINDOW_H

#include <QCursor>
#include <QGraphicsView>

class GraphicsViewWindow : public QGraphicsView {
    Q_OBJECT

public:
    explicit GraphicsViewWindow(QWidget* parent = nullptr);
    void SetNormalCursor(const QCursor& cursor);
    // The scene rectangle an opaque picture covers: the background pattern
    // is painted only around it (an empty rectangle: everywhere).
    void SetOpaquePictureRect(const QRectF& rect);

signals:
    void mouseAddressChanged(QPoint position);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    QCursor m_normalCursor{Qt::CrossCursor};
    QRectF m_opaquePicture;
};

#endif
