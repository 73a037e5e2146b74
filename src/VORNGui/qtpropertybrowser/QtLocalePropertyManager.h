// Holds locales, shown as "language, country" and edited through "Language"
// and "Country" enumeration sub-properties.
#ifndef VORNGUI_QTLOCALEPROPERTYMANAGER_H
#define VORNGUI_QTLOCALEPROPERTYMANAGER_H

#include <QLocale>

#include "QtAbstractPropertyManager.h"

// Declares a property manager whose value is a QLocale. The base calls initializeProperty and
// uninitializeProperty as properties come and go, setValue changes a locale and reports it through
// valueChanged, and value and valueText read it back.
class QtEnumPropertyManager;
class QtLocalePropertyManagerPrivate;

class QtLocalePropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtLocalePropertyManager(QObject* parent = nullptr);
    ~QtLocalePropertyManager() override;

    // Gives the manager of the sub-properties, which stays owned by this object; an editor factory
    // has to be attached to it for them to be editable.
    QtEnumPropertyManager* subEnumPropertyManager() const;
    QLocale value(const QtProperty* property) const;

public Q_SLOTS:
    void setValue(QtProperty* property, const QLocale& val);

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QLocale& val);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtLocalePropertyManagerPrivate> d_ptr;
    Q_DISABLE_COPY(QtLocalePropertyManager)
};

#endif
