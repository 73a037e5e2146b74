// Holds byte arrays, shown as hexadecimal text, each with a read-only flag.
#ifndef VORNGUI_QTBYTEARRAYPROPERTYMANAGER_H
#define VORNGUI_QTBYTEARRAYPROPERTYMANAGER_H

#include <QByteArray>

#include "QtAbstractPropertyManager.h"

class QtByteArrayPropertyManagerPrivate;

class QtByteArrayPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtByteArrayPropertyManager(QObject* parent = nullptr);
    // Defined in the .cpp, where the private class is complete, as the unique_ptr needs to delete
    // it.
    ~QtByteArrayPropertyManager() override;

    QByteArray value(const QtProperty* property) const;
    // False for a property this manager doesn't hold.
    bool isReadOnly(const QtProperty* property) const;

public Q_SLOTS:
    // Changes the value even while the property is read-only.
    void setValue(QtProperty* property, const QByteArray& val);
    void setReadOnly(QtProperty* property, bool readOnly);

Q_SIGNALS:
    // This and readOnlyChanged are emitted only on a real change, after propertyChanged.
    void valueChanged(QtProperty* property, const QByteArray& val);
    void readOnlyChanged(QtProperty* property, bool readOnly);

protected:
    QString valueText(const QtProperty* property) const override;
    // Starts the property with no bytes and not read-only, replacing any earlier entry.
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtByteArrayPropertyManagerPrivate> d_ptr;
    Q_DISABLE_COPY(QtByteArrayPropertyManager)
};

#endif
