// Holds true/false values, shown as a check-box icon and, while the text is
// visible, the words "True" or "False".
#ifndef VORNGUI_QTBOOLPROPERTYMANAGER_H
#define VORNGUI_QTBOOLPROPERTYMANAGER_H

#include "QtAbstractPropertyManager.h"

class QtBoolPropertyManagerPrivate;

class QtBoolPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtBoolPropertyManager(QObject* parent = nullptr);
    ~QtBoolPropertyManager() override;

    // False also for a property without a record, so the result alone does not tell the two cases
    // apart.
    bool value(const QtProperty* property) const;
    bool textVisible(const QtProperty* property) const;

public Q_SLOTS:
    void setValue(QtProperty* property, bool val);
    // Affects the text only: the icon is shown either way.
    void setTextVisible(QtProperty* property, bool textVisible);

Q_SIGNALS:
    // Follows the base's propertyChanged, and is sent only when the value differs from the stored
    // one.
    void valueChanged(QtProperty* property, bool val);
    void textVisibleChanged(QtProperty* property, bool textVisible);

protected:
    QString valueText(const QtProperty* property) const override;
    QIcon valueIcon(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    // Hides the base's private member of the same name; the two hold separate data, and this one
    // is destroyed first.
    std::unique_ptr<QtBoolPropertyManagerPrivate> d_ptr;
    Q_DISABLE_COPY(QtBoolPropertyManager)
};

#endif
