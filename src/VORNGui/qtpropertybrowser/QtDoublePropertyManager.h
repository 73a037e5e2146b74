// Holds the floating-point values of properties, with range, single step,
// number of decimals shown and read-only flag.
#ifndef VORNGUI_QTDOUBLEPROPERTYMANAGER_H
#define VORNGUI_QTDOUBLEPROPERTYMANAGER_H

#include "QtAbstractPropertyManager.h"

class QtDoublePropertyManagerPrivate;

class QtDoublePropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    // The private class is only declared in this header, and unique_ptr cannot delete an
    // incomplete type, so this constructor and the destructor must be defined where
    // QtDoublePropertyManagerPrivate is complete.
    explicit QtDoublePropertyManager(QObject* parent = nullptr);
    ~QtDoublePropertyManager() override;

    double value(const QtProperty* property) const;
    double minimum(const QtProperty* property) const;
    double maximum(const QtProperty* property) const;
    double singleStep(const QtProperty* property) const;
    int decimals(const QtProperty* property) const;
    // QtDoubleSpinBoxFactory asks this twice: when it makes an editor, and again before it writes
    // an edit back with setValue.
    bool isReadOnly(const QtProperty* property) const;

public Q_SLOTS:
    void setValue(QtProperty* property, double val);
    void setMinimum(QtProperty* property, double minVal);
    void setMaximum(QtProperty* property, double maxVal);
    void setRange(QtProperty* property, double minVal, double maxVal);
    void setSingleStep(QtProperty* property, double step);
    void setDecimals(QtProperty* property, int prec);
    void setReadOnly(QtProperty* property, bool readOnly);

Q_SIGNALS:
    // QtDoubleSpinBoxFactory connects a slot to each of these five signals. A further attribute
    // needs its own signal here and a slot there, or editors that are already open will not follow
    // it.
    void valueChanged(QtProperty* property, double val);
    // Carries both bounds together, so that an editor can apply them in a single setRange call.
    void rangeChanged(QtProperty* property, double minVal, double maxVal);
    void singleStepChanged(QtProperty* property, double step);
    void decimalsChanged(QtProperty* property, int prec);
    void readOnlyChanged(QtProperty* property, bool readOnly);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtDoublePropertyManagerPrivate> d_ptr;
    Q_DISABLE_COPY(QtDoublePropertyManager)
};

#endif
