// Holds colours, shown as "[r, g, b] (a)" with a swatch, and edited through
// "Red", "Green", "Blue" and "Alpha" sub-properties (0 to 255).
#ifndef VORNGUI_QTCOLORPROPERTYMANAGER_H
#define VORNGUI_QTCOLORPROPERTYMANAGER_H

#include <QColor>

#include "QtAbstractPropertyManager.h"

class QtIntPropertyManager;
class QtColorPropertyManagerPrivate;

class QtColorPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtColorPropertyManager(QObject* parent = nullptr);
    ~QtColorPropertyManager() override;

    QtIntPropertyManager* subIntPropertyManager() const;
    QColor value(const QtProperty* property) const;

public Q_SLOTS:
    void setValue(QtProperty* property, const QColor& val);

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QColor& val);

protected:
    QString valueText(const QtProperty* property) const override;
    QIcon valueIcon(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtColorPropertyManagerPrivate> d_ptr;
    Q_DISABLE_COPY(QtColorPropertyManager)
};

#endif
