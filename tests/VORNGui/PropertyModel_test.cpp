// Properties and their manager: texts and flags, sub-property trees, the
// notifications of deletion and the manager's lock.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "QtGroupPropertyManager.h"

namespace PropertyModel_test {

// These defaults are what the next test builds on: passing false or an empty text to a setter
// counts as no change because a new property already holds it.
TEST(PropertyModel, NewPropertyIsDisabledAndEmpty) {
    QtGroupPropertyManager manager;
    QtProperty* p = manager.addProperty();
    EXPECT_FALSE(p->isEnabled());
    EXPECT_FALSE(p->isModified());
    EXPECT_FALSE(p->isPersistent());
    EXPECT_FALSE(p->canPersist());
    EXPECT_TRUE(p->propertyName().isEmpty());
    EXPECT_TRUE(p->displayName().isEmpty());
    EXPECT_EQ(p->propertyManager(), &manager);
}

TEST(PropertyModel, EachSetterNotifiesOnlyOnChange) {
    QtGroupPropertyManager manager;
    QtProperty* p = manager.addProperty();
    QSignalSpy changed(&manager, &QtAbstractPropertyManager::propertyChanged);
    // Every lambda maps false to the value a new property already has and true to a different one,
    // so a single loop can drive texts and flags alike.
    const QList<std::function<void(bool)>> setters = {
        [p](bool b) { p->setToolTip(b ? "t" : ""); },     [p](bool b) { p->setStatusTip(b ? "s" : ""); },
        [p](bool b) { p->setWhatsThis(b ? "w" : ""); },   [p](bool b) { p->setPropertyName(b ? "n" : ""); },
        [p](bool b) { p->setDisplayName(b ? "d" : ""); }, [p](bool b) { p->setDescription(b ? "x" : ""); },
        [p](bool b) { p->setEnabled(b); },                [p](bool b) { p->setModified(b); },
        [p](bool b) { p->setCanPersist(b); },             [p](bool b) { p->setPersistent(b); },
    };
    for (int i = 0; i < setters.size(); ++i) {
        // The spy watches the manager, which reports for all ten setters, so it is emptied to make
        // the count belong to the current one.
        changed.clear();
        setters[i](false);
        EXPECT_EQ(changed.count(), 0) << "setter " << i << " with the stored value";
        // The first call changes the value and notifies; the second stores the same value again
        // and has to stay silent, which leaves a count of 1 and not 2.
        setters[i](true);
        setters[i](true);
        EXPECT_EQ(changed.count(), 1) << "setter " << i;
    }
}

TEST(PropertyModel, AddPropertyNamesBeforeInitialising) {
    QtGroupPropertyManager manager;
    // Three outcomes are told apart: -1 means no notification came, 0 that the property was not
    // yet in the manager's set, 1 that it was. Expecting 0 therefore proves both that naming
    // notifies and that it happens before the property joins the set.
    int inSetWhenNamed = -1;
    QObject::connect(&manager, &QtAbstractPropertyManager::propertyChanged,
                     [&](QtProperty* p) { inSetWhenNamed = manager.properties().contains(p); });
    QtProperty* p = manager.addProperty(QStringLiteral("Gain"));
    EXPECT_EQ(inSetWhenNamed, 0);
    EXPECT_EQ(manager.getProperty(QStringLiteral("Gain")), p);
    // The search is case sensitive and goes by the property name; the display name set below must
    // not be found.
    EXPECT_EQ(manager.getProperty(QStringLiteral("gain")), nullptr);
    p->setDisplayName(QStringLiteral("Shown"));
    EXPECT_EQ(manager.getProperty(QStringLiteral("Shown")), nullptr);
}

TEST(PropertyModel, SubPropertyTreesRefuseCyclesAndDuplicates) {
    QtGroupPropertyManager manager;
    QtProperty* a = manager.addProperty(QStringLiteral("a"));
    QtProperty* b = manager.addProperty(QStringLiteral("b"));
    QtProperty* c = manager.addProperty(QStringLiteral("c"));
    // Created after the three named properties, so it counts insertions into the tree alone.
    QSignalSpy inserted(&manager, &QtAbstractPropertyManager::propertyInserted);
    a->addSubProperty(b);
    b->addSubProperty(c);
    // The chain a > b > c has to exist first, otherwise the refusals below would prove nothing
    // about cycles.
    ASSERT_EQ(inserted.count(), 2);
    inserted.clear();
    c->addSubProperty(a);  // a is an ancestor of c
    a->addSubProperty(a);
    a->addSubProperty(b);  // already there
    b->insertSubProperty(nullptr, nullptr);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_TRUE(c->subProperties().isEmpty());

    // Insert positions: after a given sibling, at the front for an unknown one.
    QtProperty* d = manager.addProperty(QStringLiteral("d"));
    QtProperty* e = manager.addProperty(QStringLiteral("e"));
    a->insertSubProperty(d, b);
    a->insertSubProperty(e, c);  // c is no child of a
    // Traced: a starts with {b}; d goes after b, giving {b, d}; c is not among them, so e goes to
    // the front, giving {e, b, d}.
    EXPECT_EQ(a->subProperties(), (QList<QtProperty*>{e, b, d}));
    // The third signal argument is the sibling the property was put after. For e it is null
    // although c was passed in, so listeners learn the real position and not the requested one.
    EXPECT_EQ(inserted.last().at(2).value<QtProperty*>(), nullptr);
}

TEST(PropertyModel, DeletionNotifiesEveryParentAndKeepsChildren) {
    QtGroupPropertyManager manager;
    QtProperty* p1 = manager.addProperty(QStringLiteral("p1"));
    QtProperty* p2 = manager.addProperty(QStringLiteral("p2"));
    // This property has two parents and one child, so its deletion has to undo links in both
    // directions.
    QtProperty* shared = manager.addProperty(QStringLiteral("shared"));
    QtProperty* child = manager.addProperty(QStringLiteral("child"));
    p1->addSubProperty(shared);
    p2->addSubProperty(shared);
    shared->addSubProperty(child);
    EXPECT_EQ(shared->parentProperties().size(), 2);

    QSignalSpy removed(&manager, &QtAbstractPropertyManager::propertyRemoved);
    QSignalSpy destroyed(&manager, &QtAbstractPropertyManager::propertyDestroyed);
    delete shared;
    // One removal for each parent, p1 and p2. Detaching the child adds no third removal, although
    // its parent list is emptied too.
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(destroyed.count(), 1);
    EXPECT_TRUE(p1->subProperties().isEmpty());
    EXPECT_TRUE(p2->subProperties().isEmpty());
    EXPECT_TRUE(child->parentProperties().isEmpty());
    // Deleting a parent does not delete its children: they belong to the manager, not to the tree.
    EXPECT_TRUE(manager.properties().contains(child));

    // Removing a property that is no child still notifies, changes nothing.
    removed.clear();
    p1->removeSubProperty(child);
    // Listeners therefore cannot take a removal signal as proof that the property was a child.
    EXPECT_EQ(removed.count(), 1);
}

TEST(PropertyModel, ClearDestroysEachPropertyOnceAndSnapshotsStay) {
    QtGroupPropertyManager manager;
    for (int i = 0; i < 50; ++i) manager.addProperty(QString::number(i));
    // A copy of the set, which must keep its 50 entries after the manager is emptied. Its pointers
    // dangle after clear(), so they are compared as values and not followed.
    const QSet<QtProperty*> snapshot = manager.properties();
    QSet<QtProperty*> destroyed;
    int repeats = 0;
    QObject::connect(&manager, &QtAbstractPropertyManager::propertyDestroyed, [&](QtProperty* p) {
        // The set alone would hide a second notification for the same property, so repeats are
        // counted before the insert.
        if (destroyed.contains(p)) ++repeats;
        destroyed.insert(p);
    });
    manager.clear();
    EXPECT_EQ(destroyed, snapshot);
    EXPECT_EQ(repeats, 0);
    EXPECT_TRUE(manager.properties().isEmpty());
    EXPECT_EQ(snapshot.size(), 50);
}

// No signal runs under the manager's lock: a receiver that searches the
// manager from another thread while a deletion notifies it does not block.
TEST(PropertyModel, NotificationsRunWithoutTheLockHeld) {
    QtGroupPropertyManager manager;
    for (int i = 0; i < 3; ++i) manager.addProperty(QString::number(i));
    int answered = 0;
    int blocked = 0;
    // The lambda runs directly inside clear(), on the thread that deletes. The search has to come
    // from a second thread, since a lock held by the notifying thread shows up only when another
    // one wants it.
    QObject::connect(&manager, &QtAbstractPropertyManager::propertyDestroyed, [&](QtProperty*) {
        std::future<QtProperty*> other =
            std::async(std::launch::async, [&] { return manager.getProperty(QStringLiteral("none")); });
        // What the search finds is irrelevant; returning within five seconds is what counts. Three
        // properties are destroyed, so three answers are expected.
        if (other.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
            ++answered;
        else
            ++blocked;
    });
    manager.clear();
    EXPECT_EQ(answered, 3);
    EXPECT_EQ(blocked, 0);
}

// Properties are searched by name from another thread while the GUI thread
// adds and deletes them.
TEST(PropertyModel, SearchByNameFromAnotherThread) {
    QtGroupPropertyManager manager;
    std::atomic<bool> done{false};
    std::atomic<int> found{0};
    std::thread searcher([&] {
        while (!done.load()) {
            // The result is compared with null and not followed, because the other thread may
            // delete the property as soon as the search returns.
            if (manager.getProperty(QStringLiteral("p7"))) found.fetch_add(1);
            const QSet<QtProperty*> snapshot = manager.properties();
            (void)snapshot.size();
        }
    });
    // Each round creates and deletes p0 to p9, so the name searched for keeps appearing and
    // vanishing while the set changes size.
    for (int round = 0; round < 20; ++round) {
        QList<QtProperty*> added;
        for (int i = 0; i < 10; ++i) added << manager.addProperty(QStringLiteral("p%1").arg(i));
        for (QtProperty* p : added) delete p;
    }
    // The searcher may have missed p7 in all the rounds above. This one stays, so the wait below
    // can end.
    manager.addProperty(QStringLiteral("p7"));
    while (found.load() == 0) std::this_thread::yield();
    // The flag has to be set before join(), or the searcher would loop on and join() would not
    // return. The join in turn comes before the manager goes out of scope.
    done = true;
    searcher.join();
    EXPECT_GT(found.load(), 0);
}

}  // namespace PropertyModel_test
