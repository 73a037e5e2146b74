// The sub-properties of compound properties (a point's "X" and "Y", a font's
// parts ...): for every owner property its sub-property per kind, and for
// every sub-property its owner and kind. A sub-property destroyed by someone
// else leaves an empty place, so the other kinds keep their positions.
#ifndef VORNGUI_QTSUBPROPERTYMAP_H
#define VORNGUI_QTSUBPROPERTYMAP_H

#include <QMap>
#include <QPair>
#include <QVector>

#include "QtProperty.h"

class QtSubPropertyMap {
public:
    void add(QtProperty* owner, int kind, QtProperty* sub) {
        QVector<QtProperty*>& subs = m_subs[owner];
        if (subs.size() <= kind) subs.resize(kind + 1);
        subs[kind] = sub;
        m_owners.insert(sub, qMakePair(owner, kind));
    }
    // The owner's sub-property of that kind, or null.
    QtProperty* sub(const QtProperty* owner, int kind) const {
        const auto it = m_subs.constFind(owner);
        return (it == m_subs.cend() || kind >= it.value().size()) ? nullptr : it.value().at(kind);
    }
    // The owner of a sub-property (null when it has none) and its kind.
    QtProperty* owner(const QtProperty* sub, int* kind = nullptr) const {
        const auto it = m_owners.constFind(sub);
        if (it == m_owners.cend()) return nullptr;
        if (kind) *kind = it.value().second;
        return it.value().first;
    }
    QList<const QtProperty*> owners() const { return m_subs.keys(); }
    void subDestroyed(const QtProperty* sub) {
        const auto it = m_owners.find(sub);
        if (it == m_owners.end()) return;
        m_subs[it.value().first][it.value().second] = nullptr;
        m_owners.erase(it);
    }
    // Deletes the owner's sub-properties, kind by kind, and forgets the owner.
    void removeOwner(const QtProperty* owner) {
        const QVector<QtProperty*> subs = m_subs.take(owner);
        for (QtProperty* sub : subs) {
            if (!sub) continue;
            m_owners.remove(sub);
            delete sub;
        }
    }

private:
    QMap<const QtProperty*, QVector<QtProperty*>> m_subs;
    QMap<const QtProperty*, QPair<QtProperty*, int>> m_owners;
};

#endif
