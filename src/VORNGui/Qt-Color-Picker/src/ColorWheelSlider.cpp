/*
 * Implements a slider drawn as a turning ridged wheel. Dragging maps pointer positions to values
 * along the wheel's curve and adds the difference between two positions to the slider value, so a
 * press has to record the starting point first. The wheel and keys change the value directly,
 * without that mapping. Painting copies a cached background into a frame buffer, draws the ridges
 * for the current value over it and then copies the result to the widget; a resize or palette
 * change marks the background stale for the next paint.
 */
#include "ColorWheelSlider.h"

#include <qdrawutil.h>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

// Drag state, settings and cached images of one slider, which owns and deletes this object. The
// frame buffer is sized from owner because q is declared later and is not yet set at that point.
class ColorWheelSliderPrivate {
public:
    explicit ColorWheelSliderPrivate(ColorWheelSlider* owner) : frameBuffer(owner->size()), q(owner) {}

    int valueFromPosition(const QPoint& position) const;
    void generateBackground();

    int cogs = 17;
    bool wrapAround = false;
    bool bounded = true;
    // Divides the travel: a drag over the full length covers range / (2 * ratio), so half the
    // range at 1 and a quarter at 2.
    double ratio = 1.0;
    // Value of the last pointer position seen, not the slider's value; dragTo uses the difference
    // from it.
    int lastValue = -1;
    bool pressed = false;
    QPixmap frameBuffer;
    QPixmap background;
    bool backgroundStale = true;
    ColorWheelSlider* q;
};

namespace {

// Shade factor of a line at offset i of n across the cylinder.
double wheelSliderShade(int i, int n) {
    return std::min(1.0, std::fabs(0.5 * std::sin(M_PI * i / std::max(1, n))) + 0.5);
}

// The clamp is needed because highlights pass up to 1.2 times the base brightness: 240 would
// become 288. A grey palette gives hue -1, which fromHsv accepts.
QColor wheelSliderHsv(int h, int s, double v) {
    return QColor::fromHsv(h, s, std::max(0, std::min(255, static_cast<int>(v))), 255);
}

}  // namespace

// Treats the length as the visible half of a cylinder and turns the position into an angle from 0
// to 180 degrees. With a range of 0 to 360, ratio 1 and ends at 0 and 100, position 25 gives
// acos(0.5) = 60 degrees and value 60, position 50 gives 90. The same pointer distance thus counts
// for more near the ends.
int ColorWheelSliderPrivate::valueFromPosition(const QPoint& position) const {
    const QRect r = q->contentsRect();
    const bool horizontal = q->orientation() == Qt::Horizontal;
    const double p = horizontal ? position.x() : position.y();
    const double lo = horizontal ? r.left() : r.top();
    const double hi = horizontal ? r.right() : r.bottom();
    const int range = q->maximum() - q->minimum();
    // Each of these would lead to a division by zero or a meaningless angle further down; the
    // minimum stands in for every position, so drags have no effect.
    if (range <= 0 || hi <= lo || ratio == 0) return q->minimum();
    double angle;
    if (p < lo || p > hi) {
        if (bounded) {
            angle = p < lo ? 0 : 180;
        } else {
            // Pixels per unit of value at the average speed of the wheel. With length 100, range
            // 360 and ratio 1 this is 0.56, so 10 pixels before the near end give the minimum less
            // 18.
            const double k = 2 * (hi - lo) * ratio / range;
            const double v = p < lo ? q->minimum() - (lo - p) / k : q->maximum() / (2 * ratio) + (p - hi) / k;
            return static_cast<int>(std::floor(v + 0.5));
        }
    } else {
        angle = std::acos(1 - 2 * (p - lo) / (hi - lo)) * 180 / M_PI;
    }
    return q->minimum() + static_cast<int>(std::trunc(range * (angle / ratio) / 360));
}

// Draws the still part of the wheel, one line across per pixel along the axis, from the palette's
// window colour. It also replaces the frame buffer, so both pixmaps keep the widget's size.
void ColorWheelSliderPrivate::generateBackground() {
    frameBuffer = QPixmap(q->size());
    background = frameBuffer;
    // Without contents margins these fills do not show: the lines below cover the inside and the
    // shade panel in paintEvent covers the outermost pixels.
    frameBuffer.fill(Qt::green);
    background.fill(Qt::red);
    int h, s, v;
    q->palette().color(QPalette::Window).getHsv(&h, &s, &v);
    const QRect r = q->contentsRect();
    const bool horizontal = q->orientation() == Qt::Horizontal;
    const int n = horizontal ? q->width() : q->height();
    QPainter painter(&background);
    const QColor rim = QColor::fromHsv(h, s, 0, 255);
    for (int i = 0; i < n; ++i) {
        const double f = wheelSliderShade(i, n);
        // a is the rim, b its dark inner edge and m the trough. With v = 200 in the middle of a
        // horizontal wheel they get brightness 200, 100 and 180.
        const QColor a = wheelSliderHsv(h, s, std::trunc(v * f));
        const QColor b = wheelSliderHsv(h, s, std::trunc(0.5 * v * f));
        const QColor m = wheelSliderHsv(h, s, std::trunc((horizontal ? 0.9 : 0.75) * v * f));
        if (horizontal) {
            painter.setPen(rim), painter.drawPoint(i, r.top() + 1);
            painter.setPen(a), painter.drawLine(i, r.top() + 2, i, r.top() + 4);
            painter.setPen(b), painter.drawPoint(i, r.top() + 4);
            painter.setPen(m), painter.drawLine(i, r.top() + 5, i, r.bottom() - 4);
            painter.setPen(a), painter.drawLine(i, r.bottom() - 3, i, r.bottom() - 2);
            painter.setPen(rim), painter.drawPoint(i, r.bottom() - 1);
        } else {
            painter.setPen(rim), painter.drawPoint(r.left() + 1, i);
            painter.setPen(a), painter.drawLine(r.left() + 2, i, r.left() + 4, i);
            painter.setPen(b), painter.drawPoint(r.left() + 4, i);
            painter.setPen(m), painter.drawLine(r.left() + 5, i, r.right() - 4, i);
            painter.setPen(a), painter.drawLine(r.right() - 4, i, r.right() - 2, i);
            painter.setPen(rim), painter.drawPoint(r.right() - 1, i);
        }
    }
}

ColorWheelSlider::ColorWheelSlider(int minimum, int maximum, int pageStep, int value, Qt::Orientation orientation,
                                   QWidget* parent)
    : QAbstractSlider(parent), d(new ColorWheelSliderPrivate(this)) {
    // Tells Qt not to erase the widget before painting, so paintEvent has to cover every pixel
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::WheelFocus);
    // The range goes first because setValue clamps to the current one: with the default 0 to 99, a
    // value of 270 would become 99.
    setRange(minimum, maximum);
    setValue(value);
    setSingleStep(1);
    setPageStep(pageStep);
    setOrientation(orientation);
    if (orientation == Qt::Horizontal)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

ColorWheelSlider::ColorWheelSlider(QWidget* parent) : QAbstractSlider(parent), d(new ColorWheelSliderPrivate(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::WheelFocus);
    setOrientation(Qt::Horizontal);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

ColorWheelSlider::~ColorWheelSlider() { delete d; }

QSize ColorWheelSlider::sizeHint() const {
    return orientation() == Qt::Horizontal ? QSize(130, 20) : QSize(20, 130);
}

double ColorWheelSlider::getRatio() const { return d->ratio; }
// No repaint, since the ratio affects the mapping of positions and not the drawing.
void ColorWheelSlider::setRatio(double ratio) { d->ratio = ratio; }
bool ColorWheelSlider::getIsWrapAround() const { return d->wrapAround; }
void ColorWheelSlider::setIsWrapAround(bool wrap) { d->wrapAround = wrap; }
int ColorWheelSlider::getNumberOfCogs() const { return d->cogs; }
void ColorWheelSlider::setNumberOfCogs(int cogs) {
    // Zero or less is ignored because paintEvent divides by the number of cogs.
    if (cogs > 0) d->cogs = cogs;
    update();
}
bool ColorWheelSlider::getIsBounded() const { return d->bounded; }
void ColorWheelSlider::setIsBounded(bool bounded) { d->bounded = bounded; }
int ColorWheelSlider::valueFromPosition(const QPoint& position) const { return d->valueFromPosition(position); }

bool ColorWheelSlider::event(QEvent* event) {
    // The background has the old window colour painted into it; the flag leaves the rebuild to the
    // next paint.
    if (event->type() == QEvent::PaletteChange) d->backgroundStale = true;
    return QAbstractSlider::event(event);
}

void ColorWheelSlider::resizeEvent(QResizeEvent* event) {
    d->backgroundStale = true;
    QAbstractSlider::resizeEvent(event);
}

void ColorWheelSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    d->pressed = true;
    // Seeds the reference point. The press itself does not change the value, wherever on the wheel
    // it lands.
    d->lastValue = d->valueFromPosition(event->pos());
}

// Moves the value by the difference of the positions' values; an empty
// range leaves it unchanged (nothing to divide by, nothing to wrap around).
void ColorWheelSlider::dragTo(const QPoint& position) {
    const int range = maximum() - minimum();
    const int v = d->valueFromPosition(position);
    if (range > 0) {
        // The wider type keeps the sum from overflowing when the range comes near the limits of
        // int.
        long long next = static_cast<long long>(value()) + v - d->lastValue;
        // Wrapping shifts by whole ranges: with 0 to 360, value 350 moved by 20 gives 370 and then
        // 10.
        if (d->wrapAround) {
            while (next < minimum()) next += range;
            while (next > maximum()) next -= range;
        } else {
            next = std::max<long long>(minimum(), std::min<long long>(maximum(), next));
        }
        setValue(static_cast<int>(next));
    }
    // Updated even when the value was clamped, so turning back takes effect at once instead of
    // first making up for the overshoot.
    d->lastValue = v;
}

void ColorWheelSlider::mouseMoveEvent(QMouseEvent* event) {
    // Without tracking the moves are skipped and lastValue stays at the press, so the release
    // applies the whole distance in one step.
    if (d->pressed && hasTracking()) dragTo(event->pos());
}

void ColorWheelSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!d->pressed) return;
    dragTo(event->pos());
    d->pressed = false;
}

void ColorWheelSlider::wheelEvent(QWheelEvent* event) {
    const int step = (event->modifiers() & Qt::ControlModifier) ? singleStep() : pageStep();
    // A usual wheel notch is 120 units, so it moves a fifth of the step: a page step of 10 gives
    // 2. Scrolling up lowers the value, and fractions are dropped.
    setValue(value() - static_cast<int>(std::trunc(static_cast<double>(event->angleDelta().y()) * step / 600)));
    event->accept();
}

// Arrow keys work along the slider's own axis; those across it are accepted without effect. Up and
// Page Up subtract, in line with the minimum being at the top of a vertical wheel.
void ColorWheelSlider::keyPressEvent(QKeyEvent* event) {
    const bool horizontal = orientation() == Qt::Horizontal;
    switch (event->key()) {
        case Qt::Key_Home: setValue(minimum()); break;
        case Qt::Key_End: setValue(maximum()); break;
        case Qt::Key_Left:
            if (horizontal) triggerAction(SliderSingleStepSub);
            break;
        case Qt::Key_Right:
            if (horizontal) triggerAction(SliderSingleStepAdd);
            break;
        case Qt::Key_Up:
            if (!horizontal) triggerAction(SliderSingleStepSub);
            break;
        case Qt::Key_Down:
            if (!horizontal) triggerAction(SliderSingleStepAdd);
            break;
        case Qt::Key_PageUp: triggerAction(SliderPageStepSub); break;
        case Qt::Key_PageDown: triggerAction(SliderPageStepAdd); break;
        // Ignored keys go on to the parent, so Escape can still reach a dialog.
        default: event->ignore(); return;
    }
    event->accept();
}

void ColorWheelSlider::paintEvent(QPaintEvent*) {
    if (d->backgroundStale) {
        d->backgroundStale = false;
        d->generateBackground();
    }
    // Opened after the rebuild, which replaces the pixmap. Copying the background first wipes the
    // ridges of the previous value.
    QPainter painter(&d->frameBuffer);
    painter.drawPixmap(0, 0, d->background);
    const QRect r = contentsRect();
    const bool horizontal = orientation() == Qt::Horizontal;
    const int range = std::max(1, maximum() - minimum());
    const double step = M_PI / d->cogs;
    // The whole range is one full turn, and since the cogs look alike, just the remainder within
    // one cog spacing matters. With 18 cogs (10 degrees apart) and a range of 360, value 25 gives
    // a phase of 5 degrees.
    const double phase = std::fmod(2 * M_PI * (value() - minimum()) / range, step);
    const int first = horizontal ? r.left() : r.top();
    const int last = horizontal ? r.right() : r.bottom();
    const double half = (last - first + 1) * 0.5;
    // Edges of the cogs along the axis, projected from the cylinder with 1 - cos, so they crowd
    // together towards the ends. With half = 50, an edge at 60 degrees lands at 25 and one at 90
    // degrees at 50.
    std::vector<int> cuts{first};
    for (int k = 0; k < d->cogs; ++k)
        cuts.push_back(first + static_cast<int>(std::trunc((1 - std::cos(k * step + phase)) * half)));
    cuts.push_back(last);
    int h, s, v;
    palette().color(QPalette::Window).getHsv(&h, &s, &v);
    const int nearEdge = horizontal ? r.top() : r.left();
    const int farEdge = horizontal ? r.bottom() : r.right();
    const int a = nearEdge + 4, b = farEdge - 4;
    // Draws across the wheel at axis position j, which lets the loop below serve both
    // orientations.
    auto line = [&](int j, int from, int to, const QColor& colour) {
        painter.setPen(colour);
        if (horizontal)
            painter.drawLine(j, from, j, to);
        else
            painter.drawLine(from, j, to, j);
    };
    for (size_t seg = 0; seg + 1 < cuts.size(); ++seg) {
        const int start = cuts[seg];
        // Horizontally a segment includes the next one's first line, which that segment then draws
        // over.
        const int end = horizontal ? cuts[seg + 1] : cuts[seg + 1] - 1;
        for (int j = start; j <= end; ++j) {
            const double f = wheelSliderShade(j - first, last - first + 1);
            // The order of the tests settles narrow segments near the ends: the leading edge and
            // its highlight win over the shadow of the last two lines. Lines in between are left
            // as background.
            if (j == start) {
                line(j, a, b, wheelSliderHsv(h, s, std::trunc(v * f)));
            } else if (j == start + 1) {
                line(j, a, nearEdge + 5, wheelSliderHsv(h, s, std::trunc(0.5 * v * f)));
                line(j, nearEdge + 5, b, wheelSliderHsv(h, s, std::trunc(1.2 * v * f)));
            } else if (j >= end - 1) {
                line(j, a, farEdge - 5, wheelSliderHsv(h, s, std::trunc(0.5 * v * f)));
                line(j, farEdge - 5, b, wheelSliderHsv(h, s, std::trunc(0.75 * v * f)));
            }
        }
    }
    // The null brush leaves the inside as drawn and adds just the raised one-pixel frame.
    qDrawShadePanel(&painter, r, palette(), false, 1, nullptr);
    // The frame has to be finished before the pixmap is copied to the widget.
    painter.end();
    QPainter widgetPainter(this);
    widgetPainter.drawPixmap(0, 0, d->frameBuffer);
}
