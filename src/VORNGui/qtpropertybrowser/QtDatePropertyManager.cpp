/*
 * Stores a date with a minimum and maximum for each property and keeps the value between the two.
 * The setters change the stored data completely before they emit, so a slot that reads the manager
 * back sees the new state. Range changes go through changeRange, which reports the range first and
 * the value after it if it moved. Properties without an entry are ignored by the setters and give
 * an invalid date or an empty text when read.
 */
#include "QtDatePropertyManager.h"

#include <QLocale>
#include <QMap>

class QtDatePropertyManagerPrivate {
public:
    struct Data {
        QDate val = QDate::currentDate();
        QDate minVal = QDate(1752, 9, 14);
        QDate maxVal = QDate(7999, 12, 31);
        QDate minimumValue() const { return minVal; }
        QDate maximumValue() const { return maxVal; }
        // The bound being set wins, and the other bound and the value are pushed along. In a range
        // of 2024-01-01 to 2024-12-31 with the value 2024-06-15, a minimum of 2025-03-01 moves the
        // maximum and the value to 2025-03-01 as well.
        void setMinimumValue(const QDate& d) {
            minVal = d;
            if (maxVal < minVal) maxVal = minVal;
            if (val < minVal) val = minVal;
        }
        void setMaximumValue(const QDate& d) {
            maxVal = d;
            if (minVal > maxVal) minVal = maxVal;
            if (val > maxVal) val = maxVal;
        }
    };

    // rangeChanged, then the value signals when the value moved.
    void changeRange(QtDatePropertyManager* q, QtProperty* property, Data& data, const QDate& oldVal) {
        emit q->rangeChanged(property, data.minVal, data.maxVal);
        if (data.val != oldVal) {
            emit q->propertyChanged(property);
            emit q->valueChanged(property, data.val);
        }
    }

    const QString m_format = QLocale().dateFormat(QLocale::ShortFormat);
    QMap<const QtProperty*, Data> m_values;
};

QtDatePropertyManager::QtDatePropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtDatePropertyManagerPrivate) {}

// Called here so that the properties are removed while this class's uninitializeProperty and
// m_values are still there.
QtDatePropertyManager::~QtDatePropertyManager() { clear(); }

QDate QtDatePropertyManager::value(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QDate() : it.value().val;
}

QDate QtDatePropertyManager::minimum(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QDate() : it.value().minVal;
}

QDate QtDatePropertyManager::maximum(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QDate() : it.value().maxVal;
}

QString QtDatePropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QString() : it.value().val.toString(d_ptr->m_format);
}

void QtDatePropertyManager::setValue(QtProperty* property, const QDate& val) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it.value().val == val) return;
    QtDatePropertyManagerPrivate::Data& data = it.value();
    const QDate oldVal = data.val;
    // A date outside the range is moved to the nearer bound, not refused.
    data.val = val > data.maxVal ? data.maxVal : (val <= data.minVal ? data.minVal : val);
    // Clamping can lead back to the old value: with the value at a maximum of 2024-12-31, setting
    // 2025-06-01 changes nothing, so no signal is sent.
    if (data.val == oldVal) return;
    emit propertyChanged(property);
    emit valueChanged(property, data.val);
}

void QtDatePropertyManager::setRange(QtProperty* property, const QDate& minVal, const QDate& maxVal) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end()) return;
    // Bounds given in the wrong order are swapped.
    const QDate fromDate = qMin(minVal, maxVal);
    const QDate toDate = qMax(minVal, maxVal);
    QtDatePropertyManagerPrivate::Data& data = it.value();
    if (data.minVal == fromDate && data.maxVal == toDate) return;
    const QDate oldVal = data.val;
    // The second call leaves the minimum alone, as fromDate is not after toDate. Going from the
    // year 2020 with the value 2020-06-01 to 2022-01-01 through 2023-12-31, the first call moves
    // both the maximum and the value to 2022-01-01, and the second raises the maximum to
    // 2023-12-31.
    data.setMinimumValue(fromDate);
    data.setMaximumValue(toDate);
    d_ptr->changeRange(this, property, data, oldVal);
}

void QtDatePropertyManager::setMinimum(QtProperty* property, const QDate& minVal) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it.value().minVal == minVal) return;
    const QDate oldVal = it.value().val;
    it.value().setMinimumValue(minVal);
    d_ptr->changeRange(this, property, it.value(), oldVal);
}

void QtDatePropertyManager::setMaximum(QtProperty* property, const QDate& maxVal) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it.value().maxVal == maxVal) return;
    const QDate oldVal = it.value().val;
    it.value().setMaximumValue(maxVal);
    d_ptr->changeRange(this, property, it.value(), oldVal);
}

void QtDatePropertyManager::initializeProperty(QtProperty* property) {
    d_ptr->m_values[property] = QtDatePropertyManagerPrivate::Data();
}

void QtDatePropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->m_values.remove(property); }
