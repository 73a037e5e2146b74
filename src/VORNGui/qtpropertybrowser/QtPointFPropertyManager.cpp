/*
 * Manages point properties with floating-point coordinates, each backed by a record that holds the
 * point and its precision. Lookup, storage and the link to the double sub-manager come from the
 * shared compound helper; this class supplies the labels, the text and the rule that puts a
 * changed coordinate back into the point.
 */
#include "QtPointFPropertyManager.h"

#include "QtCompoundPropertyData.h"

// The record of a point property.
struct QtPointFPropertyManagerData {
    QPointF val = QPointF(0, 0);
    int decimals = 2;
};

class QtPointFPropertyManagerPrivate
    : public QtCompoundPropertyData<QtPointFPropertyManagerData, QtDoublePropertyManager> {};

QtPointFPropertyManager::QtPointFPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtPointFPropertyManagerPrivate) {
    // Builds the whole point from one changed coordinate: the other is kept from the record. With
    // (1, 2), kind 1 and part 5 the result is (1, 5).
    d_ptr->createSubManager(this, [](const QtPointFPropertyManagerData& data, int kind, double part) {
        QPointF v = data.val;
        if (kind == 0)
            v.setX(part);
        else
            v.setY(part);
        return v;
    });
}

// Clears here, while d_ptr and this class's overrides still exist; a virtual call from the base
// destructor would no longer reach them.
QtPointFPropertyManager::~QtPointFPropertyManager() { clear(); }

QtDoublePropertyManager* QtPointFPropertyManager::subDoublePropertyManager() const { return d_ptr->m_subManager; }

QPointF QtPointFPropertyManager::value(const QtProperty* property) const {
    const auto* data = d_ptr->find(property);
    return data ? data->val : QPointF();
}

QString QtPointFPropertyManager::valueText(const QtProperty* property) const {
    const auto* data = d_ptr->find(property);
    if (!data) return QString();
    const QPointF v = data->val;
    const int dec = data->decimals;
    // At 2 decimals, (1.5, 2) reads "(1.50, 2.00)".
    return tr("(%1, %2)").arg(QString::number(v.x(), 'f', dec), QString::number(v.y(), 'f', dec));
}

void QtPointFPropertyManager::initializeProperty(QtProperty* property) {
    d_ptr->initialize(property, {tr("X"), tr("Y")}, 2);
}

void QtPointFPropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->uninitialize(property); }

int QtPointFPropertyManager::decimals(const QtProperty* property) const { return d_ptr->decimals(property); }

void QtPointFPropertyManager::setDecimals(QtProperty* property, int prec) { d_ptr->setDecimals(this, property, prec); }

void QtPointFPropertyManager::setValue(QtProperty* property, const QPointF& val) {
    const auto* data = d_ptr->find(property);
    if (!data || qtCompoundEqual(data->val, val)) return;
    d_ptr->store(this, property, val);
}
