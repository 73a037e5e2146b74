/*
 * Implements the property node: its texts, its flags and its links to parents and sub-properties.
 * Values are not kept here; each value query is passed to the manager given at construction. A
 * setter that changes something goes through one helper and then propertyChanged, which reports to
 * that manager. Tree edits keep the parent and child links in step and report to the parent's
 * manager, which can differ from the child's own.
 */
#include "QtProperty.h"

#include <QQueue>

#include "QtAbstractPropertyManager.h"
#include "QtAbstractPropertyManagerPrivate.h"

class QtPropertyPrivate {
public:
    explicit QtPropertyPrivate(QtAbstractPropertyManager* manager) : m_manager(manager) {}

    QtProperty* q_ptr = nullptr;
    // Mirror of m_subItems: when A lists B as a sub-property, B has A in this set. Both sides must
    // change together, or the destructor leaves a dangling pointer behind. A property may have
    // several parents.
    QSet<QtProperty*> m_parentItems;
    // Ordered and free of duplicates; insertSubProperty refuses a property already in it.
    QList<QtProperty*> m_subItems;
    QString m_toolTip;
    QString m_statusTip;
    QString m_whatsThis;
    QString m_name;
    bool m_enabled = false;
    bool m_modified = false;
    QString m_displayName;
    QString m_description;
    bool m_persistent = false;
    bool m_canPersist = false;
    // Fixed for the life of the property and used without a null check throughout.
    QtAbstractPropertyManager* const m_manager;
};

QtProperty::QtProperty(QtAbstractPropertyManager* manager) : d_ptr(new QtPropertyPrivate(manager)) {
    d_ptr->q_ptr = this;
}

QtProperty::~QtProperty() {
    // Works on a copy, so the loop stays valid if a notification changes the parent set.
    const QSet<QtProperty*> parents = d_ptr->m_parentItems;
    for (QtProperty* parent : parents) parent->d_ptr->m_manager->d_ptr->propertyRemoved(this, parent);

    // Comes before the unlinking below, so the manager can still read this property's data and
    // links.
    d_ptr->m_manager->d_ptr->propertyDestroyed(this);

    // Sub-properties are only unlinked, not deleted.
    for (QtProperty* sub : qAsConst(d_ptr->m_subItems)) sub->d_ptr->m_parentItems.remove(this);
    for (QtProperty* parent : qAsConst(d_ptr->m_parentItems)) parent->d_ptr->m_subItems.removeAll(this);
}

QtAbstractPropertyManager* QtProperty::propertyManager() const { return d_ptr->m_manager; }
QList<QtProperty*> QtProperty::subProperties() const { return d_ptr->m_subItems; }
QSet<QtProperty*> QtProperty::parentProperties() const { return d_ptr->m_parentItems; }
QString QtProperty::toolTip() const { return d_ptr->m_toolTip; }
QString QtProperty::statusTip() const { return d_ptr->m_statusTip; }
QString QtProperty::whatsThis() const { return d_ptr->m_whatsThis; }
QString QtProperty::propertyName() const { return d_ptr->m_name; }
QString QtProperty::displayName() const { return d_ptr->m_displayName; }
QString QtProperty::description() const { return d_ptr->m_description; }
bool QtProperty::isEnabled() const { return d_ptr->m_enabled; }
bool QtProperty::isModified() const { return d_ptr->m_modified; }
bool QtProperty::isPersistent() const { return d_ptr->m_persistent; }
bool QtProperty::canPersist() const { return d_ptr->m_canPersist; }

// These four pass the property itself as the key by which the manager finds the value.
bool QtProperty::hasValue() const { return d_ptr->m_manager->hasValue(this); }
QIcon QtProperty::valueIcon() const { return d_ptr->m_manager->valueIcon(this); }
QString QtProperty::valueText() const { return d_ptr->m_manager->valueText(this); }
QString QtProperty::displayText() const { return d_ptr->m_manager->displayText(this); }

namespace {
// Stores `value` in `field` and notifies when they differ.
template <typename T>
void qtPropertyAssign(QtProperty* property, T& field, const T& value, void (QtProperty::*notify)()) {
    if (field == value) return;
    // Written before the notification, so whoever reads the property in response sees the new
    // value.
    field = value;
    (property->*notify)();
}
}  // namespace

// The setters name the protected propertyChanged here, inside the class, where access is allowed;
// the free helper can then call it through the pointer.
void QtProperty::setToolTip(const QString& text) { qtPropertyAssign(this, d_ptr->m_toolTip, text, &QtProperty::propertyChanged); }
void QtProperty::setStatusTip(const QString& text) { qtPropertyAssign(this, d_ptr->m_statusTip, text, &QtProperty::propertyChanged); }
void QtProperty::setWhatsThis(const QString& text) { qtPropertyAssign(this, d_ptr->m_whatsThis, text, &QtProperty::propertyChanged); }
void QtProperty::setPropertyName(const QString& text) { qtPropertyAssign(this, d_ptr->m_name, text, &QtProperty::propertyChanged); }
void QtProperty::setDisplayName(const QString& text) { qtPropertyAssign(this, d_ptr->m_displayName, text, &QtProperty::propertyChanged); }
void QtProperty::setDescription(const QString& text) { qtPropertyAssign(this, d_ptr->m_description, text, &QtProperty::propertyChanged); }
void QtProperty::setEnabled(bool enable) { qtPropertyAssign(this, d_ptr->m_enabled, enable, &QtProperty::propertyChanged); }
void QtProperty::setModified(bool modified) { qtPropertyAssign(this, d_ptr->m_modified, modified, &QtProperty::propertyChanged); }
void QtProperty::setCanPersist(bool canPersist) { qtPropertyAssign(this, d_ptr->m_canPersist, canPersist, &QtProperty::propertyChanged); }
void QtProperty::setPersistent(bool persistent) { qtPropertyAssign(this, d_ptr->m_persistent, persistent, &QtProperty::propertyChanged); }

void QtProperty::propertyChanged() { d_ptr->m_manager->d_ptr->propertyChanged(this); }

void QtProperty::addSubProperty(QtProperty* property) {
    // Appends by naming the current last sub-property as predecessor; an empty list gives null,
    // which means position 0.
    QtProperty* after = d_ptr->m_subItems.isEmpty() ? nullptr : d_ptr->m_subItems.last();
    insertSubProperty(property, after);
}

void QtProperty::insertSubProperty(QtProperty* property, QtProperty* afterProperty) {
    if (!property || property == this) return;

    // A property may not become its own descendant.
    QSet<QtProperty*> visited;
    // Breadth-first walk over the property and its descendants. If A contains B, inserting A under
    // B meets B in the walk and returns with nothing changed.
    QQueue<QtProperty*> pending;
    pending.enqueue(property);
    while (!pending.isEmpty()) {
        QtProperty* p = pending.dequeue();
        if (p == this) return;
        for (QtProperty* sub : qAsConst(p->d_ptr->m_subItems)) {
            // A sub-property shared by several parents is queued only once.
            if (visited.contains(sub)) continue;
            visited.insert(sub);
            pending.enqueue(sub);
        }
    }

    QList<QtProperty*>& subs = d_ptr->m_subItems;
    if (subs.contains(property)) return;
    int pos = 0;
    // Stays null when afterProperty is null or not in the list; the new property then goes first.
    // With [A, B] and afterProperty A, the position is 1 and the result [A, X, B].
    QtProperty* properAfter = nullptr;
    const int afterIndex = afterProperty ? subs.indexOf(afterProperty) : -1;
    if (afterIndex >= 0) {
        pos = afterIndex + 1;
        properAfter = afterProperty;
    }
    subs.insert(pos, property);
    property->d_ptr->m_parentItems.insert(this);
    // Reported after both links are set, so the manager sees the finished tree.
    d_ptr->m_manager->d_ptr->propertyInserted(property, this, properAfter);
}

void QtProperty::removeSubProperty(QtProperty* property) {
    if (!property) return;
    // Reported while the links still stand, the reverse of the order used for insertion.
    d_ptr->m_manager->d_ptr->propertyRemoved(property, this);
    if (d_ptr->m_subItems.removeAll(property) > 0) property->d_ptr->m_parentItems.remove(this);
}
