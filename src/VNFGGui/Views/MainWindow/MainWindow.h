// The program's single top-level window, in one of three modes: normal
// (projects, cameras, acquisition), camera control (no acquisition actions)
// and service control (the tray companion of the hardware service, one
// project pane per board). It initialises the grabber library once with the
// records of its mode, keeps one grabber model per scanned board and works
// on the grabber chosen in its device selector.
#ifndef VNFGGUI_VIEWS_MAINWINDOW_H
#define VNFGGUI_VIEWS_MAINWINDOW_H

#include <QMainWindow>
#include <QSystemTrayIcon>

#include <functional>
#include <map>

#include "GrabberListenners.h"
#include "VNFGLib.h"
#include "VNSettings.h"

class CameraModel;
class GrabberModel;
class PictureWindow;
class MainWindow_Pimpl;
class ProjectModel;
class ProjectWindow;
class PictureWindowAction;
class QAction;
class QToolButton;
class QUrl;
class TrayIcon;

// The mode record: service control first, camera control second.
struct MainWindowModes {
    bool serviceControl = false;
    bool cameraControl = false;
    // The fullscreen option (outside service-control mode).
    bool fullScreen = false;
};

class MainWindow : public QMainWindow, public GrabberParameterListenner, public GrabberAuxListenner {
    Q_OBJECT

public:
    explicit MainWindow(const MainWindowModes& modes, QWidget* parent = nullptr);
    ~MainWindow() override;

    void ParameterCallback(const NodeDescriptor* descriptor, int flag) override;
    void GrabbreAuxCallback(const void* auxData) override;

    // ---- for the program's operations and the tests ----
    MainWindow_Pimpl* pimpl() const { return m_pPimpl; }
    GrabberModel* GetCurrentGrabberModel() const;
    ProjectWindow* GetProjectWindow() const;
    ProjectModel* GetProjectModel() const;
    const std::vector<GrabberModel*>& grabberModels() const;
    TrayIcon* trayIcon() const;
    QString baseTitle() const { return m_baseTitle; }
    QString currentProjectPath() const { return m_currentProjectPath; }
    QList<QAction*> recentProjectActions() const;

    // The start dialog, until a project is open or the user exits; with a
    // project open, it stays open unless the choice replaces it.
    void forceProject();
    // The open-file dialog, then the file chosen as the project (on the
    // device of that index, or the current one for -1): false when nothing
    // was chosen or OpenProject failed.
    bool DoOpenProject(int deviceIndex = -1);
    // Closes the current project, asking once when it holds unsaved work:
    // true when no project is open any more (none was, it was saved, or the
    // user discarded its changes); false when the user cancelled or the save
    // failed, the project then as it was. The start dialog follows the close
    // only with `startDialogAfter`.
    bool CloseProject(bool startDialogAfter);
    // The project of the file (a new one for an empty path) in place of the
    // current one, on the device of that index (the current one for -1): the
    // file is read and may be refused first, then the current project closes
    // (CloseProject), then the new one opens. False when it did not open.
    bool OpenProject(int deviceIndex, const QString& path);
    void OnStart(int frames, CameraModel* only);
    // The picture window of a camera (the first mapped one), or null.
    PictureWindow* pictureWindowOf(CameraModel* camera) const;
    PictureWindow* CreatePictureWindow(CameraModel* camera, const QRect& geometry, const QPoint& position);
    void ClosePictureWindows(CameraModel* camera);
    void CloseAllPictureWindows();
    void DetectCameras(bool retain);
    // Per-camera acquisition tool buttons and their entries.
    void SetupPerCameraActions();
    QToolButton* SetupPerCameraToolButton(QAction* source, void (MainWindow::*slot)(QAction*), bool enabled);
    QToolButton* ToolButtonOf(QAction* source) const;
    PictureWindowAction* GetCameraAction(QAction* source, CameraModel* camera) const;
    // The widget of the MDI area's active sub-window when it is a picture
    // window, else null.
    PictureWindow* ActivePictureWindow() const;
    void AddRecentProject(const QString& path);
    void UpdateRecentProjectActions();
    void SaveGeometryAndState();
    void RestoreGeometryAndState();
    void SaveDocksLayout();
    void RestoreDocksLayout();
    void RestoreProjectDock();
    void KeepFloatingDocksOnScreen();

    // Modal seams: the start dialog (returns its choice, device index and
    // path), the open-file dialog and the message box of a failed open.
    struct StartChoice {
        int choice = 0;
        int deviceIndex = -1;
        QString path;
    };
    static std::function<StartChoice(const QStringList& recent, const QStringList& devices, int index,
                                     QWidget* parent)>
        startDialog;
    static std::function<QString(QWidget* parent, bool nonNative)> openFileDialog;
    static std::function<void(QWidget* parent, const QString& text)> informationBox;
    // The desktop's handler of file URLs, the detached start of a program
    // and the question whether to update outdated firmware.
    static std::function<bool(const QUrl& url)> openUrl;
    static std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
    static std::function<bool(QWidget* parent, const QString& title, const QString& text)> firmwareUpdateQuestion;
    // The available geometry of the screen the window starts on.
    static std::function<QRect(const QWidget* window)> availableScreenGeometry;

    // ---- service control, device kind, notices ----
    void UpdateGUI_ServiceState();
    void ServiceActivate(bool activate);
    void UpdateDeviceKindActions(FGHANDLE handle);
    void UpdatePoCXPActionsVisibility();
    bool PoCXPActionsVisible() const { return m_pocxpActionsVisible; }
    void OpenUrlFromEnvString(const QString& variable, const QString& suffix);
    // The tray notice of a grabber in a slower PCI slot than it needs.
    static QString IncompatiblePciNotice(GrabberModel* grabber, qint64 generation, qint64 lanes, qint64 minGeneration,
                                         qint64 minLanes);
    static void NDSCallback(const VNSettings::FullKey& key, const VNSettings::ValuePair& values, void* user);
    void RegisterNonDefaultSettingsWarning(bool add);
    void ShowNonDefaultSettingsWarning();

signals:
    void window_loaded();
    void project_created();
    void project_destroyed();

public slots:
    // ---- acquisition ----
    void onActionStartTriggered(QAction* action = nullptr);
    void onActionSingleFrameTriggered(QAction* action = nullptr);
    void onActionStopTriggered(QAction* action = nullptr);
    void onActionPauseTriggered(QAction* action = nullptr);
    void onCameraStartRequest(CameraModel* camera);
    void on_autoReplayFinished();
    void onCameraStateChanged(CameraModel* camera);
    void onCameraClosed(CameraModel* camera);
    void on_actionDetect_cameras_triggered();
    void onActionFullCamerasRescanTriggered();
    void onActionScanWithoutOpenTriggered();
    void on_cameraScanCompleted();
    void on_camerasOpenCompleted();
    void onNewCameraOpen2(CameraModel* camera);
    void onSelectedCameraChanged(int index);
    void on_actionMonitorCameraConnection_toggled(bool on);
    void on_actionTa_bs_mode_toggled(bool on);
    void on_actionTile_Vertically_triggered();
    void on_actionTile_Horizontally_triggered();
    void on_actionChanged();
    // ---- commands on the active picture window ----
    void on_actionSave_picture_triggered();
    void on_actionSave_raw_file_triggered();
    void on_actionSave_video_buffer_triggered();
    void on_actionZoomIn_triggered();
    void on_actionZoomOut_triggered();
    void on_actionZoomReset_triggered();
    void on_actionZoomFit_triggered();
    // ---- projects ----
    void on_actionNew_Project_triggered();
    void on_actionOpen_Project_triggered();
    void openRecentFile();
    void on_actionClose_triggered();
    void on_actionQuit_triggered();
    void on_actionSave_triggered();
    void on_actionSave_as_triggered();
    void onProjectDestroing(ProjectWindow* window);
    void on_projectWindowDestroyed(QObject* object);
    void onWindowLoaded();
    void on_pictureWindowDestroyed(QObject* object);
    // ---- service control, notices, help ----
    void onFirmwareUpdateRequired();
    void onDeviceIncompatiblePCI(GrabberModel* grabber);
    void onDeviceIncompatibleFirmware(GrabberModel* grabber);
    void on_actionAbout_triggered();
    void onSettingsWarningButtonClicked(bool checked);
    void onServiceLogChannelComboIndexChanged(int index);
    void on_actionStart_service_toggled(bool start);
    void on_actionActivate_service_toggled(bool activate);
    void on_actionPoCXP_Monitor_toggled(bool activate);
    void on_actionPoCXP_ON_triggered();
    void on_actionPoCXP_OFF_triggered();
    void on_actionFirmware_update_triggered();
    void on_actionOpen_sample_data_folder_triggered();
    void on_actionOpen_API_sample_folder_triggered();
    void on_actionOpen_Logs_folder_triggered();
    void on_actionOpen_documentation_folder_triggered();
    void on_actionZandrel_User_Guide_simulation_mode_triggered();
    void on_actionZandrel_User_Guide_acquisition_mode_triggered();
    void on_actionZandrel_API_simulation_mode_triggered();
    void on_actionZandrel_API_acquisition_mode_triggered();
    void on_actionCollect_diagnostic_info_triggered();
    void on_actionOptions_triggered();
    void on_actionDebugDialogs_triggered();
    void on_actionTest_triggered();
    void iconActivated(QSystemTrayIcon::ActivationReason reason);
    void instanceStarted();
    void logString(QString text);
    void systemMessage(QString text);
    // ---- docks ----
    void on_actionToggleDockWidgetColorCorrection(bool checked);
    void on_actionToggleDockWidgetLogs(bool checked);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    friend class MainWindow_Pimpl;
    bool CameraOfAction(QAction* action, CameraModel*& camera) const;
    QList<QAction*> AcquisitionSourceActions() const;
    void SetCameraAction(QAction* source, CameraModel* camera, PictureWindowAction* entry);
    void RemoveCameraAction(QAction* source, CameraModel* camera);
    void SetAcquisitionSourceEnabled(QAction* source, bool enabled);
    void UpdateToolButtonState(QAction* source);
    void UpdateCameraEntries(CameraModel* camera, int state);
    PictureWindow* PictureWindowForCommand(const char* function) const;
    void StopCameraOf(PictureWindow* picture);
    void OnAuxReplayRequest();
    void StartAutoReplay();
    void InitLibrary();
    void BuildTitle();
    void CreateRecentProjectActions();
    void ScanDevices();
    void EnableProjectActions(bool enabled);
    void EnableAcquisitionActions(bool enabled);
    void SetDetectCamerasEnabled(bool enabled);
    void InitTrayThread();
    void SwitchPoCXP(bool on);
    void CloseOtherTopLevelWindows();

    MainWindow_Pimpl* m_pPimpl;
    QString m_currentProjectPath;
    QString m_baseTitle;
    QList<QAction*> m_recentActions;
    QAction* m_recentSeparator = nullptr;
    std::multimap<CameraModel*, PictureWindow*> m_pictureWindows;
    bool m_scanWithoutOpen = false;
    bool m_openingScannedCameras = false;
    bool m_autoReplay = false;
    int m_lastCameraState = 0;
    bool m_pocxpActionsVisible = false;
    QAction* m_pocxpSeparator = nullptr;
};

#endif
