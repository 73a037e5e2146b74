// The tree browser under the user's hands: keys and clicks that open
// editors, disabled rows, current items, and column resizing inside the
// table; the value texts and swatches of the browser utilities.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include "GenicamForm.h"
#include "QLongLongSpinBox.h"
#include "QtPropertyBrowserUtils.h"
#include "QxtBaseSpinBox.h"

namespace TreeInteraction_test {

class TreeInteraction : public ::testing::Test {
protected:
    void SetUp() override {
        form.browser->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.browser.get()));
        tree = form.tree();
    }
    QWidget* openEditor() const { return QApplication::focusWidget(); }

    GenicamForm form;
    QTreeWidget* tree = nullptr;
};

TEST_F(TreeInteraction, ReturnOnTheNameCellOpensTheValueEditor) {
    tree->setCurrentItem(form.row("Width"), 0);
    QTest::keyClick(tree, Qt::Key_Return);
    QTRY_VERIFY(tree->findChild<QxtBaseSpinBox*>() != nullptr);
    EXPECT_EQ(tree->currentColumn(), 1);
}

TEST_F(TreeInteraction, AClosedEditorLetsTheNextOneOpen) {
    tree->setCurrentItem(form.row("Width"), 1);
    QTest::keyClick(tree, Qt::Key_Return);
    QxtBaseSpinBox* first = nullptr;
    QTRY_VERIFY((first = tree->findChild<QxtBaseSpinBox*>()) != nullptr);
    QTest::keyClick(first, Qt::Key_Return);  // commits and closes
    QTRY_VERIFY(tree->findChild<QxtBaseSpinBox*>() == nullptr);
    tree->setFocus();
    tree->setCurrentItem(form.row("RegisterAddress"), 1);
    QTest::keyClick(tree, Qt::Key_Return);
    QTRY_VERIFY(tree->findChild<QLongLongSpinBox*>() != nullptr);
}

TEST_F(TreeInteraction, ClickOnTheValueCellOpensTheEditor) {
    QTreeWidgetItem* row = form.row("RegisterAddress");
    const QRect cell = tree->visualItemRect(row);
    const int x = tree->header()->sectionViewportPosition(1) + 10;
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, cell.center().y()));
    QTRY_VERIFY(tree->findChild<QLongLongSpinBox*>() != nullptr);
}

TEST_F(TreeInteraction, DisabledRowsOpenNothingAndCloseTheirEditors) {
    form.browser->editItem(form.browser->items(form.width).first());
    QTRY_VERIFY(tree->findChild<QxtBaseSpinBox*>() != nullptr);
    form.device->setEnabled(false);  // a row above: its editors and those below close
    form.width->setEnabled(false);
    QTRY_VERIFY(tree->findChild<QxtBaseSpinBox*>() == nullptr);

    tree->setCurrentItem(form.row("Width"), 1);
    EXPECT_EQ(form.browser->currentItem(), form.browser->items(form.width).first()) << "still selectable";
    QTest::keyClick(tree, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(tree->findChild<QxtBaseSpinBox*>(), nullptr);
}

TEST_F(TreeInteraction, CurrentItemFollowsBothWays) {
    QSignalSpy current(form.browser.get(), &QtAbstractPropertyBrowser::currentItemChanged);
    QtBrowserItem* exposure = form.browser->items(form.exposure).first();
    form.browser->setCurrentItem(exposure);
    EXPECT_EQ(tree->currentItem(), form.row("ExposureTime"));
    form.browser->setCurrentItem(exposure);
    EXPECT_EQ(current.count(), 1);
    tree->setCurrentItem(form.row("Width"));
    EXPECT_EQ(form.browser->currentItem(), form.browser->items(form.width).first());

    // Removing the current row first clears the view's current row.
    QSignalSpy removed(form.browser.get(), &QtAbstractPropertyBrowser::aboutRemoved);
    form.device->removeSubProperty(form.width);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(tree->currentItem(), nullptr);
}

TEST_F(TreeInteraction, CellBordersDragColumnsWiderButNotBelowTenPixels) {
    QTreeWidgetItem* row = form.row("Width");
    const int y = tree->visualItemRect(row).center().y();
    const int border = tree->header()->sectionViewportPosition(1) - 1;  // right edge of column 0

    // With the initial modes no column is Interactive: a press there selects.
    QTest::mousePress(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(border, y));
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(border, y));
    EXPECT_EQ(tree->currentItem(), row);

    form.browser->setResizeMode(QtTreePropertyBrowser::Interactive);
    tree->header()->setMinimumSectionSize(1);  // the resizer's own lower bound shows
    tree->setCurrentItem(nullptr);
    const int before = tree->columnWidth(0);
    QTest::mousePress(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(border, y));
    EXPECT_EQ(tree->currentItem(), nullptr) << "a press on a border starts a drag, not a selection";
    QMouseEvent move(QEvent::MouseMove, QPointF(border + 40, y), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &move);
    EXPECT_EQ(tree->columnWidth(0), before + 40);
    QMouseEvent shrink(QEvent::MouseMove, QPointF(border - 2000, y), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &shrink);
    EXPECT_EQ(tree->columnWidth(0), 10);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(border - 2000, y));
}

TEST(BrowserUtils, TextsAndSwatches) {
    EXPECT_EQ(QtPropertyBrowserUtils::colorValueText(QColor(255, 0, 0)), "[255, 0, 0] (255)");
    EXPECT_EQ(QtPropertyBrowserUtils::byteArrayValueText(QByteArray::fromHex("0aff")), "0A FF ");
    EXPECT_EQ(QtPropertyBrowserUtils::byteArrayValueText(QByteArray()), "");

    const QImage translucent = QtPropertyBrowserUtils::brushValuePixmap(QColor(0, 0, 255, 128)).toImage();
    EXPECT_EQ(translucent.size(), QSize(16, 16));
    EXPECT_EQ(translucent.pixelColor(1, 1).alpha(), 128);
    EXPECT_EQ(translucent.pixelColor(8, 8).alpha(), 255);
    EXPECT_EQ(translucent.pixelColor(8, 8).blue(), 255);
    const QImage opaque = QtPropertyBrowserUtils::brushValuePixmap(QColor(Qt::green)).toImage();
    EXPECT_EQ(opaque.pixelColor(1, 1), opaque.pixelColor(8, 8));
}

}  // namespace TreeInteraction_test
