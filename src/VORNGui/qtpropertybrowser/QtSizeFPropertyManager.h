// Holds QSizeF values within a per-property range, shown as "w x h" with
// "Width" and "Height" sub-properties.
#ifndef VORNGUI_QTSIZEFPROPERTYMANAGER_H
#define VORNGUI_QTSIZEFPROPERTYMANAGER_H

#include <QSizeF>

#include "QtAbstractPropertyManager.h"

class QtDoublePropertyManager;
class QtSizeFPropertyManagerPrivate;

class QtSizeFPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtSizeFPropertyManager(QObject* parent = nullptr);
    // Clears the properties itself, because the base destructor could no longer reach the
    // overrides below.
    ~QtSizeFPropertyManager() override;

    // The width and height sub-properties belong to this manager, so an editor factory for them
    // has to be attached here, not to the size manager.
    QtDoublePropertyManager* subDoublePropertyManager() const;
    // An unknown property gives an invalid size of -1 x -1, as it does for minimum() and
    // maximum().
    QSizeF value(const QtProperty* property) const;
    QSizeF minimum(const QtProperty* property) const;
    QSizeF maximum(const QtProperty* property) const;
    int decimals(const QtProperty* property) const;

public Q_SLOTS:
    void setValue(QtProperty* property, const QSizeF& val);
    void setMinimum(QtProperty* property, const QSizeF& minVal);
    void setMaximum(QtProperty* property, const QSizeF& maxVal);
    void setRange(QtProperty* property, const QSizeF& minVal, const QSizeF& maxVal);
    void setDecimals(QtProperty* property, int prec);

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QSizeF& val);
    // Carries both ends of the range; there is no separate signal for the minimum or the maximum
    // alone.
    void rangeChanged(QtProperty* property, const QSizeF& minVal, const QSizeF& maxVal);
    void decimalsChanged(QtProperty* property, int prec);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    // Destroyed after the destructor body has run, so clear() can still use it.
    std::unique_ptr<QtSizeFPropertyManagerPrivate> d_ptr;
    friend class QtSizeFPropertyManagerPrivate;
    Q_DISABLE_COPY(QtSizeFPropertyManager)
};

#endif
