// The main window's form as setupUi builds it: the actions' initial states,
// shortcuts and two-state icons, the menus and tool bars in their order, the
// docks in their areas; and a screenshot of the bare form.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "Ui_MainWindow.h"

namespace MainWindowForm_test {

// Builds the form on a plain QMainWindow, without the MainWindow class, so the tests see only what
// setupUi itself sets. A fresh window and form are made for each test, and nothing is carried from
// one to the next. This function turns a list of actions into one string of names, so that a
// single comparison catches an entry that is missing, added or moved, and a failure prints both
// orders in full.
std::string entries(const QList<QAction*>& actions) {
    QStringList names;
    // A separator is written as "-" and a submenu by its menu's object name, since the action that
    // opens a submenu is not the one the form names. The File menu thus ends in
    // "actionClose,-,actionQuit".
    for (QAction* action : actions)
        names << (action->isSeparator() ? QStringLiteral("-")
                  : action->menu()      ? action->menu()->objectName()
                                        : action->objectName());
    return names.join(',').toStdString();
}

// The window comes first because setupUi fills it and gives it the actions as children; the form
// object then serves to reach them by name.
class MainWindowForm : public ::testing::Test {
protected:
    void SetUp() override { ui.setupUi(&window); }
    QMainWindow window;
    Ui_MainWindow ui;
};

TEST_F(MainWindowForm, ActionsStartInTheirStates) {
    EXPECT_EQ(window.objectName().toStdString(), "MainWindow");
    EXPECT_EQ(window.windowTitle().toStdString(), "VORN Instruments Zandrel");
    EXPECT_EQ(window.size(), QSize(1153, 660));
    // Direct children only: actions that belong to menus, docks or tool bars deeper in the tree,
    // such as a dock's toggle action, stay out of the count.
    const QList<QAction*> actions = window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
    int named = 0;
    for (QAction* action : actions)
        if (action->objectName().startsWith("action")) ++named;
    // The prefix test leaves out separators and other unnamed actions. Adding or removing a named
    // action in the form means changing this number.
    EXPECT_EQ(named, 46);

    // The bare form leaves these disabled, and enabling them is up to the window's code. New and
    // Open, checked next, are usable from the start.
    for (QAction* action : {ui.actionSave, ui.actionSave_as, ui.actionClose, ui.actionStart, ui.actionStop,
                            ui.actionPause, ui.actionSingle_frame, ui.actionDetect_cameras, ui.actionPoCXP_ON,
                            ui.actionPoCXP_OFF, ui.actionFirmware_update})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_TRUE(ui.actionNew_Project->isEnabled());
    EXPECT_TRUE(ui.actionOpen_Project->isEnabled());
    // Visibility is a property of the action itself, so false here does not come from the window
    // not being shown yet.
    for (QAction* action : {ui.actionZandrel_User_Guide_simulation_mode, ui.actionZandrel_User_Guide_acquisition_mode,
                            ui.actionZandrel_API_simulation_mode, ui.actionZandrel_API_acquisition_mode})
        EXPECT_FALSE(action->isVisible()) << action->objectName().toStdString();
    EXPECT_TRUE(ui.actionPause->isCheckable());
    EXPECT_TRUE(ui.actionTa_bs_mode->isCheckable());

    EXPECT_EQ(ui.actionNext->shortcut(), QKeySequence(Qt::CTRL + Qt::Key_Tab));
    // Qt reports Tab pressed together with Shift as Key_Backtab, so the shortcut is written with
    // that key.
    EXPECT_EQ(ui.actionPrevious->shortcut(), QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_Backtab));
    EXPECT_EQ(ui.actionPrevious->toolTip().toStdString(),
              "Move the focus to the previous \"\n" + std::string(33, ' ') + "\"window");
    EXPECT_EQ(ui.actionStart->toolTip().toStdString(), "Start transmission");
    EXPECT_EQ(ui.actionClose->toolTip().toStdString(), "Close Project");
}

TEST_F(MainWindowForm, ServiceTogglesShowTheirSecondIconWhenOn) {
    for (QAction* action : {ui.actionPoCXP_Monitor, ui.actionActivate_service, ui.actionStart_service}) {
        SCOPED_TRACE(action->objectName().toStdString());
        // Compared as images, because QPixmap has no comparison by content.
        const QImage off = action->icon().pixmap(16, QIcon::Normal, QIcon::Off).toImage();
        const QImage on = action->icon().pixmap(16, QIcon::Normal, QIcon::On).toImage();
        ASSERT_FALSE(off.isNull());
        ASSERT_FALSE(on.isNull());
        // QIcon falls back to the picture of the other state when one is missing, so two non-null
        // images prove little. Only the difference shows that a second picture was given.
        EXPECT_NE(off, on);
    }
    // Every tool-bar action of the normal mode has its icon.
    for (QAction* action : ui.defaultToolBar->actions())
        if (!action->isSeparator() && action != ui.actionTest) {
            EXPECT_FALSE(action->icon().pixmap(16).isNull()) << action->objectName().toStdString();
        }
}

TEST_F(MainWindowForm, MenusAndToolBarsInOrder) {
    EXPECT_EQ(entries(ui.menuBar->actions()),
              "menuFile,menuService,menuDeviceControl,menuStream,menuView,menuWindows,menuTools,menuDebug,menuHelp,menuAbout");
    EXPECT_EQ(ui.menuService->title().toStdString(), "File");
    EXPECT_EQ(entries(ui.menuFile->actions()), "actionNew_Project,actionOpen_Project,actionSave,actionSave_as,actionClose,-,actionQuit");
    EXPECT_EQ(entries(ui.menuDeviceControl->actions()),
              "actionDetect_cameras,-,actionPoCXP_ON,actionPoCXP_OFF,-,actionFirmware_update");
    // The only entry is a submenu, so the name comes from the menu and not from an action.
    EXPECT_EQ(entries(ui.menuView->actions()), "menuZoom");
    // The closing dash is a real separator with nothing after it in the bare form.
    EXPECT_EQ(entries(ui.menuWindows->actions()),
              "actionTile,actionTile_Vertically,actionTile_Horizontally,actionCascade,-,actionTa_bs_mode,-,actionNext,actionPrevious,-");
    EXPECT_EQ(entries(ui.defaultToolBar->actions()),
              "actionNew_Project,actionOpen_Project,actionSave,actionClose,actionTest,-,actionDetect_cameras,-,actionPoCXP_ON,actionPoCXP_OFF,-,actionZoomIn,actionZoomOut,actionZoomReset,actionZoomFit,actionStart,actionPause,actionStop,actionSingle_frame");
    // One action can stand in several bars: actionTest is in both. actionMonitorCameraConnection
    // is in this bar only, not in the default one.
    EXPECT_EQ(entries(ui.serviceToolBar->actions()),
              "actionTest,actionStart_service,actionActivate_service,actionPoCXP_Monitor,actionMonitorCameraConnection");
    // The break puts the service bar on a new line within the same top area, instead of beside the
    // default bar.
    EXPECT_TRUE(window.toolBarBreak(ui.serviceToolBar));
    EXPECT_EQ(window.toolBarArea(ui.serviceToolBar), Qt::TopToolBarArea);
}

TEST_F(MainWindowForm, DocksStandInTheirAreas) {
    EXPECT_EQ(window.dockWidgetArea(ui.dockWidgetSystemMessages), Qt::BottomDockWidgetArea);
    // The bare form always has the logs dock. The main window has none unless its logs setting is
    // on, so the pointer checked here can be null there.
    EXPECT_EQ(window.dockWidgetArea(ui.dockWidgetLogs), Qt::BottomDockWidgetArea);
    EXPECT_EQ(window.dockWidgetArea(ui.dockWidgetProject), Qt::LeftDockWidgetArea);
    EXPECT_EQ(window.dockWidgetArea(ui.dockWidgetColorCorrection), Qt::RightDockWidgetArea);
    EXPECT_EQ(ui.dockWidgetSystemMessages->windowTitle().toStdString(), "System messages");
    EXPECT_EQ(ui.dockWidgetColorCorrection->windowTitle().toStdString(), "Color Correction");
    EXPECT_EQ(ui.mdiArea->parentWidget(), ui.centralWidget);

    // Shown before the grab so that the layout is applied. The picture goes into the working
    // directory, and a failed save prints the full path.
    window.show();
    const QString shot = QDir::current().absoluteFilePath("MainWindowForm.png");
    EXPECT_TRUE(window.grab().save(shot)) << shot.toStdString();
}

}  // namespace MainWindowForm_test
