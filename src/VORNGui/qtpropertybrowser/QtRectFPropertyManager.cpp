#include "QtRectFPropertyManager.h"

#include <QMap>

#include <limits>

#include "QtDoublePropertyManager.h"
#include "QtSubPropertyMap.h"

namespace {
bool QtRectFPropertyManagerEqual(const QRectF& a, const QRectF& b) {
    return qFuzzyCompare(a.x(), b.x()) && qFuzzyCompare(a.y(), b.y()) && qFuzzyCompare(a.width(), b.width()) &&
           qFuzzyCompare(a.height(), b.height());
}
}  // namespace

class QtRectFPropertyManagerPrivate {
public:
    struct Data {
        QRectF val = QRectF(0, 0, 0, 0);
        QRectF constraint = QRectF(0, 0, 0, 0);
        int decimals = 2;
    };

    // Pushes the stored value into the sub-properties, in kind order.
    void pushValue(const QtProperty* property, const QRectF& val) {
        if (QtProperty* s = m_subs.sub(property, 0)) m_subManager->setValue(s, val.x());
        if (QtProperty* s = m_subs.sub(property, 1)) m_subManager->setValue(s, val.y());
        if (QtProperty* s = m_subs.sub(property, 2)) m_subManager->setValue(s, val.width());
        if (QtProperty* s = m_subs.sub(property, 3)) m_subManager->setValue(s, val.height());
    }

    QMap<const QtProperty*, Data> m_values;
    QtDoublePropertyManager* m_subManager = nullptr;
    QtSubPropertyMap m_subs;
};

QtRectFPropertyManager::QtRectFPropertyManager(QObject* parent) : QtAbstractPropertyManager(parent), d_ptr(new QtRectFPropertyManagerPrivate) {
    d_ptr->m_subManager = new QtDoublePropertyManager(this);
    connect(d_ptr->m_subManager, &QtDoublePropertyManager::valueChanged, this, [this](QtProperty* sub, double value) {
        int kind = 0;
        QtProperty* owner = d_ptr->m_subs.owner(sub, &kind);
        if (!owner) return;
        QRectF v = d_ptr->m_values[owner].val;
    const QRectF constraint = d_ptr->m_values[owner].constraint;
    switch (kind) {
    case 0: v.moveLeft(value); break;
    case 1: v.moveTop(value); break;
    case 2:
        v.setWidth(value);
        if (!constraint.isNull() && v.x() + v.width() > constraint.x() + constraint.width())
            v.moveLeft(constraint.x() + constraint.width() - v.width());
        break;
    default:
        v.setHeight(value);
        if (!constraint.isNull() && v.y() + v.height() > constraint.y() + constraint.height())
            v.moveTop(constraint.y() + constraint.height() - v.height());
        break;
    }
        setValue(owner, v);
    });
    connect(d_ptr->m_subManager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* sub) { d_ptr->m_subs.subDestroyed(sub); });
}

QtRectFPropertyManager::~QtRectFPropertyManager() { clear(); }

QtDoublePropertyManager* QtRectFPropertyManager::subDoublePropertyManager() const { return d_ptr->m_subManager; }

QRectF QtRectFPropertyManager::value(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QRectF() : it.value().val;
}

QString QtRectFPropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QString();
    const QRectF v = it.value().val;
    const int dec = it.value().decimals;
    return tr("[(%1, %2), %3 x %4]").arg(QString::number(v.x(), 'f', dec), QString::number(v.y(), 'f', dec), QString::number(v.width(), 'f', dec), QString::number(v.height(), 'f', dec));
}

void QtRectFPropertyManager::initializeProperty(QtProperty* property) {
    d_ptr->m_values[property] = QtRectFPropertyManagerPrivate::Data();
    {
        QtProperty* s = d_ptr->m_subManager->addProperty();
        s->setPropertyName(tr("X"));
        d_ptr->m_subManager->setDecimals(s, d_ptr->m_values[property].decimals);
        d_ptr->m_subManager->setValue(s, 0);
        d_ptr->m_subs.add(property, 0, s);
        property->addSubProperty(s);
    }
    {
        QtProperty* s = d_ptr->m_subManager->addProperty();
        s->setPropertyName(tr("Y"));
        d_ptr->m_subManager->setDecimals(s, d_ptr->m_values[property].decimals);
        d_ptr->m_subManager->setValue(s, 0);
        d_ptr->m_subs.add(property, 1, s);
        property->addSubProperty(s);
    }
    {
        QtProperty* s = d_ptr->m_subManager->addProperty();
        s->setPropertyName(tr("Width"));
        d_ptr->m_subManager->setDecimals(s, d_ptr->m_values[property].decimals);
        d_ptr->m_subManager->setValue(s, 0);
        d_ptr->m_subManager->setMinimum(s, 0);
        d_ptr->m_subs.add(property, 2, s);
        property->addSubProperty(s);
    }
    {
        QtProperty* s = d_ptr->m_subManager->addProperty();
        s->setPropertyName(tr("Height"));
        d_ptr->m_subManager->setDecimals(s, d_ptr->m_values[property].decimals);
        d_ptr->m_subManager->setValue(s, 0);
        d_ptr->m_subManager->setMinimum(s, 0);
        d_ptr->m_subs.add(property, 3, s);
        property->addSubProperty(s);
    }
}

void QtRectFPropertyManager::uninitializeProperty(QtProperty* property) {
    d_ptr->m_subs.removeOwner(property);
    d_ptr->m_values.remove(property);
}

int QtRectFPropertyManager::decimals(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? 0 : it.value().decimals;
}

void QtRectFPropertyManager::setDecimals(QtProperty* property, int prec) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end()) return;
    prec = qBound(0, prec, 13);
    if (it.value().decimals == prec) return;
    for (int kind = 0; kind < 4; ++kind)
        if (QtProperty* s = d_ptr->m_subs.sub(property, kind)) d_ptr->m_subManager->setDecimals(s, prec);
    it.value().decimals = prec;
    emit decimalsChanged(property, prec);
}

QRectF QtRectFPropertyManager::constraint(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QRectF() : it.value().constraint;
}

void QtRectFPropertyManager::setValue(QtProperty* property, const QRectF& val) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end()) return;
    QRectF v = val.normalized();
    const QRectF constraint = it.value().constraint;
    if (!constraint.isNull() && !constraint.contains(v)) {
        const double left = qMax(v.left(), constraint.left());
        const double right = qMin(v.left() + v.width(), constraint.left() + constraint.width());
        const double top = qMax(v.top(), constraint.top());
        const double bottom = qMin(v.top() + v.height(), constraint.top() + constraint.height());
        if (right - left < 0 || bottom - top < 0) return;
        v = QRectF(left, top, right - left, bottom - top);
    }
    if (QtRectFPropertyManagerEqual(it.value().val, v)) return;
    it.value().val = v;
    d_ptr->pushValue(property, v);
    emit propertyChanged(property);
    emit valueChanged(property, v);
}

void QtRectFPropertyManager::setConstraint(QtProperty* property, const QRectF& constraint) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end()) return;
    const QRectF c = constraint.normalized();
    if (QtRectFPropertyManagerEqual(it.value().constraint, c) && it.value().constraint.isNull() == c.isNull()) return;
    const QRectF oldVal = it.value().val;
    it.value().constraint = c;
    QRectF v = oldVal;
    if (!c.isNull() && !c.contains(v)) {
        v.setWidth(qMin(v.width(), c.width()));
        v.setHeight(qMin(v.height(), c.height()));
        if (v.left() < c.left())
            v.moveLeft(c.left());
        else if (v.left() + v.width() > c.left() + c.width())
            v.moveRight(c.right());
        if (v.top() < c.top())
            v.moveTop(c.top());
        else if (v.top() + v.height() > c.top() + c.height())
            v.moveBottom(c.bottom());
    }
    it.value().val = v;
    emit constraintChanged(property, c);

    // All four ranges first, then the four values of a copy of the new value.
    const double big = 3.4028234663852886e38;
    const bool free = c.isNull();
    const double xMin = free ? -big : c.x(), xMax = free ? big : c.x() + c.width();
    const double yMin = free ? -big : c.y(), yMax = free ? big : c.y() + c.height();
    const double wMax = free ? big : c.width(), hMax = free ? big : c.height();
    const double ranges[4][2] = {{xMin, xMax}, {yMin, yMax}, {0, wMax}, {0, hMax}};
    for (int kind = 0; kind < 4; ++kind)
        if (QtProperty* s = d_ptr->m_subs.sub(property, kind))
            d_ptr->m_subManager->setRange(s, ranges[kind][0], ranges[kind][1]);
    d_ptr->pushValue(property, v);

    if (!QtRectFPropertyManagerEqual(d_ptr->m_values[property].val, oldVal)) {
        const QRectF now = d_ptr->m_values[property].val;
        emit propertyChanged(property);
        emit valueChanged(property, now);
    }
}
