// Base of every property manager: creates properties, keeps the set of all it
// created (guarded by a mutex so that it can be searched by name from any
// thread) and tells browsers about changes, insertions, removals and deaths.
#ifndef VORNGUI_QTABSTRACTPROPERTYMANAGER_H
#define VORNGUI_QTABSTRACTPROPERTYMANAGER_H

#include <QIcon>
#include <QLineEdit>
#include <QObject>
#include <QSet>

#include <memory>

#include "QtProperty.h"

class QtAbstractPropertyManagerPrivate;

class QtAbstractPropertyManager : public QObject {
    Q_OBJECT

public:
    explicit QtAbstractPropertyManager(QObject* parent = nullptr);
    ~QtAbstractPropertyManager() override;

    // A snapshot of every property this manager created.
    QSet<QtProperty*> properties() const;
    // The property whose property name equals `name` (case-sensitive), or null.
    QtProperty* getProperty(const QString& name) const;
    // Deletes every property of the manager.
    void clear() const;

    QtProperty* addProperty(const QString& name = QString());

    // The internal property behind a variant property and its manager (null
    // for anything that is not a live variant property); the manager called
    // on plays no part.
    QtProperty* internalProp(QtProperty* property) const;
    QtAbstractPropertyManager* propertyManager(QtProperty* property) const;

signals:
    void propertyInserted(QtProperty* property, QtProperty* parent, QtProperty* after);
    void propertyChanged(QtProperty* property);
    void propertyRemoved(QtProperty* property, QtProperty* parent);
    void propertyDestroyed(QtProperty* property);

protected:
    virtual bool hasValue(const QtProperty* property) const;
    virtual QIcon valueIcon(const QtProperty* property) const;
    virtual QString valueText(const QtProperty* property) const;
    virtual QString displayText(const QtProperty* property) const;
    virtual QLineEdit::EchoMode echoMode(const QtProperty* property) const;
    virtual void initializeProperty(QtProperty* property) = 0;
    virtual void uninitializeProperty(QtProperty* property);
    virtual QtProperty* createProperty();

private:
    friend class QtProperty;
    friend class QtAbstractPropertyManagerPrivate;
    std::unique_ptr<QtAbstractPropertyManagerPrivate> d_ptr;
    Q_DISABLE_COPY(QtAbstractPropertyManager)
};

#endif
