// Holds QSize values within a per-property range, shown as "w x h" with
// "Width" and "Height" sub-properties.
#ifndef VORNGUI_QTSIZEPROPERTYMANAGER_H
#define VORNGUI_QTSIZEPROPERTYMANAGER_H

#include <QSize>

#include "QtAbstractPropertyManager.h"

// Declared only; code that works with the manager returned by subIntPropertyManager needs its
// header.
class QtIntPropertyManager;
class QtSizePropertyManagerPrivate;

class QtSizePropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtSizePropertyManager(QObject* parent = nullptr);
    ~QtSizePropertyManager() override;

    QtIntPropertyManager* subIntPropertyManager() const;
    QSize value(const QtProperty* property) const;
    // Both bounds come back as an invalid QSize for a property this manager does not hold.
    QSize minimum(const QtProperty* property) const;
    QSize maximum(const QtProperty* property) const;

public Q_SLOTS:
    // A value outside the range is clamped per component, not refused.
    void setValue(QtProperty* property, const QSize& val);
    // A minimum above the current maximum raises the maximum with it, and setMaximum likewise
    // lowers the minimum; either may move the value.
    void setMinimum(QtProperty* property, const QSize& minVal);
    void setMaximum(QtProperty* property, const QSize& maxVal);
    void setRange(QtProperty* property, const QSize& minVal, const QSize& maxVal);

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QSize& val);
    // Emitted before valueChanged when a new range also moves the value, so a slot here may
    // already read the adjusted value from value().
    void rangeChanged(QtProperty* property, const QSize& minVal, const QSize& maxVal);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtSizePropertyManagerPrivate> d_ptr;
    friend class QtSizePropertyManagerPrivate;
    Q_DISABLE_COPY(QtSizePropertyManager)
};

#endif
