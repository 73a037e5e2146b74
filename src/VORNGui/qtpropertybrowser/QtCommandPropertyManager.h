// Command properties stand for an action: they show "Execute", and every
// setValue (every press of the editor's button) is one valueChanged
// notification to the property's owner, whatever the value.
#ifndef VORNGUI_QTCOMMANDPROPERTYMANAGER_H
#define VORNGUI_QTCOMMANDPROPERTYMANAGER_H

#include "QtAbstractPropertyManager.h"

class QtCommandPropertyManagerPrivate;

class QtCommandPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtCommandPropertyManager(QObject* parent = nullptr);
    ~QtCommandPropertyManager() override;

    bool value(const QtProperty* property) const;
    bool isReadOnly(const QtProperty* property) const;

public Q_SLOTS:
    void setValue(QtProperty* property, bool checked);
    void setReadOnly(QtProperty* property, bool readOnly);

Q_SIGNALS:
    void valueChanged(QtProperty* property, bool checked);
    void readOnlyChanged(QtProperty* property, bool readOnly);

protected:
    QString valueText(const QtProperty* property) const override;
    QString displayText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtCommandPropertyManagerPrivate> d_ptr;
    Q_DISABLE_COPY(QtCommandPropertyManager)
};

#endif
