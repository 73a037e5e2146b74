// Private part of QtAbstractPropertyManager, shared with QtProperty.
#ifndef VORNGUI_QTABSTRACTPROPERTYMANAGERPRIVATE_H
#define VORNGUI_QTABSTRACTPROPERTYMANAGERPRIVATE_H

#include <QSet>

#include <mutex>

class QtAbstractPropertyManager;
class QtProperty;

class QtAbstractPropertyManagerPrivate {
public:
    explicit QtAbstractPropertyManagerPrivate(QtAbstractPropertyManager* manager) : q_ptr(manager) {}

    void propertyDestroyed(QtProperty* property);
    void propertyChanged(QtProperty* property) const;
    void propertyRemoved(QtProperty* property, QtProperty* parentProperty) const;
    void propertyInserted(QtProperty* property, QtProperty* parentProperty, QtProperty* afterProperty) const;

    QtAbstractPropertyManager* q_ptr;
    QSet<QtProperty*> m_properties;
    // Guards m_properties (recursive: properties() and getProperty() may be
    // called while it is held). No signal is emitted while it is held.
    mutable std::recursive_mutex m_mutex;
};

#endif
