/*
 * Manages point properties with integer coordinates, each backed by a record that holds just the
 * point. The compound helper does lookup and storage and drives the integer sub-manager, while
 * this class supplies labels, text and the way a coordinate is merged into the point.
 */
#include "QtPointPropertyManager.h"

#include "QtCompoundPropertyData.h"

// The record of a point property.
struct QtPointPropertyManagerData {
    QPoint val = QPoint(0, 0);
};

class QtPointPropertyManagerPrivate : public QtCompoundPropertyData<QtPointPropertyManagerData, QtIntPropertyManager> {
};

QtPointPropertyManager::QtPointPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtPointPropertyManagerPrivate) {
    // Starts from the stored point, so the coordinate that was not edited survives: (3, 4) with
    // kind 0 and part 9 becomes (9, 4).
    d_ptr->createSubManager(this, [](const QtPointPropertyManagerData& data, int kind, int part) {
        QPoint v = data.val;
        if (kind == 0)
            v.setX(part);
        else
            v.setY(part);
        return v;
    });
}

QtPointPropertyManager::~QtPointPropertyManager() { clear(); }

QtIntPropertyManager* QtPointPropertyManager::subIntPropertyManager() const { return d_ptr->m_subManager; }

QPoint QtPointPropertyManager::value(const QtProperty* property) const {
    const auto* data = d_ptr->find(property);
    return data ? data->val : QPoint();
}

QString QtPointPropertyManager::valueText(const QtProperty* property) const {
    const auto* data = d_ptr->find(property);
    if (!data) return QString();
    const QPoint v = data->val;
    return tr("(%1, %2)").arg(QString::number(v.x()), QString::number(v.y()));
}

void QtPointPropertyManager::initializeProperty(QtProperty* property) {
    // The label order must match the kinds in the constructor's lambda: 0 sets x, the other sets
    // y.
    d_ptr->initialize(property, {tr("X"), tr("Y")}, 2);
}

void QtPointPropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->uninitialize(property); }

void QtPointPropertyManager::setValue(QtProperty* property, const QPoint& val) {
    const auto* data = d_ptr->find(property);
    // An equal point stops here and never reaches store.
    if (!data || qtCompoundEqual(data->val, val)) return;
    d_ptr->store(this, property, val);
}
