/*
 * Stores each property's bytes and read-only flag in a map keyed by property. Setting either one
 * stores it first and then emits propertyChanged followed by the specific signal, so connected
 * slots read the new state.
 */
#include "QtByteArrayPropertyManager.h"

#include <QMap>

#include "QtPropertyBrowserUtils.h"

class QtByteArrayPropertyManagerPrivate {
public:
    struct Data {
        QByteArray val;
        bool readOnly = false;
    };
    QMap<const QtProperty*, Data> m_values;
};

QtByteArrayPropertyManager::QtByteArrayPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtByteArrayPropertyManagerPrivate) {}

// Called here while the map and this class's uninitializeProperty() still exist; a virtual call
// from the base destructor would no longer reach them.
QtByteArrayPropertyManager::~QtByteArrayPropertyManager() { clear(); }

// An unknown property gives an empty array, since the map returns a default Data without adding
// it.
QByteArray QtByteArrayPropertyManager::value(const QtProperty* property) const {
    return d_ptr->m_values.value(property).val;
}

bool QtByteArrayPropertyManager::isReadOnly(const QtProperty* property) const {
    return d_ptr->m_values.value(property).readOnly;
}

QString QtByteArrayPropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QString();
    return QtPropertyBrowserUtils::byteArrayValueText(it.value().val);
}

// Unknown properties and equal values are ignored, which ends the round trip between manager and
// editors. The read-only flag is not consulted here; the editor factory and widget check it.
void QtByteArrayPropertyManager::setValue(QtProperty* property, const QByteArray& val) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it.value().val == val) return;
    it.value().val = val;
    emit propertyChanged(property);
    emit valueChanged(property, val);
}

void QtByteArrayPropertyManager::setReadOnly(QtProperty* property, bool readOnly) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it.value().readOnly == readOnly) return;
    it.value().readOnly = readOnly;
    emit propertyChanged(property);
    emit readOnlyChanged(property, readOnly);
}

void QtByteArrayPropertyManager::initializeProperty(QtProperty* property) {
    d_ptr->m_values[property] = QtByteArrayPropertyManagerPrivate::Data();
}

void QtByteArrayPropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->m_values.remove(property); }
