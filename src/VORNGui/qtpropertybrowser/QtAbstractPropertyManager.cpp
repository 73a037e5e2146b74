#include "QtAbstractPropertyManager.h"


#include "QtAbstractPropertyManagerPrivate.h"

void QtAbstractPropertyManagerPrivate::propertyDestroyed(QtProperty* property) {
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!m_properties.contains(property)) return;
    }
    emit q_ptr->propertyDestroyed(property);
    q_ptr->uninitializeProperty(property);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_properties.remove(property);
}

void QtAbstractPropertyManagerPrivate::propertyChanged(QtProperty* property) const { emit q_ptr->propertyChanged(property); }

void QtAbstractPropertyManagerPrivate::propertyRemoved(QtProperty* property, QtProperty* parentProperty) const {
    emit q_ptr->propertyRemoved(property, parentProperty);
}

void QtAbstractPropertyManagerPrivate::propertyInserted(QtProperty* property, QtProperty* parentProperty,
                                                        QtProperty* afterProperty) const {
    emit q_ptr->propertyInserted(property, parentProperty, afterProperty);
}

QtAbstractPropertyManager::QtAbstractPropertyManager(QObject* parent)
    : QObject(parent), d_ptr(new QtAbstractPropertyManagerPrivate(this)) {}

// Defined with the browsers' factory bindings.
void qtPropertyBrowserForgetManager(QtAbstractPropertyManager* manager);

QtAbstractPropertyManager::~QtAbstractPropertyManager() {
    clear();
    qtPropertyBrowserForgetManager(this);
}

void QtAbstractPropertyManager::clear() const {
    // One property at a time, taken under the lock and deleted outside it, so
    // that the notifications of each deletion run unlocked and the whole run
    // stays linear in the number of properties.
    for (;;) {
        QtProperty* first = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(d_ptr->m_mutex);
            if (d_ptr->m_properties.isEmpty()) return;
            first = *d_ptr->m_properties.cbegin();
        }
        delete first;
    }
}

QSet<QtProperty*> QtAbstractPropertyManager::properties() const {
    std::lock_guard<std::recursive_mutex> lock(d_ptr->m_mutex);
    // The copy gets data of its own while the lock is held: a copy that
    // shared the set's data would be read by the caller unlocked while the
    // set, once the copy is gone, is changed in place (its shared check is an
    // unordered read of the reference count).
    QSet<QtProperty*> copy = d_ptr->m_properties;
    copy.detach();
    return copy;
}

QtProperty* QtAbstractPropertyManager::getProperty(const QString& name) const {
    std::lock_guard<std::recursive_mutex> lock(d_ptr->m_mutex);
    for (QtProperty* property : qAsConst(d_ptr->m_properties))
        if (property->propertyName() == name) return property;
    return nullptr;
}

bool QtAbstractPropertyManager::hasValue(const QtProperty*) const { return true; }
QIcon QtAbstractPropertyManager::valueIcon(const QtProperty*) const { return QIcon(); }
QString QtAbstractPropertyManager::valueText(const QtProperty*) const { return QString(); }
QString QtAbstractPropertyManager::displayText(const QtProperty*) const { return QString(); }
QLineEdit::EchoMode QtAbstractPropertyManager::echoMode(const QtProperty*) const { return QLineEdit::Normal; }
void QtAbstractPropertyManager::uninitializeProperty(QtProperty*) {}

QtProperty* QtAbstractPropertyManager::addProperty(const QString& name) {
    QtProperty* property = createProperty();
    if (!property) return nullptr;
    property->setPropertyName(name);
    {
        std::lock_guard<std::recursive_mutex> lock(d_ptr->m_mutex);
        d_ptr->m_properties.insert(property);
    }
    initializeProperty(property);
    return property;
}

QtProperty* QtAbstractPropertyManager::createProperty() { return new QtProperty(this); }
