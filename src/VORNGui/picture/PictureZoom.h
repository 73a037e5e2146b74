// The zoom steps of a picture view: in and out by a factor, back to 1:1, a
// power of the factor, and fitting the whole scene into the viewport with
// the aspect ratio kept and no margin.
#ifndef VORNGUI_PICTURE_PICTUREZOOM_H
#define VORNGUI_PICTURE_PICTUREZOOM_H

class QGraphicsView;

class PictureZoom {
public:
    static void zoomIn(QGraphicsView& view, double factor);
    static void zoomOut(QGraphicsView& view, double factor);
    static void reset(QGraphicsView& view);
    // A pure scale of factor to the power `power`, about the view's centre.
    static void toPower(QGraphicsView& view, double factor, int power);
    // False when the transform, the viewport or the scene is degenerate
    // (nothing more is scaled then, and the scroll bars stay off).
    static bool fit(QGraphicsView& view);
};

#endif
