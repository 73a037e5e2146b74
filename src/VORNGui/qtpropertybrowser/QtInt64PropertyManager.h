// Holds the 64-bit integer values of properties, with range, single step, read-only flag
// and the number base of the shown text (16 shows "0x" and upper-case hex).
#ifndef VORNGUI_QTINT64PROPERTYMANAGER_H
#define VORNGUI_QTINT64PROPERTYMANAGER_H

#include <QMap>

#include "QtAbstractPropertyManager.h"
#include "VORNGuiTypes.h"

class QtInt64PropertyManagerPrivate;

class QtInt64PropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtInt64PropertyManager(QObject* parent = nullptr);
    ~QtInt64PropertyManager() override;

    vn_int64_t value(const QtProperty* property) const;
    vn_int64_t minimum(const QtProperty* property) const;
    vn_int64_t maximum(const QtProperty* property) const;
    vn_int64_t singleStep(const QtProperty* property) const;
    bool isReadOnly(const QtProperty* property) const;
    vn_int64_t intBase(const QtProperty* property) const;

public Q_SLOTS:
    void setValue(QtProperty* property, vn_int64_t val);
    void setMinimum(QtProperty* property, vn_int64_t minVal);
    void setMaximum(QtProperty* property, vn_int64_t maxVal);
    void setRange(QtProperty* property, vn_int64_t minVal, vn_int64_t maxVal);
    void setSingleStep(QtProperty* property, vn_int64_t step);
    void setReadOnly(QtProperty* property, bool readOnly);
    // Stored without any notification: the text follows at the next change.
    void setIntBase(QtProperty* property, vn_int64_t base);

Q_SIGNALS:
    void valueChanged(QtProperty* property, vn_int64_t val);
    void rangeChanged(QtProperty* property, vn_int64_t minVal, vn_int64_t maxVal);
    void singleStepChanged(QtProperty* property, vn_int64_t step);
    void readOnlyChanged(QtProperty* property, bool readOnly);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtInt64PropertyManagerPrivate> d_ptr;
    Q_DISABLE_COPY(QtInt64PropertyManager)
};

#endif
