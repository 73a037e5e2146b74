#include "QtPointPropertyManager.h"

#include <QMap>

#include "QtIntPropertyManager.h"
#include "QtSubPropertyMap.h"

namespace {
bool QtPointPropertyManagerEqual(const QPoint& a, const QPoint& b) { return a == b; }
}  // namespace

class QtPointPropertyManagerPrivate {
public:
    struct Data {
        QPoint val = QPoint(0, 0);
    };

    // Pushes the stored value into the sub-properties, in kind order.
    void pushValue(const QtProperty* property, const QPoint& val) {
        if (QtProperty* s = m_subs.sub(property, 0)) m_subManager->setValue(s, val.x());
        if (QtProperty* s = m_subs.sub(property, 1)) m_subManager->setValue(s, val.y());
    }

    QMap<const QtProperty*, Data> m_values;
    QtIntPropertyManager* m_subManager = nullptr;
    QtSubPropertyMap m_subs;
};

QtPointPropertyManager::QtPointPropertyManager(QObject* parent) : QtAbstractPropertyManager(parent), d_ptr(new QtPointPropertyManagerPrivate) {
    d_ptr->m_subManager = new QtIntPropertyManager(this);
    connect(d_ptr->m_subManager, &QtIntPropertyManager::valueChanged, this, [this](QtProperty* sub, int value) {
        int kind = 0;
        QtProperty* owner = d_ptr->m_subs.owner(sub, &kind);
        if (!owner) return;
        QPoint v = d_ptr->m_values[owner].val;
    if (kind == 0) v.setX(value); else v.setY(value);
        setValue(owner, v);
    });
    connect(d_ptr->m_subManager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* sub) { d_ptr->m_subs.subDestroyed(sub); });
}

QtPointPropertyManager::~QtPointPropertyManager() { clear(); }

QtIntPropertyManager* QtPointPropertyManager::subIntPropertyManager() const { return d_ptr->m_subManager; }

QPoint QtPointPropertyManager::value(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QPoint() : it.value().val;
}

QString QtPointPropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QString();
    const QPoint v = it.value().val;

    return tr("(%1, %2)").arg(QString::number(v.x()), QString::number(v.y()));
}

void QtPointPropertyManager::initializeProperty(QtProperty* property) {
    d_ptr->m_values[property] = QtPointPropertyManagerPrivate::Data();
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
}

void QtPointPropertyManager::uninitializeProperty(QtProperty* property) {
    d_ptr->m_subs.removeOwner(property);
    d_ptr->m_values.remove(property);
}

void QtPointPropertyManager::setValue(QtProperty* property, const QPoint& val) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || QtPointPropertyManagerEqual(it.value().val, val)) return;
    it.value().val = val;
    d_ptr->pushValue(property, val);
    emit propertyChanged(property);
    emit valueChanged(property, val);
}
