/*
 * Stores integer rectangles and their constraints and mirrors each in four int sub-properties.
 * withPart() merges an edited part into the whole rectangle; changes of the whole value or of the
 * constraint go through the shared template, which clips or moves the rectangle before storing it.
 */
#include "QtRectPropertyManager.h"

#include "QtRectPropertyData.h"

class QtRectPropertyManagerPrivate : public QtRectPropertyData<QRect, QtIntPropertyManager> {};

QtRectPropertyManager::QtRectPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtRectPropertyManagerPrivate) {
    d_ptr->createSubManager(this, &QtRectPropertyManagerPrivate::withPart);
}

// clear() runs here while d_ptr is alive and virtual calls still reach this class's
// uninitializeProperty(); in the base destructor neither would hold.
QtRectPropertyManager::~QtRectPropertyManager() { clear(); }

QtIntPropertyManager* QtRectPropertyManager::subIntPropertyManager() const { return d_ptr->m_subManager; }

QRect QtRectPropertyManager::value(const QtProperty* property) const {
    const auto* data = d_ptr->find(property);
    return data ? data->val : QRect();
}

QString QtRectPropertyManager::valueText(const QtProperty* property) const {
    const auto* data = d_ptr->find(property);
    if (!data) return QString();
    const QRect v = data->val;
    return tr("[(%1, %2), %3 x %4]")
        .arg(QString::number(v.x()), QString::number(v.y()), QString::number(v.width()), QString::number(v.height()));
}

void QtRectPropertyManager::initializeProperty(QtProperty* property) {
    // The names stand in the order of the part numbers used by withPart() and setConstraint(): 0
    // is x, 1 is y, 2 is width and 3 is height.
    d_ptr->initialize(property, {tr("X"), tr("Y"), tr("Width"), tr("Height")}, 2);
}

void QtRectPropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->uninitialize(property); }

QRect QtRectPropertyManager::constraint(const QtProperty* property) const {
    const auto* data = d_ptr->find(property);
    return data ? data->constraint : QRect();
}

void QtRectPropertyManager::setValue(QtProperty* property, const QRect& val) { d_ptr->setValue(this, property, val); }

void QtRectPropertyManager::setConstraint(QtProperty* property, const QRect& constraint) {
    d_ptr->setConstraint(this, property, constraint);
}
