// The tree browser of a GenICam form, built through the variant layer: the
// in-cell editors of each type, the Save column and the search filters.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include "GenicamForm.h"
#include "QLongLongSpinBox.h"
#include "QxtBaseSpinBox.h"

namespace GenicamBrowser_test {

// The valueChanged notifications of the form's manager for one property.
QList<QVariant> valuesOf(const QSignalSpy& spy, QtProperty* property) {
    QList<QVariant> values;
    for (const QList<QVariant>& args : spy)
        if (args.at(0).value<QtProperty*>() == property) values.append(args.at(1));
    return values;
}

class GenicamBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        qRegisterMetaType<QtProperty*>("QtProperty*");
        form.browser->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.browser.get()));
    }

    // Opens the "Value" cell of the property's first row.
    template <typename Editor>
    Editor* openEditor(QtProperty* property) {
        const QList<QtBrowserItem*> items = form.browser->items(property);
        if (items.isEmpty()) return nullptr;
        form.browser->editItem(items.first());
        QApplication::processEvents();
        return form.tree()->findChild<Editor*>();
    }

    GenicamForm form;
};

TEST_F(GenicamBrowser, RowsShowEveryTypeInThreeColumns) {
    QTreeWidget* tree = form.tree();
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->columnCount(), 3);
    EXPECT_EQ(tree->headerItem()->text(0), "Feature Name");
    EXPECT_EQ(tree->headerItem()->text(1), "Value");
    EXPECT_EQ(tree->headerItem()->text(2), "Save");

    const struct {
        const char* name;
        const char* value;
    } expected[] = {
        {"Width", "0x500"},
        {"RegisterAddress", "0x10000"},
        {"ExposureTime", "125.500"},
        {"ReverseX", "False"},
        {"DeviceUserID", "Camera_1"},
        {"DeviceKey", "0A FF 10 "},
        {"AcquisitionStart", "Execute"},
        {"CurrentIPAddress", "192.168.1.20"},
        {"MACAddress", "00:0A:1B:2C:3D:4E"},
        {"PixelFormat", "Mono8"},
        {"Options", "Binning|Crop"},
        {"Crop", "True"},
    };
    for (const auto& e : expected) {
        QTreeWidgetItem* row = form.row(e.name);
        ASSERT_NE(row, nullptr) << e.name;
        EXPECT_EQ(row->text(1).toStdString(), e.value) << e.name;
    }
    // A group has no value and spans the columns; rows with children are
    // shown expanded.
    EXPECT_TRUE(form.row("Transport")->isFirstColumnSpanned());
    EXPECT_FALSE(form.row("Width")->isFirstColumnSpanned());
    EXPECT_TRUE(form.row("Transport")->isExpanded());
    EXPECT_TRUE(form.row("Device")->isExpanded());
    EXPECT_TRUE(form.row("Options")->isExpanded());
    EXPECT_TRUE(form.row("Transport")->text(1).isEmpty());
}

TEST_F(GenicamBrowser, HexInt64EditCommitsOnceOnReturn) {
    QSignalSpy spy(&form.manager, &QtVariantPropertyManager::valueChanged);
    QLongLongSpinBox* editor = openEditor<QLongLongSpinBox>(form.address);
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "1F");
    EXPECT_TRUE(valuesOf(spy, form.address).isEmpty()) << "no value before the edit is committed";
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(form.tree()->findChild<QLongLongSpinBox*>() == nullptr);  // the editor closed

    const QList<QVariant> values = valuesOf(spy, form.address);
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values.first().userType(), QMetaType::LongLong);
    EXPECT_EQ(values.first(), QVariant(qlonglong(31)));
    EXPECT_EQ(form.row("RegisterAddress")->text(1), "0x1F");
}

TEST_F(GenicamBrowser, HexIntEditorShowsPrefixAndUpperCase) {
    QxtBaseSpinBox* editor = openEditor<QxtBaseSpinBox>(form.width);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->base(), 16);
    EXPECT_EQ(editor->text(), "0x500");
    editor->selectAll();
    QTest::keyClicks(editor, "abc");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(form.width->value(), QVariant(0xABC));
}

TEST_F(GenicamBrowser, DisabledEnumEntryCannotBeChosen) {
    QComboBox* combo = openEditor<QComboBox>(form.pixelFormat);
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 3);
    QStandardItemModel* model = qobject_cast<QStandardItemModel*>(combo->model());
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->item(0)->isEnabled());
    EXPECT_FALSE(model->item(1)->isEnabled());
    EXPECT_TRUE(model->item(2)->isEnabled());

    // The key that moves to the next entry skips the disabled one.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(form.pixelFormat->value(), QVariant(2));
    QTest::keyClick(combo, Qt::Key_Up);
    EXPECT_EQ(form.pixelFormat->value(), QVariant(0));
}

TEST_F(GenicamBrowser, EveryCommandPressIsOneNotification) {
    QSignalSpy spy(&form.manager, &QtVariantPropertyManager::valueChanged);
    QPushButton* button = openEditor<QPushButton>(form.start);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Execute");
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(valuesOf(spy, form.start).size(), 2);
}

TEST_F(GenicamBrowser, SaveBoxesOnPersistableRowsFollowBothRows) {
    // Rows of properties that cannot persist have no box.
    EXPECT_FALSE(form.row("AcquisitionStart")->data(2, Qt::CheckStateRole).isValid());
    EXPECT_FALSE(form.row("Transport")->data(2, Qt::CheckStateRole).isValid());
    EXPECT_FALSE(form.row("Device")->data(2, Qt::CheckStateRole).isValid());
    EXPECT_EQ(form.row("Width")->checkState(2), Qt::Unchecked);

    // ExposureTime shown a second time, under Transport.
    form.transport->addSubProperty(form.exposure);
    const QList<QTreeWidgetItem*> rows = form.rows("ExposureTime");
    ASSERT_EQ(rows.size(), 2);

    form.exposure->setPersistent(true);
    for (QTreeWidgetItem* row : rows) EXPECT_EQ(row->checkState(2), Qt::Checked);

    // A click on one box (the check state the view writes) reaches both rows.
    rows.at(1)->setCheckState(2, Qt::Unchecked);
    EXPECT_FALSE(form.exposure->isPersistent());
    for (QTreeWidgetItem* row : rows) EXPECT_EQ(row->checkState(2), Qt::Unchecked);

    // A property that becomes persistable gets its box at the refresh.
    form.start->setCanPersist(true);
    EXPECT_EQ(form.row("AcquisitionStart")->checkState(2), Qt::Unchecked);
}

TEST_F(GenicamBrowser, FilterShowsMatchesWithExpandedAncestors) {
    QTreeWidgetItem* transport = form.row("Transport");
    transport->setExpanded(false);

    // By name: a row inside a collapsed group.
    form.browser->setFilterEx("macaddr", Qt::MatchFlags(), QtTreePropertyBrowser::NameColumn);
    EXPECT_FALSE(form.row("MACAddress")->isHidden());
    EXPECT_FALSE(transport->isHidden());
    EXPECT_TRUE(transport->isExpanded());
    EXPECT_FALSE(form.row("Device")->isHidden());
    EXPECT_TRUE(form.row("Width")->isHidden());
    EXPECT_TRUE(form.row("CurrentIPAddress")->isHidden());

    // A category whose own name matches but none of whose rows match is hidden.
    form.browser->setFilterEx("Transport", Qt::MatchFlags(), QtTreePropertyBrowser::NameColumn);
    EXPECT_TRUE(transport->isHidden());

    // By value, and both columns.
    form.browser->setFilterEx("192.168", Qt::MatchFlags(), QtTreePropertyBrowser::ValueColumn);
    EXPECT_FALSE(form.row("CurrentIPAddress")->isHidden());
    EXPECT_TRUE(form.row("MACAddress")->isHidden());
    form.browser->setFilterEx("192.168", Qt::MatchFlags(), QtTreePropertyBrowser::NameColumn);
    EXPECT_TRUE(form.row("CurrentIPAddress")->isHidden());
    form.browser->setFilterEx("0x", Qt::MatchFlags(),
                              QtTreePropertyBrowser::NameColumn | QtTreePropertyBrowser::ValueColumn);
    EXPECT_FALSE(form.row("Width")->isHidden());
    EXPECT_FALSE(form.row("RegisterAddress")->isHidden());
    EXPECT_TRUE(form.row("ExposureTime")->isHidden());

    // Starts-with and case.
    form.browser->setFilterEx("width", Qt::MatchStartsWith, QtTreePropertyBrowser::NameColumn);
    EXPECT_FALSE(form.row("Width")->isHidden());
    form.browser->setFilterEx("idth", Qt::MatchStartsWith, QtTreePropertyBrowser::NameColumn);
    EXPECT_TRUE(form.row("Width")->isHidden());
    form.browser->setFilterEx("width", Qt::MatchCaseSensitive, QtTreePropertyBrowser::NameColumn);
    EXPECT_TRUE(form.row("Width")->isHidden());

    // No column selected: nothing matches; an empty text shows every row.
    form.browser->setFilterEx("Width", Qt::MatchFlags(), QtTreePropertyBrowser::ColumnFlags());
    EXPECT_TRUE(form.row("Width")->isHidden());
    form.browser->setFilterEx(QString(), Qt::MatchFlags(), QtTreePropertyBrowser::ColumnFlags());
    for (QTreeWidgetItemIterator it(form.tree()); *it; ++it) EXPECT_FALSE((*it)->isHidden()) << (*it)->text(0).toStdString();
    EXPECT_TRUE(transport->isExpanded());

    // setFilter: names containing the text in any case.
    form.browser->setFilter("ADDRESS");
    EXPECT_FALSE(form.row("RegisterAddress")->isHidden());
    EXPECT_FALSE(form.row("MACAddress")->isHidden());
    EXPECT_TRUE(form.row("Width")->isHidden());
}

}  // namespace GenicamBrowser_test
