#include "QtSizePropertyManager.h"

#include <QMap>

#include <functional>

#include "QtIntPropertyManager.h"
#include "QtSubPropertyMap.h"

namespace {
bool QtSizePropertyManagerEqual(const QSize& a, const QSize& b) { return a == b; }
}  // namespace

class QtSizePropertyManagerPrivate {
public:
    struct Data {
        QSize val = QSize(0, 0);
        QSize minVal = QSize(0, 0);
        QSize maxVal = QSize(2147483647, 2147483647);
        void setMinimumValue(const QSize& s) {
            minVal = s;
            if (maxVal.width() < minVal.width()) maxVal.setWidth(minVal.width());
            if (maxVal.height() < minVal.height()) maxVal.setHeight(minVal.height());
            if (val.width() < minVal.width()) val.setWidth(minVal.width());
            if (val.height() < minVal.height()) val.setHeight(minVal.height());
        }
        void setMaximumValue(const QSize& s) {
            maxVal = s;
            if (minVal.width() > maxVal.width()) minVal.setWidth(maxVal.width());
            if (minVal.height() > maxVal.height()) minVal.setHeight(maxVal.height());
            if (val.width() > maxVal.width()) val.setWidth(maxVal.width());
            if (val.height() > maxVal.height()) val.setHeight(maxVal.height());
        }
    };

    // Pushes the stored value into the sub-properties, in kind order.
    void pushValue(const QtProperty* property, const QSize& val) {
        if (QtProperty* s = m_subs.sub(property, 0)) m_subManager->setValue(s, val.width());
        if (QtProperty* s = m_subs.sub(property, 1)) m_subManager->setValue(s, val.height());
    }

    QMap<const QtProperty*, Data> m_values;
    QtIntPropertyManager* m_subManager = nullptr;
    QtSubPropertyMap m_subs;
};

QtSizePropertyManager::QtSizePropertyManager(QObject* parent) : QtAbstractPropertyManager(parent), d_ptr(new QtSizePropertyManagerPrivate) {
    d_ptr->m_subManager = new QtIntPropertyManager(this);
    connect(d_ptr->m_subManager, &QtIntPropertyManager::valueChanged, this, [this](QtProperty* sub, int value) {
        int kind = 0;
        QtProperty* owner = d_ptr->m_subs.owner(sub, &kind);
        if (!owner) return;
        QSize v = d_ptr->m_values[owner].val;
    if (kind == 0) v.setWidth(value); else v.setHeight(value);
        setValue(owner, v);
    });
    connect(d_ptr->m_subManager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* sub) { d_ptr->m_subs.subDestroyed(sub); });
}

QtSizePropertyManager::~QtSizePropertyManager() { clear(); }

QtIntPropertyManager* QtSizePropertyManager::subIntPropertyManager() const { return d_ptr->m_subManager; }

QSize QtSizePropertyManager::value(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QSize() : it.value().val;
}

QString QtSizePropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QString();
    const QSize v = it.value().val;

    return tr("%1 x %2").arg(QString::number(v.width()), QString::number(v.height()));
}

void QtSizePropertyManager::initializeProperty(QtProperty* property) {
    d_ptr->m_values[property] = QtSizePropertyManagerPrivate::Data();
    {
        QtProperty* s = d_ptr->m_subManager->addProperty();
        s->setPropertyName(tr("Width"));
        d_ptr->m_subManager->setValue(s, 0);
        d_ptr->m_subManager->setMinimum(s, 0);
        d_ptr->m_subs.add(property, 0, s);
        property->addSubProperty(s);
    }
    {
        QtProperty* s = d_ptr->m_subManager->addProperty();
        s->setPropertyName(tr("Height"));
        d_ptr->m_subManager->setValue(s, 0);
        d_ptr->m_subManager->setMinimum(s, 0);
        d_ptr->m_subs.add(property, 1, s);
        property->addSubProperty(s);
    }
}

void QtSizePropertyManager::uninitializeProperty(QtProperty* property) {
    d_ptr->m_subs.removeOwner(property);
    d_ptr->m_values.remove(property);
}

QSize QtSizePropertyManager::minimum(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QSize() : it.value().minVal;
}

QSize QtSizePropertyManager::maximum(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QSize() : it.value().maxVal;
}

void QtSizePropertyManager::setValue(QtProperty* property, const QSize& val) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || QtSizePropertyManagerEqual(it.value().val, val)) return;
    // Bounded per component.
    QSize v = val;
    v.setWidth(val.width() < it.value().minVal.width() ? it.value().minVal.width()
               : val.width() > it.value().maxVal.width() ? it.value().maxVal.width() : val.width());
    v.setHeight(val.height() < it.value().minVal.height() ? it.value().minVal.height()
                : val.height() > it.value().maxVal.height() ? it.value().maxVal.height() : val.height());
    if (QtSizePropertyManagerEqual(it.value().val, v)) return;
    it.value().val = v;
    d_ptr->pushValue(property, v);
    emit propertyChanged(property);
    emit valueChanged(property, v);
}

// Applies a range change to the record and reports it: rangeChanged, the
// sub-properties' ranges and values, and the value signals when it moved.
static void QtSizePropertyManagerChangeRange(QtSizePropertyManager* q, QtSizePropertyManagerPrivate* d, QtProperty* property,
                               const std::function<void(QtSizePropertyManagerPrivate::Data&)>& apply) {
    QtSizePropertyManagerPrivate::Data& data = d->m_values[property];
    const QSize oldVal = data.val;
    apply(data);
    const QtSizePropertyManagerPrivate::Data now = data;
    emit q->rangeChanged(property, now.minVal, now.maxVal);
    if (QtProperty* w = d->m_subs.sub(property, 0)) {
        d->m_subManager->setRange(w, now.minVal.width(), now.maxVal.width());
        d->m_subManager->setValue(w, now.val.width());
    }
    if (QtProperty* h = d->m_subs.sub(property, 1)) {
        d->m_subManager->setRange(h, now.minVal.height(), now.maxVal.height());
        d->m_subManager->setValue(h, now.val.height());
    }
    if (!QtSizePropertyManagerEqual(d->m_values[property].val, oldVal)) {
        const QSize v = d->m_values[property].val;
        emit q->propertyChanged(property);
        emit q->valueChanged(property, v);
    }
}

void QtSizePropertyManager::setRange(QtProperty* property, const QSize& minVal, const QSize& maxVal) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end()) return;
    QSize fromSize = minVal;
    QSize toSize = maxVal;
    if (fromSize.width() > toSize.width()) {
        fromSize.setWidth(maxVal.width());
        toSize.setWidth(minVal.width());
    }
    if (fromSize.height() > toSize.height()) {
        fromSize.setHeight(maxVal.height());
        toSize.setHeight(minVal.height());
    }
    if (QtSizePropertyManagerEqual(it.value().minVal, fromSize) && QtSizePropertyManagerEqual(it.value().maxVal, toSize)) return;
    QtSizePropertyManagerChangeRange(this, d_ptr.get(), property, [&](QtSizePropertyManagerPrivate::Data& data) {
        data.setMinimumValue(fromSize);
        data.setMaximumValue(toSize);
    });
}

void QtSizePropertyManager::setMinimum(QtProperty* property, const QSize& minVal) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || QtSizePropertyManagerEqual(it.value().minVal, minVal)) return;
    QtSizePropertyManagerChangeRange(this, d_ptr.get(), property, [&](QtSizePropertyManagerPrivate::Data& data) { data.setMinimumValue(minVal); });
}

void QtSizePropertyManager::setMaximum(QtProperty* property, const QSize& maxVal) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || QtSizePropertyManagerEqual(it.value().maxVal, maxVal)) return;
    QtSizePropertyManagerChangeRange(this, d_ptr.get(), property, [&](QtSizePropertyManagerPrivate::Data& data) { data.setMaximumValue(maxVal); });
}
