/*
 * Keeps a tree of browser items in step with the properties added to a browser, and records which
 * factory makes the editors for which manager. A property may hang under several parents and then
 * has one item for each place where it shows. insertProperty and removeProperty change the top
 * level; below it, the managers' signals drive the same helpers. Insertion builds the items before
 * the parent records, and removal drops the records before the items. The factory bindings lie in
 * two process-wide maps that have to change together.
 */
#include "QtAbstractPropertyBrowser.h"

#include <QGlobalStatic>
#include <QMap>

// The process-wide factory bindings: which factory makes the editors of a
// manager's properties in a browser, and which browsers pair a manager with a
// factory. Both describe the same pairings; nothing in them is owned.
typedef QMap<QtAbstractPropertyManager*, QtAbstractEditorFactoryBase*> PropertyBrowserFactoryByManager;
typedef QMap<QtAbstractPropertyBrowser*, PropertyBrowserFactoryByManager> PropertyBrowserFactoryMap;
typedef QMap<QtAbstractEditorFactoryBase*, QList<QtAbstractPropertyBrowser*>> PropertyBrowserBrowsersByFactory;
// A factory's browser list works as a use count: when it runs empty, unsetFactoryForManager tells
// the factory to break with the manager.
typedef QMap<QtAbstractPropertyManager*, PropertyBrowserBrowsersByFactory> PropertyBrowserManagerToFactoryMap;

// Each map is built at its first use; exists() lets destructors that run before that, or after the
// map's own end, leave it alone.
Q_GLOBAL_STATIC(PropertyBrowserFactoryMap, propertyBrowserFactoryMap)
Q_GLOBAL_STATIC(PropertyBrowserManagerToFactoryMap, propertyBrowserManagerToFactoryMap)

class QtAbstractPropertyBrowserPrivate {
public:
    explicit QtAbstractPropertyBrowserPrivate(QtAbstractPropertyBrowser* browser) : q_ptr(browser) {}

    void insertSubTree(QtProperty* property, QtProperty* parentProperty);
    void removeSubTree(QtProperty* property, QtProperty* parentProperty);
    void createBrowserIndexes(QtProperty* property, QtProperty* parentProperty, QtProperty* afterProperty);
    void removeBrowserIndexes(QtProperty* property, QtProperty* parentProperty);
    QtBrowserItem* createBrowserIndex(QtProperty* property, QtBrowserItem* parentIndex, QtBrowserItem* afterIndex);
    void removeBrowserIndex(QtBrowserItem* index);
    void clearIndex(QtBrowserItem* index);
    void connectManager(QtAbstractPropertyManager* manager);
    void disconnectManager(QtAbstractPropertyManager* manager);

    QtAbstractPropertyBrowser* const q_ptr;
    QList<QtProperty*> m_subItems;
    // The browser is connected to a manager exactly as long as the manager has an entry here.
    QMap<QtAbstractPropertyManager*, QList<QtProperty*>> m_managerToProperties;
    // An entry means that the property is known to this browser; a top-level place is recorded as
    // a null parent.
    QMap<QtProperty*, QList<QtProperty*>> m_propertyToParents;
    QMap<QtProperty*, QtBrowserItem*> m_topLevelPropertyToIndex;
    QList<QtBrowserItem*> m_topLevelIndexes;
    QMap<QtProperty*, QList<QtBrowserItem*>> m_propertyToIndexes;
    QtBrowserItem* m_currentItem = nullptr;
};

void QtAbstractPropertyBrowserPrivate::connectManager(QtAbstractPropertyManager* manager) {
    QtAbstractPropertyBrowser* q = q_ptr;
    QObject::connect(manager, &QtAbstractPropertyManager::propertyInserted, q,
                     &QtAbstractPropertyBrowser::slotPropertyInserted);
    QObject::connect(manager, &QtAbstractPropertyManager::propertyRemoved, q,
                     &QtAbstractPropertyBrowser::slotPropertyRemoved);
    QObject::connect(manager, &QtAbstractPropertyManager::propertyDestroyed, q,
                     &QtAbstractPropertyBrowser::slotPropertyDestroyed);
    QObject::connect(manager, &QtAbstractPropertyManager::propertyChanged, q,
                     &QtAbstractPropertyBrowser::slotPropertyDataChanged);
}

// Has to mirror connectManager signal by signal: Qt keeps duplicate connections, so one left over
// would deliver its signal twice after the next connect.
void QtAbstractPropertyBrowserPrivate::disconnectManager(QtAbstractPropertyManager* manager) {
    QtAbstractPropertyBrowser* q = q_ptr;
    QObject::disconnect(manager, &QtAbstractPropertyManager::propertyInserted, q,
                        &QtAbstractPropertyBrowser::slotPropertyInserted);
    QObject::disconnect(manager, &QtAbstractPropertyManager::propertyRemoved, q,
                        &QtAbstractPropertyBrowser::slotPropertyRemoved);
    QObject::disconnect(manager, &QtAbstractPropertyManager::propertyDestroyed, q,
                        &QtAbstractPropertyBrowser::slotPropertyDestroyed);
    QObject::disconnect(manager, &QtAbstractPropertyManager::propertyChanged, q,
                        &QtAbstractPropertyBrowser::slotPropertyDataChanged);
}

void QtAbstractPropertyBrowserPrivate::insertSubTree(QtProperty* property, QtProperty* parentProperty) {
    const auto it = m_propertyToParents.find(property);
    // A known property gains just a parent: its manager's connection and its sub-properties are
    // already recorded.
    if (it != m_propertyToParents.end()) {
        it.value().append(parentProperty);
        return;
    }
    QtAbstractPropertyManager* manager = property->propertyManager();
    // Must be tested before the append below, since operator[] creates the entry that marks the
    // manager as connected.
    if (!m_managerToProperties.contains(manager)) connectManager(manager);
    m_managerToProperties[manager].append(property);
    m_propertyToParents[property].append(parentProperty);

    const QList<QtProperty*> subs = property->subProperties();
    for (QtProperty* sub : subs) insertSubTree(sub, property);
}

void QtAbstractPropertyBrowserPrivate::removeSubTree(QtProperty* property, QtProperty* parentProperty) {
    const auto it = m_propertyToParents.find(property);
    if (it == m_propertyToParents.end()) return;
    it.value().removeAll(parentProperty);
    // While another parent is left, the sub-properties and the manager's connection stay.
    if (!it.value().isEmpty()) return;
    m_propertyToParents.erase(it);

    QtAbstractPropertyManager* manager = property->propertyManager();
    const auto mit = m_managerToProperties.find(manager);
    if (mit != m_managerToProperties.end()) {
        mit.value().removeAll(property);
        if (mit.value().isEmpty()) {
            disconnectManager(manager);
            m_managerToProperties.erase(mit);
        }
    }

    const QList<QtProperty*> subs = property->subProperties();
    for (QtProperty* sub : subs) removeSubTree(sub, property);
}

// Finds each place where the new property has to appear, then builds the items there. If the
// parent shows as items p1 and p2 and the property goes in after A, whose items are a1 under p1
// and a2 under p2, the map pairs p1 with a1 and p2 with a2, and two items are created. Without an
// after property, the new item comes first under each parent item.
void QtAbstractPropertyBrowserPrivate::createBrowserIndexes(QtProperty* property, QtProperty* parentProperty,
                                                            QtProperty* afterProperty) {
    // parent item -> after item, ordered by the parent item's address
    QMap<QtBrowserItem*, QtBrowserItem*> parentToAfter;
    if (afterProperty) {
        const QList<QtBrowserItem*> afterItems = m_propertyToIndexes.value(afterProperty);
        for (QtBrowserItem* idx : afterItems) {
            QtBrowserItem* parentIdx = idx->parent();
            if ((parentProperty && parentIdx && parentIdx->property() == parentProperty) ||
                (!parentProperty && !parentIdx))
                parentToAfter[parentIdx] = idx;
        }
    } else if (parentProperty) {
        const QList<QtBrowserItem*> parentItems = m_propertyToIndexes.value(parentProperty);
        for (QtBrowserItem* idx : parentItems) parentToAfter[idx] = nullptr;
    } else {
        parentToAfter[nullptr] = nullptr;
    }
    for (auto it = parentToAfter.cbegin(); it != parentToAfter.cend(); ++it)
        createBrowserIndex(property, it.key(), it.value());
}

// Links one new item, reports it and then descends, so that itemInserted sees a parent before its
// children. Returns the item, which the loop at the end uses as the place for the next sibling.
QtBrowserItem* QtAbstractPropertyBrowserPrivate::createBrowserIndex(QtProperty* property, QtBrowserItem* parentIndex,
                                                                    QtBrowserItem* afterIndex) {
    QtBrowserItem* newIndex = new QtBrowserItem(q_ptr, property, parentIndex);
    if (parentIndex) {
        QList<QtBrowserItem*>& siblings = parentIndex->m_children;
        if (!siblings.contains(newIndex)) {
            // A missing after item gives -1, which puts the new item at position 0.
            const int afterPos = afterIndex ? siblings.indexOf(afterIndex) : -1;
            siblings.insert(afterPos + 1, newIndex);
        }
    } else {
        m_topLevelPropertyToIndex[property] = newIndex;
        const int afterPos = afterIndex ? m_topLevelIndexes.indexOf(afterIndex) : -1;
        m_topLevelIndexes.insert(afterPos + 1, newIndex);
    }
    m_propertyToIndexes[property].append(newIndex);

    q_ptr->itemInserted(newIndex, afterIndex);

    QtBrowserItem* afterChild = nullptr;
    const QList<QtProperty*> subs = property->subProperties();
    for (QtProperty* sub : subs) afterChild = createBrowserIndex(sub, newIndex, afterChild);
    return newIndex;
}

void QtAbstractPropertyBrowserPrivate::removeBrowserIndexes(QtProperty* property, QtProperty* parentProperty) {
    // Collected first, since removeBrowserIndex alters the item lists and deletes the items.
    QList<QtBrowserItem*> toRemove;
    const QList<QtBrowserItem*> items = m_propertyToIndexes.value(property);
    for (QtBrowserItem* idx : items) {
        QtBrowserItem* parentIdx = idx->parent();
        if ((parentProperty && parentIdx && parentIdx->property() == parentProperty) ||
            (!parentProperty && !parentIdx))
            toRemove.append(idx);
    }
    for (QtBrowserItem* idx : qAsConst(toRemove)) removeBrowserIndex(idx);
}

// Takes a subtree down in the reverse order of its creation: the children go last to first, then
// the item itself. itemRemoved runs while the item is still linked to its parent, and the item is
// deleted only after it is out of the child, top-level and per-property lists.
void QtAbstractPropertyBrowserPrivate::removeBrowserIndex(QtBrowserItem* index) {
    const QList<QtBrowserItem*> children = index->children();
    for (int i = children.count(); i > 0; i--) removeBrowserIndex(children.at(i - 1));

    q_ptr->itemRemoved(index);

    if (index->parent()) {
        index->parent()->m_children.removeAll(index);
    } else {
        m_topLevelPropertyToIndex.remove(index->property());
        m_topLevelIndexes.removeAll(index);
    }
    const auto it = m_propertyToIndexes.find(index->property());
    if (it != m_propertyToIndexes.end()) {
        it.value().removeAll(index);
        if (it.value().isEmpty()) m_propertyToIndexes.erase(it);
    }
    delete index;
}

// Used by the destructor, when the derived part of the browser is already gone: items are deleted
// children first, without itemRemoved and without updating the lists.
void QtAbstractPropertyBrowserPrivate::clearIndex(QtBrowserItem* index) {
    const QList<QtBrowserItem*> children = index->children();
    for (QtBrowserItem* child : children) clearIndex(child);
    delete index;
}

QtAbstractPropertyBrowser::QtAbstractPropertyBrowser(QWidget* parent)
    : QWidget(parent), d_ptr(new QtAbstractPropertyBrowserPrivate(this)) {}

QtAbstractPropertyBrowser::~QtAbstractPropertyBrowser() {
    // Unbind every manager of this browser, so that the process-wide maps
    // never name a destroyed browser and a factory left without browsers
    // lets go of its manager.
    if (propertyBrowserFactoryMap.exists()) {
        const QList<QtAbstractPropertyManager*> managers = propertyBrowserFactoryMap()->value(this).keys();
        for (QtAbstractPropertyManager* manager : managers) unsetFactoryForManager(manager);
    }
    const QList<QtBrowserItem*> indexes = topLevelItems();
    for (QtBrowserItem* item : indexes) d_ptr->clearIndex(item);
}

QList<QtProperty*> QtAbstractPropertyBrowser::properties() const { return d_ptr->m_subItems; }

QList<QtBrowserItem*> QtAbstractPropertyBrowser::items(QtProperty* property) const {
    return d_ptr->m_propertyToIndexes.value(property);
}

QtBrowserItem* QtAbstractPropertyBrowser::topLevelItem(QtProperty* property) const {
    return d_ptr->m_topLevelPropertyToIndex.value(property);
}

QList<QtBrowserItem*> QtAbstractPropertyBrowser::topLevelItems() const { return d_ptr->m_topLevelIndexes; }

void QtAbstractPropertyBrowser::clear() {
    const QList<QtProperty*> subList = properties();
    for (int i = subList.count(); i > 0; i--) removeProperty(subList.at(i - 1));
}

QtBrowserItem* QtAbstractPropertyBrowser::addProperty(QtProperty* property) {
    QtProperty* afterProperty = d_ptr->m_subItems.isEmpty() ? nullptr : d_ptr->m_subItems.last();
    return insertProperty(property, afterProperty);
}

// Returns null for a null property and for one that is already at the top level. An afterProperty
// that is not at the top level counts as none, so the property goes to the front.
QtBrowserItem* QtAbstractPropertyBrowser::insertProperty(QtProperty* property, QtProperty* afterProperty) {
    if (!property) return nullptr;
    QList<QtProperty*>& pendingList = d_ptr->m_subItems;
    if (pendingList.contains(property)) return nullptr;
    const int afterPos = afterProperty ? pendingList.indexOf(afterProperty) : -1;
    QtProperty* properAfter = afterPos >= 0 ? afterProperty : nullptr;

    d_ptr->createBrowserIndexes(property, nullptr, properAfter);
    d_ptr->insertSubTree(property, nullptr);
    pendingList.insert(afterPos + 1, property);
    return topLevelItem(property);
}

// Works on top-level properties only; items of the same property under other parents stay, since
// the helpers get a null parent.
void QtAbstractPropertyBrowser::removeProperty(QtProperty* property) {
    if (!property) return;
    QList<QtProperty*>& pendingList = d_ptr->m_subItems;
    const int pos = pendingList.indexOf(property);
    if (pos < 0) return;
    pendingList.removeAt(pos);
    d_ptr->removeSubTree(property, nullptr);
    d_ptr->removeBrowserIndexes(property, nullptr);
}

void QtAbstractPropertyBrowser::slotPropertyInserted(QtProperty* property, QtProperty* parentProperty,
                                                     QtProperty* afterProperty) {
    // A connected manager may also report properties that this browser does not show.
    if (!d_ptr->m_propertyToParents.contains(parentProperty)) return;
    d_ptr->createBrowserIndexes(property, parentProperty, afterProperty);
    d_ptr->insertSubTree(property, parentProperty);
}

void QtAbstractPropertyBrowser::slotPropertyRemoved(QtProperty* property, QtProperty* parentProperty) {
    if (!d_ptr->m_propertyToParents.contains(parentProperty)) return;
    d_ptr->removeSubTree(property, parentProperty);
    d_ptr->removeBrowserIndexes(property, parentProperty);
}

void QtAbstractPropertyBrowser::slotPropertyDestroyed(QtProperty* property) {
    if (!d_ptr->m_subItems.contains(property)) return;
    removeProperty(property);
}

void QtAbstractPropertyBrowser::slotPropertyDataChanged(QtProperty* property) {
    if (!d_ptr->m_propertyToParents.contains(property)) return;
    const QList<QtBrowserItem*> indexes = d_ptr->m_propertyToIndexes.value(property);
    for (QtBrowserItem* item : indexes) itemChanged(item);
}

// Returns true when no browser had paired the manager with this factory, which tells the caller
// that the two still have to be connected. For a manager M and a factory F, the first browser gets
// true, a second one false, and a repeated call from either gets false and changes nothing.
bool QtAbstractPropertyBrowser::addFactory(QtAbstractPropertyManager* manager, QtAbstractEditorFactoryBase* factory) {
    bool connectNeeded = false;
    PropertyBrowserManagerToFactoryMap& byManager = *propertyBrowserManagerToFactoryMap();
    if (!byManager.contains(manager) || !byManager[manager].contains(factory)) {
        connectNeeded = true;
    } else if (byManager[manager][factory].contains(this)) {
        return connectNeeded;
    }

    PropertyBrowserFactoryMap& byBrowser = *propertyBrowserFactoryMap();
    // A browser has one factory per manager, so the old pairing goes first. That may erase the
    // manager's entry in byManager, which is why the maps are indexed again below instead of
    // through inner references held from before.
    if (byBrowser.contains(this) && byBrowser[this].contains(manager)) unsetFactoryForManager(manager);

    byManager[manager][factory].append(this);
    byBrowser[this][manager] = factory;
    return connectNeeded;
}

// Takes the pairing out of both maps. While another browser still pairs the manager with the
// factory, the factory keeps its connection; the last browser to leave triggers breakConnection,
// through which the typed factory drops the manager. Does nothing when this browser has no factory
// for the manager.
void QtAbstractPropertyBrowser::unsetFactoryForManager(QtAbstractPropertyManager* manager) {
    PropertyBrowserFactoryMap& byBrowser = *propertyBrowserFactoryMap();
    const auto bit = byBrowser.find(this);
    if (bit == byBrowser.end() || !bit.value().contains(manager)) return;

    QtAbstractEditorFactoryBase* factory = bit.value().take(manager);
    if (bit.value().isEmpty()) byBrowser.erase(bit);

    PropertyBrowserManagerToFactoryMap& byManager = *propertyBrowserManagerToFactoryMap();
    const auto mit = byManager.find(manager);
    if (mit == byManager.end()) return;
    const auto fit = mit.value().find(factory);
    if (fit == mit.value().end()) return;
    fit.value().removeAll(this);
    if (fit.value().isEmpty()) {
        // Erased before the call, so the maps no longer hold the pairing while the factory's code
        // runs.
        mit.value().erase(fit);
        factory->breakConnection(manager);
        // breakConnection may not touch the maps; look the entry up afresh.
        const auto again = byManager.find(manager);
        if (again != byManager.end() && again.value().isEmpty()) byManager.erase(again);
    }
}

QtBrowserItem* QtAbstractPropertyBrowser::currentItem() const { return d_ptr->m_currentItem; }

void QtAbstractPropertyBrowser::setCurrentItem(QtBrowserItem* item) {
    QtBrowserItem* oldItem = d_ptr->m_currentItem;
    // Stored before the signal, so listeners that call currentItem() get the new item; setting the
    // same item again emits nothing.
    d_ptr->m_currentItem = item;
    if (oldItem != item) emit currentItemChanged(item);
}

// Gives null when no factory is bound to the property's manager in this browser or when the
// property is disabled; otherwise the factory decides.
QWidget* QtAbstractPropertyBrowser::createEditor(QtProperty* property, QWidget* parent) {
    QtAbstractEditorFactoryBase* factory = nullptr;
    if (propertyBrowserFactoryMap.exists()) {
        const PropertyBrowserFactoryMap& byBrowser = *propertyBrowserFactoryMap();
        const auto it = byBrowser.constFind(const_cast<QtAbstractPropertyBrowser*>(this));
        if (it != byBrowser.cend()) factory = it.value().value(property->propertyManager());
    }
    if (!factory) return nullptr;
    if (!property->isEnabled()) return nullptr;
    return factory->createEditor(property, parent);
}

// A factory or manager that dies leaves the bindings, so that no browser later
// calls into it through them.
QtAbstractEditorFactoryBase::~QtAbstractEditorFactoryBase() {
    // breakConnection is not called here, as the typed factory's part of the object is already
    // destroyed; only the pointers are taken out.
    if (propertyBrowserFactoryMap.exists()) {
        PropertyBrowserFactoryMap& byBrowser = *propertyBrowserFactoryMap();
        // erase() returns the next entry, so the loops advance by hand; a browser left without
        // factories loses its entry too, as in unsetFactoryForManager.
        for (auto bit = byBrowser.begin(); bit != byBrowser.end();) {
            for (auto it = bit.value().begin(); it != bit.value().end();)
                it = it.value() == this ? bit.value().erase(it) : it + 1;
            bit = bit.value().isEmpty() ? byBrowser.erase(bit) : bit + 1;
        }
    }
    if (propertyBrowserManagerToFactoryMap.exists()) {
        PropertyBrowserManagerToFactoryMap& byManager = *propertyBrowserManagerToFactoryMap();
        for (auto mit = byManager.begin(); mit != byManager.end();) {
            mit.value().remove(this);
            mit = mit.value().isEmpty() ? byManager.erase(mit) : mit + 1;
        }
    }
}

// Uses the manager's address only as a key and does not call into it, so it also works while the
// manager is being destroyed. The factories are not told here; a typed factory hears of the
// manager's end through the destroyed signal, in managerDestroyed.
void qtPropertyBrowserForgetManager(QtAbstractPropertyManager* manager) {
    if (propertyBrowserFactoryMap.exists()) {
        PropertyBrowserFactoryMap& byBrowser = *propertyBrowserFactoryMap();
        for (auto bit = byBrowser.begin(); bit != byBrowser.end();) {
            bit.value().remove(manager);
            bit = bit.value().isEmpty() ? byBrowser.erase(bit) : bit + 1;
        }
    }
    if (propertyBrowserManagerToFactoryMap.exists()) propertyBrowserManagerToFactoryMap()->remove(manager);
}
