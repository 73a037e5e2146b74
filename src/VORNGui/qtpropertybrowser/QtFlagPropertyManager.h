// Holds an int whose bits are named flags; each flag is a boolean
// sub-property (of the manager's boolean sub-manager) that can be ticked on
// its own. Flag i of the names is bit i of the value.
#ifndef VORNGUI_QTFLAGPROPERTYMANAGER_H
#define VORNGUI_QTFLAGPROPERTYMANAGER_H

#include <QStringList>

#include "QtAbstractPropertyManager.h"

class QtBoolPropertyManager;
class QtFlagPropertyManagerPrivate;

class QtFlagPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtFlagPropertyManager(QObject* parent = nullptr);
    ~QtFlagPropertyManager() override;

    QtBoolPropertyManager* subBoolPropertyManager() const;
    int value(const QtProperty* property) const;
    QStringList flagNames(const QtProperty* property) const;

public Q_SLOTS:
    // Refused when negative or not below 2 to the number of flag names.
    void setValue(QtProperty* property, int val);
    // Replaces the flag sub-properties and sets the value to 0. A list of more
    // names than the value has bits (31: the value is a non-negative int) is
    // refused with a warning.
    void setFlagNames(QtProperty* property, const QStringList& names);

Q_SIGNALS:
    void valueChanged(QtProperty* property, int val);
    void flagNamesChanged(QtProperty* property, const QStringList& names);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private Q_SLOTS:
    void slotBoolChanged(QtProperty* property, bool value);
    void slotPropertyDestroyed(QtProperty* property);

private:
    std::unique_ptr<QtFlagPropertyManagerPrivate> d_ptr;
    Q_DISABLE_COPY(QtFlagPropertyManager)
};

#endif
