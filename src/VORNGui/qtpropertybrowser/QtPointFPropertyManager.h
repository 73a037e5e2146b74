// Holds QPointF values, shown as "(x, y)" with "X" and "Y" sub-properties.
#ifndef VORNGUI_QTPOINTFPROPERTYMANAGER_H
#define VORNGUI_QTPOINTFPROPERTYMANAGER_H

#include <QPointF>

#include "QtAbstractPropertyManager.h"

class QtDoublePropertyManager;
class QtPointFPropertyManagerPrivate;

class QtPointFPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtPointFPropertyManager(QObject* parent = nullptr);
    // Defined in the source file, since unique_ptr can delete the private class only where that
    // type is complete.
    ~QtPointFPropertyManager() override;

    QtDoublePropertyManager* subDoublePropertyManager() const;
    // An unknown property gives (0, 0), which a caller can't tell from a stored zero point.
    QPointF value(const QtProperty* property) const;
    int decimals(const QtProperty* property) const;

public Q_SLOTS:
    // Does nothing for an unknown property or for a point that compares equal to the stored one.
    void setValue(QtProperty* property, const QPointF& val);
    void setDecimals(QtProperty* property, int prec);

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QPointF& val);
    void decimalsChanged(QtProperty* property, int prec);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    // Sole owner of the records; it lives as long as the manager.
    std::unique_ptr<QtPointFPropertyManagerPrivate> d_ptr;
    friend class QtPointFPropertyManagerPrivate;
    Q_DISABLE_COPY(QtPointFPropertyManager)
};

#endif
