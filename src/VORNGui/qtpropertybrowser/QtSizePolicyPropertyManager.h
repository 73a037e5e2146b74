// Holds size policies, shown as "[horizontal, vertical, hstretch, vstretch]"
// and edited through two policy enumerations and two stretches (0 to 255).
#ifndef VORNGUI_QTSIZEPOLICYPROPERTYMANAGER_H
#define VORNGUI_QTSIZEPOLICYPROPERTYMANAGER_H

#include <QSizePolicy>

#include "QtAbstractPropertyManager.h"

// Declared rather than included, since this header only hands out pointers to the sub-managers; a
// caller that uses them must include their own headers.
class QtEnumPropertyManager;
class QtIntPropertyManager;
class QtSizePolicyPropertyManagerPrivate;

class QtSizePolicyPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtSizePolicyPropertyManager(QObject* parent = nullptr);
    ~QtSizePolicyPropertyManager() override;

    QtIntPropertyManager* subIntPropertyManager() const;
    QtEnumPropertyManager* subEnumPropertyManager() const;
    QSizePolicy value(const QtProperty* property) const;

public Q_SLOTS:
    void setValue(QtProperty* property, const QSizePolicy& val);

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QSizePolicy& val);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    // The private class is incomplete in this header, so the constructor and destructor have to be
    // defined where it is complete; defaulting the destructor here would break each file that
    // destroys a manager knowing just this declaration.
    std::unique_ptr<QtSizePolicyPropertyManagerPrivate> d_ptr;
    Q_DISABLE_COPY(QtSizePolicyPropertyManager)
};

#endif
