/*
 * Stores a 64-bit integer with its range, step, read-only flag and display base for each property.
 * The entry is created by initializeProperty and dropped by uninitializeProperty. Most setters
 * hand the map and pointers to this class's signals to the shared qtNumeric templates, while the
 * base, which only affects valueText, is handled here.
 */
#include "QtInt64PropertyManager.h"

#include "QtNumericPropertyData.h"

class QtInt64PropertyManagerPrivate {
public:
    struct Data : QtNumericPropertyData<vn_int64_t> {
        // The default range is symmetric, so the lowest 64-bit value, one below minVal, lies
        // outside it.
        Data() {
            val = 0;
            minVal = -9223372036854775807LL;
            maxVal = 9223372036854775807LL;
            singleStep = 1;
        }
        bool readOnly = false;
        vn_int64_t intBase = 10;
    };
    QMap<const QtProperty*, Data> m_values;
};

QtInt64PropertyManager::QtInt64PropertyManager(QObject* parent) : QtAbstractPropertyManager(parent), d_ptr(new QtInt64PropertyManagerPrivate) {}

// Needs d_ptr and this class's overrides, so it cannot be left to the base destructor.
QtInt64PropertyManager::~QtInt64PropertyManager() { clear(); }

// A property without an entry reads as a default Data, which gives 0.
vn_int64_t QtInt64PropertyManager::value(const QtProperty* property) const { return d_ptr->m_values.value(property, {}).val; }

vn_int64_t QtInt64PropertyManager::minimum(const QtProperty* property) const {
    return qtNumericField<vn_int64_t>(d_ptr->m_values, property, &QtInt64PropertyManagerPrivate::Data::minVal);
}
vn_int64_t QtInt64PropertyManager::maximum(const QtProperty* property) const {
    return qtNumericField<vn_int64_t>(d_ptr->m_values, property, &QtInt64PropertyManagerPrivate::Data::maxVal);
}
vn_int64_t QtInt64PropertyManager::singleStep(const QtProperty* property) const {
    return qtNumericField<vn_int64_t>(d_ptr->m_values, property, &QtInt64PropertyManagerPrivate::Data::singleStep);
}
bool QtInt64PropertyManager::isReadOnly(const QtProperty* property) const {
    return qtNumericField<bool>(d_ptr->m_values, property, &QtInt64PropertyManagerPrivate::Data::readOnly);
}
vn_int64_t QtInt64PropertyManager::intBase(const QtProperty* property) const {
    return qtNumericField<vn_int64_t>(d_ptr->m_values, property, &QtInt64PropertyManagerPrivate::Data::intBase);
}

// Base 16 gives upper-case digits after a lower-case "0x": 255 becomes 0xFF and -1 becomes 0x
// followed by sixteen F digits. Any other base is shown in decimal. An unknown property gives an
// empty text.
QString QtInt64PropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QString();
    // A negative value is shown as its 64-bit pattern, as a register holds it.
    if (it.value().intBase == 16)
        return QLatin1String("0x") + QString::number(static_cast<qulonglong>(it.value().val), 16).toUpper();
    return QString::number(it.value().val, 10);
}

void QtInt64PropertyManager::setValue(QtProperty* property, vn_int64_t val) {
    qtNumericSetValue<vn_int64_t>(d_ptr->m_values, this, property, val, &QtInt64PropertyManager::propertyChanged, &QtInt64PropertyManager::valueChanged);
}

void QtInt64PropertyManager::setMinimum(QtProperty* property, vn_int64_t minVal) {
    qtNumericSetMinimum<vn_int64_t>(d_ptr->m_values, this, property, minVal, &QtInt64PropertyManager::propertyChanged, &QtInt64PropertyManager::valueChanged,
                           &QtInt64PropertyManager::rangeChanged);
}

void QtInt64PropertyManager::setMaximum(QtProperty* property, vn_int64_t maxVal) {
    qtNumericSetMaximum<vn_int64_t>(d_ptr->m_values, this, property, maxVal, &QtInt64PropertyManager::propertyChanged, &QtInt64PropertyManager::valueChanged,
                           &QtInt64PropertyManager::rangeChanged);
}

// Passes both bounds in one call, along with rangeChanged, which setValue does not need.
void QtInt64PropertyManager::setRange(QtProperty* property, vn_int64_t minVal, vn_int64_t maxVal) {
    qtNumericSetRange<vn_int64_t>(d_ptr->m_values, this, property, minVal, maxVal, &QtInt64PropertyManager::propertyChanged, &QtInt64PropertyManager::valueChanged,
                         &QtInt64PropertyManager::rangeChanged);
}

void QtInt64PropertyManager::setSingleStep(QtProperty* property, vn_int64_t step) {
    qtNumericSetSingleStep<vn_int64_t>(d_ptr->m_values, this, property, step);
}

void QtInt64PropertyManager::setReadOnly(QtProperty* property, bool readOnly) {
    qtNumericSetReadOnly(d_ptr->m_values, this, property, readOnly);
}

// Stores the base unchecked and emits no signal, so a view already showing the value is not told
// by this call. An unknown property is ignored.
void QtInt64PropertyManager::setIntBase(QtProperty* property, vn_int64_t base) {
    const auto it = d_ptr->m_values.find(property);
    if (it != d_ptr->m_values.end()) it.value().intBase = base;
}

// Starts from the defaults and replaces an entry that already exists.
void QtInt64PropertyManager::initializeProperty(QtProperty* property) { d_ptr->m_values[property] = QtInt64PropertyManagerPrivate::Data(); }

void QtInt64PropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->m_values.remove(property); }
