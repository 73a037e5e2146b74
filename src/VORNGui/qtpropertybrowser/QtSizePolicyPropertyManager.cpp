/*
 * Holds size policies and mirrors each in sub-properties: two enums for the policies and two ints
 * for the stretches. An edit of a sub-property is caught by a lambda in the constructor, which
 * finds the owner, changes one part of a copy and calls setValue(). setValue() stores the whole
 * policy, pushes its parts to the sub-properties and then emits the signals. The policy parts need
 * the provider from qtMetaEnumProvider(); without it just the stretches are mirrored.
 */
#include "QtSizePolicyPropertyManager.h"

#include <QMap>

#include "QtEnumPropertyManager.h"
#include "QtIntPropertyManager.h"
#include "QtMetaEnumProvider.h"
#include "QtSubPropertyMap.h"

class QtSizePolicyPropertyManagerPrivate {
public:
    // initializeProperty() adds a loop index to HorizontalPolicy and HorizontalStretch, so each
    // vertical part must directly follow its horizontal one: HorizontalStretch + 1 is 3, which is
    // VerticalStretch.
    enum Part { HorizontalPolicy, VerticalPolicy, HorizontalStretch, VerticalStretch };
    QMap<const QtProperty*, QSizePolicy> m_values;
    QtIntPropertyManager* m_intPropertyManager = nullptr;
    QtEnumPropertyManager* m_enumPropertyManager = nullptr;
    QtSubPropertyMap m_subs;
};

QtSizePolicyPropertyManager::QtSizePolicyPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtSizePolicyPropertyManagerPrivate) {
    d_ptr->m_intPropertyManager = new QtIntPropertyManager(this);
    d_ptr->m_enumPropertyManager = new QtEnumPropertyManager(this);
    connect(d_ptr->m_intPropertyManager, &QtIntPropertyManager::valueChanged, this,
            [this](QtProperty* sub, int value) {
                int part = 0;
                QtProperty* owner = d_ptr->m_subs.owner(sub, &part);
                // A sub-property has no owner while initializeProperty() is still setting it up,
                // or after its link is removed; its signals are then ignored.
                if (!owner) return;
                QSizePolicy sp = d_ptr->m_values[owner];
                // QSizePolicy stretches run from 0 to 255, so an edit of 300 is stored as 255.
                value = qBound(0, value, 255);
                if (part == QtSizePolicyPropertyManagerPrivate::HorizontalStretch)
                    sp.setHorizontalStretch(value);
                else
                    sp.setVerticalStretch(value);
                setValue(owner, sp);
            });
    connect(d_ptr->m_enumPropertyManager, &QtEnumPropertyManager::valueChanged, this,
            [this](QtProperty* sub, int value) {
                int part = 0;
                QtProperty* owner = d_ptr->m_subs.owner(sub, &part);
                QtMetaEnumProvider* provider = qtMetaEnumProvider();
                if (!owner || !provider) return;
                QSizePolicy sp = d_ptr->m_values[owner];
                if (part == QtSizePolicyPropertyManagerPrivate::HorizontalPolicy)
                    sp.setHorizontalPolicy(provider->indexToSizePolicy(value));
                else
                    sp.setVerticalPolicy(provider->indexToSizePolicy(value));
                setValue(owner, sp);
            });
    // Both managers report destroyed sub-properties, so that m_subs doesn't keep dangling pointers
    // for setValue() to write through. The casts give the braced list a single element type.
    for (QtAbstractPropertyManager* sub : {static_cast<QtAbstractPropertyManager*>(d_ptr->m_intPropertyManager),
                                           static_cast<QtAbstractPropertyManager*>(d_ptr->m_enumPropertyManager)})
        connect(sub, &QtAbstractPropertyManager::propertyDestroyed, this,
                [this](QtProperty* property) { d_ptr->m_subs.subDestroyed(property); });
}

QtSizePolicyPropertyManager::~QtSizePolicyPropertyManager() { clear(); }

QtIntPropertyManager* QtSizePolicyPropertyManager::subIntPropertyManager() const { return d_ptr->m_intPropertyManager; }
QtEnumPropertyManager* QtSizePolicyPropertyManager::subEnumPropertyManager() const {
    return d_ptr->m_enumPropertyManager;
}

QSizePolicy QtSizePolicyPropertyManager::value(const QtProperty* property) const {
    return d_ptr->m_values.value(property, QSizePolicy());
}

QString QtSizePolicyPropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    QtMetaEnumProvider* provider = qtMetaEnumProvider();
    if (it == d_ptr->m_values.cend() || !provider) return QString();
    const QSizePolicy sp = it.value();
    const QStringList names = provider->policyEnumNames();
    const int hIndex = provider->sizePolicyToIndex(sp.horizontalPolicy());
    const int vIndex = provider->sizePolicyToIndex(sp.verticalPolicy());
    // An index of -1 has no name and would be out of range for at().
    const QString hPolicy = hIndex != -1 ? names.at(hIndex) : tr("<Invalid>");
    const QString vPolicy = vIndex != -1 ? names.at(vIndex) : tr("<Invalid>");
    return tr("[%1, %2, %3, %4]")
        .arg(hPolicy, vPolicy)
        .arg(sp.horizontalStretch())
        .arg(sp.verticalStretch());
}

void QtSizePolicyPropertyManager::setValue(QtProperty* property, const QSizePolicy& val) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it.value() == val) return;
    // Stored before the parts are pushed: a push can come back through the lambdas, which then
    // rebuild this same policy and stop at the equality check above. With the old value still in
    // place, the first push would start a second setValue() with a half-changed policy.
    it.value() = val;
    QtSizePolicyPropertyManagerPrivate* d = d_ptr.get();
    if (QtMetaEnumProvider* provider = qtMetaEnumProvider()) {
        if (QtProperty* s = d->m_subs.sub(property, QtSizePolicyPropertyManagerPrivate::HorizontalPolicy))
            d->m_enumPropertyManager->setValue(s, provider->sizePolicyToIndex(val.horizontalPolicy()));
        if (QtProperty* s = d->m_subs.sub(property, QtSizePolicyPropertyManagerPrivate::VerticalPolicy))
            d->m_enumPropertyManager->setValue(s, provider->sizePolicyToIndex(val.verticalPolicy()));
    }
    if (QtProperty* s = d->m_subs.sub(property, QtSizePolicyPropertyManagerPrivate::HorizontalStretch))
        d->m_intPropertyManager->setValue(s, val.horizontalStretch());
    if (QtProperty* s = d->m_subs.sub(property, QtSizePolicyPropertyManagerPrivate::VerticalStretch))
        d->m_intPropertyManager->setValue(s, val.verticalStretch());
    // Emitted last, so that listeners find the sub-properties already in step with the new value.
    emit propertyChanged(property);
    emit valueChanged(property, val);
}

void QtSizePolicyPropertyManager::initializeProperty(QtProperty* property) {
    const QSizePolicy val;
    d_ptr->m_values[property] = val;
    QtSizePolicyPropertyManagerPrivate* d = d_ptr.get();
    QtMetaEnumProvider* provider = qtMetaEnumProvider();
    const char* policyNames[] = {QT_TR_NOOP("Horizontal Policy"), QT_TR_NOOP("Vertical Policy")};
    for (int i = 0; i < 2 && provider; ++i) {
        QtProperty* sub = d->m_enumPropertyManager->addProperty();
        sub->setPropertyName(tr(policyNames[i]));
        d->m_enumPropertyManager->setEnumNames(sub, provider->policyEnumNames());
        // Fixed matches the default-constructed QSizePolicy stored above, as the stretch of 0 does
        // below; a different start would show parts that disagree with value().
        d->m_enumPropertyManager->setValue(sub, provider->sizePolicyToIndex(QSizePolicy::Fixed));
        d->m_subs.add(property, QtSizePolicyPropertyManagerPrivate::HorizontalPolicy + i, sub);
        property->addSubProperty(sub);
    }
    const char* stretchNames[] = {QT_TR_NOOP("Horizontal Stretch"), QT_TR_NOOP("Vertical Stretch")};
    for (int i = 0; i < 2; ++i) {
        QtProperty* sub = d->m_intPropertyManager->addProperty();
        sub->setPropertyName(tr(stretchNames[i]));
        d->m_intPropertyManager->setValue(sub, 0);
        d->m_intPropertyManager->setRange(sub, 0, 255);
        d->m_subs.add(property, QtSizePolicyPropertyManagerPrivate::HorizontalStretch + i, sub);
        property->addSubProperty(sub);
    }
}

void QtSizePolicyPropertyManager::uninitializeProperty(QtProperty* property) {
    // The links go first: the lambdas read m_values[owner], which inserts a missing key, so a late
    // signal from a sub-property could otherwise bring the removed entry back.
    d_ptr->m_subs.removeOwner(property);
    d_ptr->m_values.remove(property);
}
