// Holds dates with times; the text uses the short date and time formats of the
// default locale at the manager's construction.
#ifndef VORNGUI_QTDATETIMEPROPERTYMANAGER_H
#define VORNGUI_QTDATETIMEPROPERTYMANAGER_H

#include <QDateTime>

#include "QtAbstractPropertyManager.h"

class QtDateTimePropertyManagerPrivate;

class QtDateTimePropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtDateTimePropertyManager(QObject* parent = nullptr);
    ~QtDateTimePropertyManager() override;

    QDateTime value(const QtProperty* property) const;

public Q_SLOTS:
    void setValue(QtProperty* property, const QDateTime& val);

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QDateTime& val);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtDateTimePropertyManagerPrivate> d_ptr;
    Q_DISABLE_COPY(QtDateTimePropertyManager)
};

#endif
