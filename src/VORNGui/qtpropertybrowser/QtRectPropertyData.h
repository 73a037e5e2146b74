// The record and the setters shared by the rectangle managers (QRect and
// QRectF): a value kept inside an optional constraint rectangle (a null
// constraint leaves it free), the parts' ranges following the constraint.
#ifndef VORNGUI_QTRECTPROPERTYDATA_H
#define VORNGUI_QTRECTPROPERTYDATA_H

#include <limits>

#include "QtCompoundPropertyData.h"

// The part of `v` inside `c`; false when they do not meet.
inline bool qtRectClip(QRect& v, const QRect& c) {
    const int left = qMax(v.left(), c.left());
    const int right = qMin(v.right(), c.right());
    const int top = qMax(v.top(), c.top());
    const int bottom = qMin(v.bottom(), c.bottom());
    if (right - left + 1 < 0 || bottom - top + 1 < 0) return false;
    v = QRect(left, top, right - left + 1, bottom - top + 1);
    return true;
}
inline bool qtRectClip(QRectF& v, const QRectF& c) {
    const double left = qMax(v.left(), c.left());
    const double right = qMin(v.left() + v.width(), c.left() + c.width());
    const double top = qMax(v.top(), c.top());
    const double bottom = qMin(v.top() + v.height(), c.top() + c.height());
    if (right - left < 0 || bottom - top < 0) return false;
    v = QRectF(left, top, right - left, bottom - top);
    return true;
}

// `v` shrunk to the size of `c` at most and moved inside it.
inline void qtRectMoveInto(QRect& v, const QRect& c) {
    v.setWidth(qMin(v.width(), c.width()));
    v.setHeight(qMin(v.height(), c.height()));
    if (v.left() < c.left())
        v.moveLeft(c.left());
    else if (v.right() > c.right())
        v.moveRight(c.right());
    if (v.top() < c.top())
        v.moveTop(c.top());
    else if (v.bottom() > c.bottom())
        v.moveBottom(c.bottom());
}
inline void qtRectMoveInto(QRectF& v, const QRectF& c) {
    v.setWidth(qMin(v.width(), c.width()));
    v.setHeight(qMin(v.height(), c.height()));
    if (v.left() < c.left())
        v.moveLeft(c.left());
    else if (v.left() + v.width() > c.left() + c.width())
        v.moveRight(c.right());
    if (v.top() < c.top())
        v.moveTop(c.top());
    else if (v.top() + v.height() > c.top() + c.height())
        v.moveBottom(c.bottom());
}

template <class Rect>
struct QtRectConstraintData {
    Rect val = Rect(0, 0, 0, 0);
    Rect constraint = Rect(0, 0, 0, 0);
    int decimals = 2;  // floating rectangles only
};

template <class Rect, class SubManager>
class QtRectPropertyData : public QtCompoundPropertyData<QtRectConstraintData<Rect>, SubManager> {
public:
    using Data = QtRectConstraintData<Rect>;
    using Part = typename QtCompoundPropertyData<Data, SubManager>::Part;

    // The value with one part edited: a width or height that would reach
    // past the constraint moves the rectangle back inside.
    static Rect withPart(const Data& data, int kind, Part value) {
        Rect v = data.val;
        const Rect constraint = data.constraint;
        switch (kind) {
        case 0: v.moveLeft(value); break;
        case 1: v.moveTop(value); break;
        case 2:
            v.setWidth(value);
            if (!constraint.isNull() && v.x() + v.width() > constraint.x() + constraint.width())
                v.moveLeft(constraint.x() + constraint.width() - v.width());
            break;
        default:
            v.setHeight(value);
            if (!constraint.isNull() && v.y() + v.height() > constraint.y() + constraint.height())
                v.moveTop(constraint.y() + constraint.height() - v.height());
            break;
        }
        return v;
    }

    // The value is normalised and clipped to the constraint; a value outside
    // it is refused.
    template <class Manager>
    void setValue(Manager* manager, QtProperty* property, const Rect& val) {
        const auto it = this->m_values.find(property);
        if (it == this->m_values.end()) return;
        Rect v = val.normalized();
        const Rect constraint = it.value().constraint;
        if (!constraint.isNull() && !constraint.contains(v) && !qtRectClip(v, constraint)) return;
        if (qtCompoundEqual(it.value().val, v)) return;
        this->store(manager, property, v);
    }

    template <class Manager>
    void setConstraint(Manager* manager, QtProperty* property, const Rect& constraint) {
        const auto it = this->m_values.find(property);
        if (it == this->m_values.end()) return;
        const Rect c = constraint.normalized();
        if (qtCompoundEqual(it.value().constraint, c) && it.value().constraint.isNull() == c.isNull()) return;
        const Rect oldVal = it.value().val;
        it.value().constraint = c;
        Rect v = oldVal;
        if (!c.isNull() && !c.contains(v)) qtRectMoveInto(v, c);
        it.value().val = v;
        emit manager->constraintChanged(property, c);

        // All four ranges first, then the four values of a copy of the new value.
        const bool free = c.isNull();
        const Part low = lowest(), high = highest();
        const Part ranges[4][2] = {{free ? low : c.x(), free ? high : c.x() + c.width()},
                                   {free ? low : c.y(), free ? high : c.y() + c.height()},
                                   {0, free ? high : c.width()},
                                   {0, free ? high : c.height()}};
        for (int kind = 0; kind < 4; ++kind)
            if (QtProperty* s = this->m_subs.sub(property, kind))
                this->m_subManager->setRange(s, ranges[kind][0], ranges[kind][1]);
        this->pushValue(property, v);

        if (!qtCompoundEqual(this->m_values[property].val, oldVal)) {
            const Rect now = this->m_values[property].val;
            emit manager->propertyChanged(property);
            emit manager->valueChanged(property, now);
        }
    }

private:
    // The ends of a part's range without a constraint.
    static Part lowest() {
        if constexpr (std::is_integral<Part>::value)
            return std::numeric_limits<Part>::min();
        else
            return -3.4028234663852886e38;
    }
    static Part highest() {
        if constexpr (std::is_integral<Part>::value)
            return std::numeric_limits<Part>::max();
        else
            return 3.4028234663852886e38;
    }
};

#endif
