/*
 * Stores floating-point sizes with a minimum, a maximum and a number of decimals, and mirrors each
 * in two double sub-properties. Reads look the record up with d_ptr->find(); setters pass this
 * manager and their arguments to the shared template. An edit of a sub-property goes the opposite
 * way: the function given to createSubManager() builds a whole size from one changed part.
 */
#include "QtSizeFPropertyManager.h"

#include "QtSizePropertyData.h"

class QtSizeFPropertyManagerPrivate : public QtSizePropertyData<QSizeF, QtDoublePropertyManager> {};

QtSizeFPropertyManager::QtSizeFPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtSizeFPropertyManagerPrivate) {
    // Starts from a copy of the stored size, so the other dimension survives: with 3 x 4 stored,
    // part 1 set to 6 gives 3 x 6. The record itself is not changed here.
    d_ptr->createSubManager(this, [](const QtSizeFPropertyManagerPrivate::Data& data, int kind, double part) {
        QSizeF v = data.val;
        if (kind == 0)
            v.setWidth(part);
        else
            v.setHeight(part);
        return v;
    });
}

QtSizeFPropertyManager::~QtSizeFPropertyManager() { clear(); }

QtDoublePropertyManager* QtSizeFPropertyManager::subDoublePropertyManager() const { return d_ptr->m_subManager; }

QSizeF QtSizeFPropertyManager::value(const QtProperty* property) const {
    const auto* data = d_ptr->find(property);
    return data ? data->val : QSizeF();
}

QString QtSizeFPropertyManager::valueText(const QtProperty* property) const {
    const auto* data = d_ptr->find(property);
    if (!data) return QString();
    const QSizeF v = data->val;
    const int dec = data->decimals;
    // The 'f' format keeps trailing zeros, so 3 by 4.5 with two decimals reads "3.00 x 4.50".
    return tr("%1 x %2").arg(QString::number(v.width(), 'f', dec), QString::number(v.height(), 'f', dec));
}

void QtSizeFPropertyManager::initializeProperty(QtProperty* property) {
    // Width comes first because the function in the constructor takes part 0 as the width.
    d_ptr->initialize(property, {tr("Width"), tr("Height")}, 0);
}

void QtSizeFPropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->uninitialize(property); }

int QtSizeFPropertyManager::decimals(const QtProperty* property) const { return d_ptr->decimals(property); }

void QtSizeFPropertyManager::setDecimals(QtProperty* property, int prec) { d_ptr->setDecimals(this, property, prec); }

QSizeF QtSizeFPropertyManager::minimum(const QtProperty* property) const {
    const auto* data = d_ptr->find(property);
    return data ? data->minVal : QSizeF();
}

QSizeF QtSizeFPropertyManager::maximum(const QtProperty* property) const {
    const auto* data = d_ptr->find(property);
    return data ? data->maxVal : QSizeF();
}

void QtSizeFPropertyManager::setValue(QtProperty* property, const QSizeF& val) { d_ptr->setValue(this, property, val); }

void QtSizeFPropertyManager::setRange(QtProperty* property, const QSizeF& minVal, const QSizeF& maxVal) {
    d_ptr->setRange(this, property, minVal, maxVal);
}

void QtSizeFPropertyManager::setMinimum(QtProperty* property, const QSizeF& minVal) {
    d_ptr->setMinimum(this, property, minVal);
}

void QtSizeFPropertyManager::setMaximum(QtProperty* property, const QSizeF& maxVal) {
    d_ptr->setMaximum(this, property, maxVal);
}
