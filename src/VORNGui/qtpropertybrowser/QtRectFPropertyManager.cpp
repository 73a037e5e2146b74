/*
 * Stores floating-point rectangles, each with its constraint and decimals, and mirrors them in
 * four double sub-properties. Queries read the record through d_ptr->find(), while the setters
 * hand this manager to the shared template so that it can emit this class's signals.
 */
#include "QtRectFPropertyManager.h"

#include "QtRectPropertyData.h"

class QtRectFPropertyManagerPrivate : public QtRectPropertyData<QRectF, QtDoublePropertyManager> {};

QtRectFPropertyManager::QtRectFPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtRectFPropertyManagerPrivate) {
    // withPart() turns one edited part into a whole rectangle. With the constraint (0, 0, 100,
    // 100) and the value (80, 0, 20, 20), a width of 50 would end at 130, so x moves to 50.
    d_ptr->createSubManager(this, &QtRectFPropertyManagerPrivate::withPart);
}

QtRectFPropertyManager::~QtRectFPropertyManager() { clear(); }

QtDoublePropertyManager* QtRectFPropertyManager::subDoublePropertyManager() const { return d_ptr->m_subManager; }

QRectF QtRectFPropertyManager::value(const QtProperty* property) const {
    const auto* data = d_ptr->find(property);
    return data ? data->val : QRectF();
}

QString QtRectFPropertyManager::valueText(const QtProperty* property) const {
    const auto* data = d_ptr->find(property);
    if (!data) return QString();
    const QRectF v = data->val;
    const int dec = data->decimals;
    // Only the text is rounded: with two decimals, an x of 1.5 shows as 1.50 and value() still
    // returns the stored number.
    return tr("[(%1, %2), %3 x %4]")
        .arg(QString::number(v.x(), 'f', dec), QString::number(v.y(), 'f', dec), QString::number(v.width(), 'f', dec),
             QString::number(v.height(), 'f', dec));
}

void QtRectFPropertyManager::initializeProperty(QtProperty* property) {
    d_ptr->initialize(property, {tr("X"), tr("Y"), tr("Width"), tr("Height")}, 2);
}

void QtRectFPropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->uninitialize(property); }

int QtRectFPropertyManager::decimals(const QtProperty* property) const { return d_ptr->decimals(property); }

void QtRectFPropertyManager::setDecimals(QtProperty* property, int prec) { d_ptr->setDecimals(this, property, prec); }

QRectF QtRectFPropertyManager::constraint(const QtProperty* property) const {
    const auto* data = d_ptr->find(property);
    return data ? data->constraint : QRectF();
}

void QtRectFPropertyManager::setValue(QtProperty* property, const QRectF& val) { d_ptr->setValue(this, property, val); }

void QtRectFPropertyManager::setConstraint(QtProperty* property, const QRectF& constraint) {
    d_ptr->setConstraint(this, property, constraint);
}
