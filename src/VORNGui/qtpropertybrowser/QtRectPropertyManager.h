// Holds QRect values within an optional constraint rectangle, shown as
// "[(x, y), w x h]" with "X", "Y", "Width" and "Height" sub-properties.
#ifndef VORNGUI_QTRECTPROPERTYMANAGER_H
#define VORNGUI_QTRECTPROPERTYMANAGER_H

#include <QRect>

#include "QtAbstractPropertyManager.h"

class QtIntPropertyManager;
class QtRectPropertyManagerPrivate;

class QtRectPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtRectPropertyManager(QObject* parent = nullptr);
    ~QtRectPropertyManager() override;

    QtIntPropertyManager* subIntPropertyManager() const;
    QRect value(const QtProperty* property) const;
    // A property this manager doesn't hold gives a null rectangle, which looks the same as having
    // no constraint.
    QRect constraint(const QtProperty* property) const;

public Q_SLOTS:
    void setValue(QtProperty* property, const QRect& val);
    void setConstraint(QtProperty* property, const QRect& constraint);

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QRect& val);
    // Emitted once the adjusted value is stored but before the sub-properties get their new ranges
    // and values, so a handler that reads value() already sees the new rectangle. valueChanged()
    // follows only if the value differs.
    void constraintChanged(QtProperty* property, const QRect& constraint);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtRectPropertyManagerPrivate> d_ptr;
    friend class QtRectPropertyManagerPrivate;
    Q_DISABLE_COPY(QtRectPropertyManager)
};

#endif
