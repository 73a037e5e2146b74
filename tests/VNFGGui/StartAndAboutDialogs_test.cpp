// The start dialog's choices (with and without devices, closed without a
// choice) and the about text.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "AboutDialog.h"
#include "InitDialog.h"

namespace StartAndAboutDialogs_test {

TEST(InitDialog, ButtonsReturnTheirChoiceWithTheDevice) {
    struct Case {
        const char* button;
        int choice;
    };
    for (const Case& c : {Case{"pushButtonOpenProject", 1}, Case{"pushButtonNewProject", 2},
                          Case{"pushButtonCloseProgram", 4}}) {
        SCOPED_TRACE(c.button);
        InitDialog dialog({"/tmp/a.fgprj"}, {"dev 0", "dev 1"}, 1);
        EXPECT_TRUE(dialog.findChild<QLabel*>("noAvailableGrabbersLabel")->isHidden());
        QTest::mouseClick(dialog.findChild<QPushButton*>(c.button), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.choice, c.choice);
        EXPECT_EQ(dialog.deviceIndex, 1);
    }
}

TEST(InitDialog, WithoutDevicesOnlyExitAndRecentProjectsWork) {
    InitDialog dialog({"/tmp/a.fgprj", "/tmp/b.fgprj"}, {}, 0);
    dialog.show();
    EXPECT_FALSE(dialog.findChild<QLabel*>("noAvailableGrabbersLabel")->isHidden());
    EXPECT_FALSE(dialog.findChild<QPushButton*>("pushButtonOpenProject")->isEnabled());
    EXPECT_FALSE(dialog.findChild<QPushButton*>("pushButtonNewProject")->isEnabled());
    auto* list = dialog.findChild<QListWidget*>("listWidget");
    QListWidgetItem* item = list->item(1);
    emit list->itemDoubleClicked(item);  // as the view emits it on a double click
    EXPECT_EQ(dialog.choice, 3);
    EXPECT_EQ(dialog.deviceIndex, -1);
    EXPECT_EQ(dialog.projectPath.toStdString(), "/tmp/b.fgprj");
}

TEST(InitDialog, PreselectionBeyondTheListAndEscapeGiveNoChoice) {
    InitDialog dialog({}, {"dev 0"}, 3);
    EXPECT_EQ(dialog.findChild<QComboBox*>("comboBoxGrabbers")->currentIndex(), -1);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.choice, 0);
}

TEST(AboutDialog, TextNamesReleaseVersionAndMode) {
    const std::string normal = AboutDialog::AboutText(false).toStdString();
    EXPECT_EQ(normal.rfind("Zandrel 2023.1 SP 6\nVersion 6.3.6 (Rev. 9400)\n", 0), 0u) << normal;
    const std::string service = AboutDialog::AboutText(true).toStdString();
    EXPECT_EQ(service.rfind("Zandrel 2023.1 SP 6 (Service Control)\nVersion", 0), 0u) << service;
    AboutDialog dialog;
    EXPECT_EQ(dialog.windowTitle().toStdString(), "About VORN Instruments Zandrel");
    EXPECT_FALSE(dialog.findChild<QLabel*>("labelLogo")->pixmap(Qt::ReturnByValue).isNull());
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton*>("pushButtonOk"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace StartAndAboutDialogs_test
