// Holds mouse cursors, shown by the name and icon of their shape in the cursor
// table.
#ifndef VORNGUI_QTCURSORPROPERTYMANAGER_H
#define VORNGUI_QTCURSORPROPERTYMANAGER_H

#include <QCursor>

#include "QtAbstractPropertyManager.h"

class QtCursorPropertyManagerPrivate;

class QtCursorPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtCursorPropertyManager(QObject* parent = nullptr);
    ~QtCursorPropertyManager() override;

    // Gives a default QCursor for a property this manager does not hold, which looks the same as a
    // property set to the arrow.
    QCursor value(const QtProperty* property) const;

public Q_SLOTS:
    // Does nothing for an unknown property or an unchanged standard shape.
    void setValue(QtProperty* property, const QCursor& val);

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QCursor& val);

protected:
    QString valueText(const QtProperty* property) const override;
    QIcon valueIcon(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    // The private class is incomplete here, so the destructor must be defined in the .cpp file,
    // where it is complete.
    std::unique_ptr<QtCursorPropertyManagerPrivate> d_ptr;
    Q_DISABLE_COPY(QtCursorPropertyManager)
};

#endif
