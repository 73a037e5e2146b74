// The overlay patterns of a picture window for an image of W x H pixels,
// around the centre (W / 2, H / 2): the "+" cross and the "X" cross, both
// reaching one coarse step from the centre, and the grid and fine grid of
// full-size lines every coarse or fine step out from the centre lines. The
// coarse step is a fifth and the fine step a sixteenth of the shorter side;
// an image too small for a step (a side under 5 or under 16 pixels) gets
// only the centre lines for that grid.
#ifndef VORNGUI_PICTURE_GRIDPATTERNS_H
#define VORNGUI_PICTURE_GRIDPATTERNS_H

#include <QLineF>
#include <QList>

struct GridPatterns {
    int step = 0;
    int fineStep = 0;
    QLineF plus[2];   // vertical, horizontal
    QLineF cross[2];  // falling, rising diagonal
    QList<QLineF> grid;
    QList<QLineF> fineGrid;

    static GridPatterns build(int width, int height);
    // The lines every `step` out from the centre lines (centre lines only
    // when the step is not positive).
    static QList<QLineF> lines(int width, int height, int step);
};

#endif
