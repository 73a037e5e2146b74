#include "QtSizeFPropertyManager.h"

#include <QMap>

#include <functional>

#include "QtDoublePropertyManager.h"
#include "QtSubPropertyMap.h"

namespace {
bool QtSizeFPropertyManagerEqual(const QSizeF& a, const QSizeF& b) { return qFuzzyCompare(a.width(), b.width()) && qFuzzyCompare(a.height(), b.height()); }
}  // namespace

class QtSizeFPropertyManagerPrivate {
public:
    struct Data {
        QSizeF val = QSizeF(0, 0);
        QSizeF minVal = QSizeF(0, 0);
        QSizeF maxVal = QSizeF(2147483647.0, 2147483647.0);
        void setMinimumValue(const QSizeF& s) {
            minVal = s;
            if (maxVal.width() < minVal.width()) maxVal.setWidth(minVal.width());
            if (maxVal.height() < minVal.height()) maxVal.setHeight(minVal.height());
            if (val.width() < minVal.width()) val.setWidth(minVal.width());
            if (val.height() < minVal.height()) val.setHeight(minVal.height());
        }
        void setMaximumValue(const QSizeF& s) {
            maxVal = s;
            if (minVal.width() > maxVal.width()) minVal.setWidth(maxVal.width());
            if (minVal.height() > maxVal.height()) minVal.setHeight(maxVal.height());
            if (val.width() > maxVal.width()) val.setWidth(maxVal.width());
            if (val.height() > maxVal.height()) val.setHeight(maxVal.height());
        }
        int decimals = 2;
    };

    // Pushes the stored value into the sub-properties, in kind order.
    void pushValue(const QtProperty* property, const QSizeF& val) {
        if (QtProperty* s = m_subs.sub(property, 0)) m_subManager->setValue(s, val.width());
        if (QtProperty* s = m_subs.sub(property, 1)) m_subManager->setValue(s, val.height());
    }

    QMap<const QtProperty*, Data> m_values;
    QtDoublePropertyManager* m_subManager = nullptr;
    QtSubPropertyMap m_subs;
};

QtSizeFPropertyManager::QtSizeFPropertyManager(QObject* parent) : QtAbstractPropertyManager(parent), d_ptr(new QtSizeFPropertyManagerPrivate) {
    d_ptr->m_subManager = new QtDoublePropertyManager(this);
    connect(d_ptr->m_subManager, &QtDoublePropertyManager::valueChanged, this, [this](QtProperty* sub, double value) {
        int kind = 0;
        QtProperty* owner = d_ptr->m_subs.owner(sub, &kind);
        if (!owner) return;
        QSizeF v = d_ptr->m_values[owner].val;
    if (kind == 0) v.setWidth(value); else v.setHeight(value);
        setValue(owner, v);
    });
    connect(d_ptr->m_subManager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* sub) { d_ptr->m_subs.subDestroyed(sub); });
}

QtSizeFPropertyManager::~QtSizeFPropertyManager() { clear(); }

QtDoublePropertyManager* QtSizeFPropertyManager::subDoublePropertyManager() const { return d_ptr->m_subManager; }

QSizeF QtSizeFPropertyManager::value(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QSizeF() : it.value().val;
}

QString QtSizeFPropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QString();
    const QSizeF v = it.value().val;
    const int dec = it.value().decimals;
    return tr("%1 x %2").arg(QString::number(v.width(), 'f', dec), QString::number(v.height(), 'f', dec));
}

void QtSizeFPropertyManager::initializeProperty(QtProperty* property) {
    d_ptr->m_values[property] = QtSizeFPropertyManagerPrivate::Data();
    {
        QtProperty* s = d_ptr->m_subManager->addProperty();
        s->setPropertyName(tr("Width"));
        d_ptr->m_subManager->setDecimals(s, d_ptr->m_values[property].decimals);
        d_ptr->m_subManager->setValue(s, 0);
        d_ptr->m_subManager->setMinimum(s, 0);
        d_ptr->m_subs.add(property, 0, s);
        property->addSubProperty(s);
    }
    {
        QtProperty* s = d_ptr->m_subManager->addProperty();
        s->setPropertyName(tr("Height"));
        d_ptr->m_subManager->setDecimals(s, d_ptr->m_values[property].decimals);
        d_ptr->m_subManager->setValue(s, 0);
        d_ptr->m_subManager->setMinimum(s, 0);
        d_ptr->m_subs.add(property, 1, s);
        property->addSubProperty(s);
    }
}

void QtSizeFPropertyManager::uninitializeProperty(QtProperty* property) {
    d_ptr->m_subs.removeOwner(property);
    d_ptr->m_values.remove(property);
}

int QtSizeFPropertyManager::decimals(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? 0 : it.value().decimals;
}

void QtSizeFPropertyManager::setDecimals(QtProperty* property, int prec) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end()) return;
    prec = qBound(0, prec, 13);
    if (it.value().decimals == prec) return;
    for (int kind = 0; kind < 2; ++kind)
        if (QtProperty* s = d_ptr->m_subs.sub(property, kind)) d_ptr->m_subManager->setDecimals(s, prec);
    it.value().decimals = prec;
    emit decimalsChanged(property, prec);
}

QSizeF QtSizeFPropertyManager::minimum(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QSizeF() : it.value().minVal;
}

QSizeF QtSizeFPropertyManager::maximum(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QSizeF() : it.value().maxVal;
}

void QtSizeFPropertyManager::setValue(QtProperty* property, const QSizeF& val) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || QtSizeFPropertyManagerEqual(it.value().val, val)) return;
    // Bounded per component.
    QSizeF v = val;
    v.setWidth(val.width() < it.value().minVal.width() ? it.value().minVal.width()
               : val.width() > it.value().maxVal.width() ? it.value().maxVal.width() : val.width());
    v.setHeight(val.height() < it.value().minVal.height() ? it.value().minVal.height()
                : val.height() > it.value().maxVal.height() ? it.value().maxVal.height() : val.height());
    if (QtSizeFPropertyManagerEqual(it.value().val, v)) return;
    it.value().val = v;
    d_ptr->pushValue(property, v);
    emit propertyChanged(property);
    emit valueChanged(property, v);
}

// Applies a range change to the record and reports it: rangeChanged, the
// sub-properties' ranges and values, and the value signals when it moved.
static void QtSizeFPropertyManagerChangeRange(QtSizeFPropertyManager* q, QtSizeFPropertyManagerPrivate* d, QtProperty* property,
                               const std::function<void(QtSizeFPropertyManagerPrivate::Data&)>& apply) {
    QtSizeFPropertyManagerPrivate::Data& data = d->m_values[property];
    const QSizeF oldVal = data.val;
    apply(data);
    const QtSizeFPropertyManagerPrivate::Data now = data;
    emit q->rangeChanged(property, now.minVal, now.maxVal);
    if (QtProperty* w = d->m_subs.sub(property, 0)) {
        d->m_subManager->setRange(w, now.minVal.width(), now.maxVal.width());
        d->m_subManager->setValue(w, now.val.width());
    }
    if (QtProperty* h = d->m_subs.sub(property, 1)) {
        d->m_subManager->setRange(h, now.minVal.height(), now.maxVal.height());
        d->m_subManager->setValue(h, now.val.height());
    }
    if (!QtSizeFPropertyManagerEqual(d->m_values[property].val, oldVal)) {
        const QSizeF v = d->m_values[property].val;
        emit q->propertyChanged(property);
        emit q->valueChanged(property, v);
    }
}

void QtSizeFPropertyManager::setRange(QtProperty* property, const QSizeF& minVal, const QSizeF& maxVal) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end()) return;
    QSizeF fromSize = minVal;
    QSizeF toSize = maxVal;
    if (fromSize.width() > toSize.width()) {
        fromSize.setWidth(maxVal.width());
        toSize.setWidth(minVal.width());
    }
    if (fromSize.height() > toSize.height()) {
        fromSize.setHeight(maxVal.height());
        toSize.setHeight(minVal.height());
    }
    if (QtSizeFPropertyManagerEqual(it.value().minVal, fromSize) && QtSizeFPropertyManagerEqual(it.value().maxVal, toSize)) return;
    QtSizeFPropertyManagerChangeRange(this, d_ptr.get(), property, [&](QtSizeFPropertyManagerPrivate::Data& data) {
        data.setMinimumValue(fromSize);
        data.setMaximumValue(toSize);
    });
}

void QtSizeFPropertyManager::setMinimum(QtProperty* property, const QSizeF& minVal) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || QtSizeFPropertyManagerEqual(it.value().minVal, minVal)) return;
    QtSizeFPropertyManagerChangeRange(this, d_ptr.get(), property, [&](QtSizeFPropertyManagerPrivate::Data& data) { data.setMinimumValue(minVal); });
}

void QtSizeFPropertyManager::setMaximum(QtProperty* property, const QSizeF& maxVal) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || QtSizeFPropertyManagerEqual(it.value().maxVal, maxVal)) return;
    QtSizeFPropertyManagerChangeRange(this, d_ptr.get(), property, [&](QtSizeFPropertyManagerPrivate::Data& data) { data.setMaximumValue(maxVal); });
}
