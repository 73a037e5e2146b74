// The record and the setters shared by the numeric property managers: value,
// range and single step, with minimum <= value <= maximum kept by every range
// change, and the signal order the browsers and editors rely on.
#ifndef VORNGUI_QTNUMERICPROPERTYDATA_H
#define VORNGUI_QTNUMERICPROPERTYDATA_H

#include <QMap>

#include "QtAbstractPropertyManager.h"

// Provides function templates that a numeric manager calls with its own map of records, itself
// and, where needed, its signals. The setters look up the property, do nothing if it is missing or
// the setting stays the same, and otherwise update the record before emitting. The three range
// setters share qtNumericChangeRange, which changes the record through the helpers of
// QtNumericPropertyData and compares the value before and after.
class QtProperty;

template <typename Value>
struct QtNumericPropertyData {
    // The fields have no defaults, so the code that creates a record must fill them with minVal <=
    // val <= maxVal.
    Value val;
    Value minVal;
    Value maxVal;
    // Kept at 0 or above by qtNumericSetSingleStep.
    Value singleStep;

    Value minimumValue() const { return minVal; }
    Value maximumValue() const { return maxVal; }
    // A minimum above the maximum pulls the maximum up with it. With range 0 to 10 and value 5, a
    // minimum of 20 gives range 20 to 20 and value 20.
    void setMinimumValue(Value m) {
        minVal = m;
        if (maxVal < minVal) maxVal = minVal;
        if (val < minVal) val = minVal;
    }
    // The mirror case: with range 0 to 10 and value 5, a maximum of -3 gives range -3 to -3 and
    // value -3. The minimum is lowered before the value, so the value cannot end below it.
    void setMaximumValue(Value m) {
        maxVal = m;
        if (minVal > maxVal) minVal = maxVal;
        if (val > maxVal) val = maxVal;
    }
};

// value: bounded to the range; signals only when the stored value moves.
template <typename Value, typename Data, typename Manager>
void qtNumericSetValue(QMap<const QtProperty*, Data>& values, Manager* manager, QtProperty* property, Value val,
                       void (QtAbstractPropertyManager::*propertyChangedSignal)(QtProperty*),
                       void (Manager::*valueChangedSignal)(QtProperty*, Value)) {
    const auto it = values.find(property);
    if (it == values.end()) return;
    Data& data = it.value();
    if (data.val == val) return;
    const Value oldVal = data.val;
    // Relies on minVal <= maxVal, which the range helpers keep.
    data.val = qBound(data.minVal, val, data.maxVal);
    // Needed as well as the check above: at value 10 with maximum 10, a request for 15 passes the
    // first check but is bounded back to 10, so nothing is reported.
    if (data.val == oldVal) return;
    // The cast is there because this signal is a member of the base class, while valueChanged
    // belongs to the concrete manager.
    emit(static_cast<QtAbstractPropertyManager*>(manager)->*propertyChangedSignal)(property);
    emit(manager->*valueChangedSignal)(property, data.val);
}

// Applies a range change through the record's helpers and reports it:
// rangeChanged, then propertyChanged and valueChanged when the value moved.
template <typename Value, typename Data, typename Manager, typename Apply>
void qtNumericChangeRange(Data& data, Manager* manager, QtProperty* property, Apply apply,
                          void (QtAbstractPropertyManager::*propertyChangedSignal)(QtProperty*),
                          void (Manager::*valueChangedSignal)(QtProperty*, Value),
                          void (Manager::*rangeChangedSignal)(QtProperty*, Value, Value)) {
    // Copied first, since apply can move the value when it no longer fits the range.
    const Value oldVal = data.val;
    apply(data);
    // Emitted without a check, so callers must have made sure that the range changes. It comes
    // before valueChanged so that editors can widen first: one still limited to 0 to 10 would cut
    // a new value of 20 down to 10.
    emit(manager->*rangeChangedSignal)(property, data.minVal, data.maxVal);
    if (data.val != oldVal) {
        emit(static_cast<QtAbstractPropertyManager*>(manager)->*propertyChangedSignal)(property);
        emit(manager->*valueChangedSignal)(property, data.val);
    }
}

template <typename Value, typename Data, typename Manager>
void qtNumericSetRange(QMap<const QtProperty*, Data>& values, Manager* manager, QtProperty* property, Value a,
                       Value b, void (QtAbstractPropertyManager::*propertyChangedSignal)(QtProperty*),
                       void (Manager::*valueChangedSignal)(QtProperty*, Value),
                       void (Manager::*rangeChangedSignal)(QtProperty*, Value, Value)) {
    const auto it = values.find(property);
    if (it == values.end()) return;
    // The bounds may come in either order; 10 and 0 give the range 0 to 10.
    const Value fromVal = qMin(a, b);
    const Value toVal = qMax(a, b);
    Data& data = it.value();
    if (data.minVal == fromVal && data.maxVal == toVal) return;
    qtNumericChangeRange<Value>(
        data, manager, property,
        [&](Data& d) {
            // Since fromVal <= toVal, the second call cannot move the minimum again. From range 0
            // to 10 with value 5 to range 20 to 30, the first call gives 20 to 20 with value 20
            // and the second opens it to 20 to 30, leaving the value at 20.
            d.setMinimumValue(fromVal);
            d.setMaximumValue(toVal);
        },
        propertyChangedSignal, valueChangedSignal, rangeChangedSignal);
}

// Moves the lower bound alone; the maximum and the value follow if the new minimum passes them,
// and rangeChanged then reports both bounds.
template <typename Value, typename Data, typename Manager>
void qtNumericSetMinimum(QMap<const QtProperty*, Data>& values, Manager* manager, QtProperty* property, Value m,
                         void (QtAbstractPropertyManager::*propertyChangedSignal)(QtProperty*),
                         void (Manager::*valueChangedSignal)(QtProperty*, Value),
                         void (Manager::*rangeChangedSignal)(QtProperty*, Value, Value)) {
    const auto it = values.find(property);
    if (it == values.end() || it.value().minVal == m) return;
    // The lambda may capture m by reference because it runs before this call returns.
    qtNumericChangeRange<Value>(
        it.value(), manager, property, [&](Data& d) { d.setMinimumValue(m); }, propertyChangedSignal,
        valueChangedSignal, rangeChangedSignal);
}

// Counterpart of qtNumericSetMinimum: a maximum below the current minimum takes the minimum and
// the value down with it.
template <typename Value, typename Data, typename Manager>
void qtNumericSetMaximum(QMap<const QtProperty*, Data>& values, Manager* manager, QtProperty* property, Value m,
                         void (QtAbstractPropertyManager::*propertyChangedSignal)(QtProperty*),
                         void (Manager::*valueChangedSignal)(QtProperty*, Value),
                         void (Manager::*rangeChangedSignal)(QtProperty*, Value, Value)) {
    const auto it = values.find(property);
    if (it == values.end() || it.value().maxVal == m) return;
    qtNumericChangeRange<Value>(
        it.value(), manager, property, [&](Data& d) { d.setMaximumValue(m); }, propertyChangedSignal,
        valueChangedSignal, rangeChangedSignal);
}

// A read of a property the manager does not hold gives 0 or false.
template <typename Field, typename Data, typename Owner>
Field qtNumericField(const QMap<const QtProperty*, Data>& values, const QtProperty* property, Field Owner::*field) {
    const auto it = values.constFind(property);
    // Owner is deduced apart from Data, so the member pointer can name a field of a base class
    // such as QtNumericPropertyData. Field() is the zero value for numbers and flags.
    return it == values.cend() ? Field() : it.value().*field;
}

// single step: a negative step counts as 0; signals only a change.
template <typename Value, typename Data, typename Manager>
void qtNumericSetSingleStep(QMap<const QtProperty*, Data>& values, Manager* manager, QtProperty* property,
                            Value step) {
    const auto it = values.find(property);
    if (it == values.end()) return;
    // Adjusted before the comparison, so asking for -1 when the step is already 0 emits nothing.
    if (step < 0) step = 0;
    if (it.value().singleStep == step) return;
    it.value().singleStep = step;
    // Unlike the value and read-only setters, this one does not emit propertyChanged.
    emit manager->singleStepChanged(property, step);
}

// read-only flag: propertyChanged and readOnlyChanged on a change.
template <typename Data, typename Manager>
void qtNumericSetReadOnly(QMap<const QtProperty*, Data>& values, Manager* manager, QtProperty* property,
                          bool readOnly) {
    const auto it = values.find(property);
    if (it == values.end() || it.value().readOnly == readOnly) return;
    // QtNumericPropertyData has no readOnly field, so a manager that uses this function needs a
    // record type that adds one. The flag is stored before the signals, so that listeners read the
    // new state.
    it.value().readOnly = readOnly;
    emit manager->propertyChanged(property);
    emit manager->readOnlyChanged(property, readOnly);
}

#endif
