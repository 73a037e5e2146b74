// The parameter form's tools around its tree: the search filter and its
// options, Escape, bookmarks kept in the public store and restored after a
// rebuild, the visibility row and the documentation drawn once per feature.
#include <gtest/gtest.h>

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QTextEdit>

#include <deque>

#include "../VNLogger/VNLogCapture.h"
#include "PublishedSettings.h"
#include "QtBrowserItem.h"
#include "QtTreePropertyBrowser.h"
#include "QtVariantPropertyManager.h"
#include "VORNParametersBaseForm.h"
#include "VORN_ParameterModel.h"

namespace FormTools_test {

// A camera of three features under one category, reported by each walk.
class WalkModel : public VORN_ParameterModel {
public:
    // A parent must be added before its children: add() takes the parent's address, and the walk
    // reports nodes in the order they were added.
    WalkModel() {
        root = add(8, "Root", "Root", nullptr, 0);
        category = add(8, "AnalogControl", "Analog Control", &nodes[root], 1);
        add(9, "GainSelector", "Gain Selector", &nodes[category], 2);
        add(5, "AnalogGain", "Analog Gain", &nodes[category], 2);
        add(5, "ExposureTime", "Exposure Time", &nodes[category], 2);
    }
    // Returns an index rather than a pointer, so the constructor can name the node again as the
    // parent of later ones.
    size_t add(int type, const char* name, const char* display, const NodeDescriptor* parent, int depth) {
        NodeDescriptor d{};
        d.reason = NewParameter;
        d.interfaceType = type;
        d.name = name;
        d.displayName = display;
        d.isAvailable = d.isWritable = d.isReadable = true;
        d.representation = 7;
        d.visibility = NodeVisibility_Beginner;
        d.floatMax = 100;
        d.intMax = 0;
        d.parent = parent;
        d.selectorValue = -1;
        nodes.push_back(d);
        depths.push_back(depth);
        return nodes.size() - 1;
    }
    // Reports synchronously and from the start on each call, parents ahead of their children. A
    // second call replays the same descriptors at the same addresses, which is what rebuilding a
    // form relies on.
    int GetParameterDefinitions() override {
        for (size_t i = 0; i < nodes.size(); ++i)
            for (VORN_ParameterListenner* l : m_listenners) l->ParameterCallback(this, &nodes[i], depths[i]);
        return 0x3000;
    }
    // Accepts and drops the value; GetParameter() below answers with an invalid QVariant whatever
    // was set.
    bool SetParameter(const QString&, const QVariant&) override { return true; }
    QVariant GetParameter(const QString&) override { return QVariant(); }
    bool SaveParameterInHistory(const QString&, const QVariant&) override { return true; }
    bool GetPixelFormat(_VIDEO_PIXELIF*, int*) override { return false; }
    int InvalidateParameters() override { return 0x3000; }
    int GetLoadedConfigurationParameters(VORN::NodesHistory&) override { return 0x3000; }

    // A deque, because the descriptors hold pointers to one another: push_back leaves references
    // to existing elements valid, where a growing vector would move them.
    std::deque<NodeDescriptor> nodes;
    std::vector<int> depths;
    size_t root, category;
};

class CountingDocs : public VORNParametersFormDefaultDelegate {
public:
    // The text is the same for each property, so only the counter tells whether the form asked
    // again or reused what it had drawn.
    QString ConstructDocumentationText(QtVariantProperty*) override {
        ++asked;
        return QStringLiteral("first\nsecond");
    }
    int asked = 0;
};

class FormTools : public ::testing::Test {
protected:
    // The store is reset before the form is given anything, so bookmarks from another test cannot
    // appear. Model and delegate are set before the browser is constructed from them.
    void SetUp() override {
        PublishedSettings::cleared();
        form.SetModel(&model);
        form.SetFormDelegate(&docs);
        form.SetLineEditSearchVisible(true);
        form.SetCodeSampleVisible(true);
        form.ConstructParametersBrowser();
        // The clear button fades in with an animation of no parent that
        // frees itself only when it ends; typed text needs no clear button.
        form.findChild<QLineEdit*>(QStringLiteral("m_pLineEditSearch"))->setClearButtonEnabled(false);
    }
    // Gives the property's first browser item, or null when the name is unknown or has no item.
    QtBrowserItem* item(const char* name) {
        QtProperty* p = form.propertyManager()->getProperty(QLatin1String(name));
        return p ? form.propertyBrowser()->items(p).value(0) : nullptr;
    }
    // Passes the item on unchecked, so the name must belong to a feature that is in the tree.
    bool shown(const char* name) { return form.propertyBrowser()->isItemVisible(item(name)); }
    // Sends key events instead of calling setText(), which would not emit textEdited. The filter
    // seen afterwards is the one for the whole text.
    void type(const QString& text) {
        auto* line = form.findChild<QLineEdit*>(QStringLiteral("m_pLineEditSearch"));
        line->clear();
        QTest::keyClicks(line, text);
    }
    // Finds an action by its exact visible text. The tests use the result directly, so the wording
    // and case must match the form's.
    QAction* option(const char* text) {
        for (QAction* a : form.findChildren<QAction*>())
            if (a->text() == QLatin1String(text)) return a;
        return nullptr;
    }

    // The form is declared last and therefore destroyed first, while the model and the delegate it
    // was given still exist.
    WalkModel model;
    CountingDocs docs;
    VORNParametersBaseForm form;
};

TEST_F(FormTools, SearchFiltersTheNameColumn) {
    ASSERT_NE(item("GainSelector"), nullptr);
    // With this option "gain" matches GainSelector, whatever the case, but not AnalogGain, where
    // it stands at the end.
    option("Starts with")->setChecked(true);
    type(QStringLiteral("gain"));
    EXPECT_TRUE(shown("GainSelector"));
    EXPECT_FALSE(shown("AnalogGain"));
    EXPECT_FALSE(shown("ExposureTime"));
    // The category's own name does not start with "gain"; it stays visible because a row below it
    // matches.
    EXPECT_TRUE(shown("AnalogControl"));
    // Toggling an option filters again with the text already typed: "gain" no longer equals the
    // "Gain" of GainSelector.
    option("Case Sensitive")->setChecked(true);
    EXPECT_FALSE(shown("GainSelector"));
    option("Case Sensitive")->setChecked(false);
    option("Starts with")->setChecked(false);
    EXPECT_TRUE(shown("GainSelector"));
    EXPECT_TRUE(shown("AnalogGain"));
    EXPECT_FALSE(shown("ExposureTime"));

    // Escape empties the line; the tree keeps its filter until the next edit.
    auto* line = form.findChild<QLineEdit*>(QStringLiteral("m_pLineEditSearch"));
    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_TRUE(line->text().isEmpty());
    EXPECT_FALSE(shown("ExposureTime"));
    // Typed straight into the line, already emptied by Escape. The single letter occurs in
    // ExposureTime, so the row returns.
    QTest::keyClicks(line, QStringLiteral("e"));
    EXPECT_TRUE(shown("ExposureTime"));
}

TEST_F(FormTools, BookmarksAreKeptAndRestored) {
    PublishedSettings& settings = PublishedSettings::instance();
    const QString key = QStringLiteral("_conf/CameraParametersForm.BookmarkedProperties");
    // The path becomes the middle part of the key above, between "_conf/" and
    // ".BookmarkedProperties".
    form.SetSettingsPath(QStringLiteral("CameraParametersForm"));
    form.propertyBrowser()->setCurrentItem(item("ExposureTime"));
    // The toggle acts on the current item, so the selection must come first. The list holds three
    // fixed actions, then one per bookmark, hence 4 here and index 3 for the first bookmark.
    form.bookmarkActions()[0]->trigger();
    ASSERT_EQ(form.bookmarkActions().size(), 4);
    EXPECT_EQ(form.bookmarkActions()[3]->text(), "ExposureTime (Exposure Time)");
    EXPECT_EQ(settings.user.value(key).toStringList(), QStringList{"ExposureTime"});
    form.bookmarkActions()[0]->trigger();
    EXPECT_EQ(form.bookmarkActions().size(), 3);
    EXPECT_TRUE(settings.user.value(key).toStringList().isEmpty());

    // A new form after a rebuild: the bookmark is restored once and selects
    // the new item. Each inserted item is logged once, its line number put
    // in front by the logger alone. The bookmark tools log through the
    // form's own logger, whose level key governs them.
    VNTest::CaptureChannel::Ptr capture(new VNTest::CaptureChannel);
    // Capturing starts after the first add and remove, so the texts come from the next toggle and
    // from the second form.
    VNTest::captureLogger("VORNParametersBaseForm", Poco::Message::PRIO_TRACE, capture);
    // The previous toggle emptied the stored list; this one fills it again for the second form to
    // restore.
    form.bookmarkActions()[0]->trigger();
    bool bookmarkLogged = false;
    for (const std::string& text : capture->texts())
        bookmarkLogged = bookmarkLogged || text.find("Bookmarked: ExposureTime (Exposure Time)") != std::string::npos;
    EXPECT_TRUE(bookmarkLogged);
    VORNParametersBaseForm again;
    again.SetModel(&model);
    again.SetSettingsPath(QStringLiteral("CameraParametersForm"));
    again.ConstructParametersBrowser();
    // Constructing twice must still leave 4 actions; restoring the bookmark on each construction
    // would give 5.
    again.ConstructParametersBrowser();
    ASSERT_EQ(again.bookmarkActions().size(), 4);
    again.bookmarkActions()[3]->trigger();
    ASSERT_NE(again.propertyBrowser()->currentItem(), nullptr);
    EXPECT_EQ(again.propertyBrowser()->currentItem()->property()->propertyName(), "ExposureTime");
    int insertions = 0;
    for (const std::string& text : capture->texts()) {
        if (text.find("[873]: ") == std::string::npos) continue;
        ++insertions;
        EXPECT_NE(text.find("{on_inserted}[873]: "), std::string::npos) << text;
    }
    // Without this the loop would pass when no text carried the marker at all.
    EXPECT_GT(insertions, 0);

    again.bookmarkActions()[1]->trigger();  // Remove all
    EXPECT_EQ(again.bookmarkActions().size(), 3);
    EXPECT_TRUE(again.bookmarkActions()[2]->isSeparator());
    // A missing key would also read as an empty list, so the key's presence is checked separately.
    EXPECT_TRUE(settings.user.contains(key));
    EXPECT_TRUE(settings.user.value(key).toStringList().isEmpty());

    // The menu opens below the search line with the fixed entries first.
    int menus = 0;
    // Replaces the showing of the menu, so the test can look at its entries without a popup
    // waiting for input.
    form.runMenu = [&](QMenu& menu, const QPoint&) {
        ++menus;
        EXPECT_EQ(menu.actions().value(0)->text(), "Toggle Bookmark for current parameter");
    };
    form.onBookmarksTriggered();
    EXPECT_EQ(menus, 1);
}

TEST_F(FormTools, VisibilityRow) {
    form.SetVisibilities({{QStringLiteral("Beginner"), 1}, {QStringLiteral("Expert"), 2}, {QStringLiteral("Guru"), 3}});
    auto* grid = form.findChild<QGridLayout*>(QStringLiteral("gridLayoutVisibility"));
    ASSERT_NE(grid, nullptr);
    auto* slider = form.findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    // Slider positions count from 0, so three visibilities give a maximum of 2.
    EXPECT_EQ(slider->maximum(), 2);
    int row, column, rowSpan, columnSpan;
    grid->getItemPosition(grid->indexOf(slider), &row, &column, &rowSpan, &columnSpan);
    // Each visibility takes two grid columns: 3 * 2 = 6. The labels sit in the row below at
    // columns 0, 2 and 4.
    EXPECT_EQ(columnSpan, 6);
    const char* texts[] = {"Beginner", "Expert", "Guru"};
    for (int i = 0; i < 3; ++i) {
        QLabel* label = nullptr;
        for (QLabel* l : form.findChildren<QLabel*>())
            if (l->text() == QLatin1String(texts[i])) label = l;
        ASSERT_NE(label, nullptr);
        grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(row, 1);
        EXPECT_EQ(column, 2 * i);
    }
}

TEST_F(FormTools, DocumentationIsDrawnOncePerFeature) {
    QTextEdit* view = form.codeSampleView();
    form.propertyBrowser()->setCurrentItem(item("ExposureTime"));
    EXPECT_EQ(docs.asked, 1);
    EXPECT_EQ(view->toPlainText(), "first\nsecond");
    // Drawing the feature already on view must not ask the delegate again, while
    // UpdateDocSection() below asks even though the feature is unchanged.
    form.DrawCodeSample(form.propertyManager()->variantProperty(item("ExposureTime")->property()));
    EXPECT_EQ(docs.asked, 1);
    form.UpdateDocSection(form.propertyManager()->variantProperty(item("ExposureTime")->property()));
    EXPECT_EQ(docs.asked, 2);
    // A category gets the placeholder text without a question to the delegate, so the count stays
    // at 2.
    form.propertyBrowser()->setCurrentItem(item("AnalogControl"));
    EXPECT_TRUE(view->toPlainText().contains("Select a parameter to see related documentation"));
    EXPECT_EQ(docs.asked, 2);
}

}  // namespace FormTools_test
