// The start dialog's choices (with and without devices, closed without a
// choice) and the about text.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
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

// A device name far longer than the dialog: the dialog still fits on the main
// window, centred on it, the name is elided and its full text is the tool tip.
TEST(InitDialog, LongDeviceNameFitsCentredOnTheMainWindow) {
    const QString longName = QStringLiteral("VORN CXP-12 quad grabber, simulated, serial 0123456789, ") +
                             QString(80, QLatin1Char('x')) + QStringLiteral(" end of name");
    const QString longPath = QStringLiteral("/home/user/projects/") + QString(150, QLatin1Char('p')) +
                             QStringLiteral("/line.fgprj");
    // The test screen is smaller than 1024x768: the window is centred on it.
    QWidget mainWindow;
    QRect windowRect(0, 0, 1024, 768);
    windowRect.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
    mainWindow.setGeometry(windowRect);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    InitDialog dialog({longPath}, {QStringLiteral("dev 0"), longName}, 1, &mainWindow);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QRect shown = dialog.frameGeometry();
    EXPECT_TRUE(mainWindow.frameGeometry().contains(shown))
        << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
    const QPoint offset = shown.center() - mainWindow.frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
    auto* devices = dialog.findChild<QComboBox*>("comboBoxGrabbers");
    EXPECT_NE(devices->currentText(), longName);
    EXPECT_TRUE(devices->currentText().startsWith(QStringLiteral("VORN CXP-12"))) << devices->currentText().toStdString();
    EXPECT_EQ(devices->itemData(1, Qt::ToolTipRole).toString(), longName);
    EXPECT_EQ(devices->toolTip(), longName);
    for (const char* name : {"pushButtonCloseProgram", "pushButtonOpenProject", "comboBoxGrabbers"}) {
        QWidget* child = dialog.findChild<QWidget*>(name);
        const QRect inDialog(child->mapTo(&dialog, QPoint(0, 0)), child->size());
        EXPECT_TRUE(dialog.rect().contains(inDialog)) << name;
    }
    EXPECT_EQ(dialog.findChild<QListWidget*>("listWidget")->item(0)->toolTip(), longPath);
    const QString shots = QStringLiteral(VNFGGUI_TEST_BIN_DIR "/../screenshots");
    QDir().mkpath(shots);
    QPixmap picture = mainWindow.grab();
    {
        QPainter painter(&picture);
        painter.drawPixmap(dialog.geometry().topLeft() - mainWindow.geometry().topLeft(), dialog.grab());
        painter.setPen(Qt::darkGray);
        painter.drawRect(dialog.geometry().translated(-mainWindow.geometry().topLeft()).adjusted(-1, -1, 0, 0));
    }
    EXPECT_TRUE(picture.save(shots + QStringLiteral("/start-dialog-1024x768.png")));
    // Choosing by the elided entry still returns the device's index.
    QTest::mouseClick(dialog.findChild<QPushButton*>("pushButtonNewProject"), Qt::LeftButton);
    EXPECT_EQ(dialog.deviceIndex, 1);
}

// Boards whose names differ only in their middle (their kind) keep it in
// view: the kind comes first, the PCI place after it is what gets cut, and a
// kind too long itself keeps its start and its end.
TEST(InitDialog, ElidedDeviceNamesKeepTheBoardsKind) {
    const QStringList kinds = {QStringLiteral("VORN software CLHS grabber (virtual)"),
                               QStringLiteral("VORN software 10GigE grabber (virtual)"),
                               QStringLiteral("VORN software CoaXPress grabber emulator (virtual)")};
    QStringList names;
    for (int i = 0; i < kinds.size(); ++i) names << QStringLiteral("{PCI 10000:10000:%1} ").arg(i) + kinds[i];
    InitDialog dialog({}, names, 0);
    auto* devices = dialog.findChild<QComboBox*>("comboBoxGrabbers");
    ASSERT_EQ(devices->count(), kinds.size());
    QStringList shown;
    for (int i = 0; i < devices->count(); ++i) {
        const QString text = devices->itemText(i);
        shown << text;
        // The kind's start, where the boards differ, and its end.
        EXPECT_TRUE(text.startsWith(kinds[i].left(16))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("(virtual)"))) << text.toStdString();
        EXPECT_EQ(devices->itemData(i, Qt::ToolTipRole).toString(), names[i]) << "the full name is the tool tip";
    }
    EXPECT_EQ(shown.removeDuplicates(), 0) << shown.join(" | ").toStdString();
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
