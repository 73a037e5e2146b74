// The record and the setters shared by the size managers (QSize and QSizeF):
// a value within a per-property range, bounded per component, and the range
// changes reported as rangeChanged, the parts' ranges and values, then the
// value signals when the value moved.
#ifndef VORNGUI_QTSIZEPROPERTYDATA_H
#define VORNGUI_QTSIZEPROPERTYDATA_H

#include "QtCompoundPropertyData.h"

// Keeps minVal <= val <= maxVal for width and height separately, starting from 0 x 0. The bound
// set last wins: the setters move the opposite bound and the value to fit it rather than refuse
// it. Assigning the fields directly bypasses this.
template <class Size>
struct QtSizeRangeData {
    Size val = Size(0, 0);
    Size minVal = Size(0, 0);
    // The largest 32-bit int, so a new property has no practical upper limit; a floating size
    // holds it exactly too.
    Size maxVal = Size(2147483647, 2147483647);
    int decimals = 2;  // floating sizes only

    // Raises the maximum first, then the value, where they fall below the new minimum. With widths
    // 0 to 10 and value 5, a minimum of 20 gives the range 20 to 20 and the value 20.
    void setMinimumValue(const Size& s) {
        minVal = s;
        if (maxVal.width() < minVal.width()) maxVal.setWidth(minVal.width());
        if (maxVal.height() < minVal.height()) maxVal.setHeight(minVal.height());
        if (val.width() < minVal.width()) val.setWidth(minVal.width());
        if (val.height() < minVal.height()) val.setHeight(minVal.height());
    }
    // The mirror case lowers the minimum and the value. With widths 5 to 10 and value 8, a maximum
    // of 3 gives the range 3 to 3 and the value 3.
    void setMaximumValue(const Size& s) {
        maxVal = s;
        if (minVal.width() > maxVal.width()) minVal.setWidth(maxVal.width());
        if (minVal.height() > maxVal.height()) minVal.setHeight(maxVal.height());
        if (val.width() > maxVal.width()) val.setWidth(maxVal.width());
        if (val.height() > maxVal.height()) val.setHeight(maxVal.height());
    }
};

// Adds ranges to the compound data: the base supplies the record map, the sub-properties and their
// manager, while the owning manager is passed to each call because the signals are emitted through
// it.
template <class Size, class SubManager>
class QtSizePropertyData : public QtCompoundPropertyData<QtSizeRangeData<Size>, SubManager> {
public:
    using Data = QtSizeRangeData<Size>;

    template <class Manager>
    void setValue(Manager* manager, QtProperty* property, const Size& val) {
        const auto it = this->m_values.find(property);
        if (it == this->m_values.end() || qtCompoundEqual(it.value().val, val)) return;
        const Data& data = it.value();
        Size v = val;
        // Each component is clamped on its own, so an oversized width does not affect the height:
        // 50 x 7 within a maximum of 10 x 10 becomes 10 x 7.
        v.setWidth(val.width() < data.minVal.width()   ? data.minVal.width()
                   : val.width() > data.maxVal.width() ? data.maxVal.width()
                                                       : val.width());
        v.setHeight(val.height() < data.minVal.height()   ? data.minVal.height()
                    : val.height() > data.maxVal.height() ? data.maxVal.height()
                                                          : val.height());
        // The second comparison catches requests that clamp back to the held value: at 10 with a
        // maximum of 10, asking for 50 must not signal a change.
        if (qtCompoundEqual(data.val, v)) return;
        this->store(manager, property, v);
    }

    // Bounds given the wrong way round are swapped per component.
    template <class Manager>
    void setRange(Manager* manager, QtProperty* property, const Size& minVal, const Size& maxVal) {
        const auto it = this->m_values.find(property);
        if (it == this->m_values.end()) return;
        Size fromSize = minVal;
        Size toSize = maxVal;
        // The swap reads from the untouched parameters, so no temporary is needed. Bounds 10 x 5
        // and 4 x 20 become 4 x 5 and 10 x 20.
        if (fromSize.width() > toSize.width()) {
            fromSize.setWidth(maxVal.width());
            toSize.setWidth(minVal.width());
        }
        if (fromSize.height() > toSize.height()) {
            fromSize.setHeight(maxVal.height());
            toSize.setHeight(minVal.height());
        }
        if (qtCompoundEqual(it.value().minVal, fromSize) && qtCompoundEqual(it.value().maxVal, toSize)) return;
        // Because the bounds are ordered by now, the second call leaves the minimum alone. Going
        // from 0 to 10 with value 5 to the range 20 to 30, the first step gives 20 to 20 with
        // value 20, the second widens it to 30.
        changeRange(manager, property, [&](Data& data) {
            data.setMinimumValue(fromSize);
            data.setMaximumValue(toSize);
        });
    }

    template <class Manager>
    void setMinimum(Manager* manager, QtProperty* property, const Size& minVal) {
        const auto it = this->m_values.find(property);
        if (it == this->m_values.end() || qtCompoundEqual(it.value().minVal, minVal)) return;
        changeRange(manager, property, [&](Data& data) { data.setMinimumValue(minVal); });
    }

    template <class Manager>
    void setMaximum(Manager* manager, QtProperty* property, const Size& maxVal) {
        const auto it = this->m_values.find(property);
        if (it == this->m_values.end() || qtCompoundEqual(it.value().maxVal, maxVal)) return;
        changeRange(manager, property, [&](Data& data) { data.setMaximumValue(maxVal); });
    }

private:
    // Applies a change to the record, then reports it. Callers must have checked that the property
    // is known, since operator[] would otherwise insert a default record.
    template <class Manager, class Apply>
    void changeRange(Manager* manager, QtProperty* property, Apply apply) {
        Data& data = this->m_values[property];
        const Size oldVal = data.val;
        apply(data);
        // A copy, because slots run by the signals below may change the record while its parts are
        // still being passed on.
        const Data now = data;
        emit manager->rangeChanged(property, now.minVal, now.maxVal);
        const auto mins = qtCompoundParts(now.minVal);
        const auto maxs = qtCompoundParts(now.maxVal);
        const auto vals = qtCompoundParts(now.val);
        for (int kind = 0; kind < this->kParts; ++kind) {
            if (QtProperty* s = this->m_subs.sub(property, kind)) {
                // The range goes before the value, so that the sub-property is not still limited
                // by its old range when the new value arrives.
                this->m_subManager->setRange(s, mins[kind], maxs[kind]);
                this->m_subManager->setValue(s, vals[kind]);
            }
        }
        // The value is read again, not taken from the copy, so that a change made by a slot or a
        // sub-property meanwhile is what gets compared and reported.
        if (!qtCompoundEqual(this->m_values[property].val, oldVal)) {
            const Size v = this->m_values[property].val;
            emit manager->propertyChanged(property);
            emit manager->valueChanged(property, v);
        }
    }
};

#endif
