// The private part of the main window: its generated form, the grabber
// models with their PCI map, the project windows, the system-messages
// device, the tray icon with the tray endpoint and its listener thread, and
// the settings the window reads once.
#ifndef VNFGGUI_VIEWS_MAINWINDOW_PIMPL_H
#define VNFGGUI_VIEWS_MAINWINDOW_PIMPL_H

#include <QObject>
#include <QPixmap>

#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "MainWindow.h"
#include "TrayIcon.h"
#include "TrayListener.h"
#include "Ui_MainWindow.h"
#include "VNSettings.h"

class CameraScanThread;
class CamerasOpenThread;
class GrabberModel;
class MainWindow;
class ProjectModel;
class ProjectPoCXPSwitchOff;
class ProjectWindow;
class LogsOutputChannel;
class LogsWindow;
class QComboBox;
class QLabel;
class QPushButton;
class QThread;
class QToolButton;
class SystemMessagesDevice;
class SystemMessagesWindow;
class VNServiceClientMessenger;
class VNServiceMessenger;
namespace ads {
class CDockManager;
}

// Runs the tray listener loop on its thread.
class MainWindow_Worker : public QObject {
    Q_OBJECT

public:
    explicit MainWindow_Worker(MainWindow* window) : m_window(window) {}

signals:
    void finished();
    void error(QString message);

public slots:
    void process();

private:
    MainWindow* m_window;
};

class MainWindow_Pimpl : public TrayNotices {
public:
    MainWindow_Pimpl(const MainWindowModes& modes, MainWindow* owner);
    ~MainWindow_Pimpl() override;

    void Setup();
    void InstallTrayIcon();
    GrabberModel* GetCurrentGrabberModel() const;
    ProjectWindow* GetProjectWindow() const { return projectWindows.empty() ? nullptr : projectWindows.front(); }
    ProjectModel* GetProjectModel() const;
    GrabberModel* GetGrabber(const TrayPciAddress& address) const;
    // Opens the project (a new one for an empty path) on the current device,
    // with the file as `reading` read it (MainWindow::OpenProject).
    bool InitNewProject(const QString& path, const ProjectPoCXPSwitchOff* reading);
    // Opens `grabber` without a project file of the user's. The project file
    // the library then applies of its own (named by the debug setting
    // "VNProjectFile" or the library's configuration) is read here once and,
    // when it switches PoCXP management off, asked about as any project; the
    // grabber gets that reading.
    bool OpenGrabberWithoutProject(GrabberModel* grabber);
    bool CloseCurrentProject();
    void CloseDockingSystem();
    void CreateServiceProjectWindow(GrabberModel* grabber);
    void CreateDetectCamerasButton();
    void setChildrenVisible(bool visible);
    void InitDockingSystem(SystemMessagesWindow* window);
    void InitQtDocks(SystemMessagesWindow* window);
    void InitAdvancedDocks(SystemMessagesWindow* window);
    void InitOtherQtDocks();
    void ToggleFullScreen();

    // Docking systems: the form's own docks, the advanced docking kit, and
    // the value for which the saved window state is restored.
    static constexpr int kDockingQt = 0;
    static constexpr int kDockingAdvanced = 3;
    static constexpr int kDockingRestoreState = 99;

    // ---- the tray listener's calls (on the tray thread) ----
    void DeviceTemperatureTray(const TrayPciAddress& address, int state, int temperature) override;
    void DeviceIncompatiblePCITray(const TrayPciAddress& address, const QString& message) override;
    void Quit() override;
    // The same notices on the GUI thread.
    void ShowTemperatureNotice(const TrayPciAddress& address, int state, int temperature);
    void ShowIncompatiblePciNotice(const TrayPciAddress& address, const QString& message);

    Ui_MainWindow form;
    LogsWindow* logsWindow = nullptr;
    MainWindow* owner;
    SystemMessagesWindow* systemMessagesWindow = nullptr;
    SystemMessagesDevice* systemMessagesDevice = nullptr;
    bool serviceControlMode;
    bool cameraControlMode;
    std::unique_ptr<TrayIcon> trayIcon;
    QPixmap trayLogo;
    QComboBox* serviceLogChannelCombo;
    int updateTimer = 0;
    QPushButton* settingsWarningButton = nullptr;
    std::map<VNSettings::FullKey, VORN::kcstring> reportedSettings;
    bool showNonDefaultSettingsWarning = false;
    bool allowFullScreen;
    int dockingSystem = 99;
    bool colourCorrectionAvailable;
    bool colourCorrectionShown;
    bool logsEnabled;
    bool logsShown;
    LogsOutputChannel* logsOutputChannel = nullptr;
    QAction* colourCorrectionToggle = nullptr;
    ads::CDockManager* dockManager = nullptr;
    bool debugMenuEnabled;
    bool projectDeviceOpen = false;
    // The floating project dock is hidden while no project fills it (it
    // would stay on screen as an empty window) and shown by the next one;
    // meanwhile it counts as shown for the saved layout.
    bool projectDockAwaitsProject = false;
    bool projectDeviceIsGrabber = false;
    bool projectDeviceCoaXPress = false;
    std::map<QWidget*, bool> childVisibilities;
    bool advancedMainWindow = false;
    bool testGui = false;
    int defaultDeviceIndex;
    bool testServiceInThisProcess = false;
    std::vector<GrabberModel*> grabberModels;
    std::map<std::tuple<int, int, int>, int> pciMap;
    QComboBox* deviceCombo;
    QLabel* deviceLabel;
    QToolButton* detectCamerasButton = nullptr;
    VNServiceMessenger* trayEndpoint = nullptr;
    VNServiceClientMessenger* trayClient = nullptr;
    QThread* testThread = nullptr;
    MainWindow_Worker* testWorker = nullptr;
    MainWindow_Worker* trayWorker = nullptr;
    QThread* trayThread = nullptr;
    std::vector<ProjectWindow*> projectWindows;
    // Camera scans and opens off the GUI thread (alpha settings
    // "ScanCamerasThread" and "OpenCamerasThread").
    std::unique_ptr<CameraScanThread> scanThread;
    std::unique_ptr<CamerasOpenThread> openThread;
};

#endif
