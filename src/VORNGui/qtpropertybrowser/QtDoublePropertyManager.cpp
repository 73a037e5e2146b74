/*
 * Manages double properties with a range, a step, a number of decimals and a read-only flag. The
 * numeric logic is in the templates of QtNumericPropertyData.h; the methods here pass them the
 * map, the manager and the field or signals to use. Decimals are handled in this class, as they
 * matter for the text and not for the stored number. An entry is made by initializeProperty and
 * has to exist before a setter can have an effect.
 */
#include "QtDoublePropertyManager.h"

#include <QLocale>

#include "QtNumericPropertyData.h"

class QtDoublePropertyManagerPrivate {
public:
    struct Data : QtNumericPropertyData<double> {
        // These four fields belong to the base, so they can't be set in an initializer list here
        // and are assigned in the body. The default range is far narrower than what a double can
        // hold, so larger values need a wider range first.
        Data() {
            val = 0.0;
            minVal = -2147483647.0;
            maxVal = 2147483647.0;
            singleStep = 1.0;
        }
        int decimals = 2;
        bool readOnly = false;
    };
    // Holds Data by value; the getters pick a field from it by member pointer.
    QMap<const QtProperty*, Data> m_values;
};

QtDoublePropertyManager::QtDoublePropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtDoublePropertyManagerPrivate) {}

// Properties are cleared at this point because uninitializeProperty, which needs m_values, is no
// longer reachable from the base destructor.
QtDoublePropertyManager::~QtDoublePropertyManager() { clear(); }

double QtDoublePropertyManager::value(const QtProperty* property) const {
    return qtNumericField<double>(d_ptr->m_values, property, &QtDoublePropertyManagerPrivate::Data::val);
}
double QtDoublePropertyManager::minimum(const QtProperty* property) const {
    return qtNumericField<double>(d_ptr->m_values, property, &QtDoublePropertyManagerPrivate::Data::minVal);
}
double QtDoublePropertyManager::maximum(const QtProperty* property) const {
    return qtNumericField<double>(d_ptr->m_values, property, &QtDoublePropertyManagerPrivate::Data::maxVal);
}
double QtDoublePropertyManager::singleStep(const QtProperty* property) const {
    return qtNumericField<double>(d_ptr->m_values, property, &QtDoublePropertyManagerPrivate::Data::singleStep);
}
int QtDoublePropertyManager::decimals(const QtProperty* property) const {
    return qtNumericField<int>(d_ptr->m_values, property, &QtDoublePropertyManagerPrivate::Data::decimals);
}
bool QtDoublePropertyManager::isReadOnly(const QtProperty* property) const {
    return qtNumericField<bool>(d_ptr->m_values, property, &QtDoublePropertyManagerPrivate::Data::readOnly);
}

QString QtDoublePropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QString();
    // Uses the system locale, not the application's default one. With 2 decimals, 1234.5 reads
    // 1,234.50 under US conventions; the stored value is not rounded.
    return QLocale::system().toString(it.value().val, 'f', it.value().decimals);
}

void QtDoublePropertyManager::setValue(QtProperty* property, double val) {
    // The signals are passed as member pointers, which lets one template serve managers of
    // different number types.
    qtNumericSetValue<double>(d_ptr->m_values, this, property, val, &QtDoublePropertyManager::propertyChanged,
                              &QtDoublePropertyManager::valueChanged);
}

void QtDoublePropertyManager::setMinimum(QtProperty* property, double minVal) {
    qtNumericSetMinimum<double>(d_ptr->m_values, this, property, minVal, &QtDoublePropertyManager::propertyChanged,
                                &QtDoublePropertyManager::valueChanged, &QtDoublePropertyManager::rangeChanged);
}

void QtDoublePropertyManager::setMaximum(QtProperty* property, double maxVal) {
    qtNumericSetMaximum<double>(d_ptr->m_values, this, property, maxVal, &QtDoublePropertyManager::propertyChanged,
                                &QtDoublePropertyManager::valueChanged, &QtDoublePropertyManager::rangeChanged);
}

void QtDoublePropertyManager::setRange(QtProperty* property, double minVal, double maxVal) {
    // Passed on in a single call, so the range never has to go through a state where just one
    // bound is new, as it would with setMinimum followed by setMaximum.
    qtNumericSetRange<double>(d_ptr->m_values, this, property, minVal, maxVal,
                              &QtDoublePropertyManager::propertyChanged, &QtDoublePropertyManager::valueChanged,
                              &QtDoublePropertyManager::rangeChanged);
}

void QtDoublePropertyManager::setSingleStep(QtProperty* property, double step) {
    qtNumericSetSingleStep<double>(d_ptr->m_values, this, property, step);
}

void QtDoublePropertyManager::setDecimals(QtProperty* property, int prec) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end()) return;
    // Limited to 0 through 13 before the comparison, so asking for 20 when 13 is already set emits
    // nothing, and -1 counts as 0.
    prec = qBound(0, prec, 13);
    if (it.value().decimals == prec) return;
    it.value().decimals = prec;
    // Carries the limited number, not the one asked for. The value itself is untouched, so
    // valueChanged is not emitted.
    emit decimalsChanged(property, prec);
}

void QtDoublePropertyManager::setReadOnly(QtProperty* property, bool readOnly) {
    qtNumericSetReadOnly(d_ptr->m_values, this, property, readOnly);
}

void QtDoublePropertyManager::initializeProperty(QtProperty* property) {
    // Starts the property at 0.0 with step 1.0, 2 decimals and writable, replacing any entry left
    // under the same pointer.
    d_ptr->m_values[property] = QtDoublePropertyManagerPrivate::Data();
}

void QtDoublePropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->m_values.remove(property); }
