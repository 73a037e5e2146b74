// One manager for properties of every supported kind, addressed by a type id
// and carried as QVariant values. Behind every variant property it keeps an
// internal property of the typed manager of that kind, where the value and
// the settings live; every change the typed manager reports comes back as
// valueChanged or attributeChanged on the variant property.
#ifndef VORNGUI_QTVARIANTPROPERTYMANAGER_H
#define VORNGUI_QTVARIANTPROPERTYMANAGER_H

#include <QIcon>
#include <QMap>
#include <QVariant>

#include "QtAbstractPropertyManager.h"

class QtVariantPropertyManager;
class QtVariantPropertyManagerPrivate;

class QtVariantProperty : public QtProperty {
public:
    ~QtVariantProperty() override;
    QVariant value() const;
    QVariant attributeValue(const QString& attribute) const;
    int valueType() const;
    int propertyType() const;

    void setValue(const QVariant& value);
    void setAttribute(const QString& attribute, const QVariant& value);

protected:
    explicit QtVariantProperty(QtVariantPropertyManager* manager);

private:
    QtVariantPropertyManager* const m_manager;
    friend class QtVariantPropertyManager;
};

class QtVariantPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtVariantPropertyManager(QObject* parent = nullptr);
    ~QtVariantPropertyManager() override;

    // A new top-level property of the type id, or null for an unsupported id.
    virtual QtVariantProperty* addProperty(int propertyType, const QString& name = QString());

    int propertyType(const QtProperty* property) const;
    int valueType(const QtProperty* property) const;
    QtVariantProperty* variantProperty(const QtProperty* property) const;

    virtual bool isPropertyTypeSupported(int propertyType) const;
    virtual int valueType(int propertyType) const;
    // Attribute names of the type id, in ascending order.
    virtual QStringList attributes(int propertyType) const;
    virtual int attributeType(int propertyType, const QString& attribute) const;

    virtual QVariant value(const QtProperty* property) const;
    virtual QVariant attributeValue(const QtProperty* property, const QString& attribute) const;

    static int enumTypeId();
    static int flagTypeId();
    static int groupTypeId();
    static int commandTypeId();
    static int ipAddressTypeId();
    static int macAddressTypeId();
    static int iconMapTypeId();

public Q_SLOTS:
    virtual void setValue(QtProperty* property, const QVariant& val);
    virtual void setAttribute(QtProperty* property, const QString& attribute, const QVariant& value);

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QVariant& val);
    void attributeChanged(QtProperty* property, const QString& attribute, const QVariant& val);

protected:
    bool hasValue(const QtProperty* property) const override;
    QString valueText(const QtProperty* property) const override;
    QIcon valueIcon(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;
    QtProperty* createProperty() override;

private:
    std::unique_ptr<QtVariantPropertyManagerPrivate> d_ptr;
    friend class QtVariantPropertyManagerPrivate;
    Q_DISABLE_COPY(QtVariantPropertyManager)
};

typedef QMap<int, QIcon> QtIconMap;
Q_DECLARE_METATYPE(QtIconMap)

#endif
