// Holds the 32-bit integer values of properties, with range, single step, read-only flag
// and the number base of the shown text (16 shows "0x" and upper-case hex).
#ifndef VORNGUI_QTINTPROPERTYMANAGER_H
#define VORNGUI_QTINTPROPERTYMANAGER_H

#include <QMap>

#include "QtAbstractPropertyManager.h"
#include "VORNGuiTypes.h"

class QtIntPropertyManagerPrivate;

class QtIntPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtIntPropertyManager(QObject* parent = nullptr);
    ~QtIntPropertyManager() override;

    int value(const QtProperty* property) const;
    int minimum(const QtProperty* property) const;
    int maximum(const QtProperty* property) const;
    int singleStep(const QtProperty* property) const;
    bool isReadOnly(const QtProperty* property) const;
    int intBase(const QtProperty* property) const;

public Q_SLOTS:
    void setValue(QtProperty* property, int val);
    void setMinimum(QtProperty* property, int minVal);
    void setMaximum(QtProperty* property, int maxVal);
    void setRange(QtProperty* property, int minVal, int maxVal);
    void setSingleStep(QtProperty* property, int step);
    void setReadOnly(QtProperty* property, bool readOnly);
    // Stored without any notification: the text follows at the next change.
    void setIntBase(QtProperty* property, int base);

Q_SIGNALS:
    void valueChanged(QtProperty* property, int val);
    void rangeChanged(QtProperty* property, int minVal, int maxVal);
    void singleStepChanged(QtProperty* property, int step);
    void readOnlyChanged(QtProperty* property, bool readOnly);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtIntPropertyManagerPrivate> d_ptr;
    Q_DISABLE_COPY(QtIntPropertyManager)
};

#endif
