/*
 * Creates the objects of the main window, fits them into menus, tool bars and docks, and puts
 * their texts on in a separate pass. The helpers at the top make one action, make one dock or
 * translate one text. setupUi works in a fixed sequence: actions, containers, insertion of the
 * actions into the containers, texts, and last the connection by name. The results stay in the
 * form's pointer members, which retranslateUi reads, so it can run only after they are set. Object
 * names match the member names, and the connection by name depends on those strings.
 */
#include "Ui_MainWindow.h"

#include "ViewResources.h"

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QIcon>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include "ColorCorrectionTabWidget.h"

namespace {

// Bit flags for the state an action starts in. Each value has its own bit, so they can be
// combined: UiDisabled | UiCheckable is 1 | 2 = 3. Combining them gives an int, which is why
// uiMakeAction takes an int.
enum UiActionState { UiPlain = 0, UiDisabled = 1, UiCheckable = 2, UiHidden = 4 };

// Makes an action owned by the window. The name becomes the object name, which connectSlotsByName
// later matches against the window's slots. A state of 3, as for actionPause, passes the tests for
// 2 and 1 but not for 4, so the action is checkable, disabled and still visible.
QAction* uiMakeAction(QMainWindow* window, const char* name, int state, const char* offIcon, const char* onIcon) {
    QAction* action = new QAction(window);
    action->setObjectName(QString::fromLatin1(name));
    if (state & UiCheckable) action->setCheckable(true);
    if (state & UiDisabled) action->setEnabled(false);
    if (state & UiHidden) action->setVisible(false);
    // Without offIcon the action gets no icon at all, and onIcon is not looked at.
    if (offIcon) {
        // Icon names are given without folder or extension: "Vorn-play" becomes
        // ":/toolbar/buttons/16x16/Vorn-play.png", a path in the compiled-in resources.
        const QString prefix = QStringLiteral(":/toolbar/buttons/16x16/");
        QIcon icon;
        icon.addFile(prefix + QLatin1String(offIcon) + QStringLiteral(".png"), QSize(), QIcon::Normal, QIcon::Off);
        // The On image is drawn while a checkable action is checked. Without one, Qt falls back to
        // the Off image for both states.
        if (onIcon)
            icon.addFile(prefix + QLatin1String(onIcon) + QStringLiteral(".png"), QSize(), QIcon::Normal, QIcon::On);
        action->setIcon(icon);
    }
    return action;
}

// Wraps contents in a dock that can be closed, moved, floated and dropped in any area; the area
// argument is just where it starts.
QDockWidget* uiMakeDock(QMainWindow* window, const char* name, QWidget* contents, Qt::DockWidgetArea area) {
    QDockWidget* dock = new QDockWidget(window);
    // QMainWindow identifies docks by object name when it saves and restores its layout, so the
    // names have to be unique and stay the same.
    dock->setObjectName(QString::fromLatin1(name));
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                      QDockWidget::DockWidgetFloatable);
    dock->setAllowedAreas(Qt::AllDockWidgetAreas);
    // The dock becomes the parent of contents, so callers can create the widget without a parent
    // and need not delete it.
    dock->setWidget(contents);
    window->addDockWidget(area, dock);
    return dock;
}

// Looks the text up in the context "MainWindow" and returns it unchanged when no translation is
// installed. The context string has to equal the one in the translation files, or lookups fall
// back to the source text.
QString uiTr(const char* text) {
    return QCoreApplication::translate("MainWindow", text);
}

}  // namespace

// Builds a full new set of objects on each call and overwrites the members with it, so it is meant
// to run once per window. The objects end up in the window's child tree, which deletes them along
// with the window.
void Ui_MainWindow::setupUi(QMainWindow* MainWindow) {
    // Comes before the first action, because the icons made below are addressed by resource paths.
    InitViewResources();
    // A name the caller has already given is kept.
    if (MainWindow->objectName().isEmpty()) MainWindow->setObjectName(QStringLiteral("MainWindow"));
    MainWindow->resize(1153, 660);
    MainWindow->setDockNestingEnabled(true);
    // This replaces the whole set of options, so nesting has to be listed again although it was
    // switched on just above. ForceTabbedDocks takes precedence over nesting: docks in the same
    // area go into one stack of tabs.
    MainWindow->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                               QMainWindow::AllowTabbedDocks | QMainWindow::ForceTabbedDocks |
                               QMainWindow::GroupedDragging);

    // Actions are made before any menu or tool bar, since those only refer to them. An action
    // marked UiDisabled stays grey until code outside this form enables it.
    actionNew_Project = uiMakeAction(MainWindow, "actionNew_Project", UiPlain, "Vorn-New-Project", nullptr);
    actionOpen_Project = uiMakeAction(MainWindow, "actionOpen_Project", UiPlain, "Vorn-Open-Project", nullptr);
    actionSave = uiMakeAction(MainWindow, "actionSave", UiDisabled, "Vorn-Save-Project", nullptr);
    actionSave_as = uiMakeAction(MainWindow, "actionSave_as", UiDisabled, "save_as", nullptr);
    actionClose = uiMakeAction(MainWindow, "actionClose", UiDisabled, "Vorn-Close-Project", nullptr);
    actionStop = uiMakeAction(MainWindow, "actionStop", UiDisabled, "Vorn-stop", nullptr);
    actionStart = uiMakeAction(MainWindow, "actionStart", UiDisabled, "Vorn-play", nullptr);
    // The one action that starts both disabled and checkable, so it can stay pressed once it has
    // been enabled.
    actionPause = uiMakeAction(MainWindow, "actionPause", UiDisabled|UiCheckable, "control_pause_blue", nullptr);
    // Actions with two null icon names appear as plain text.
    actionAbout = uiMakeAction(MainWindow, "actionAbout", UiPlain, nullptr, nullptr);
    actionQuit = uiMakeAction(MainWindow, "actionQuit", UiPlain, nullptr, nullptr);
    actionSave_picture = uiMakeAction(MainWindow, "actionSave_picture", UiPlain, nullptr, nullptr);
    actionSingle_frame = uiMakeAction(MainWindow, "actionSingle_frame", UiDisabled, "Vorn-Acquire-Single-Frame", nullptr);
    actionDetect_cameras = uiMakeAction(MainWindow, "actionDetect_cameras", UiDisabled, "Vorn-Detect-Cameras", nullptr);
    actionSave_raw_file = uiMakeAction(MainWindow, "actionSave_raw_file", UiPlain, nullptr, nullptr);
    actionPoCXP_ON = uiMakeAction(MainWindow, "actionPoCXP_ON", UiDisabled, "Vorn-poweron", nullptr);
    actionPoCXP_OFF = uiMakeAction(MainWindow, "actionPoCXP_OFF", UiDisabled, "Vorn-power-off", nullptr);
    actionFirmware_update = uiMakeAction(MainWindow, "actionFirmware_update", UiDisabled, nullptr, nullptr);
    actionZoomIn = uiMakeAction(MainWindow, "actionZoomIn", UiPlain, "Vorn-Zoom-In", nullptr);
    actionZoomOut = uiMakeAction(MainWindow, "actionZoomOut", UiPlain, "Vorn-Zoom-Out", nullptr);
    actionZoomReset = uiMakeAction(MainWindow, "actionZoomReset", UiPlain, "Vorn-Zoom-1-1", nullptr);
    actionZoomFit = uiMakeAction(MainWindow, "actionZoomFit", UiPlain, "Vorn-Fit-To-Window-v2", nullptr);
    actionTile = uiMakeAction(MainWindow, "actionTile", UiPlain, nullptr, nullptr);
    actionCascade = uiMakeAction(MainWindow, "actionCascade", UiPlain, nullptr, nullptr);
    actionNext = uiMakeAction(MainWindow, "actionNext", UiPlain, nullptr, nullptr);
    actionPrevious = uiMakeAction(MainWindow, "actionPrevious", UiPlain, nullptr, nullptr);
    actionAbout_Qt = uiMakeAction(MainWindow, "actionAbout_Qt", UiPlain, nullptr, nullptr);
    actionTa_bs_mode = uiMakeAction(MainWindow, "actionTa_bs_mode", UiCheckable, nullptr, nullptr);
    actionTile_Vertically = uiMakeAction(MainWindow, "actionTile_Vertically", UiPlain, nullptr, nullptr);
    actionTile_Horizontally = uiMakeAction(MainWindow, "actionTile_Horizontally", UiPlain, nullptr, nullptr);
    actionSave_video_buffer = uiMakeAction(MainWindow, "actionSave_video_buffer", UiPlain, nullptr, nullptr);
    actionOpen_sample_data_folder = uiMakeAction(MainWindow, "actionOpen_sample_data_folder", UiPlain, nullptr, nullptr);
    actionOpen_API_sample_folder = uiMakeAction(MainWindow, "actionOpen_API_sample_folder", UiPlain, nullptr, nullptr);
    actionOpen_Logs_folder = uiMakeAction(MainWindow, "actionOpen_Logs_folder", UiPlain, nullptr, nullptr);
    // These four guide and API entries are inserted into the Help menu like the others but take no
    // room there until setVisible(true) is called on them.
    actionZandrel_User_Guide_simulation_mode = uiMakeAction(MainWindow, "actionZandrel_User_Guide_simulation_mode", UiHidden, nullptr, nullptr);
    actionZandrel_User_Guide_acquisition_mode = uiMakeAction(MainWindow, "actionZandrel_User_Guide_acquisition_mode", UiHidden, nullptr, nullptr);
    actionZandrel_API_simulation_mode = uiMakeAction(MainWindow, "actionZandrel_API_simulation_mode", UiHidden, nullptr, nullptr);
    actionZandrel_API_acquisition_mode = uiMakeAction(MainWindow, "actionZandrel_API_acquisition_mode", UiHidden, nullptr, nullptr);
    actionOpen_documentation_folder = uiMakeAction(MainWindow, "actionOpen_documentation_folder", UiPlain, nullptr, nullptr);
    actionTest = uiMakeAction(MainWindow, "actionTest", UiPlain, nullptr, nullptr);
    // Has one image for both states, so only the pressed look of the button tells whether it is
    // checked.
    actionMonitorCameraConnection = uiMakeAction(MainWindow, "actionMonitorCameraConnection", UiCheckable, "Vorn-Monitor-Cameras-Connections", nullptr);
    // From here three toggles carry an image for each state. The image shows the present state,
    // not what a click will do: unchecked shows Vorn-power-off, checked shows Vorn-poweron.
    actionPoCXP_Monitor = uiMakeAction(MainWindow, "actionPoCXP_Monitor", UiCheckable, "Vorn-power-off", "Vorn-poweron");
    actionActivate_service = uiMakeAction(MainWindow, "actionActivate_service", UiCheckable, "Vorn-Looping-Off", "Vorn-Looping-On");
    // Unchecked shows the stop image and checked shows the play image, by the same rule.
    actionStart_service = uiMakeAction(MainWindow, "actionStart_service", UiCheckable, "control_stop_blue", "control_play_blue");
    actionOptions = uiMakeAction(MainWindow, "actionOptions", UiPlain, nullptr, nullptr);
    actionDebugDialogs = uiMakeAction(MainWindow, "actionDebugDialogs", UiPlain, nullptr, nullptr);
    actionCollect_diagnostic_info = uiMakeAction(MainWindow, "actionCollect_diagnostic_info", UiPlain, nullptr, nullptr);

    centralWidget = new QWidget(MainWindow);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    // Passing centralWidget to the constructor also installs the layout on it.
    verticalLayout = new QVBoxLayout(centralWidget);
    // Zero spacing here and zero margins below let the MDI area reach the edges of the central
    // widget.
    verticalLayout->setSpacing(0);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    mdiArea = new QMdiArea(centralWidget);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    verticalLayout->addWidget(mdiArea);
    // The window takes ownership of the central widget and fits it between the tool bars, docks
    // and status bar.
    MainWindow->setCentralWidget(centralWidget);

    menuBar = new QMenuBar(MainWindow);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    // Only a starting size; the window's layout stretches the menu bar once it has been set.
    menuBar->setGeometry(QRect(0, 0, 1153, 21));
    // Makes a named menu but does not show it anywhere. The parent only settles ownership; a menu
    // becomes reachable when its menuAction() is added to the bar or to another menu further down.
    const auto makeMenu = [](QWidget* parent, const char* name) {
        QMenu* menu = new QMenu(parent);
        menu->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    menuFile = makeMenu(menuBar, "menuFile");
    menuDeviceControl = makeMenu(menuBar, "menuDeviceControl");
    menuView = makeMenu(menuBar, "menuView");
    // A submenu, hence the parent menuView instead of the menu bar.
    menuZoom = makeMenu(menuView, "menuZoom");
    menuAbout = makeMenu(menuBar, "menuAbout");
    menuWindows = makeMenu(menuBar, "menuWindows");
    menuHelp = makeMenu(menuBar, "menuHelp");
    menuStream = makeMenu(menuBar, "menuStream");
    menuService = makeMenu(menuBar, "menuService");
    menuTools = makeMenu(menuBar, "menuTools");
    menuDebug = makeMenu(menuBar, "menuDebug");
    MainWindow->setMenuBar(menuBar);

    defaultToolBar = new QToolBar(MainWindow);
    // Tool bars need stable object names for the same reason as docks: saved layouts refer to
    // them.
    defaultToolBar->setObjectName(QStringLiteral("defaultToolBar"));
    defaultToolBar->setIconSize(QSize(16, 16));
    MainWindow->addToolBar(Qt::TopToolBarArea, defaultToolBar);
    statusBar = new QStatusBar(MainWindow);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    MainWindow->setStatusBar(statusBar);

    // Created without a parent; uiMakeDock hands it to its dock a few lines down. The other dock
    // contents follow the same pattern.
    dockSystemMessagesContents = new QTextEdit();
    dockSystemMessagesContents->setObjectName(QStringLiteral("dockSystemMessagesContents"));
    dockSystemMessagesContents->setEnabled(true);
    dockSystemMessagesContents->setReadOnly(true);
    dockWidgetSystemMessages =
        uiMakeDock(MainWindow, "dockWidgetSystemMessages", dockSystemMessagesContents, Qt::BottomDockWidgetArea);
    // A plain-text view, unlike the rich-text views used for the system messages and the project.
    // It starts in the bottom area together with the system messages.
    dockLogsContents = new QPlainTextEdit();
    dockLogsContents->setObjectName(QStringLiteral("dockLogsContents"));
    dockLogsContents->setReadOnly(true);
    dockWidgetLogs = uiMakeDock(MainWindow, "dockWidgetLogs", dockLogsContents, Qt::BottomDockWidgetArea);
    dockProjectContents = new QTextEdit();
    dockProjectContents->setObjectName(QStringLiteral("dockProjectContents"));
    dockProjectContents->setEnabled(true);
    dockProjectContents->setReadOnly(true);
    dockWidgetProject = uiMakeDock(MainWindow, "dockWidgetProject", dockProjectContents, Qt::LeftDockWidgetArea);

    serviceToolBar = new QToolBar(MainWindow);
    serviceToolBar->setObjectName(QStringLiteral("serviceToolBar"));
    serviceToolBar->setIconSize(QSize(16, 16));
    // The break puts the next tool bar on a second row of the top area, so it has to come before
    // serviceToolBar is added.
    MainWindow->addToolBarBreak(Qt::TopToolBarArea);
    MainWindow->addToolBar(Qt::TopToolBarArea, serviceToolBar);

    // The null parent is fine because the dock adopts the widget in the next statement.
    dockColorCorrectionTabWidget = new ColorCorrectionTabWidget(nullptr);
    dockColorCorrectionTabWidget->setObjectName(QStringLiteral("dockColorCorrectionTabWidget"));
    dockWidgetColorCorrection =
        uiMakeDock(MainWindow, "dockWidgetColorCorrection", dockColorCorrectionTabWidget, Qt::RightDockWidgetArea);

    // The order of these calls is the order of the titles on the bar, whatever order the menus
    // were created in. menuZoom is absent because it hangs below menuView.
    menuBar->addAction(menuFile->menuAction());
    menuBar->addAction(menuService->menuAction());
    menuBar->addAction(menuDeviceControl->menuAction());
    menuBar->addAction(menuStream->menuAction());
    menuBar->addAction(menuView->menuAction());
    menuBar->addAction(menuWindows->menuAction());
    menuBar->addAction(menuTools->menuAction());
    menuBar->addAction(menuDebug->menuAction());
    menuBar->addAction(menuHelp->menuAction());
    menuBar->addAction(menuAbout->menuAction());

    // Entries appear in the order they are added, and separators fall where they are added. To
    // move an entry, move its line.
    menuFile->addAction(actionNew_Project);
    menuFile->addAction(actionOpen_Project);
    menuFile->addAction(actionSave);
    menuFile->addAction(actionSave_as);
    menuFile->addAction(actionClose);
    menuFile->addSeparator();
    menuFile->addAction(actionQuit);
    // The same action object as in menuFile, so both entries share text, state and signal. It is
    // the only entry that setupUi gives menuService.
    menuService->addAction(actionQuit);
    menuDeviceControl->addAction(actionDetect_cameras);
    menuDeviceControl->addSeparator();
    menuDeviceControl->addAction(actionPoCXP_ON);
    menuDeviceControl->addAction(actionPoCXP_OFF);
    menuDeviceControl->addSeparator();
    menuDeviceControl->addAction(actionFirmware_update);
    menuStream->addAction(actionSave_picture);
    menuStream->addAction(actionSave_raw_file);
    menuStream->addAction(actionSave_video_buffer);
    // Adding the menu's own action is what makes Zoom open as a submenu of View.
    menuView->addAction(menuZoom->menuAction());
    menuZoom->addAction(actionZoomIn);
    menuZoom->addAction(actionZoomOut);
    menuZoom->addAction(actionZoomReset);
    menuZoom->addAction(actionZoomFit);
    // The window arrangement commands come first, then the tabs toggle, then stepping between
    // windows, each group set off by a separator.
    menuWindows->addAction(actionTile);
    menuWindows->addAction(actionTile_Vertically);
    menuWindows->addAction(actionTile_Horizontally);
    menuWindows->addAction(actionCascade);
    menuWindows->addSeparator();
    menuWindows->addAction(actionTa_bs_mode);
    menuWindows->addSeparator();
    menuWindows->addAction(actionNext);
    menuWindows->addAction(actionPrevious);
    menuWindows->addSeparator();
    menuTools->addAction(actionOptions);
    menuDebug->addAction(actionDebugDialogs);
    menuHelp->addAction(actionZandrel_User_Guide_acquisition_mode);
    menuHelp->addAction(actionZandrel_User_Guide_simulation_mode);
    menuHelp->addAction(actionZandrel_API_acquisition_mode);
    menuHelp->addAction(actionZandrel_API_simulation_mode);
    menuHelp->addAction(actionOpen_sample_data_folder);
    menuHelp->addAction(actionOpen_API_sample_folder);
    menuHelp->addAction(actionOpen_documentation_folder);
    menuHelp->addAction(actionOpen_Logs_folder);
    menuHelp->addAction(actionCollect_diagnostic_info);
    menuAbout->addAction(actionAbout);
    menuAbout->addAction(actionAbout_Qt);

    // The tool bar shows the same action objects as the menus, so enabling, checking or renaming
    // one changes each place it appears in.
    defaultToolBar->addAction(actionNew_Project);
    defaultToolBar->addAction(actionOpen_Project);
    defaultToolBar->addAction(actionSave);
    defaultToolBar->addAction(actionClose);
    // Goes on both tool bars, here and as the first button of serviceToolBar, and is in no menu.
    defaultToolBar->addAction(actionTest);
    defaultToolBar->addSeparator();
    defaultToolBar->addAction(actionDetect_cameras);
    defaultToolBar->addSeparator();
    defaultToolBar->addAction(actionPoCXP_ON);
    defaultToolBar->addAction(actionPoCXP_OFF);
    defaultToolBar->addSeparator();
    defaultToolBar->addAction(actionZoomIn);
    defaultToolBar->addAction(actionZoomOut);
    defaultToolBar->addAction(actionZoomReset);
    defaultToolBar->addAction(actionZoomFit);
    // Start, pause, stop and single frame are placed on this tool bar only; no menu built here
    // contains them.
    defaultToolBar->addAction(actionStart);
    defaultToolBar->addAction(actionPause);
    defaultToolBar->addAction(actionStop);
    defaultToolBar->addAction(actionSingle_frame);
    serviceToolBar->addAction(actionTest);
    // The four toggles that follow are placed on this tool bar only. They are checkable, so their
    // buttons stay down while checked.
    serviceToolBar->addAction(actionStart_service);
    serviceToolBar->addAction(actionActivate_service);
    serviceToolBar->addAction(actionPoCXP_Monitor);
    serviceToolBar->addAction(actionMonitorCameraConnection);

    // Texts are set before the slots are connected, so the changed() signals that setText emits
    // reach no slot that is connected by name.
    retranslateUi(MainWindow);
    // Has to come last: it searches the window's children by object name, and an object added
    // later would get no connection. A slot on_actionSave_triggered, for example, is matched with
    // the object named "actionSave"; changing that string alone would break the link without a
    // compile error.
    QMetaObject::connectSlotsByName(MainWindow);
}

// Sets texts, tool tips, shortcuts and titles and nothing else, so it can be called again after a
// language change without creating objects or connections. It uses the members without checking
// them, so setupUi has to have created them first. An ampersand marks the following letter as the
// keyboard mnemonic.
void Ui_MainWindow::retranslateUi(QMainWindow* MainWindow) {
    MainWindow->setWindowTitle(uiTr("VORN Instruments Zandrel"));
    actionNew_Project->setText(uiTr("&New Project"));
    actionOpen_Project->setText(uiTr("&Open Project..."));
    // Where no tool tip is set, Qt derives one from the text without the ampersand and the dots:
    // "&Save Project" gives "Save Project".
    actionSave->setText(uiTr("&Save Project"));
    actionSave_as->setText(uiTr("Save Project as..."));
    actionClose->setText(uiTr("Close"));
    // An explicit tool tip, because "Close" by itself would not say on the tool bar what is being
    // closed.
    actionClose->setToolTip(uiTr("Close Project"));
    actionStop->setText(uiTr("Stop transmission"));
    actionStop->setToolTip(uiTr("Stop transmission"));
    actionStart->setText(uiTr("Start transmission"));
    actionStart->setToolTip(uiTr("Start transmission"));
    actionPause->setText(uiTr("Pause"));
    actionAbout->setText(uiTr("About &Zandrel..."));
    actionQuit->setText(uiTr("Exit"));
    actionSave_picture->setText(uiTr("Save picture..."));
    actionSingle_frame->setText(uiTr("Transmit single frame"));
    actionSingle_frame->setToolTip(uiTr("Transmit single frame"));
    actionDetect_cameras->setText(uiTr("Detect cameras"));
    actionSave_raw_file->setText(uiTr("Save raw file..."));
    actionPoCXP_ON->setText(uiTr("PoCXP ON"));
    actionPoCXP_ON->setToolTip(uiTr("Turn ON power over CoaXPress"));
    actionPoCXP_OFF->setText(uiTr("PoCXP OFF"));
    actionPoCXP_OFF->setToolTip(uiTr("Turn OFF power over CoaXPress"));
    actionFirmware_update->setText(uiTr("Firmware update..."));
    // The zoom texts are short because they are read below the Zoom title; the tool tips give the
    // full wording for the tool bar.
    actionZoomIn->setText(uiTr("In"));
    actionZoomIn->setToolTip(uiTr("Zoom in"));
    actionZoomOut->setText(uiTr("Out"));
    actionZoomOut->setToolTip(uiTr("Zoom out"));
    actionZoomReset->setText(uiTr("100%"));
    actionZoomReset->setToolTip(uiTr("Zoom 1:1"));
    actionZoomFit->setText(uiTr("Fit to window"));
    actionZoomFit->setToolTip(uiTr("Fit to window"));
    actionTile->setText(uiTr("&Tile"));
    actionTile->setToolTip(uiTr("Tile the windows"));
    actionCascade->setText(uiTr("&Cascade"));
    actionCascade->setToolTip(uiTr("Cascade the windows"));
    actionNext->setText(uiTr("Ne&xt"));
    actionNext->setToolTip(uiTr("Move the focus to the next window"));
    // The key string goes through translation as well, so a translated version still has to be one
    // that QKeySequence can parse.
    actionNext->setShortcut(QKeySequence(uiTr("Ctrl+Tab")));
    actionPrevious->setText(uiTr("Pre&vious"));
    actionPrevious->setToolTip(uiTr("Move the focus to the previous \"\n                                 \"window"));
    // Qt reports Tab pressed with Shift as Backtab, which is why the sequence names that key and
    // not Tab.
    actionPrevious->setShortcut(QKeySequence(uiTr("Ctrl+Shift+Backtab")));
    actionAbout_Qt->setText(uiTr("About &Qt"));
    actionAbout_Qt->setToolTip(uiTr("Show the Qt library's About box"));
    actionTa_bs_mode->setText(uiTr("Ta&bs mode"));
    actionTile_Vertically->setText(uiTr("Tile Vertically"));
    actionTile_Vertically->setToolTip(uiTr("Tile the windows vertically"));
    actionTile_Horizontally->setText(uiTr("Tile Horizontally"));
    actionTile_Horizontally->setToolTip(uiTr("Tile the windows horizontally"));
    actionSave_video_buffer->setText(uiTr("Save video buffer..."));
    actionOpen_sample_data_folder->setText(uiTr("Open sample data folder"));
    actionOpen_API_sample_folder->setText(uiTr("Open API samples folder"));
    actionOpen_Logs_folder->setText(uiTr("Open logs folder"));
    // Hidden actions get their texts too, so showing one later takes no more than a change of
    // visibility.
    actionZandrel_User_Guide_simulation_mode->setText(uiTr("Zandrel User Guide (simulation mode)"));
    actionZandrel_User_Guide_acquisition_mode->setText(uiTr("Zandrel User Guide (acquisition mode)"));
    actionZandrel_API_simulation_mode->setText(uiTr("Zandrel API (simulation mode)"));
    actionZandrel_API_acquisition_mode->setText(uiTr("Zandrel API (acquisition mode)"));
    actionOpen_documentation_folder->setText(uiTr("Open documentation folder"));
    actionTest->setText(uiTr("Test"));
    actionTest->setToolTip(uiTr("repform a test procedure"));
    actionMonitorCameraConnection->setText(uiTr("Monitor camera connections"));
    actionMonitorCameraConnection->setToolTip(uiTr("Start/Stop monitoring of camera(s) connection state(s)"));
    actionPoCXP_Monitor->setText(uiTr("PoCXP Monitor"));
    actionPoCXP_Monitor->setToolTip(uiTr("Monitor CXP connections and activate PoCXP automatically"));
    actionActivate_service->setText(uiTr("Activate service"));
    actionActivate_service->setToolTip(uiTr("Suspend/Resume service w/o unloading process"));
    actionStart_service->setText(uiTr("Start/Stop service"));
    actionStart_service->setToolTip(uiTr("Start/Stop service process"));
    actionOptions->setText(uiTr("Options..."));
    actionDebugDialogs->setText(uiTr("Dialogs..."));
    actionDebugDialogs->setToolTip(uiTr("Open Debug dialogs..."));
    actionCollect_diagnostic_info->setText(uiTr("Collect diagnostic info"));
    menuFile->setTitle(uiTr("File"));
    menuDeviceControl->setTitle(uiTr("Device Control"));
    menuView->setTitle(uiTr("View"));
    menuZoom->setTitle(uiTr("Zoom"));
    menuAbout->setTitle(uiTr("About"));
    menuWindows->setTitle(uiTr("Window"));
    menuHelp->setTitle(uiTr("Help"));
    menuStream->setTitle(uiTr("Stream"));
    // Bears the same title as menuFile, so the two can be told apart only by member or object
    // name, not by the text on the bar.
    menuService->setTitle(uiTr("File"));
    menuTools->setTitle(uiTr("Tools"));
    menuDebug->setTitle(uiTr("Debug"));
    // Tool bar and dock titles also label the entries of the popup menu in which QMainWindow lets
    // the user show or hide them.
    defaultToolBar->setWindowTitle(uiTr("ToolBar"));
    // A dock's title serves as its caption and, when docks are stacked, as the label of its tab.
    dockWidgetSystemMessages->setWindowTitle(uiTr("System messages"));
    dockWidgetLogs->setWindowTitle(uiTr("Logs"));
    dockWidgetProject->setWindowTitle(uiTr("Project"));
    serviceToolBar->setWindowTitle(uiTr("toolBar"));
    dockWidgetColorCorrection->setWindowTitle(uiTr("Color Correction"));
}
