/*
 * Keeps one Data record per property in a map and answers reads and writes from it. A record is
 * made by initializeProperty and dropped by uninitializeProperty, so finding one is also the test
 * for a property this manager knows. The value, range, step and read-only setters hand the map to
 * the shared numeric templates, while valueText and setIntBase look the record up themselves.
 */
#include "QtIntPropertyManager.h"

#include "QtNumericPropertyData.h"

class QtIntPropertyManagerPrivate {
public:
    struct Data : QtNumericPropertyData<int> {
        Data() {
            val = 0;
            // The default range is symmetric: -2147483648, which an int can also hold, lies just
            // outside it.
            minVal = -2147483647;
            maxVal = 2147483647;
            singleStep = 1;
        }
        bool readOnly = false;
        // 0 shows as decimal, since valueText singles out 16 alone.
        int intBase = 0;
    };
    QMap<const QtProperty*, Data> m_values;
};

QtIntPropertyManager::QtIntPropertyManager(QObject* parent) : QtAbstractPropertyManager(parent), d_ptr(new QtIntPropertyManagerPrivate) {}

// clear() has to run here: once the base destructor is reached, d_ptr and this class's
// uninitializeProperty override are gone.
QtIntPropertyManager::~QtIntPropertyManager() { clear(); }

// An unknown property reads as 0, the val of a default Data, and the lookup adds no entry.
int QtIntPropertyManager::value(const QtProperty* property) const { return d_ptr->m_values.value(property, {}).val; }

int QtIntPropertyManager::minimum(const QtProperty* property) const {
    return qtNumericField<int>(d_ptr->m_values, property, &QtIntPropertyManagerPrivate::Data::minVal);
}
int QtIntPropertyManager::maximum(const QtProperty* property) const {
    return qtNumericField<int>(d_ptr->m_values, property, &QtIntPropertyManagerPrivate::Data::maxVal);
}
int QtIntPropertyManager::singleStep(const QtProperty* property) const {
    return qtNumericField<int>(d_ptr->m_values, property, &QtIntPropertyManagerPrivate::Data::singleStep);
}
bool QtIntPropertyManager::isReadOnly(const QtProperty* property) const {
    return qtNumericField<bool>(d_ptr->m_values, property, &QtIntPropertyManagerPrivate::Data::readOnly);
}
int QtIntPropertyManager::intBase(const QtProperty* property) const {
    return qtNumericField<int>(d_ptr->m_values, property, &QtIntPropertyManagerPrivate::Data::intBase);
}

QString QtIntPropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QString();
    // toUpper applies to the digits alone, so the prefix keeps its small x: 255 gives "0xFF".
    // Bases other than 16 fall through to decimal.
    if (it.value().intBase == 16) return QLatin1String("0x") + QString::number(it.value().val, 16).toUpper();
    return QString::number(it.value().val, 10);
}

void QtIntPropertyManager::setValue(QtProperty* property, int val) {
    qtNumericSetValue<int>(d_ptr->m_values, this, property, val, &QtIntPropertyManager::propertyChanged, &QtIntPropertyManager::valueChanged);
}

void QtIntPropertyManager::setMinimum(QtProperty* property, int minVal) {
    // The template gets valueChanged beside rangeChanged, so a change of bound has the means to
    // report a change of value too.
    qtNumericSetMinimum<int>(d_ptr->m_values, this, property, minVal, &QtIntPropertyManager::propertyChanged, &QtIntPropertyManager::valueChanged,
                           &QtIntPropertyManager::rangeChanged);
}

void QtIntPropertyManager::setMaximum(QtProperty* property, int maxVal) {
    qtNumericSetMaximum<int>(d_ptr->m_values, this, property, maxVal, &QtIntPropertyManager::propertyChanged, &QtIntPropertyManager::valueChanged,
                           &QtIntPropertyManager::rangeChanged);
}

void QtIntPropertyManager::setRange(QtProperty* property, int minVal, int maxVal) {
    qtNumericSetRange<int>(d_ptr->m_values, this, property, minVal, maxVal, &QtIntPropertyManager::propertyChanged, &QtIntPropertyManager::valueChanged,
                         &QtIntPropertyManager::rangeChanged);
}

void QtIntPropertyManager::setSingleStep(QtProperty* property, int step) {
    qtNumericSetSingleStep<int>(d_ptr->m_values, this, property, step);
}

void QtIntPropertyManager::setReadOnly(QtProperty* property, bool readOnly) {
    qtNumericSetReadOnly(d_ptr->m_values, this, property, readOnly);
}

void QtIntPropertyManager::setIntBase(QtProperty* property, int base) {
    // find() rather than operator[], which would create a record for a property that was never
    // initialized.
    const auto it = d_ptr->m_values.find(property);
    if (it != d_ptr->m_values.end()) it.value().intBase = base;
}

// Assigning a fresh Data also resets a record that is already there, including its range and base.
void QtIntPropertyManager::initializeProperty(QtProperty* property) { d_ptr->m_values[property] = QtIntPropertyManagerPrivate::Data(); }

void QtIntPropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->m_values.remove(property); }
