/*
 * Turns mouse and key input on a QSlider into two values, each kept as a committed value and a
 * handle position. Input goes through moveLower or moveUpper, which apply the movement mode and
 * set a position. With tracking on, a dragged position is committed at once through triggerAction
 * and setSpan; otherwise the mouse release commits it. setSpan sorts and clamps the pair, stores
 * it and emits the value signals. Painting asks the style for one handle at a time, since a style
 * option holds a single slider position.
 */
#include "QxtSpanSlider.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QStyleOptionSlider>
#include <QStylePainter>

#include "QxtPrivate.h"

class QxtSpanSliderPrivate : public QObject, public QxtPrivate<QxtSpanSlider> {
    Q_OBJECT

public:
    explicit QxtSpanSliderPrivate(QxtSpanSlider* owner) : slider(owner) { QXT_setPublic(owner); }

    // Puts one handle's numbers into the slider's option, so that style calls measure, hit-test
    // and draw that handle. Any argument but LowerHandle selects the upper one.
    void initStyleOption(QStyleOptionSlider* option, QxtSpanSlider::SpanHandle handle) const {
        slider->initStyleOption(option);
        option->sliderPosition = handle == QxtSpanSlider::LowerHandle ? lowerPos : upperPos;
        option->sliderValue = handle == QxtSpanSlider::LowerHandle ? lower : upper;
    }

    // Maps the pixel of the handle's leading edge to a value. The edge travels from the groove's
    // start to its end less the handle's length; right() and bottom() are inclusive, hence the +
    // 1. Groove 0..199 and handle length 20 give sliderMax 199 - 20 + 1 = 180, so in a range of 0
    // to 90 pixel 90 becomes 45.
    int pixelPosToRangeValue(int pos) const {
        QStyleOptionSlider opt;
        slider->initStyleOption(&opt);
        const QRect gr = slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, slider);
        const QRect sr = slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
        int sliderMin, sliderMax, sliderLength;
        if (slider->orientation() == Qt::Horizontal) {
            sliderLength = sr.width();
            sliderMin = gr.x();
            sliderMax = gr.right() - sliderLength + 1;
        } else {
            sliderLength = sr.height();
            sliderMin = gr.y();
            sliderMax = gr.bottom() - sliderLength + 1;
        }
        return QStyle::sliderValueFromPosition(slider->minimum(), slider->maximum(), pos - sliderMin,
                                               sliderMax - sliderMin, opt.upsideDown);
    }

    int pick(const QPoint& pt) const { return slider->orientation() == Qt::Horizontal ? pt.x() : pt.y(); }

    // Hit-tests one handle and stores the result in the caller's upperPressed or lowerPressed. On
    // a hit, position keeps the value before the drag and offset the pointer's place in the
    // handle: with the handle at pixel 90, a press at 96 gives 6, so a move to 110 puts the edge
    // at 104 and the handle does not jump.
    void handleMousePress(const QPoint& pos, QStyle::SubControl& control, int value,
                          QxtSpanSlider::SpanHandle handle) {
        QStyleOptionSlider opt;
        initStyleOption(&opt, handle);
        const QStyle::SubControl old = control;
        control = slider->style()->hitTestComplexControl(QStyle::CC_Slider, &opt, pos, slider);
        const QRect sr = slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
        if (control == QStyle::SC_SliderHandle) {
            position = value;
            offset = pick(pos - sr.topLeft());
            lastPressed = handle;
            slider->setSliderDown(true);
            emit slider->sliderPressed(handle);
        }
        if (control != old) slider->update(sr);
    }

    // Applies an action to mainControl's handle (main true) or to the other one, then commits both
    // positions as values. SliderMove changes no position and only commits. blockTracking keeps
    // the position setters from calling back into this method while a step is applied.
    void triggerAction(QAbstractSlider::SliderAction action, bool main) {
        int value = 0;
        bool noAction = false;
        bool isUpper = false;
        const QxtSpanSlider::SpanHandle alt =
            mainControl == QxtSpanSlider::LowerHandle ? QxtSpanSlider::UpperHandle : QxtSpanSlider::LowerHandle;
        isUpper = (main && mainControl == QxtSpanSlider::UpperHandle) || (!main && alt == QxtSpanSlider::UpperHandle);
        blockTracking = true;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            value = qBound(slider->minimum(), (isUpper ? upper : lower) + slider->singleStep(), slider->maximum());
            break;
        case QAbstractSlider::SliderSingleStepSub:
            value = qBound(slider->minimum(), (isUpper ? upper : lower) - slider->singleStep(), slider->maximum());
            break;
        case QAbstractSlider::SliderToMinimum: value = slider->minimum(); break;
        case QAbstractSlider::SliderToMaximum: value = slider->maximum(); break;
        case QAbstractSlider::SliderMove:
        case QAbstractSlider::SliderNoAction: noAction = true; break;
        default: qWarning("QxtSpanSliderPrivate::triggerAction: Unknown action"); break;
        }
        if (!noAction) {
            if (isUpper)
                moveUpper(value);
            else
                moveLower(value);
        }
        blockTracking = false;
        slider->setLowerValue(lowerPos);
        slider->setUpperValue(upperPos);
    }

    // Limits the move by the mode: with upper at 50, a request for 60 becomes 50 under NoCrossing
    // and 49 under NoOverlapping. Under FreeMovement the handles exchange roles and 60 goes to the
    // upper position, so that a drag can carry on past the other handle.
    void moveLower(int value) {
        if (movement == QxtSpanSlider::NoCrossing) value = qMin(value, upper);
        else if (movement == QxtSpanSlider::NoOverlapping) value = qMin(value, upper - 1);
        if (movement == QxtSpanSlider::FreeMovement && value > upper) {
            swapControls();
            slider->setUpperPosition(value);
        } else {
            slider->setLowerPosition(value);
        }
    }

    void moveUpper(int value) {
        if (movement == QxtSpanSlider::NoCrossing) value = qMax(value, lower);
        else if (movement == QxtSpanSlider::NoOverlapping) value = qMax(value, lower + 1);
        if (movement == QxtSpanSlider::FreeMovement && value < lower) {
            swapControls();
            slider->setLowerPosition(value);
        } else {
            slider->setUpperPosition(value);
        }
    }

    // The pressed state and mainControl change sides together, so a drag goes on with the handle
    // under the pointer. lower may exceed upper afterwards, until setSpan sorts them.
    void swapControls() {
        qSwap(lower, upper);
        qSwap(lowerPressed, upperPressed);
        lastPressed = lastPressed == QxtSpanSlider::LowerHandle ? QxtSpanSlider::UpperHandle : QxtSpanSlider::LowerHandle;
        mainControl = mainControl == QxtSpanSlider::LowerHandle ? QxtSpanSlider::UpperHandle : QxtSpanSlider::LowerHandle;
    }

    void drawHandle(QStylePainter* painter, QxtSpanSlider::SpanHandle handle) const {
        QStyleOptionSlider opt;
        initStyleOption(&opt, handle);
        opt.subControls = QStyle::SC_SliderHandle;
        const QStyle::SubControl pressed = handle == QxtSpanSlider::LowerHandle ? lowerPressed : upperPressed;
        if (pressed == QStyle::SC_SliderHandle) {
            opt.activeSubControls = pressed;
            opt.state |= QStyle::State_Sunken;
        }
        painter->drawComplexControl(QStyle::CC_Slider, opt);
    }

public slots:
    // Clamps the span to the new range: 20 to 80 becomes 20 to 50 when the maximum drops to 50.
    void updateRange(int, int) { slider->setSpan(lower, upper); }
    // Runs on sliderReleased. Without tracking the drag moved only the position, and this commits
    // it.
    void movePressedHandle() {
        if (lastPressed == QxtSpanSlider::LowerHandle && lowerPos != lower)
            triggerAction(QAbstractSlider::SliderMove, mainControl == QxtSpanSlider::LowerHandle);
        else if (lastPressed == QxtSpanSlider::UpperHandle && upperPos != upper)
            triggerAction(QAbstractSlider::SliderMove, mainControl == QxtSpanSlider::UpperHandle);
    }

public:
    QxtSpanSlider* slider;
    // lower and upper are the committed values, lowerPos and upperPos where the handles stand;
    // they differ during a drag without tracking. offset is in pixels along the slider, position
    // is a value.
    int lower = 0, upper = 0, lowerPos = 0, upperPos = 0, offset = 0, position = 0;
    QxtSpanSlider::SpanHandle lastPressed = QxtSpanSlider::NoHandle;
    // Moved by the arrow keys along the slider; the keys across it move the other handle.
    QxtSpanSlider::SpanHandle mainControl = QxtSpanSlider::LowerHandle;
    QStyle::SubControl lowerPressed = QStyle::SC_None, upperPressed = QStyle::SC_None;
    QxtSpanSlider::HandleMovementMode movement = QxtSpanSlider::FreeMovement;
    bool firstMovement = false, blockTracking = false, outsideColors = false;
};

QxtSpanSlider::QxtSpanSlider(QWidget* parent) : QxtSpanSlider(Qt::Horizontal, parent) {}

QxtSpanSlider::QxtSpanSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent), d(new QxtSpanSliderPrivate(this)) {
    connect(this, &QSlider::rangeChanged, d, &QxtSpanSliderPrivate::updateRange);
    connect(this, &QSlider::sliderReleased, d, &QxtSpanSliderPrivate::movePressedHandle);
}

QxtSpanSlider::~QxtSpanSlider() {
    disconnect(this, nullptr, d, nullptr);
    delete d;
}

QxtSpanSlider::HandleMovementMode QxtSpanSlider::handleMovementMode() const { return d->movement; }
void QxtSpanSlider::setHandleMovementMode(HandleMovementMode mode) { d->movement = mode; }
// qMin and qMax hide the time after swapControls in which lower exceeds upper.
int QxtSpanSlider::lowerValue() const { return qMin(d->lower, d->upper); }
int QxtSpanSlider::upperValue() const { return qMax(d->lower, d->upper); }
int QxtSpanSlider::lowerPosition() const { return d->lowerPos; }
int QxtSpanSlider::upperPosition() const { return d->upperPos; }
void QxtSpanSlider::setOutsideColors(bool on) { d->outsideColors = on; }
void QxtSpanSlider::setLowerValue(int lower) { setSpan(lower, d->upper); }
void QxtSpanSlider::setUpperValue(int upper) { setSpan(d->lower, upper); }

// Takes its arguments in either order: setSpan(80, 20) selects 20 to 80. Only a side that changes
// has its position moved and its signal emitted. lowerValueChanged goes out before upper is
// stored; spanChanged follows when both are.
void QxtSpanSlider::setSpan(int lower, int upper) {
    const int low = qBound(minimum(), qMin(lower, upper), maximum());
    const int upp = qBound(minimum(), qMax(lower, upper), maximum());
    if (low == d->lower && upp == d->upper) return;
    if (low != d->lower) {
        d->lower = d->lowerPos = low;
        emit lowerValueChanged(low);
    }
    if (upp != d->upper) {
        d->upper = d->upperPos = upp;
        emit upperValueChanged(upp);
    }
    emit spanChanged(d->lower, d->upper);
    update();
}

// With tracking, triggerAction commits the new position, unless blockTracking shows that it is
// already running; without, the handle is repainted and the value stays as it was.
void QxtSpanSlider::setLowerPosition(int lower) {
    if (d->lowerPos == lower) return;
    d->lowerPos = lower;
    if (!hasTracking()) update();
    if (isSliderDown()) emit lowerPositionChanged(lower);
    if (hasTracking() && !d->blockTracking)
        d->triggerAction(SliderMove, d->mainControl == LowerHandle);
}

void QxtSpanSlider::setUpperPosition(int upper) {
    if (d->upperPos == upper) return;
    d->upperPos = upper;
    if (!hasTracking()) update();
    if (isSliderDown()) emit upperPositionChanged(upper);
    if (hasTracking() && !d->blockTracking)
        d->triggerAction(SliderMove, d->mainControl == UpperHandle);
}

void QxtSpanSlider::keyPressEvent(QKeyEvent* event) {
    QSlider::keyPressEvent(event);
    bool main = true;
    SliderAction action = SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Left:
        main = orientation() == Qt::Horizontal;
        action = !invertedAppearance() ? SliderSingleStepSub : SliderSingleStepAdd;
        break;
    case Qt::Key_Right:
        main = orientation() == Qt::Horizontal;
        action = !invertedAppearance() ? SliderSingleStepAdd : SliderSingleStepSub;
        break;
    case Qt::Key_Up:
        main = orientation() == Qt::Vertical;
        action = invertedControls() ? SliderSingleStepSub : SliderSingleStepAdd;
        break;
    case Qt::Key_Down:
        main = orientation() == Qt::Vertical;
        action = invertedControls() ? SliderSingleStepAdd : SliderSingleStepSub;
        break;
    case Qt::Key_Home:
        // Chosen so that Home reaches the lower handle whichever is the main one; End likewise
        // reaches the upper.
        main = d->mainControl == LowerHandle;
        action = SliderToMinimum;
        break;
    case Qt::Key_End:
        main = d->mainControl == UpperHandle;
        action = SliderToMaximum;
        break;
    default: event->ignore(); break;
    }
    if (action != SliderNoAction) d->triggerAction(action, main);
}

void QxtSpanSlider::mousePressEvent(QMouseEvent* event) {
    if (minimum() == maximum() || (event->buttons() ^ event->button())) {
        event->ignore();
        return;
    }
    d->handleMousePress(event->pos(), d->upperPressed, d->upper, UpperHandle);
    // Only a miss on the upper handle tests the lower, so one press never takes both; where they
    // overlap the upper wins.
    if (d->upperPressed != QStyle::SC_SliderHandle)
        d->handleMousePress(event->pos(), d->lowerPressed, d->lower, LowerHandle);
    d->firstMovement = true;
    event->accept();
}

void QxtSpanSlider::mouseMoveEvent(QMouseEvent* event) {
    if (d->lowerPressed != QStyle::SC_SliderHandle && d->upperPressed != QStyle::SC_SliderHandle) {
        event->ignore();
        return;
    }
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const int m = style()->pixelMetric(QStyle::PM_MaximumDragDistance, &opt, this);
    int newPosition = d->pixelPosToRangeValue(d->pick(event->pos()) - d->offset);
    // A negative distance means no limit. Otherwise a pointer more than m pixels outside the
    // widget asks for the value the handle had at the press.
    if (m >= 0) {
        const QRect r = rect().adjusted(-m, -m, m, m);
        if (!r.contains(event->pos())) newPosition = d->position;
    }
    // With equal values the press took the upper handle, though the user may mean the lower. With
    // both at 50, a first move to 40 swaps the roles, so that moveLower gets the 40; a move to 60
    // goes to moveUpper as it is.
    if (d->firstMovement) {
        if (d->lower == d->upper) {
            if (newPosition < lowerValue()) {
                d->swapControls();
                d->firstMovement = false;
            }
        } else {
            d->firstMovement = false;
        }
    }
    if (d->lowerPressed == QStyle::SC_SliderHandle)
        d->moveLower(newPosition);
    else
        d->moveUpper(newPosition);
    event->accept();
}

void QxtSpanSlider::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    // Emits sliderReleased if the slider was down, which runs movePressedHandle.
    setSliderDown(false);
    d->lowerPressed = QStyle::SC_None;
    d->upperPressed = QStyle::SC_None;
    update();
}

void QxtSpanSlider::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionSlider opt;
    d->initStyleOption(&opt, NoHandle);
    opt.sliderValue = 0;
    opt.sliderPosition = 0;
    opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderTickmarks;
    painter.drawComplexControl(QStyle::CC_Slider, opt);

    opt.sliderPosition = d->lowerPos;
    const QRect lr = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const int minv = d->pick(lr.center());
    opt.sliderPosition = d->upperPos;
    const QRect ur = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const int maxv = d->pick(ur.center());
    const QPoint c = QRect(lr.center(), ur.center()).center();
    // A vertical or inverted slider can have the lower value at the larger pixel, so the ends are
    // sorted. QRect includes both corners: c.y() - 2 to c.y() + 1 makes a bar 4 pixels thick.
    const int first = qMin(minv, maxv), second = qMax(minv, maxv);
    QRect span = orientation() == Qt::Horizontal ? QRect(QPoint(first, c.y() - 2), QPoint(second, c.y() + 1))
                                                 : QRect(QPoint(c.x() - 2, first), QPoint(c.x() + 1, second));
    if (d->outsideColors) {
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
        painter.fillRect(QRect(QPoint(groove.left(), span.top()), QPoint(span.left() - 1, span.bottom())), Qt::black);
        painter.fillRect(QRect(QPoint(span.right(), span.top()), QPoint(groove.right() - 1, span.bottom())), Qt::white);
    }
    QLinearGradient gradient(span.topLeft(), span.bottomRight());
    gradient.setColorAt(0, Qt::black);
    gradient.setColorAt(1, Qt::white);
    painter.fillRect(span, gradient);

    // The handle pressed last is drawn last and so stays on top where the two overlap.
    if (d->lastPressed == LowerHandle) {
        d->drawHandle(&painter, UpperHandle);
        d->drawHandle(&painter, LowerHandle);
    } else {
        d->drawHandle(&painter, LowerHandle);
        d->drawHandle(&painter, UpperHandle);
    }
}

#include "QxtSpanSlider.moc"
