/*
 * Keeps a flag and a read-only state for each command property and announces changes to them. Its
 * setters ignore properties without a record, so initializeProperty has to run first. setValue
 * notifies on each call, whereas setReadOnly notifies only on a real change.
 */
#include "QtCommandPropertyManager.h"

#include <QMap>

class QtCommandPropertyManagerPrivate {
public:
    struct Data {
        bool val = false;
        bool readOnly = false;
    };
    QMap<const QtProperty*, Data> m_values;
};

QtCommandPropertyManager::QtCommandPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtCommandPropertyManagerPrivate) {}

// Clears while this class's uninitializeProperty and d_ptr are still available.
QtCommandPropertyManager::~QtCommandPropertyManager() { clear(); }

// An unknown property yields a default record, so this returns false, as does isReadOnly.
bool QtCommandPropertyManager::value(const QtProperty* property) const { return d_ptr->m_values.value(property).val; }

bool QtCommandPropertyManager::isReadOnly(const QtProperty* property) const {
    return d_ptr->m_values.value(property).readOnly;
}

QString QtCommandPropertyManager::valueText(const QtProperty* property) const {
    return d_ptr->m_values.contains(property) ? tr("Execute") : QString();
}

QString QtCommandPropertyManager::displayText(const QtProperty*) const { return QString(); }

void QtCommandPropertyManager::setValue(QtProperty* property, bool checked) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end()) return;
    // Deliberately no comparison with the old value: two calls with false are two commands and
    // emit valueChanged twice.
    it.value().val = checked;
    emit propertyChanged(property);
    emit valueChanged(property, checked);
}

void QtCommandPropertyManager::setReadOnly(QtProperty* property, bool readOnly) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it.value().readOnly == readOnly) return;
    it.value().readOnly = readOnly;
    // The new state is stored before both signals, so a listener that asks isReadOnly gets the
    // current answer.
    emit propertyChanged(property);
    emit readOnlyChanged(property, readOnly);
}

void QtCommandPropertyManager::initializeProperty(QtProperty* property) {
    d_ptr->m_values[property] = QtCommandPropertyManagerPrivate::Data();
}

void QtCommandPropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->m_values.remove(property); }
