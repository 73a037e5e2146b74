// The records and sub-properties shared by the compound managers (points,
// sizes and rectangles, of int or floating parts): a record per property, the
// manager of the part sub-properties ("X", "Width" ...) and the map between
// owners and parts. An edit of a part sets the owner's value with that part
// changed; a value stored is pushed into the parts in kind order.
#ifndef VORNGUI_QTCOMPOUNDPROPERTYDATA_H
#define VORNGUI_QTCOMPOUNDPROPERTYDATA_H

#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QtMath>

#include <array>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <utility>

#include "QtDoublePropertyManager.h"
#include "QtIntPropertyManager.h"
#include "QtSubPropertyMap.h"

// The parts of a compound value, in the kind order of its sub-properties.
inline std::array<int, 2> qtCompoundParts(const QPoint& v) { return {{v.x(), v.y()}}; }
inline std::array<double, 2> qtCompoundParts(const QPointF& v) { return {{v.x(), v.y()}}; }
inline std::array<int, 2> qtCompoundParts(const QSize& v) { return {{v.width(), v.height()}}; }
inline std::array<double, 2> qtCompoundParts(const QSizeF& v) { return {{v.width(), v.height()}}; }
inline std::array<int, 4> qtCompoundParts(const QRect& v) { return {{v.x(), v.y(), v.width(), v.height()}}; }
inline std::array<double, 4> qtCompoundParts(const QRectF& v) { return {{v.x(), v.y(), v.width(), v.height()}}; }

// When two values count as the same (no change reported): exact for int
// parts, within a small tolerance for floating ones.
inline bool qtCompoundEqual(const QPoint& a, const QPoint& b) { return a == b; }
inline bool qtCompoundEqual(const QPointF& a, const QPointF& b) {
    return qAbs(a.x() - b.x()) <= 1e-12 && qAbs(a.y() - b.y()) <= 1e-12;
}
inline bool qtCompoundEqual(const QSize& a, const QSize& b) { return a == b; }
inline bool qtCompoundEqual(const QSizeF& a, const QSizeF& b) {
    return qFuzzyCompare(a.width(), b.width()) && qFuzzyCompare(a.height(), b.height());
}
inline bool qtCompoundEqual(const QRect& a, const QRect& b) { return a == b; }
inline bool qtCompoundEqual(const QRectF& a, const QRectF& b) {
    return qFuzzyCompare(a.x(), b.x()) && qFuzzyCompare(a.y(), b.y()) && qFuzzyCompare(a.width(), b.width()) &&
           qFuzzyCompare(a.height(), b.height());
}

// Data holds the value in `val` (and, with floating parts, `decimals`).
template <class Data, class SubManager>
class QtCompoundPropertyData {
public:
    using Value = decltype(Data::val);
    using Part = decltype(std::declval<SubManager&>().value(nullptr));
    static constexpr int kParts = int(std::tuple_size<decltype(qtCompoundParts(Value()))>::value);

    // Makes the part manager a child of the manager. `withPart(data, kind, part)`
    // is the owner's value with that part changed.
    template <class Manager, class WithPart>
    void createSubManager(Manager* manager, WithPart withPart) {
        m_subManager = new SubManager(manager);
        QObject::connect(m_subManager, &SubManager::valueChanged, manager,
                         [this, manager, withPart](QtProperty* sub, Part part) {
                             int kind = 0;
                             QtProperty* owner = m_subs.owner(sub, &kind);
                             if (!owner) return;
                             manager->setValue(owner, withPart(m_values[owner], kind, part));
                         });
        QObject::connect(m_subManager, &QtAbstractPropertyManager::propertyDestroyed, manager,
                         [this](QtProperty* sub) { m_subs.subDestroyed(sub); });
    }

    // The record of a property, or null.
    const Data* find(const QtProperty* property) const {
        const auto it = m_values.constFind(property);
        return it == m_values.cend() ? nullptr : &it.value();
    }

    // A new property: a default record and one part sub-property per name, in
    // kind order; the parts from `firstNonNegative` on have the minimum 0.
    void initialize(QtProperty* property, std::initializer_list<QString> names, int firstNonNegative) {
        m_values[property] = Data();
        int kind = 0;
        for (const QString& name : names) {
            QtProperty* s = m_subManager->addProperty();
            s->setPropertyName(name);
            if constexpr (std::is_same<SubManager, QtDoublePropertyManager>::value)
                m_subManager->setDecimals(s, m_values[property].decimals);
            m_subManager->setValue(s, 0);
            if (kind >= firstNonNegative) m_subManager->setMinimum(s, 0);
            m_subs.add(property, kind, s);
            property->addSubProperty(s);
            ++kind;
        }
    }

    void uninitialize(QtProperty* property) {
        m_subs.removeOwner(property);
        m_values.remove(property);
    }

    // Pushes a value into the part sub-properties, in kind order.
    void pushValue(const QtProperty* property, const Value& val) {
        const auto parts = qtCompoundParts(val);
        for (int kind = 0; kind < kParts; ++kind)
            if (QtProperty* s = m_subs.sub(property, kind)) m_subManager->setValue(s, parts[kind]);
    }

    // Stores a changed value and reports it: the parts, propertyChanged, valueChanged.
    template <class Manager>
    void store(Manager* manager, QtProperty* property, const Value& val) {
        m_values[property].val = val;
        pushValue(property, val);
        emit manager->propertyChanged(property);
        emit manager->valueChanged(property, val);
    }

    int decimals(const QtProperty* property) const {
        const Data* data = find(property);
        return data ? data->decimals : 0;
    }

    // The decimals of a property and of its parts, bounded to 0..13.
    template <class Manager>
    void setDecimals(Manager* manager, QtProperty* property, int prec) {
        const auto it = m_values.find(property);
        if (it == m_values.end()) return;
        prec = qBound(0, prec, 13);
        if (it.value().decimals == prec) return;
        for (int kind = 0; kind < kParts; ++kind)
            if (QtProperty* s = m_subs.sub(property, kind)) m_subManager->setDecimals(s, prec);
        it.value().decimals = prec;
        emit manager->decimalsChanged(property, prec);
    }

    QMap<const QtProperty*, Data> m_values;
    SubManager* m_subManager = nullptr;
    QtSubPropertyMap m_subs;
};

#endif
