// Holds times of day; the text uses the short time format of the default locale
// at the manager's construction.
#ifndef VORNGUI_QTTIMEPROPERTYMANAGER_H
#define VORNGUI_QTTIMEPROPERTYMANAGER_H

#include <QTime>

#include "QtAbstractPropertyManager.h"

class QtTimePropertyManagerPrivate;

class QtTimePropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtTimePropertyManager(QObject* parent = nullptr);
    ~QtTimePropertyManager() override;

    QTime value(const QtProperty* property) const;

public Q_SLOTS:
    void setValue(QtProperty* property, const QTime& val);

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QTime& val);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtTimePropertyManagerPrivate> d_ptr;
    Q_DISABLE_COPY(QtTimePropertyManager)
};

#endif
