/*
 * Changes only the transform, scroll bars and anchor of the QGraphicsView passed in, so the zoom
 * lives in the view and nothing is kept here. zoomIn and zoomOut multiply the scale already there,
 * so repeated steps add up. reset and toPower replace the transform whole, and fit first cancels
 * the present scale and then applies a single ratio.
 */
#include "PictureZoom.h"

#include <QGraphicsView>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

void PictureZoom::zoomIn(QGraphicsView& view, double factor) {
    view.setResizeAnchor(QGraphicsView::AnchorUnderMouse);
    view.scale(factor, factor);
}

void PictureZoom::zoomOut(QGraphicsView& view, double factor) {
    // Zero has no reciprocal, so the view stays as it is.
    if (factor == 0) return;
    view.setResizeAnchor(QGraphicsView::AnchorUnderMouse);
    view.scale(1 / factor, 1 / factor);
}

void PictureZoom::reset(QGraphicsView& view) { view.setTransform(QTransform(), false); }

void PictureZoom::toPower(QGraphicsView& view, double factor, int power) {
    // A factor of 1.25 and a power of 2 give 1.5625; power 0 gives 1:1, and a negative power
    // shrinks.
    const double s = std::pow(factor, power);
    view.setResizeAnchor(QGraphicsView::AnchorUnderMouse);
    view.setResizeAnchor(QGraphicsView::AnchorViewCenter);
    view.setTransform(QTransform::fromScale(s, s), false);
}

bool PictureZoom::fit(QGraphicsView& view) {
    // Without scroll bars the viewport rectangle read below is the whole area the scene may fill.
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The mapped unit square measures the present scale: at a zoom of 2 it is 2 wide, so scaling
    // by 1/2 returns to 1:1.
    const QRectF unit = view.transform().mapRect(QRectF(0, 0, 1, 1));
    if (unit.width() <= 0 || unit.height() <= 0) return false;
    view.scale(1 / unit.width(), 1 / unit.height());
    const QRect viewport = view.viewport()->rect();
    if (viewport.width() < 1 || viewport.height() < 1) return false;
    const QRectF scene = view.transform().mapRect(view.sceneRect());
    if (scene.width() <= 0 || scene.height() <= 0) return false;
    // The smaller ratio lets both sides fit: an 800x600 viewport and a 1600x600 scene give
    // min(0.5, 1) = 0.5.
    const double r = std::min(viewport.width() / scene.width(), viewport.height() / scene.height());
    view.scale(r, r);
    view.centerOn(view.sceneRect().center());
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return true;
}
