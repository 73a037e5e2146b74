// The parameter form over a fake parameter model: the properties a walk
// builds (types, attributes, placement under categories and selectors), value
// reports, edits written through the model and put back from the read-back,
// the delegate's calls and the listener's life with its model.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <climits>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "PublishedSettings.h"
#include "QtEnumPropertyManager.h"
#include "QtTreePropertyBrowser.h"
#include "QtVariantPropertyManager.h"
#include "SystemMessage.h"
#include "VORNParametersBaseForm.h"
#include "VORN_ParameterModel.h"

namespace ParametersForm_test {

// A node map in a few descriptors, walked depth-first as the grabber
// library walks it; values live in a map, writes can be refused or clamped.
class FakeModel : public VORN_ParameterModel {
public:
    struct Node {
        NodeDescriptor d;
        int depth;
    };

    // Appends a descriptor with defaults that make a visible, readable and writable feature with
    // the range 0 to 100 and step 1. Callers then adjust the returned reference in place; the
    // order of the calls is the order of the walk.
    NodeDescriptor& add(int type, const char* name, const NodeDescriptor* parent, int depth) {
        NodeDescriptor d{};
        d.reason = NewParameter;
        d.interfaceType = type;
        d.name = name;
        d.displayName = name;
        d.toolTip = "tip";
        d.description = "description";
        d.isAvailable = d.isWritable = d.isReadable = true;
        d.representation = 7;
        d.visibility = NodeVisibility_Beginner;
        d.intMax = 100;
        d.intInc = 1;
        d.parent = parent;
        d.selectorValue = -1;
        nodes.push_back({d, depth});
        return nodes.back().d;
    }
    // Adds one choice of the enumeration e, with its value in both intMin and intValue. The
    // entries of an enumeration must be added directly one after another, because the walk takes
    // the first node of another type as the end of the list.
    NodeDescriptor& entry(NodeDescriptor& e, const char* name, long long value, bool readable = true) {
        NodeDescriptor& d = add(10, name, &e, 0);
        d.reason = NewEnumEntry;
        d.intMin = d.intValue = value;
        d.isReadable = readable;
        return d;
    }

    // Reports the nodes in insertion order, synchronously, to the registered listeners. After the
    // last entry of an enumeration it also sends that enumeration's value: for GainSelector the
    // sequence is the selector, All, Red, Green, Blue, then a value report with 7. By then the
    // listener knows all entries and can turn the value into a choice.
    int GetParameterDefinitions() override {
        ++walks;
        for (Node& n : nodes) {
            notify(&n.d, n.depth);
            // A readable enumeration's value follows its last entry.
            if (n.d.interfaceType == 10 && isLastEntry(n)) {
                // A copy is changed, not the stored node, which must still announce a new
                // parameter on the next walk.
                NodeDescriptor value = *n.d.parent;
                value.reason = NewParameterValue;
                notify(&value, 0);
            }
        }
        return 0x3000;
    }
    // The attempt is recorded before the refusal check, so writes counts refused calls as well. A
    // clamped write returns true like a full one; the caller finds the difference only by reading
    // back. With clampTo at 100, writing 300 stores 100.
    bool SetParameter(const QString& name, const QVariant& value) override {
        writes.push_back({name, value});
        if (refused.count(name)) return false;
        QVariant v = value;
        if (clampTo.count(name)) v = qMin(v.toLongLong(), clampTo[name]);
        values[name] = v;
        return true;
    }
    // A name without a value gives an invalid QVariant, and the lookup leaves an empty entry for
    // it in the map.
    QVariant GetParameter(const QString& name) override { return values[name]; }
    bool SaveParameterInHistory(const QString& name, const QVariant& value) override {
        saved.push_back({name, value});
        return true;
    }
    bool GetPixelFormat(_VIDEO_PIXELIF*, int*) override { return false; }
    int InvalidateParameters() override { return 0x3000; }
    // The history elements get nothing but their names, so a value that later appears in saved was
    // not taken from here.
    int GetLoadedConfigurationParameters(VORN::NodesHistory& history) override {
        for (const char* name : loaded) {
            VORN::NodeHistoryElement e;
            e.name = name;
            history.push_back(e);
        }
        return 0x3000;
    }

    // Calls the listeners directly on the calling thread. Tests use it to send single reports,
    // from a second thread too, and to send a null descriptor.
    void notify(const NodeDescriptor* d, int depth) {
        for (VORN_ParameterListenner* l : m_listenners) l->ParameterCallback(this, d, depth);
    }
    size_t listenerCount() const { return m_listenners.size(); }

    // A deque, because appending to it leaves references to existing elements valid. The
    // references returned by add, the parent pointers and the pointers in DeviceTree all rely on
    // that; a vector would break them when it grows.
    std::deque<Node> nodes;
    std::map<QString, QVariant> values;
    std::set<QString> refused;
    std::map<QString, long long> clampTo;
    std::vector<std::pair<QString, QVariant>> writes;
    std::vector<std::pair<QString, QVariant>> saved;
    std::vector<const char*> loaded;
    int walks = 0;

private:
    // Finds the node by address, so n has to be the element in nodes and not a copy. It is the
    // last entry when the list ends or the next node isn't of type 10: Blue is followed by Gain,
    // of type 5, and so closes its enumeration.
    bool isLastEntry(const Node& n) const {
        for (auto it = nodes.begin(); it != nodes.end(); ++it)
            if (&it->d == &n.d) return std::next(it) == nodes.end() || std::next(it)->d.interfaceType != 10;
        return false;
    }
};

// The tree of the task: root and categories, "Width" with maximum
// 4294967295, "GainSelector" with four entries and "Gain" under it, a
// register, an IPv4 integer, an invisible feature and some more types.
struct DeviceTree {
    // The pointers below refer to nodes inside this member, so a copied DeviceTree would still
    // point into the tree it was copied from.
    FakeModel model;
    NodeDescriptor *root, *imageFormat, *analog, *width, *offsetX, *selector, *gain, *reg, *ip, *hidden, *timestamp,
        *reverseX, *pocxp, *start, *userId;
    DeviceTree() {
        root = &model.add(8, "Root", nullptr, 0);
        imageFormat = &model.add(8, "ImageFormatControl", root, 1);
        width = &model.add(2, "Width", imageFormat, 2);
        // This is 2^32 - 1, above what an int property can hold, so it tests the case where the
        // reported maximum can't be applied.
        width->intMax = 4294967295LL;
        width->intMin = 16;
        width->intInc = 16;
        width->intValue = 640;
        offsetX = &model.add(2, "OffsetX", imageFormat, 2);
        // One below the largest int: a maximum that fits and can still be told apart from the
        // default.
        offsetX->intMax = 2147483646;
        offsetX->representation = 4;
        analog = &model.add(8, "AnalogControl", root, 1);
        selector = &model.add(9, "GainSelector", analog, 2);
        selector->isSelector = true;
        selector->intMax = 3;
        // The value is the entry's number, not its position: 7 belongs to the third entry, so the
        // property must show index 2.
        selector->intValue = 7;  // "Green"
        model.entry(*selector, "All", 0);
        model.entry(*selector, "Red", 5);
        model.entry(*selector, "Green", 7);
        model.entry(*selector, "Blue", 9, false);
        gain = &model.add(5, "Gain", analog, 2);
        // The parent stays AnalogControl, but the selector's name decides the placement: Gain ends
        // up below GainSelector.
        gain->selectorName = "GainSelector";
        gain->floatMin = 0;
        gain->floatMax = 48;
        gain->floatInc = 0.5;
        gain->floatPrecision = 2;
        gain->floatValue = 6.5;
        // Static, because the descriptor keeps a pointer to the bytes after the constructor
        // returns. The last byte is zero, so the length has to come from intMax and not from a
        // search for a terminator.
        static const uint8_t keyBytes[] = {0x0A, 0xFF, 0x10, 0x00};
        reg = &model.add(7, "DeviceKey", root, 1);
        reg->intMax = 4;
        reg->stringValue = keyBytes;
        ip = &model.add(2, "CurrentIPAddress", root, 1);
        ip->representation = 5;
        // One byte per address part: C0, A8, 01 and 14 are 192, 168, 1 and 20.
        ip->intValue = 0xC0A80114;
        hidden = &model.add(2, "HiddenFeature", root, 1);
        hidden->visibility = NodeVisibility_Invisible;
        timestamp = &model.add(2, "Timestamp", root, 1);
        timestamp->intValue = 123456789012LL;
        // Added long after the other image features, yet it belongs to ImageFormatControl. The
        // parent pointer decides the category, not the position in the walk.
        reverseX = &model.add(3, "ReverseX", imageFormat, 2);
        reverseX->intValue = 1;
        pocxp = &model.add(3, "PoCXPAutoActive", root, 1);
        pocxp->intValue = 1;
        start = &model.add(4, "AcquisitionStart", root, 1);
        userId = &model.add(6, "DeviceUserID", root, 1);
        userId->stringValue = reinterpret_cast<const uint8_t*>("Camera_1");
        // What GetParameter returns when the form reads back. These values must agree with the
        // descriptors above, or a refused edit would be put back to something the walk never
        // showed.
        model.values = {{"Width", 640}, {"OffsetX", 0}, {"GainSelector", 7}, {"PoCXPAutoActive", true}};
    }
};

class CountingDelegate : public VORNParametersFormDefaultDelegate {
public:
    QString ConstructDocumentationText(QtVariantProperty*) override { return QStringLiteral("line 1\nline 2"); }
    // Keeps the names in the order of the value reports, including the one the walk itself sends
    // for the selector, so a test's list starts with GainSelector.
    void ParameterValueUpdated(const NodeDescriptor& d) override { updated.push_back(d.name); }
    void ConstructParametersBrowserModelSpecifics() override { ++built; }
    void RefreshValues() override {
        ++refreshes;
        // Runs while the refresh is still in progress, which lets a test look at the form in that
        // state and call into it again.
        if (onRefresh) onRefresh();
    }
    void NewParameterModelSpecifics(const NodeDescriptor& d, QtVariantProperty*) override { entries.push_back(d.name); }
    std::vector<std::string> updated, entries;
    int built = 0, refreshes = 0;
    std::function<void()> onRefresh;
};

class ParametersForm : public ::testing::Test {
protected:
    // The settings are cleared before the form exists, so none left by an earlier test apply. The
    // connection is the route by which an edit reaches the model: a changed property emits
    // valueChanged, and processPropertyValueChanged writes it. Building comes last, since it needs
    // the model and reports to the delegate.
    void SetUp() override {
        PublishedSettings::cleared();
        form.reset(new VORNParametersBaseForm);
        form->SetModel(&tree.model);
        form->SetFormDelegate(&delegate);
        QObject::connect(form.get(), &VORNParametersBaseForm::valueChanged, form.get(),
                         &VORNParametersBaseForm::processPropertyValueChanged);
        form->ConstructParametersBrowser();
    }
    // Returns null when the form made no property of that name, which some tests expect.
    // childNames doesn't check for it, so it may be asked only about properties that exist.
    QtVariantProperty* prop(const char* name) const {
        QtProperty* p = form->propertyManager()->getProperty(name);
        return p ? form->propertyManager()->variantProperty(p) : nullptr;
    }
    QStringList childNames(const char* name) const {
        QStringList names;
        for (QtProperty* p : prop(name)->subProperties()) names << p->propertyName();
        return names;
    }
    QStringList topLevelNames() const {
        QStringList names;
        for (QtProperty* p : form->propertyBrowser()->properties()) names << p->propertyName();
        return names;
    }
    // Turns a stored descriptor into a value report. It works on a copy, so a test can alter it
    // without changing what the next walk reports.
    NodeDescriptor report(const NodeDescriptor& d) {
        NodeDescriptor v = d;
        v.reason = NewParameterValue;
        return v;
    }

    // Members are destroyed in reverse order: the form goes first, while its delegate and model
    // still exist.
    DeviceTree tree;
    CountingDelegate delegate;
    std::unique_ptr<VORNParametersBaseForm> form;
};

TEST_F(ParametersForm, WalkBuildsTypedPropertiesUnderCategoriesAndSelectors) {
    EXPECT_EQ(prop("Root"), nullptr);  // the root category makes nothing
    EXPECT_EQ(prop("HiddenFeature"), nullptr);
    EXPECT_EQ(topLevelNames(), (QStringList{"ImageFormatControl", "AnalogControl", "DeviceKey", "CurrentIPAddress",
                                            "Timestamp", "PoCXPAutoActive", "AcquisitionStart", "DeviceUserID"}));
    EXPECT_EQ(childNames("ImageFormatControl"), (QStringList{"Width", "OffsetX", "ReverseX"}));
    EXPECT_EQ(childNames("AnalogControl"), QStringList{"GainSelector"});
    EXPECT_EQ(childNames("GainSelector"), QStringList{"Gain"});

    const int group = QtVariantPropertyManager::groupTypeId();
    EXPECT_EQ(prop("ImageFormatControl")->propertyType(), group);
    QtVariantProperty* width = prop("Width");
    EXPECT_EQ(width->propertyType(), int(QVariant::Int));
    EXPECT_EQ(width->value().toInt(), 640);
    EXPECT_EQ(width->attributeValue("maximum").toInt(), INT_MAX);  // 4294967295 sets no maximum
    EXPECT_EQ(width->attributeValue("minimum").toInt(), 16);
    EXPECT_EQ(width->attributeValue("singleStep").toInt(), 16);
    EXPECT_EQ(prop("OffsetX")->attributeValue("maximum").toInt(), 2147483646);
    EXPECT_EQ(prop("OffsetX")->attributeValue("intBase").toInt(), 16);
    EXPECT_EQ(prop("Gain")->propertyType(), int(QVariant::Double));
    EXPECT_EQ(prop("Gain")->attributeValue("decimals").toInt(), 2);
    EXPECT_DOUBLE_EQ(prop("Gain")->value().toDouble(), 6.5);
    EXPECT_EQ(prop("DeviceKey")->propertyType(), int(QVariant::ByteArray));
    // The length is given explicitly because the value ends in a zero byte that a plain C string
    // would lose.
    EXPECT_EQ(prop("DeviceKey")->value().toByteArray(), QByteArray("\x0a\xff\x10\x00", 4));
    EXPECT_EQ(prop("CurrentIPAddress")->propertyType(), QtVariantPropertyManager::ipAddressTypeId());
    EXPECT_EQ(prop("CurrentIPAddress")->valueText(), "192.168.1.20");
    EXPECT_EQ(prop("Timestamp")->propertyType(), int(QVariant::String));
    EXPECT_EQ(prop("Timestamp")->value().toString(), "123456789012");
    EXPECT_EQ(prop("ReverseX")->value().toBool(), true);
    EXPECT_EQ(prop("AcquisitionStart")->propertyType(), QtVariantPropertyManager::commandTypeId());
    EXPECT_EQ(prop("DeviceUserID")->value().toString(), "Camera_1");
    EXPECT_TRUE(prop("Width")->canPersist());
    EXPECT_EQ(prop("Width")->toolTip(), "tip");
    EXPECT_EQ(prop("Width")->description(), "description");

    // Entries in report order; the value after them picks "Green".
    QtVariantProperty* sel = prop("GainSelector");
    EXPECT_EQ(sel->attributeValue("enumNames").toStringList(), (QStringList{"All", "Red", "Green", "Blue"}));
    // The position in this vector is the index the property stores, and the element is the number
    // the device uses. 7 is at position 2, 9 at position 3; an unknown number such as 42 falls
    // back to position 0.
    EXPECT_EQ(*form->FindEnum2ValuesVectorOfProperty(sel), (std::vector<long>{0, 5, 7, 9}));
    EXPECT_EQ(sel->value().toInt(), 2);
    EXPECT_EQ(form->FindEnumValueIndex(sel, 9), 3);
    EXPECT_EQ(form->FindEnumValueIndex(sel, 42), 0);
    auto* enumManager = qobject_cast<QtEnumPropertyManager*>(form->propertyManager()->propertyManager(sel));
    ASSERT_NE(enumManager, nullptr);
    // The enabled state per entry is kept by the inner enumeration manager, which knows its own
    // property and not the variant one around it, hence internalProp. The default true passed for
    // Blue makes a missing key fail the check.
    const QMap<QString, bool> enablers = enumManager->enumEnablers(form->propertyManager()->internalProp(sel));
    EXPECT_FALSE(enablers.value("Blue", true));  // not readable
    EXPECT_TRUE(enablers.value("Red", true));
    EXPECT_FALSE(sel->canPersist());  // a selector's value report removes its "Save" box

    EXPECT_EQ(delegate.entries, (std::vector<std::string>{"All", "Red", "Green", "Blue"}));
    EXPECT_EQ(delegate.built, 1);
}

TEST_F(ParametersForm, BuildingTwiceKeepsOneRegistrationAndNoDuplicates) {
    const int count = form->propertyManager()->properties().size();
    // The second build walks the same model again. It must replace the first result: one listener
    // registration, the same number of properties and four enumeration entries, not eight.
    form->ConstructParametersBrowser();
    EXPECT_EQ(tree.model.listenerCount(), 1u);
    EXPECT_EQ(form->propertyManager()->properties().size(), count);
    EXPECT_EQ(childNames("GainSelector"), QStringList{"Gain"});
    EXPECT_EQ(prop("GainSelector")->attributeValue("enumNames").toStringList().size(), 4);
}

TEST_F(ParametersForm, ValueReportsUpdateValueRangesAndState) {
    NodeDescriptor w = report(*tree.width);
    w.intValue = 1234;
    // Below the smallest int, so the minimum is limited to INT_MIN. The maximum in the same report
    // is still 4294967295 and shows as INT_MAX.
    w.intMin = -5000000000LL;
    w.isWritable = false;
    tree.model.notify(&w, 0);
    EXPECT_EQ(prop("Width")->value().toInt(), 1234);
    EXPECT_EQ(prop("Width")->attributeValue("maximum").toInt(), INT_MAX);
    EXPECT_EQ(prop("Width")->attributeValue("minimum").toInt(), INT_MIN);
    EXPECT_FALSE(prop("Width")->isEnabled());

    NodeDescriptor g = report(*tree.gain);
    g.floatInc = -1.0;
    g.floatValue = 12.0;
    tree.model.notify(&g, 0);
    EXPECT_DOUBLE_EQ(prop("Gain")->value().toDouble(), 12.0);
    EXPECT_DOUBLE_EQ(prop("Gain")->attributeValue("singleStep").toDouble(), 0.5);  // kept

    NodeDescriptor s = report(*tree.selector);
    s.intValue = 9;
    tree.model.notify(&s, 0);
    EXPECT_EQ(prop("GainSelector")->value().toInt(), 3);
    s.intValue = 1000;  // no such entry: the first choice
    tree.model.notify(&s, 0);
    EXPECT_EQ(prop("GainSelector")->value().toInt(), 0);

    NodeDescriptor b = report(*tree.reverseX);
    b.boolValue = false;
    tree.model.notify(&b, 0);
    EXPECT_FALSE(prop("ReverseX")->value().toBool());
    EXPECT_TRUE(tree.model.writes.empty());  // showing a value writes nothing back
    // Six names: the first comes from the walk in SetUp, the other five from the reports above.
    // The two reports for GainSelector are both passed on, even the one whose value matches no
    // entry.
    EXPECT_EQ(delegate.updated, (std::vector<std::string>{"GainSelector", "Width", "Gain", "GainSelector",
                                                          "GainSelector", "ReverseX"}));

    // A report for a feature without property is dropped; invisible ones too.
    NodeDescriptor h = report(*tree.hidden);
    tree.model.notify(&h, 0);
    EXPECT_EQ(delegate.updated.size(), 6u);
}

TEST_F(ParametersForm, ReportsFromADeviceThreadReachTheFormOnItsThreadInOrder) {
    // A device's monitor thread reports values while the report's texts live
    // only as long as the call: the form copies them and shows them on its own
    // thread, in the order reported.
    const size_t before = delegate.updated.size();
    // The thread calls the listener as the model would. The strings are overwritten with text of
    // equal length right after the call, so a form that kept the pointers would show X characters.
    std::thread device([this] {
        std::string name = "DeviceUserID";
        std::string text = "Line_7";
        NodeDescriptor u = report(*tree.userId);
        u.name = name.c_str();
        u.stringValue = reinterpret_cast<const uint8_t*>(text.c_str());
        tree.model.notify(&u, 0);
        text.assign(text.size(), 'X');  // the device's buffer is reused at once
        name.assign(name.size(), 'X');
        for (long long v : {100, 200, 300}) {
            NodeDescriptor w = report(*tree.width);
            w.intValue = v;
            tree.model.notify(&w, 0);
        }
    });
    device.join();
    // The join guarantees that all four reports have been delivered, but no events have run on
    // this thread since, so the old value must still be there.
    EXPECT_EQ(prop("Width")->value().toInt(), 640) << "nothing is shown from the device's thread";
    // Runs the event loop until the last report is shown. As reports keep their order, the earlier
    // ones are done by then and need no waiting of their own.
    QTRY_COMPARE_WITH_TIMEOUT(prop("Width")->value().toInt(), 300, 5000);
    EXPECT_EQ(prop("DeviceUserID")->value().toString(), QStringLiteral("Line_7"));
    // The three Width reports must arrive one by one; merging them into the latest value would
    // shorten this list.
    EXPECT_EQ(std::vector<std::string>(delegate.updated.begin() + long(before), delegate.updated.end()),
              (std::vector<std::string>{"DeviceUserID", "Width", "Width", "Width"}));
}

TEST_F(ParametersForm, EnumerationEditWritesTheEntryValueAndRoundTrips) {
    // The property takes an index while the model receives the entry's number: index 1 is Red, so
    // 5 is written.
    prop("GainSelector")->setValue(1);  // "Red", as an editor sets it
    ASSERT_EQ(tree.model.writes.size(), 1u);
    EXPECT_EQ(tree.model.writes[0].first, "GainSelector");
    EXPECT_EQ(tree.model.writes[0].second.toLongLong(), 5);
    EXPECT_EQ(prop("GainSelector")->value().toInt(), 1);
    EXPECT_TRUE(prop("GainSelector")->isPersistent());
    // The device reports the value it took: the choice follows.
    NodeDescriptor s = report(*tree.selector);
    s.intValue = 5;
    tree.model.notify(&s, 0);
    EXPECT_EQ(prop("GainSelector")->value().toInt(), 1);
}

TEST_F(ParametersForm, RefusedOrClampedWritesArePutBackFromTheReadBack) {
    tree.model.refused.insert("Width");
    prop("Width")->setValue(800);
    ASSERT_EQ(tree.model.writes.size(), 1u);
    // The model rejected 800 and kept 640. The form reads that back, so the display never stays on
    // a value the device doesn't have.
    EXPECT_EQ(prop("Width")->value().toInt(), 640);
    tree.model.clampTo["OffsetX"] = 100;
    prop("OffsetX")->setValue(300);
    EXPECT_EQ(prop("OffsetX")->value().toInt(), 100);
    // One write per edit. Putting a value back also changes the property, and if that counted as
    // an edit there would be more than two.
    EXPECT_EQ(tree.model.writes.size(), 2u);  // putting back writes nothing
}

TEST_F(ParametersForm, SwitchingOffAutomaticPoCXPAsksFirst) {
    // No comes first on purpose of the state it leaves: the property returns to true, so setting
    // it to false in the second pass is a change again and asks again.
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer);
        QString title;
        // Must be queued before the edit. setValue returns only after the modal box has closed,
        // and the timer fires inside the box's own event loop, where it reads the title and
        // presses the button.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            box->button(answer)->click();
        });
        tree.model.writes.clear();
        prop("PoCXPAutoActive")->setValue(false);
        EXPECT_EQ(title, "Disabling automatic PoCXP");
        if (answer == QMessageBox::No) {
            EXPECT_TRUE(tree.model.writes.empty());
            EXPECT_TRUE(prop("PoCXPAutoActive")->value().toBool());  // back to the device's value
        } else {
            ASSERT_EQ(tree.model.writes.size(), 1u);
            EXPECT_FALSE(tree.model.writes[0].second.toBool());
            EXPECT_FALSE(prop("PoCXPAutoActive")->value().toBool());
        }
    }
}

TEST_F(ParametersForm, RefreshRequestsGoToTheDelegateOnceAtATime) {
    // A callback without a descriptor carries no value; the form answers it by asking the delegate
    // to refresh.
    tree.model.notify(nullptr, 5);
    EXPECT_EQ(delegate.refreshes, 1);
    auto* button = form->findChild<QPushButton*>("m_pPushButtonRefresh");
    ASSERT_NE(button, nullptr);
    // While the delegate refreshes, the button is disabled and a further call to the click slot is
    // dropped. The count below therefore goes from 1 to 2 and not to 3.
    delegate.onRefresh = [&] {
        EXPECT_FALSE(button->isEnabled());
        form->on_m_pPushButtonRefresh_clicked();  // a click delivered meanwhile
    };
    button->click();
    EXPECT_EQ(delegate.refreshes, 2);
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(ParametersForm, LoadedConfigurationIsReplayedIntoHistoryAndMarked) {
    tree.model.loaded = {"Width", "GainSelector", "NoSuchFeature"};
    // SetUp built the form with an empty list, so a second build is needed to pick up the loaded
    // names. All three are saved to the history, but only names that have a property can be
    // marked; OffsetX isn't in the list and stays unmarked.
    form->ConstructParametersBrowser();
    ASSERT_EQ(tree.model.saved.size(), 3u);
    EXPECT_EQ(tree.model.saved[0].second.toInt(), 640);
    EXPECT_TRUE(prop("Width")->isPersistent());
    EXPECT_TRUE(prop("GainSelector")->isPersistent());
    EXPECT_FALSE(prop("OffsetX")->isPersistent());
}

TEST_F(ParametersForm, DocumentationShowsTheDelegateTextOfTheCurrentProperty) {
    form->SetCodeSampleVisible(true);
    QtTreePropertyBrowser* browser = form->propertyBrowser();
    browser->setCurrentItem(browser->items(prop("Timestamp")).value(0));
    auto* doc = form->findChild<QTextEdit*>("m_pTextEditCodeSample");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->toPlainText(), "line 1\nline 2");
    // The form accepts having no delegate and shows a fixed text instead. The section is updated
    // by hand afterwards, because the current item hasn't changed.
    form->SetFormDelegate(nullptr);
    form->UpdateDocSection(prop("Timestamp"));
    EXPECT_EQ(doc->toPlainText(), "not provided");
}

TEST_F(ParametersForm, ClosingTheDeviceAndDestroyingTheModel) {
    // Closing the device removes the properties but keeps the registration, so the form can be
    // built again from the same model.
    form->onDeviceClosed();
    EXPECT_TRUE(form->propertyManager()->properties().isEmpty());
    EXPECT_EQ(tree.model.listenerCount(), 1u);
    {
        // The model lives only in this block. Its destruction notifies the form, which drops its
        // pointer but keeps the properties, so Width can still be edited below. The next build
        // finds no model and leaves the form empty.
        auto model = std::make_unique<DeviceTree>();
        form->SetModel(&model->model);
        form->ConstructParametersBrowser();
        EXPECT_NE(prop("Width"), nullptr);
    }  // the model goes: the form forgets it
    prop("Width")->setValue(32);  // no model: nothing written, no crash
    form->ConstructParametersBrowser();
    EXPECT_TRUE(form->propertyManager()->properties().isEmpty());
}

TEST_F(ParametersForm, ModelWithoutListenersAndListenerRegisteredTwice) {
    // Both listeners are declared outside the block below, since the model calls Destroying on
    // those still registered when it ends. Registering a twice must still give one call, and
    // removing b a second time must do no harm.
    struct Listener : VORN_ParameterListenner {
        void ParameterCallback(const VORN_ParameterModel*, const NodeDescriptor*, int) override {}
        void Destroying() override { ++destroying; }
        int destroying = 0;
    } a, b;
    {
        FakeModel model;
        model.RegisterParameterListenner(&a);
        model.RegisterParameterListenner(&a);
        model.RegisterParameterListenner(&b);
        model.UnregisterParameterListenner(&b);
        model.UnregisterParameterListenner(&b);
        EXPECT_EQ(model.listenerCount(), 1u);
    }
    EXPECT_EQ(a.destroying, 1);
    EXPECT_EQ(b.destroying, 0);
}

// interface type x representation x 64-bit switch -> property type and the
// attributes it carries.
TEST(ParametersFormBuild, TypeTable) {
    struct Case {
        int type;
        int representation;
        const char* name;
        bool int64;
        int propertyType;
        int intBase;  // -1: not looked at; decimal is 0 (int) or 10 (64-bit)
    } cases[] = {
        {2, 7, "Width", false, QVariant::Int, 0},
        {2, 4, "Width", false, QVariant::Int, 16},
        {2, 7, "Width", true, QVariant::LongLong, 10},
        {2, 4, "Width", true, QVariant::LongLong, 16},
        {2, 5, "Width", true, QtVariantPropertyManager::ipAddressTypeId(), -1},
        {2, 6, "Width", false, QtVariantPropertyManager::macAddressTypeId(), -1},
        {2, 7, "Timestamp", false, QVariant::String, -1},
        {2, 7, "TimestampLatchValue", false, QVariant::String, -1},
        {2, 7, "Timestamp", true, QVariant::LongLong, 10},
        {3, 7, "B", false, QVariant::Bool, -1},
        {4, 7, "C", true, QtVariantPropertyManager::commandTypeId(), -1},
        {5, 7, "F", false, QVariant::Double, -1},
        {6, 7, "S", false, QVariant::String, -1},
        {7, 7, "R", false, QVariant::ByteArray, -1},
        {9, 7, "E", false, QtVariantPropertyManager::enumTypeId(), -1},
        {8, 7, "Cat", false, QtVariantPropertyManager::groupTypeId(), -1},
        {11, 7, "Port", false, 0, -1},  // no property
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(c.type) + " repr " +
                     std::to_string(c.representation) + (c.int64 ? " 64-bit" : ""));
        PublishedSettings& s = PublishedSettings::cleared();
        // Set before the form is created, so the switch is in place when it builds its properties.
        // With it, Timestamp becomes a 64-bit number; without it, a string.
        s.internal.setValue("_alpha/GUI.ParameterBrowsers.Grabber.Integer64Bit", c.int64);
        FakeModel model;
        NodeDescriptor& d = model.add(c.type, c.name, nullptr, 1);
        d.representation = c.representation;
        // Both bounds lie outside the int range but fit in 64 bits, so the same descriptor shows
        // limiting in the int rows and exact values in the 64-bit rows.
        d.intMin = -3000000000LL;
        d.intMax = 3000000000LL;
        d.intValue = 77;
        VORNParametersBaseForm form;
        form.SetModel(&model);
        form.ConstructParametersBrowser();
        QtProperty* p = form.propertyManager()->getProperty(c.name);
        // A property type of 0 in the table means that no property may exist, and the checks below
        // would have nothing to look at.
        if (!c.propertyType) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        QtVariantProperty* v = form.propertyManager()->variantProperty(p);
        EXPECT_EQ(v->propertyType(), c.propertyType);
        if (c.intBase >= 0) {
            EXPECT_EQ(v->attributeValue("intBase").toInt(), c.intBase);
        }
        if (c.propertyType == QVariant::LongLong) {
            EXPECT_EQ(v->attributeValue("minimum").toLongLong(), -3000000000LL);
            EXPECT_EQ(v->value().toLongLong(), 77);
        }
        if (c.propertyType == QVariant::Int) {
            EXPECT_EQ(v->attributeValue("minimum").toInt(), INT_MIN);  // clamped, not truncated
            EXPECT_EQ(v->value().toInt(), 77);
        }
    }
    // Removes the 64-bit switch, which would otherwise remain for tests that run later in the same
    // process.
    PublishedSettings::cleared();
}

// A device's feature names are text, not markup: the system messages that
// name them show them as they are.
TEST(ParametersFormBuild, DeviceTextsInSystemMessagesAreEscaped) {
    PublishedSettings::cleared();
    FakeModel model;
    model.add(11, "<b>Port</b>&x", nullptr, 1);  // a port makes no property: a warning names it
    QString captured;
    QTextStream* stream = systemMessagesStream();
    // The message stream is shared by the program, so its device is remembered here and restored
    // before captured goes out of scope. The form lives inside the block, so the messages of its
    // whole life are caught.
    QIODevice* previous = stream->device();
    stream->setString(&captured, QIODevice::WriteOnly);
    {
        VORNParametersBaseForm form;
        form.SetModel(&model);
        form.ConstructParametersBrowser();
    }
    stream->setDevice(previous);
    // Markup characters must arrive as entities, the ampersand too. The check after it makes sure
    // that the raw tag appears nowhere else in the captured text.
    EXPECT_TRUE(captured.contains(QStringLiteral("parameter &lt;b&gt;Port&lt;/b&gt;&amp;x"))) << captured.toStdString();
    EXPECT_FALSE(captured.contains(QStringLiteral("<b>"))) << captured.toStdString();
}

}  // namespace ParametersForm_test
