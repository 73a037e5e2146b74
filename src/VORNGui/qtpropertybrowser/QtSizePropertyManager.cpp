/*
 * Implements a manager of integer sizes whose width and height can also be edited as two int
 * sub-properties. The public methods forward to one private object, which holds the records and
 * applies the range rules, passing the manager along so that its signals can be emitted. A changed
 * part comes back through the function given in the constructor, which rebuilds the whole size
 * from it.
 */
#include "QtSizePropertyManager.h"

#include "QtSizePropertyData.h"

class QtSizePropertyManagerPrivate : public QtSizePropertyData<QSize, QtIntPropertyManager> {};

QtSizePropertyManager::QtSizePropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtSizePropertyManagerPrivate) {
    // Replaces one component and keeps the other from the stored value: for 30 x 40, kind 1 with
    // part 50 gives 30 x 50.
    d_ptr->createSubManager(this, [](const QtSizePropertyManagerPrivate::Data& data, int kind, int part) {
        QSize v = data.val;
        if (kind == 0)
            v.setWidth(part);
        else
            v.setHeight(part);
        return v;
    });
}

// Cleared here because in the base destructor d_ptr is already gone and virtual calls no longer
// reach this class's uninitializeProperty.
QtSizePropertyManager::~QtSizePropertyManager() { clear(); }

QtIntPropertyManager* QtSizePropertyManager::subIntPropertyManager() const { return d_ptr->m_subManager; }

QSize QtSizePropertyManager::value(const QtProperty* property) const {
    const auto* data = d_ptr->find(property);
    // QSize() is -1 x -1, which tells an unknown property apart from a new one at 0 x 0.
    return data ? data->val : QSize();
}

QString QtSizePropertyManager::valueText(const QtProperty* property) const {
    const auto* data = d_ptr->find(property);
    if (!data) return QString();
    const QSize v = data->val;
    return tr("%1 x %2").arg(QString::number(v.width()), QString::number(v.height()));
}

void QtSizePropertyManager::initializeProperty(QtProperty* property) {
    // The order of the names must match the kinds in the constructor's function: 0 is the width, 1
    // the height.
    d_ptr->initialize(property, {tr("Width"), tr("Height")}, 0);
}

void QtSizePropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->uninitialize(property); }

QSize QtSizePropertyManager::minimum(const QtProperty* property) const {
    const auto* data = d_ptr->find(property);
    return data ? data->minVal : QSize();
}

QSize QtSizePropertyManager::maximum(const QtProperty* property) const {
    const auto* data = d_ptr->find(property);
    return data ? data->maxVal : QSize();
}

void QtSizePropertyManager::setValue(QtProperty* property, const QSize& val) { d_ptr->setValue(this, property, val); }

void QtSizePropertyManager::setRange(QtProperty* property, const QSize& minVal, const QSize& maxVal) {
    d_ptr->setRange(this, property, minVal, maxVal);
}

void QtSizePropertyManager::setMinimum(QtProperty* property, const QSize& minVal) {
    d_ptr->setMinimum(this, property, minVal);
}

void QtSizePropertyManager::setMaximum(QtProperty* property, const QSize& maxVal) {
    d_ptr->setMaximum(this, property, maxVal);
}
