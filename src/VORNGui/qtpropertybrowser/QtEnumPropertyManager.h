// Holds the index of one entry in a list of entry names; entries may carry
// icons, and names may be marked disabled (greyed out and not choosable in
// editors made afterwards).
#ifndef VORNGUI_QTENUMPROPERTYMANAGER_H
#define VORNGUI_QTENUMPROPERTYMANAGER_H

#include <QMap>
#include <QStringList>

#include "QtAbstractPropertyManager.h"

class QtEnumPropertyManagerPrivate;

class QtEnumPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtEnumPropertyManager(QObject* parent = nullptr);
    ~QtEnumPropertyManager() override;

    int value(const QtProperty* property) const;
    QStringList enumNames(const QtProperty* property) const;
    QStringList flagNames(const QtProperty* property) const;
    QMap<int, QIcon> enumIcons(const QtProperty* property) const;
    QMap<QString, bool> enumEnablers(const QtProperty* property) const;

    // Stores the enable flag of every entry of that name; notifies nobody.
    void setEnumEnabled(QtProperty* property, const QString& name, bool enabled);

public Q_SLOTS:
    void setValue(QtProperty* property, int val);
    void setEnumNames(QtProperty* property, const QStringList& names);
    void setFlagNames(QtProperty* property, const QStringList& flagNames);
    void setEnumIcons(QtProperty* property, const QMap<int, QIcon>& icons);

Q_SIGNALS:
    void valueChanged(QtProperty* property, int val);
    void enumNamesChanged(QtProperty* property, const QStringList& names);
    void enumFlagNamesChanged(QtProperty* property, const QStringList& names);
    void enumIconsChanged(QtProperty* property, const QMap<int, QIcon>& icons);

protected:
    QString valueText(const QtProperty* property) const override;
    QIcon valueIcon(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtEnumPropertyManagerPrivate> d_ptr;
    Q_DISABLE_COPY(QtEnumPropertyManager)
};

#endif
