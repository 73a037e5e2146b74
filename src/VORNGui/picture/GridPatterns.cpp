/*
 * Computes overlay lines for a picture size: a plus and a diagonal cross at the centre, and two
 * grids that spread outwards from it. build picks the spacings, and lines lays out both grids.
 */
#include "GridPatterns.h"

QList<QLineF> GridPatterns::lines(int width, int height, int step) {
    QList<QLineF> out;
    const int cx = width / 2, cy = height / 2;
    // A step of 0 would never advance: only the lines through the centre.
    const int advance = step > 0 ? step : cx + cy + 1;
    // Width 100 and step 20 put the lines at x = 50, 30, 70, 10 and 90.
    if (width > 1)
        for (int k = 0; k < cx; k += advance) {
            out.append(QLineF(cx - k, 0, cx - k, height));
            out.append(QLineF(cx + k, 0, cx + k, height));
        }
    if (height > 1)
        for (int k = 0; k < cy; k += advance) {
            out.append(QLineF(0, cy - k, width, cy - k));
            out.append(QLineF(0, cy + k, width, cy + k));
        }
    return out;
}

GridPatterns GridPatterns::build(int width, int height) {
    GridPatterns p;
    const int cx = width / 2, cy = height / 2;
    // The side with the smaller half sets the spacing: 640 x 480 gives 96 and 30. A side below 16
    // gives a fine step of 0, which lines accepts.
    if (cy < cx) {
        p.step = height / 5;
        p.fineStep = height / 16;
    } else {
        p.step = width / 5;
        p.fineStep = width / 16;
    }
    const int s = p.step;
    p.plus[0] = QLineF(cx, cy - s, cx, cy + s);
    p.plus[1] = QLineF(cx - s, cy, cx + s, cy);
    p.cross[0] = QLineF(cx - s, cy - s, cx + s, cy + s);
    p.cross[1] = QLineF(cx + s, cy - s, cx - s, cy + s);
    p.grid = lines(width, height, p.step);
    p.fineGrid = lines(width, height, p.fineStep);
    return p;
}
