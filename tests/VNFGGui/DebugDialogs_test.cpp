// The debugging tools dialog: its pages, the tree items that select them and
// the page forms' buttons.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include "DebugDialogs.h"

namespace DebugDialogs_test {
namespace {

// Checks that an item's type() is also the index of its page in the stack, so a click on the item
// must bring up that page. The dialog is built, shown and destroyed twice, which would expose
// numbering that carried over from the first dialog to the second.
TEST(DebugDialogsPages, TreeItemsCarryTheirPageNumbersAndSelectThem) {
    // A second dialog numbers its pages the same way.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto dialog = std::make_unique<DebugDialogs>();
        dialog->show();
        // The clicks below need a window that is on screen with its items laid out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Debugging tools"));
        auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
        auto* stack = dialog->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(stack, nullptr);
        EXPECT_TRUE(tree->isHeaderHidden());
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        // One page more than there are items: index 0 is page0, shown until an item is chosen.
        ASSERT_EQ(stack->count(), 3);
        EXPECT_EQ(stack->currentWidget()->objectName(), QStringLiteral("page0"));

        const struct {
            const char* text;
            const char* page;
        } items[] = {{"Exceptions", "DebugFormSEH"}, {"Concurrent API Calls", "DebugFormConcurrentCalls"}};
        for (int i = 0; i < 2; ++i) {
            QTreeWidgetItem* item = tree->topLevelItem(i);
            EXPECT_EQ(item->text(0), QString::fromLatin1(items[i].text));
            // Top-level item 0, "Exceptions", has type 1 and selects stack index 1, DebugFormSEH.
            EXPECT_EQ(item->type(), i + 1);
            EXPECT_EQ(stack->widget(i + 1)->objectName(), QString::fromLatin1(items[i].page));
            // visualItemRect() gives viewport coordinates, so the click goes to the viewport and
            // not to the tree itself.
            const QRect rect = tree->visualItemRect(item);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
            EXPECT_EQ(stack->currentIndex(), i + 1);
        }
    }
}

// The dialog is never shown here, so the buttons must exist once the constructor returns.
TEST(DebugDialogsPages, PageFormsHoldTheirButtons) {
    DebugDialogs dialog;
    // findChild() compares whole object names, so "pushButton" does not match the two longer ones.
    for (const char* name : {"pushButtonVNFG_SetGrabberValue", "pushButtonVNFG_GetGrabberValue", "pushButton"})
        EXPECT_NE(dialog.findChild<QPushButton*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("pushButton"))->text(),
              QStringLiteral("Generate Structured Exception"));
}

}  // namespace
}  // namespace DebugDialogs_test
