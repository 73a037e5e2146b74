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

// These types are used here only through pointers, so naming them is enough. TrayIcon is held in a
// unique_ptr, and its header is included above.
class GrabberModel;
class MainWindow;
class ProjectModel;
class ProjectWindow;
class QComboBox;
class QLabel;
class QPushButton;
class QThread;
class QToolButton;
class SystemMessagesDevice;
class SystemMessagesWindow;
class VNServiceClientMessenger;
class VNServiceMessenger;

// Runs the tray listener loop on its thread.
class MainWindow_Worker : public QObject {
    Q_OBJECT

public:
    // Passes no parent to QObject, because an object with a parent cannot be moved to another
    // thread. The window is only referred to, so it has to outlive the worker.
    explicit MainWindow_Worker(MainWindow* window) : m_window(window) {}

signals:
    void finished();
    // The text is passed by value, so a queued connection can carry it to a receiver on another
    // thread.
    void error(QString message);

public slots:
    void process();

private:
    MainWindow* m_window;
};

// Implements TrayNotices, so the tray listener can call it without knowing about the window.
class MainWindow_Pimpl : public TrayNotices {
public:
    MainWindow_Pimpl(const MainWindowModes& modes, MainWindow* owner);
    ~MainWindow_Pimpl() override;

    void Setup();
    void InstallTrayIcon();
    GrabberModel* GetCurrentGrabberModel() const;
    // Gives the first project window, or null when there is none; further windows in the vector
    // are not considered.
    ProjectWindow* GetProjectWindow() const { return projectWindows.empty() ? nullptr : projectWindows.front(); }
    ProjectModel* GetProjectModel() const;
    GrabberModel* GetGrabber(const TrayPciAddress& address) const;
    bool InitNewProject(const QString& path);
    bool CloseCurrentProject();
    void CloseDockingSystem();
    void CreateServiceProjectWindow(GrabberModel* grabber);
    void CreateDetectCamerasButton();
    void setChildrenVisible(bool visible);
    void InitDockingSystem(SystemMessagesWindow* window);

    // ---- the tray listener's calls (on the tray thread) ----
    void DeviceTemperatureTray(const TrayPciAddress& address, int state, int temperature) override;
    // Runs on the tray thread and so must not touch widgets directly; ShowIncompatiblePciNotice is
    // the counterpart for the GUI thread.
    void DeviceIncompatiblePCITray(const TrayPciAddress& address, const QString& message) override;
    // Also called on the tray thread, so the same limit on touching widgets applies.
    void Quit() override;
    // The same notices on the GUI thread.
    void ShowTemperatureNotice(const TrayPciAddress& address, int state, int temperature);
    void ShowIncompatiblePciNotice(const TrayPciAddress& address, const QString& message);

    // Held by value, but its pointers are unset until its setupUi has been called.
    Ui_MainWindow form;
    MainWindow* owner;
    SystemMessagesWindow* systemMessagesWindow = nullptr;
    SystemMessagesDevice* systemMessagesDevice = nullptr;
    // Members without an initializer here, such as this one, hold no defined value until code
    // assigns them.
    bool serviceControlMode;
    bool cameraControlMode;
    // The only member here that deletes its object by itself; the raw pointers need an owner
    // elsewhere.
    std::unique_ptr<TrayIcon> trayIcon;
    QPixmap trayLogo;
    QComboBox* serviceLogChannelCombo;
    QPushButton* settingsWarningButton = nullptr;
    bool allowFullScreen;
    int dockingSystem = 99;
    bool colourCorrectionAvailable;
    bool colourCorrectionShown;
    bool logsEnabled;
    bool logsShown;
    bool debugMenuEnabled;
    bool projectDeviceOpen = false;
    bool projectDeviceIsGrabber = false;
    bool projectDeviceCoaXPress = false;
    std::map<QWidget*, bool> childVisibilities;
    bool advancedMainWindow = false;
    bool testGui = false;
    int defaultDeviceIndex;
    bool testServiceInThisProcess = false;
    // Holds plain pointers: clearing the vector does not delete the models.
    std::vector<GrabberModel*> grabberModels;
    // Keys compare number by number from the left, so (1, 0, 5) sorts before (1, 2, 0).
    std::map<std::tuple<int, int, int>, int> pciMap;
    QComboBox* deviceCombo;
    QLabel* deviceLabel;
    QToolButton* detectCamerasButton = nullptr;
    // The tray members start as null, so code can tell whether they have been set up.
    VNServiceMessenger* trayEndpoint = nullptr;
    VNServiceClientMessenger* trayClient = nullptr;
    MainWindow_Worker* trayWorker = nullptr;
    QThread* trayThread = nullptr;
    // The front element is the one GetProjectWindow returns, so the order matters.
    std::vector<ProjectWindow*> projectWindows;
};

#endif
