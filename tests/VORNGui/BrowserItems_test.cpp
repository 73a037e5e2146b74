// The abstract browser's mirroring of property trees into items, its manager
// connections and the process-wide factory bindings.
#include <gtest/gtest.h>

#include <QSpinBox>

#include "QtBoolPropertyManager.h"
#include "QtCheckBoxFactory.h"
#include "QtGroupPropertyManager.h"
#include "QtIntPropertyManager.h"
#include "QtSpinBoxFactory.h"
#include "QtTreePropertyBrowser.h"

namespace BrowserItems_test {

// A browser that records what the base asks of its view.
class RecordingBrowser : public QtAbstractPropertyBrowser {
public:
    // Filled by the three hooks below as +name, -name and ~name in the order of the calls. Tests
    // clear it before a step, so that it holds that step alone.
    QStringList log;
    using QtAbstractPropertyBrowser::createEditor;

protected:
    // The second argument is left out of the log, which therefore shows what was inserted but not
    // after which sibling.
    void itemInserted(QtBrowserItem* item, QtBrowserItem*) override { log << "+" + item->property()->propertyName(); }
    void itemRemoved(QtBrowserItem* item) override { log << "-" + item->property()->propertyName(); }
    void itemChanged(QtBrowserItem* item) override { log << "~" + item->property()->propertyName(); }
};

// A manager whose connection count can be read.
class CountedManager : public QtGroupPropertyManager {
public:
    // receivers is protected in QObject, hence the subclass. It counts connections from anyone,
    // not just browsers, so tests compare against a count taken beforehand.
    int browserConnections() const { return receivers(SIGNAL(propertyChanged(QtProperty*))); }
};

TEST(BrowserItems, ATwiceShownParentGivesItsSubPropertiesTwoItems) {
    CountedManager manager;
    RecordingBrowser browser;
    QtProperty* top1 = manager.addProperty(QStringLiteral("top1"));
    QtProperty* top2 = manager.addProperty(QStringLiteral("top2"));
    QtProperty* shared = manager.addProperty(QStringLiteral("shared"));
    top1->addSubProperty(shared);
    top2->addSubProperty(shared);
    browser.addProperty(top1);
    browser.addProperty(top2);
    EXPECT_EQ(browser.items(shared).size(), 2);
    EXPECT_EQ(browser.addProperty(top1), nullptr) << "a property is shown once at the top level";

    QtProperty* leaf = manager.addProperty(QStringLiteral("leaf"));
    browser.log.clear();
    // One call on the property must reach both places where shared is shown, under top1 and under
    // top2, so a single leaf gives two insertions.
    shared->addSubProperty(leaf);
    EXPECT_EQ(browser.log, (QStringList{"+leaf", "+leaf"}));
    const QList<QtBrowserItem*> leafItems = browser.items(leaf);
    ASSERT_EQ(leafItems.size(), 2);
    EXPECT_NE(leafItems.at(0)->parent(), leafItems.at(1)->parent());

    browser.log.clear();
    // A changed tool tip counts as a property change and is passed on once per item, not once per
    // property.
    leaf->setToolTip(QStringLiteral("tip"));
    EXPECT_EQ(browser.log, (QStringList{"~leaf", "~leaf"}));

    // Removing a top-level property removes its items deepest first.
    browser.log.clear();
    browser.removeProperty(top1);
    EXPECT_EQ(browser.log, (QStringList{"-leaf", "-shared", "-top1"}));
    // Only the branch under top1 went; leaf still has its item under shared in top2.
    EXPECT_EQ(browser.items(leaf).size(), 1);
}

TEST(BrowserItems, ManagerSignalsFollowTheFirstAndLastProperty) {
    CountedManager manager;
    // The baseline is taken before a browser exists, so later counts show the browser's own share.
    const int before = manager.browserConnections();
    {
        RecordingBrowser browser;
        QtProperty* a = manager.addProperty(QStringLiteral("a"));
        QtProperty* b = manager.addProperty(QStringLiteral("b"));
        browser.addProperty(a);
        EXPECT_EQ(manager.browserConnections(), before + 1);
        browser.addProperty(b);
        EXPECT_EQ(manager.browserConnections(), before + 1) << "connected once";
        a->addSubProperty(b);  // b shown at the top and under a
        // This takes away the top-level item alone. The item under a stays, and with it the need
        // for the manager's signals.
        browser.removeProperty(b);
        EXPECT_EQ(browser.items(b).size(), 1) << "the sub-property item stays";
        EXPECT_EQ(manager.browserConnections(), before + 1);
        browser.removeProperty(a);
        EXPECT_EQ(manager.browserConnections(), before) << "dropped with the last property";
        browser.addProperty(a);
        browser.clear();
        EXPECT_TRUE(browser.topLevelItems().isEmpty());
        EXPECT_EQ(manager.browserConnections(), before);
        // a is left in the browser on purpose, so that the destructor has a connection to drop.
        browser.addProperty(a);
    }
    EXPECT_EQ(manager.browserConnections(), before) << "a destroyed browser keeps no connection";
}

TEST(BrowserItems, DestroyedTopLevelPropertyLeavesTheBrowser) {
    QtGroupPropertyManager manager;
    RecordingBrowser browser;
    QtProperty* a = manager.addProperty(QStringLiteral("a"));
    QtProperty* sub = manager.addProperty(QStringLiteral("sub"));
    a->addSubProperty(sub);
    browser.addProperty(a);
    delete sub;
    // sub points to a deleted object here, so the lookup may use it as an address but must not
    // read through it.
    EXPECT_TRUE(browser.items(sub).isEmpty());
    delete a;
    EXPECT_TRUE(browser.properties().isEmpty());
    EXPECT_TRUE(browser.topLevelItems().isEmpty());
}

TEST(BrowserItems, FactoryBindingsPairManagersAndFactories) {
    QtIntPropertyManager manager;
    // Factories are declared before the browsers and so outlive them; the reverse order has a test
    // of its own below.
    QtSpinBoxFactory first, second;
    RecordingBrowser b1, b2;
    QWidget parent;
    QtProperty* p = manager.addProperty(QStringLiteral("p"));
    p->setEnabled(true);

    EXPECT_TRUE(b1.addFactory(&manager, &first));
    // The test hooks the factory to its manager itself after the new pairing;
    // setFactoryForManager, used in the tests below, does both.
    first.addPropertyManager(&manager);
    EXPECT_FALSE(b1.addFactory(&manager, &first)) << "the same pairing again";
    // False means that the pairing already existed somewhere in the process, not that nothing
    // happened: b2 now holds it too, which keeps it alive further down.
    EXPECT_FALSE(b2.addFactory(&manager, &first)) << "a known pairing in another browser";
    QWidget* editor = b1.createEditor(p, &parent);
    EXPECT_NE(editor, nullptr);

    p->setEnabled(false);
    EXPECT_EQ(b1.createEditor(p, &parent), nullptr) << "no editor for a disabled property";
    p->setEnabled(true);

    // Binding another factory in b1 unbinds the first there; the first keeps
    // its manager while b2 still pairs them.
    EXPECT_TRUE(b1.addFactory(&manager, &second));
    EXPECT_TRUE(first.propertyManagers().contains(&manager));
    // b2 was the last browser to pair manager with first, so the factory lets go of the manager
    // now and not at the rebinding in b1.
    b2.unsetFactoryForManager(&manager);
    EXPECT_FALSE(first.propertyManagers().contains(&manager)) << "breakConnection with the last pairing";
}

TEST(BrowserItems, DestroyedBrowserDropsItsBindings) {
    QtIntPropertyManager manager;
    QtSpinBoxFactory factory;
    {
        RecordingBrowser browser;
        browser.setFactoryForManager(&manager, &factory);
        EXPECT_TRUE(factory.propertyManagers().contains(&manager));
    }
    EXPECT_FALSE(factory.propertyManagers().contains(&manager)) << "its pairing ended with the browser";
    RecordingBrowser again;
    // Had the old pairing outlived its browser in the process-wide table, this would return false.
    EXPECT_TRUE(again.addFactory(&manager, &factory)) << "the pairing is new again";
}

TEST(BrowserItems, FactoryDestroyedBeforeItsBrowserIsForgotten) {
    QtIntPropertyManager manager;
    RecordingBrowser browser;
    QWidget parent;
    QtProperty* p = manager.addProperty(QStringLiteral("p"));
    p->setEnabled(true);
    {
        QtSpinBoxFactory factory;
        browser.setFactoryForManager(&manager, &factory);
    }
    // The property is enabled, so the null result comes from the missing factory and not from the
    // rule for disabled properties.
    EXPECT_EQ(browser.createEditor(p, &parent), nullptr);
    browser.unsetFactoryForManager(&manager);  // must not reach the dead factory
}

}  // namespace BrowserItems_test
