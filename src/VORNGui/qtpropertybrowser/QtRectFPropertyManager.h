// Holds QRectF values within an optional constraint rectangle, shown as
// "[(x, y), w x h]" with "X", "Y", "Width" and "Height" sub-properties.
#ifndef VORNGUI_QTRECTFPROPERTYMANAGER_H
#define VORNGUI_QTRECTFPROPERTYMANAGER_H

#include <QRectF>

#include "QtAbstractPropertyManager.h"

class QtDoublePropertyManager;
class QtRectFPropertyManagerPrivate;

class QtRectFPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtRectFPropertyManager(QObject* parent = nullptr);
    ~QtRectFPropertyManager() override;

    QtDoublePropertyManager* subDoublePropertyManager() const;
    QRectF value(const QtProperty* property) const;
    QRectF constraint(const QtProperty* property) const;
    int decimals(const QtProperty* property) const;

public Q_SLOTS:
    // The rectangle is normalised, then clipped: under the constraint (0, 0, 10, 10), the value
    // (5, 5, 10, 10) becomes (5, 5, 5, 5). A rectangle that misses the constraint, or an unknown
    // property, leaves everything as it was.
    void setValue(QtProperty* property, const QRectF& val);
    // Unlike setValue(), this keeps the size where it fits and moves the value: (8, 2, 5, 4) under
    // the constraint (0, 0, 10, 10) becomes (5, 2, 5, 4). A null rectangle lifts the constraint.
    void setConstraint(QtProperty* property, const QRectF& constraint);
    void setDecimals(QtProperty* property, int prec);

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QRectF& val);
    void constraintChanged(QtProperty* property, const QRectF& constraint);
    void decimalsChanged(QtProperty* property, int prec);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtRectFPropertyManagerPrivate> d_ptr;
    friend class QtRectFPropertyManagerPrivate;
    Q_DISABLE_COPY(QtRectFPropertyManager)
};

#endif
