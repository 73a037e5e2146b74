// The main window's form: its 46 actions, menus, tool bars, MDI area, docks
// and status bar, built once by setupUi and given their texts by
// retranslateUi (through the translation context "MainWindow"). Slots of the
// window named on_<object>_<signal> are connected by name at the end of
// setupUi.
#ifndef VNFGGUI_VIEWS_UI_MAINWINDOW_H
#define VNFGGUI_VIEWS_UI_MAINWINDOW_H

// Forward declarations are enough because the form holds only pointers; a source file that uses
// the members includes the Qt headers itself.
class QAction;
class QDockWidget;
class QMainWindow;
class QMdiArea;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QStatusBar;
class QTextEdit;
class QToolBar;
class QVBoxLayout;
class QWidget;

class ColorCorrectionTabWidget;

// The pointers have no initial value, so none may be read before setupUi has run. The form deletes
// nothing: the objects belong to the window given to setupUi and must not be used after it is
// destroyed.
class Ui_MainWindow {
public:
    // Member names double as object names in setupUi, so renaming one means changing the string
    // there and any slot connected by name.
    QAction* actionNew_Project;
    QAction* actionOpen_Project;
    QAction* actionSave;
    QAction* actionSave_as;
    QAction* actionClose;
    QAction* actionStop;
    QAction* actionStart;
    QAction* actionPause;
    QAction* actionAbout;
    // Shared by menuFile and menuService.
    QAction* actionQuit;
    QAction* actionSave_picture;
    QAction* actionSingle_frame;
    QAction* actionDetect_cameras;
    QAction* actionSave_raw_file;
    QAction* actionPoCXP_ON;
    QAction* actionPoCXP_OFF;
    QAction* actionFirmware_update;
    QAction* actionZoomIn;
    QAction* actionZoomOut;
    QAction* actionZoomReset;
    QAction* actionZoomFit;
    QAction* actionTile;
    QAction* actionCascade;
    QAction* actionNext;
    QAction* actionPrevious;
    QAction* actionAbout_Qt;
    QAction* actionTa_bs_mode;
    QAction* actionTile_Vertically;
    QAction* actionTile_Horizontally;
    QAction* actionSave_video_buffer;
    QAction* actionOpen_sample_data_folder;
    QAction* actionOpen_API_sample_folder;
    QAction* actionOpen_Logs_folder;
    // This and the next three start invisible.
    QAction* actionZandrel_User_Guide_simulation_mode;
    QAction* actionZandrel_User_Guide_acquisition_mode;
    QAction* actionZandrel_API_simulation_mode;
    QAction* actionZandrel_API_acquisition_mode;
    QAction* actionOpen_documentation_folder;
    QAction* actionTest;
    QAction* actionMonitorCameraConnection;
    // Separate from the ON and OFF actions above, though it uses the same two images.
    QAction* actionPoCXP_Monitor;
    QAction* actionActivate_service;
    QAction* actionStart_service;
    QAction* actionOptions;
    QAction* actionDebugDialogs;
    QAction* actionCollect_diagnostic_info;
    QWidget* centralWidget;
    QVBoxLayout* verticalLayout;
    QMdiArea* mdiArea;
    QMenuBar* menuBar;
    QMenu* menuFile;
    QMenu* menuDeviceControl;
    QMenu* menuView;
    // Nested in menuView, not on the menu bar.
    QMenu* menuZoom;
    QMenu* menuAbout;
    QMenu* menuWindows;
    QMenu* menuHelp;
    QMenu* menuStream;
    QMenu* menuService;
    QMenu* menuTools;
    QMenu* menuDebug;
    QToolBar* defaultToolBar;
    QStatusBar* statusBar;
    QDockWidget* dockWidgetSystemMessages;
    // Owned by the dock declared above it, as are the other dock contents.
    QTextEdit* dockSystemMessagesContents;
    QDockWidget* dockWidgetLogs;
    QPlainTextEdit* dockLogsContents;
    QDockWidget* dockWidgetProject;
    QTextEdit* dockProjectContents;
    QToolBar* serviceToolBar;
    QDockWidget* dockWidgetColorCorrection;
    ColorCorrectionTabWidget* dockColorCorrectionTabWidget;

    // Call this before anything else, once per window.
    void setupUi(QMainWindow* MainWindow);
    // May be repeated whenever the language changes.
    void retranslateUi(QMainWindow* MainWindow);
};

namespace Ui {
// Adds nothing; it gives the form a name inside Ui that does not clash with a window class called
// MainWindow.
class MainWindow : public Ui_MainWindow {};
}  // namespace Ui

#endif
