#include "QtPointFPropertyManager.h"

#include <QMap>

#include "QtDoublePropertyManager.h"
#include "QtSubPropertyMap.h"

namespace {
bool QtPointFPropertyManagerEqual(const QPointF& a, const QPointF& b) { return qAbs(a.x() - b.x()) <= 1e-12 && qAbs(a.y() - b.y()) <= 1e-12; }
}  // namespace

class QtPointFPropertyManagerPrivate {
public:
    struct Data {
        QPointF val = QPointF(0, 0);
        int decimals = 2;
    };

    // Pushes the stored value into the sub-properties, in kind order.
    void pushValue(const QtProperty* property, const QPointF& val) {
        if (QtProperty* s = m_subs.sub(property, 0)) m_subManager->setValue(s, val.x());
        if (QtProperty* s = m_subs.sub(property, 1)) m_subManager->setValue(s, val.y());
    }

    QMap<const QtProperty*, Data> m_values;
    QtDoublePropertyManager* m_subManager = nullptr;
    QtSubPropertyMap m_subs;
};

QtPointFPropertyManager::QtPointFPropertyManager(QObject* parent) : QtAbstractPropertyManager(parent), d_ptr(new QtPointFPropertyManagerPrivate) {
    d_ptr->m_subManager = new QtDoublePropertyManager(this);
    connect(d_ptr->m_subManager, &QtDoublePropertyManager::valueChanged, this, [this](QtProperty* sub, double value) {
        int kind = 0;
        QtProperty* owner = d_ptr->m_subs.owner(sub, &kind);
        if (!owner) return;
        QPointF v = d_ptr->m_values[owner].val;
    if (kind == 0) v.setX(value); else v.setY(value);
        setValue(owner, v);
    });
    connect(d_ptr->m_subManager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* sub) { d_ptr->m_subs.subDestroyed(sub); });
}

QtPointFPropertyManager::~QtPointFPropertyManager() { clear(); }

QtDoublePropertyManager* QtPointFPropertyManager::subDoublePropertyManager() const { return d_ptr->m_subManager; }

QPointF QtPointFPropertyManager::value(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QPointF() : it.value().val;
}

QString QtPointFPropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QString();
    const QPointF v = it.value().val;
    const int dec = it.value().decimals;
    return tr("(%1, %2)").arg(QString::number(v.x(), 'f', dec), QString::number(v.y(), 'f', dec));
}

void QtPointFPropertyManager::initializeProperty(QtProperty* property) {
    d_ptr->m_values[property] = QtPointFPropertyManagerPrivate::Data();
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
}

void QtPointFPropertyManager::uninitializeProperty(QtProperty* property) {
    d_ptr->m_subs.removeOwner(property);
    d_ptr->m_values.remove(property);
}

int QtPointFPropertyManager::decimals(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? 0 : it.value().decimals;
}

void QtPointFPropertyManager::setDecimals(QtProperty* property, int prec) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end()) return;
    prec = qBound(0, prec, 13);
    if (it.value().decimals == prec) return;
    for (int kind = 0; kind < 2; ++kind)
        if (QtProperty* s = d_ptr->m_subs.sub(property, kind)) d_ptr->m_subManager->setDecimals(s, prec);
    it.value().decimals = prec;
    emit decimalsChanged(property, prec);
}

void QtPointFPropertyManager::setValue(QtProperty* property, const QPointF& val) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || QtPointFPropertyManagerEqual(it.value().val, val)) return;
    it.value().val = val;
    d_ptr->pushValue(property, val);
    emit propertyChanged(property);
    emit valueChanged(property, val);
}
