// The tree browser under the user's hands: keys and clicks that open
// editors, disabled rows, current items, and column resizing inside the
// table; the value texts and swatches of the browser utilities.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <cstring>
#include <map>
#include <string>
#include <vector>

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

// The window system's events handed to the browser's window one after the
// other, each delivered at once and with no turn of the event loop between
// them: what a program sees of a user who types faster than it runs.
class WindowEvents {
public:
    explicit WindowEvents(QWindow* window) : m_window(window) {}
    void Click(const QPoint& at) {
        // Clicks far apart in time: none makes a double click.
        m_time += 10000;
        qt_handleMouseEvent(m_window, at, m_window->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                            QEvent::MouseButtonPress, Qt::NoModifier, m_time);
        qt_handleMouseEvent(m_window, at, m_window->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                            QEvent::MouseButtonRelease, Qt::NoModifier, m_time + 50);
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString()) {
        qt_handleKeyEvent(m_window, QEvent::KeyPress, key, modifiers, text);
        qt_handleKeyEvent(m_window, QEvent::KeyRelease, key, modifiers, text);
    }
    void Type(const QString& text) {
        for (const QChar c : text) Key(QTest::asciiToKey(c.toLatin1()), Qt::NoModifier, c);
    }

private:
    QWindow* m_window;
    ulong m_time = 1000000;
};

// Edits typed one right behind the other: Return commits an edit, and the
// click on the next value comes before the program's event loop has had a
// turn; the keys that follow come with the click, or after a turn of the
// loop. The click opens an editor that takes the keys, and every edit is
// written once, with the whole text typed.
TEST_F(TreeInteraction, AClickRightBehindACommitOpensAnEditorThatTakesTheKeys) {
    struct Edit {
        std::string typed;
        QVariant written;
    };
    // A new value at each edit: one the row does not hold already.
    int edits = 0;
    const auto nextEdit = [&](const char* row) -> Edit {
        const int n = ++edits;
        if (std::strcmp(row, "DeviceUserID") == 0)
            return {"Line_" + std::to_string(n), QStringLiteral("Line_%1").arg(n)};
        if (std::strcmp(row, "Width") == 0)
            return {QStringLiteral("0x%1").arg(0x100 + n, 0, 16).toStdString(), 0x100 + n};
        return {std::to_string(n) + ".25", n + 0.25};  // ExposureTime
    };
    struct Case {
        const char* first;
        const char* second;
        bool turnBeforeTheKeys;  // the event loop runs between the click and the keys
    };
    const Case cases[] = {
        {"DeviceUserID", "DeviceUserID", true}, {"DeviceUserID", "DeviceUserID", false},
        {"Width", "Width", true},               {"Width", "Width", false},
        {"DeviceUserID", "Width", true},        {"ExposureTime", "DeviceUserID", true},
        {"ExposureTime", "DeviceUserID", false},
    };
    QWindow* window = form.browser->windowHandle();
    ASSERT_NE(window, nullptr);
    QApplication::setActiveWindow(form.browser.get());
    WindowEvents user(window);
    const auto valueCell = [&](const char* row) {
        const QRect rect = tree->visualItemRect(form.row(row));
        return tree->viewport()->mapTo(form.browser.get(),
                                       QPoint(tree->header()->sectionViewportPosition(1) + 10, rect.center().y()));
    };
    const auto property = [&](const char* row) { return form.manager.getProperty(QLatin1String(row)); };
    const auto value = [&](const char* row) { return form.manager.value(property(row)); };
    const auto text = [](const QVariant& v) { return v.toString().toStdString(); };
    const auto editOpen = [&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus != tree && tree->isAncestorOf(focus);
    };
    const auto typeAndReturn = [&](const Edit& edit) {
        user.Key(Qt::Key_A, Qt::ControlModifier);
        user.Type(QString::fromStdString(edit.typed));
        user.Key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second +
                     (c.turnBeforeTheKeys ? ", a turn of the loop before the keys" : ", the keys at once"));
        const Edit first = nextEdit(c.first), second = nextEdit(c.second);
        std::map<QtProperty*, std::vector<std::string>> writes;
        const QMetaObject::Connection counting = QObject::connect(
            &form.manager, &QtVariantPropertyManager::valueChanged,
            [&](QtProperty* changed, const QVariant& written) { writes[changed].push_back(text(written)); });
        user.Click(valueCell(c.first));
        ASSERT_TRUE(QTest::qWaitFor(editOpen)) << "the first click opens an editor";
        typeAndReturn(first);
        user.Click(valueCell(c.second));
        if (c.turnBeforeTheKeys) QCoreApplication::processEvents();
        typeAndReturn(second);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !editOpen(); })) << "Return closes the second editor";
        EXPECT_EQ(text(value(c.second)), text(second.written));
        QObject::disconnect(counting);
        if (std::strcmp(c.first, c.second) == 0) {
            EXPECT_EQ(writes[property(c.first)],
                      (std::vector<std::string>{text(first.written), text(second.written)}));
        } else {
            EXPECT_EQ(writes[property(c.first)], std::vector<std::string>{text(first.written)});
            EXPECT_EQ(writes[property(c.second)], std::vector<std::string>{text(second.written)});
        }
    }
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
