// Holds calendar dates within a per-property range; the text uses the short
// date format of the default locale at the manager's construction.
#ifndef VORNGUI_QTDATEPROPERTYMANAGER_H
#define VORNGUI_QTDATEPROPERTYMANAGER_H

#include <QDate>

#include "QtAbstractPropertyManager.h"

class QtDatePropertyManagerPrivate;

class QtDatePropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtDatePropertyManager(QObject* parent = nullptr);
    ~QtDatePropertyManager() override;

    // An invalid QDate if the property is not held here; the same goes for both bounds.
    QDate value(const QtProperty* property) const;
    QDate minimum(const QtProperty* property) const;
    QDate maximum(const QtProperty* property) const;

public Q_SLOTS:
    // Clamps to the range, so the stored date can differ from the one passed in.
    void setValue(QtProperty* property, const QDate& val);
    // A minimum after the maximum drags the maximum along; setMaximum mirrors this.
    void setMinimum(QtProperty* property, const QDate& minVal);
    void setMaximum(QtProperty* property, const QDate& maxVal);
    // Takes the bounds in either order and emits rangeChanged once.
    void setRange(QtProperty* property, const QDate& minVal, const QDate& maxVal);

Q_SIGNALS:
    // Carries the stored date after clamping and follows propertyChanged.
    void valueChanged(QtProperty* property, const QDate& val);
    // Comes before valueChanged when a new range also moves the value.
    void rangeChanged(QtProperty* property, const QDate& minVal, const QDate& maxVal);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtDatePropertyManagerPrivate> d_ptr;
    Q_DISABLE_COPY(QtDatePropertyManager)
};

#endif
