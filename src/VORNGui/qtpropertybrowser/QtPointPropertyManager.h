// Holds QPoint values, shown as "(x, y)" with "X" and "Y" sub-properties.
#ifndef VORNGUI_QTPOINTPROPERTYMANAGER_H
#define VORNGUI_QTPOINTPROPERTYMANAGER_H

#include <QPoint>

#include "QtAbstractPropertyManager.h"

class QtIntPropertyManager;
class QtPointPropertyManagerPrivate;

class QtPointPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtPointPropertyManager(QObject* parent = nullptr);
    // Needs the complete private class for d_ptr, so the body stays in the source file.
    ~QtPointPropertyManager() override;

    QtIntPropertyManager* subIntPropertyManager() const;
    // Returns (0, 0) when the manager has no record of the property.
    QPoint value(const QtProperty* property) const;

public Q_SLOTS:
    // Replaces both coordinates in one step; an unknown property or an equal point leaves
    // everything as it is.
    void setValue(QtProperty* property, const QPoint& val);

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QPoint& val);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    // Holds the records and the sub-manager pointer that subIntPropertyManager hands out.
    std::unique_ptr<QtPointPropertyManagerPrivate> d_ptr;
    friend class QtPointPropertyManagerPrivate;
    Q_DISABLE_COPY(QtPointPropertyManager)
};

#endif
