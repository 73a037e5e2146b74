#include "QtRectPropertyManager.h"

#include <QMap>

#include <limits>

#include "QtIntPropertyManager.h"
#include "QtSubPropertyMap.h"

namespace {
bool QtRectPropertyManagerEqual(const QRect& a, const QRect& b) { return a == b; }
}  // namespace

class QtRectPropertyManagerPrivate {
public:
    struct Data {
        QRect val = QRect(0, 0, 0, 0);
        QRect constraint = QRect();
    };

    // Pushes the stored value into the sub-properties, in kind order.
    void pushValue(const QtProperty* property, const QRect& val) {
        if (QtProperty* s = m_subs.sub(property, 0)) m_subManager->setValue(s, val.x());
        if (QtProperty* s = m_subs.sub(property, 1)) m_subManager->setValue(s, val.y());
        if (QtProperty* s = m_subs.sub(property, 2)) m_subManager->setValue(s, val.width());
        if (QtProperty* s = m_subs.sub(property, 3)) m_subManager->setValue(s, val.height());
    }

    QMap<const QtProperty*, Data> m_values;
    QtIntPropertyManager* m_subManager = nullptr;
    QtSubPropertyMap m_subs;
};

QtRectPropertyManager::QtRectPropertyManager(QObject* parent) : QtAbstractPropertyManager(parent), d_ptr(new QtRectPropertyManagerPrivate) {
    d_ptr->m_subManager = new QtIntPropertyManager(this);
    connect(d_ptr->m_subManager, &QtIntPropertyManager::valueChanged, this, [this](QtProperty* sub, int value) {
        int kind = 0;
        QtProperty* owner = d_ptr->m_subs.owner(sub, &kind);
        if (!owner) return;
        QRect v = d_ptr->m_values[owner].val;
    const QRect constraint = d_ptr->m_values[owner].constraint;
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

QtRectPropertyManager::~QtRectPropertyManager() { clear(); }

QtIntPropertyManager* QtRectPropertyManager::subIntPropertyManager() const { return d_ptr->m_subManager; }

QRect QtRectPropertyManager::value(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QRect() : it.value().val;
}

QString QtRectPropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QString();
    const QRect v = it.value().val;

    return tr("[(%1, %2), %3 x %4]").arg(QString::number(v.x()), QString::number(v.y()), QString::number(v.width()), QString::number(v.height()));
}

void QtRectPropertyManager::initializeProperty(QtProperty* property) {
    d_ptr->m_values[property] = QtRectPropertyManagerPrivate::Data();
    {
        QtProperty* s = d_ptr->m_subManager->addProperty();
        s->setPropertyName(tr("X"));
        d_ptr->m_subManager->setValue(s, 0);
        d_ptr->m_subs.add(property, 0, s);
        property->addSubProperty(s);
    }
    {
        QtProperty* s = d_ptr->m_subManager->addProperty();
        s->setPropertyName(tr("Y"));
        d_ptr->m_subManager->setValue(s, 0);
        d_ptr->m_subs.add(property, 1, s);
        property->addSubProperty(s);
    }
    {
        QtProperty* s = d_ptr->m_subManager->addProperty();
        s->setPropertyName(tr("Width"));
        d_ptr->m_subManager->setValue(s, 0);
        d_ptr->m_subManager->setMinimum(s, 0);
        d_ptr->m_subs.add(property, 2, s);
        property->addSubProperty(s);
    }
    {
        QtProperty* s = d_ptr->m_subManager->addProperty();
        s->setPropertyName(tr("Height"));
        d_ptr->m_subManager->setValue(s, 0);
        d_ptr->m_subManager->setMinimum(s, 0);
        d_ptr->m_subs.add(property, 3, s);
        property->addSubProperty(s);
    }
}

void QtRectPropertyManager::uninitializeProperty(QtProperty* property) {
    d_ptr->m_subs.removeOwner(property);
    d_ptr->m_values.remove(property);
}

QRect QtRectPropertyManager::constraint(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QRect() : it.value().constraint;
}

void QtRectPropertyManager::setValue(QtProperty* property, const QRect& val) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end()) return;
    QRect v = val.normalized();
    const QRect constraint = it.value().constraint;
    if (!constraint.isNull() && !constraint.contains(v)) {
        const int left = qMax(v.left(), constraint.left());
        const int right = qMin(v.right(), constraint.right());
        const int top = qMax(v.top(), constraint.top());
        const int bottom = qMin(v.bottom(), constraint.bottom());
        if (right - left + 1 < 0 || bottom - top + 1 < 0) return;
        v = QRect(left, top, right - left + 1, bottom - top + 1);
    }
    if (QtRectPropertyManagerEqual(it.value().val, v)) return;
    it.value().val = v;
    d_ptr->pushValue(property, v);
    emit propertyChanged(property);
    emit valueChanged(property, v);
}

void QtRectPropertyManager::setConstraint(QtProperty* property, const QRect& constraint) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end()) return;
    const QRect c = constraint.normalized();
    if (QtRectPropertyManagerEqual(it.value().constraint, c) && it.value().constraint.isNull() == c.isNull()) return;
    const QRect oldVal = it.value().val;
    it.value().constraint = c;
    QRect v = oldVal;
    if (!c.isNull() && !c.contains(v)) {
        v.setWidth(qMin(v.width(), c.width()));
        v.setHeight(qMin(v.height(), c.height()));
        if (v.left() < c.left())
            v.moveLeft(c.left());
        else if (v.right() > c.right())
            v.moveRight(c.right());
        if (v.top() < c.top())
            v.moveTop(c.top());
        else if (v.bottom() > c.bottom())
            v.moveBottom(c.bottom());
    }
    it.value().val = v;
    emit constraintChanged(property, c);

    // All four ranges first, then the four values of a copy of the new value.
    const bool free = c.isNull();
    const int iMin = std::numeric_limits<int>::min(), iMax = std::numeric_limits<int>::max();
    const int ranges[4][2] = {{free ? iMin : c.left(), free ? iMax : c.left() + c.width()},
                              {free ? iMin : c.top(), free ? iMax : c.top() + c.height()},
                              {0, free ? iMax : c.width()},
                              {0, free ? iMax : c.height()}};
    for (int kind = 0; kind < 4; ++kind)
        if (QtProperty* s = d_ptr->m_subs.sub(property, kind))
            d_ptr->m_subManager->setRange(s, ranges[kind][0], ranges[kind][1]);
    d_ptr->pushValue(property, v);

    if (!QtRectPropertyManagerEqual(d_ptr->m_values[property].val, oldVal)) {
        const QRect now = d_ptr->m_values[property].val;
        emit propertyChanged(property);
        emit valueChanged(property, now);
    }
}
