/*
 * Sets up the main window for its mode and takes it down again. The constructor fills the private
 * object and the form, initialises the grabber library, then scans the boards into grabber models,
 * on which the device selector and the service-mode panes and tray entries are built; saved
 * geometry and docks are restored at the end. That order matters: the scan needs the library, and
 * the later steps need the models. Much of the state lives in m_pPimpl, and the destructor
 * withdraws the window from the models' listeners before deleting that object.
 */
#include "MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <unistd.h>

#include "AboutDialog.h"
#include "BuildInfo.h"
#include "GrabberModel.h"
#include "GuiSettings.h"
#include "MainWindow_Pimpl.h"
#include "ProjectModel.h"
#include "ProjectWindow.h"
#include "SystemMessage.h"
#include "VNFGLib.h"
#include "VNFGLibInit.h"
#include "VNFGLibService.h"
#include "VNLogger.h"
#include "QWidgetAction_Toggler.h"

static VNPocoLogger* mainWindowLogger = InitLogger(nullptr, "MainWindow", VNLOG_LEVEL_INHERIT);

MainWindow::MainWindow(const MainWindowModes& requested, QWidget* parent)
    : QMainWindow(parent), m_pPimpl(nullptr) {
    MainWindowModes modes = requested;
    m_pPimpl = new MainWindow_Pimpl(modes, this);
    // Read when the geometry is restored at the end of construction.
    setProperty("fullscreenOption", modes.fullScreen && !modes.serviceControl);
    Ui_MainWindow& ui = m_pPimpl->form;
    m_pPimpl->advancedMainWindow =
        InitSetting<bool>(SettingConf, QStringLiteral("AdvancedGui.MainWindow.(Default)"), modes.serviceControl);
    m_pPimpl->testGui = InitSetting<bool>(SettingDebug, QStringLiteral("TestGui"), false);

    ui.setupUi(this);
    m_pPimpl->Setup();

    if (modes.serviceControl) {
        InitTrayThread();
        InitLibrary();
        if (InitSetting<bool>(SettingBeta, QStringLiteral("GUI.NewToggler"), true)) {
            // The switch takes over the place of the plain action: it is inserted before it, then
            // the old action is removed and deleted. It is connected by hand, being made after
            // setupUi, and put into the form's pointer, so that later code using
            // ui.actionStart_service gets the switch and not a deleted object.
            auto* start = new QWidgetAction_Toggler(
                QWidgetAction_Toggler::Style(1), QIcon(QStringLiteral(":/toolbar/buttons/16x16/control_play.png")),
                QStringLiteral("Running"), QIcon(QStringLiteral(":/toolbar/buttons/16x16/control_stop.png")),
                QStringLiteral("Stopped"), ui.serviceToolBar);
            connect(start, &QAction::toggled, this, &MainWindow::on_actionStart_service_toggled);
            ui.serviceToolBar->insertAction(ui.actionStart_service, start);
            ui.serviceToolBar->removeAction(ui.actionStart_service);
            delete ui.actionStart_service;
            ui.actionStart_service = start;
            auto* activate = new QWidgetAction_Toggler(
                QWidgetAction_Toggler::Style(1), QIcon(QStringLiteral(":/toolbar/buttons/16x16/Vorn-Looping-On.png")),
                QStringLiteral("Active"), QIcon(QStringLiteral(":/toolbar/buttons/16x16/Vorn-Looping-Off.png")),
                QStringLiteral("Inactive"), ui.serviceToolBar);
            connect(activate, &QAction::toggled, this, &MainWindow::on_actionActivate_service_toggled);
            // The switch stands beside the start switch, so that suspend and
            // resume stay in reach.
            ui.serviceToolBar->insertAction(ui.actionActivate_service, activate);
            ui.serviceToolBar->removeAction(ui.actionActivate_service);
            delete ui.actionActivate_service;
            ui.actionActivate_service = activate;
            ui.serviceToolBar->removeAction(ui.actionPoCXP_Monitor);
            delete ui.actionPoCXP_Monitor;
            // Null from here on in this set-up, so code that uses the action must test the pointer
            // first.
            ui.actionPoCXP_Monitor = nullptr;
        }
        ui.menuBar->removeAction(ui.menuFile->menuAction());
        ui.menuBar->removeAction(ui.menuDeviceControl->menuAction());
        ui.menuBar->removeAction(ui.menuStream->menuAction());
        bool suspended = false;
        VNFG_ServiceIsSuspended(&suspended);
        removeToolBar(ui.defaultToolBar);
        ui.defaultToolBar->hide();
        // Has to precede the loop over the grabbers below, which adds a reset entry for each board
        // to the icon's context menu.
        if (InitSetting<bool>(SettingDebug, QStringLiteral("DaemonTrayIcon"), true)) m_pPimpl->InstallTrayIcon();
        auto* spacer = new QWidget(ui.serviceToolBar);
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        ui.serviceToolBar->addWidget(spacer);
        if (InitSetting<bool>(SettingConf, QStringLiteral("AdvancedGui.VNServiceController.ServiceLogChannel"), true)) {
            const QString tip = QStringLiteral("Applies to current sesssion only. Will be reset after VNService restart");
            auto* label = new QLabel(QStringLiteral("Current VNService session log output: "), ui.serviceToolBar);
            label->setToolTip(tip);
            m_pPimpl->serviceLogChannelCombo->setToolTip(tip);
            ui.serviceToolBar->addWidget(label);
            ui.serviceToolBar->addWidget(m_pPimpl->serviceLogChannelCombo);
        }
    } else if (modes.cameraControl) {
        for (QAction* action : {ui.actionStart, ui.actionStop, ui.actionSingle_frame, ui.actionPause})
            action->setVisible(false);
        InitLibrary();
    } else {
        InitLibrary();
        ui.menuBar->removeAction(ui.menuService->menuAction());
    }
    // One "File" menu in every mode: camera control keeps the project menu.
    if (modes.cameraControl && !modes.serviceControl) ui.menuBar->removeAction(ui.menuService->menuAction());

    ui.verticalLayout->setAlignment(Qt::AlignTop);
    const int screenIndex = InitSetting<int>(SettingAlpha, QStringLiteral("UseScreen"), -1);
    const QList<QScreen*> screens = QGuiApplication::screens();
    // A negative setting means the primary screen; an index with no screen gives null and leaves
    // the window where it is. Since right() is left() plus width minus 1, a window 800 wide on a
    // screen from 0 to 1919 moves to x = 959 - 399 = 560.
    if (QScreen* screen = screenIndex < 0 ? QGuiApplication::primaryScreen() : screens.value(screenIndex)) {
        const QRect area = screen->geometry();
        const QRect frame = geometry();
        move((area.left() + area.right()) / 2 - (frame.right() - frame.left()) / 2,
             (area.top() + area.bottom()) / 2 - (frame.bottom() - frame.top()) / 2);
    }
    BuildTitle();

    CreateRecentProjectActions();
    if (!m_pPimpl->advancedMainWindow) ui.actionPause->setVisible(false);
    if (!m_pPimpl->testGui) ui.actionTest->setVisible(false);

    ScanDevices();

    if (!modes.serviceControl) {
        if (InitSetting<bool>(SettingConf, QStringLiteral("GUI.ShowFullCameraRescanAction"), true)) {
            // Requested again by each option below, as any of them can be on alone. With the
            // defaults it is called twice outside service control, so a repeated call must keep
            // the menu made before.
            m_pPimpl->CreateDetectCamerasButton();
            QAction* full = m_pPimpl->detectCamerasButton->menu()->addAction(QStringLiteral("Full camera rescan"));
            full->setToolTip(
                QStringLiteral("Reset any active camera connections and re-scan cameras on all available links"));
            connect(full, &QAction::triggered, this, &MainWindow::onActionFullCamerasRescanTriggered,
                    Qt::UniqueConnection);
        }
        if (InitSetting<bool>(SettingConf, QStringLiteral("GUI.ShowScanWithoutOpenAction"), true)) {
            m_pPimpl->CreateDetectCamerasButton();
            QAction* scan = m_pPimpl->detectCamerasButton->menu()->addAction(QStringLiteral("Scan without open"));
            scan->setToolTip(QStringLiteral("Re-scan cameras on all available links without opening them"));
            connect(scan, &QAction::triggered, this, &MainWindow::onActionScanWithoutOpenTriggered);
        }
    }
    // Read in every mode; on by default where the service is controlled.
    if (InitSetting<bool>(SettingConf, QStringLiteral("AdvancedGui.CXPConnectionMonitoring"), modes.serviceControl)) {
        m_pPimpl->CreateDetectCamerasButton();
        // A menu entry without its icon; tool bars keep showing it.
        ui.actionMonitorCameraConnection->setIconVisibleInMenu(false);
        m_pPimpl->detectCamerasButton->menu()->addAction(ui.actionMonitorCameraConnection);
    }
    ui.defaultToolBar->removeAction(ui.actionMonitorCameraConnection);

    if (modes.serviceControl) {
        // The entries must stand in the order of the channel numbers, because the number of the
        // current channel is used as the index in the box.
        for (const char* channel : {"0 - Dummy channel", "1 - File", "2 - DbgView", "3 - Internal buffer", "4 - Console"})
            m_pPimpl->serviceLogChannelCombo->addItem(QString::fromLatin1(channel));
        const int lateChannel =
            InitSetting<int>(SettingConf, QStringLiteral("ServiceControl.LateSwitchServiceLogChannel"), 1);
        // By default the service is switched to channel 1 here; a setting of 0 or less leaves its
        // channel alone. The box then shows what the service reports, not what was asked for, and
        // no entry if the query fails.
        if (lateChannel > 0) VNFG_ServiceSwitchLoggerChannel(static_cast<unsigned>(lateChannel));
        unsigned currentChannel = 0;
        m_pPimpl->serviceLogChannelCombo->setCurrentIndex(
            VNFG_ServiceGetCurrentLoggerChannel(&currentChannel) == FGSTATUS_OK ? static_cast<int>(currentChannel) : -1);
        // Connected after the box is filled and set, since both can change its index and would
        // otherwise call the slot during construction.
        connect(m_pPimpl->serviceLogChannelCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &MainWindow::onServiceLogChannelComboIndexChanged);
        for (GrabberModel* grabber : m_pPimpl->grabberModels) {
            m_pPimpl->OpenGrabberWithoutProject(grabber);
            m_pPimpl->CreateServiceProjectWindow(grabber);
            if (m_pPimpl->trayIcon && m_pPimpl->trayIcon->contextMenu()) {
                QAction* reset = new QAction(QStringLiteral("Reset ") + grabber->GetDescriptionString(), this);
                // The handle is asked for at the click and not captured now, so the commands go to
                // the handle the model holds at that time.
                connect(reset, &QAction::triggered, this, [grabber] {
                    VNFG_GrabberExecuteCommand(grabber->GetHandle(), "DeviceReset");
                    VNFG_GrabberExecuteCommand(grabber->GetHandle(), "DeviceStreamControlReset");
                });
                m_pPimpl->trayIcon->contextMenu()->addAction(reset);
            }
        }
    }

    connect(ui.actionCascade, &QAction::triggered, ui.mdiArea, &QMdiArea::cascadeSubWindows);
    connect(ui.actionTile, &QAction::triggered, ui.mdiArea, &QMdiArea::tileSubWindows);
    connect(ui.actionNext, &QAction::triggered, ui.mdiArea, &QMdiArea::activateNextSubWindow);
    connect(ui.actionPrevious, &QAction::triggered, ui.mdiArea, &QMdiArea::activatePreviousSubWindow);
    ui.mdiArea->setTabsMovable(true);
    connect(ui.actionAbout_Qt, &QAction::triggered, qApp, &QApplication::aboutQt);

    ui.menuZoom->menuAction()->setVisible(false);
    for (QAction* zoom : {ui.actionZoomFit, ui.actionZoomIn, ui.actionZoomOut, ui.actionZoomReset})
        zoom->setVisible(false);
    m_pPimpl->projectDeviceOpen = false;

    UpdateDeviceKindActions(0);
    // Queued, so onWindowLoaded runs from the event loop once the code that emitted the signal has
    // returned, and not in the middle of it.
    connect(this, &MainWindow::window_loaded, this, &MainWindow::onWindowLoaded,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
    // Last, because tool bars, docks and the fullscreenOption property have to be in place before
    // a saved layout is applied.
    RestoreGeometryAndState();
    RestoreDocksLayout();
}

MainWindow::~MainWindow() {
    // The docks hide as the window goes: their toggles must reach neither the
    // half-destroyed window nor the settings of the docks shown at exit.
    for (QDockWidget* dock : findChildren<QDockWidget*>())
        QObject::disconnect(dock->toggleViewAction(), nullptr, this, nullptr);
    RegisterNonDefaultSettingsWarning(false);
    systemMessagesStream()->setDevice(nullptr);
    // The models keep pointers to this window as a listener, registered in ScanDevices; left in
    // place they would dangle. Erasing from auxListenners does nothing where the window did not
    // subscribe because AuxReplay was 0.
    for (GrabberModel* grabber : m_pPimpl->grabberModels) {
        grabber->UnregisterParameterListenner(static_cast<GrabberParameterListenner*>(this));
        grabber->auxListenners.erase(this);
    }
    // Goes after the loop, since the list of models is in it. Remaining child widgets are
    // destroyed later, by the base class, and must not reach for it.
    delete m_pPimpl;
}

void MainWindow::InitLibrary() {
    const bool service = m_pPimpl->serviceControlMode;
    const bool camera = m_pPimpl->cameraControlMode;
    // Service control gives version 2, concurrency 0 and noVideoStreamProcess 1; camera control
    // gives 2, 1 and 1; normal mode gives 1, 1 and 0. If both mode flags are set, service control
    // decides.
    VNFGLib_InitParameters params{};
    params.version = (service || camera) ? 2 : 1;
    params.concurrency_mode = service ? 0 : 1;
    params.logging_mode = 0;
    params.noVideoStreamProcess = (service || camera) ? 1 : 0;
    VNFGLib_InitInternalParameters internal{};
    // The two flags are opposites: testing the service in this process sets actAsService, ordinary
    // service control sets runWithoutService. Both stay 0 in the other modes.
    if (service) {
        internal.actAsService = m_pPimpl->testServiceInThisProcess ? 1 : 0;
        internal.runWithoutService = m_pPimpl->testServiceInThisProcess ? 0 : 1;
    }
    // The library's reason says what the user can do (start the service,
    // for one).
    const FGSTATUS status = VNFGLib_InitializeInternal(&params, &internal);
    // A failure is reported and construction goes on, so the window still opens. The reason is
    // escaped so that an ampersand or angle bracket in it is not read as markup.
    if (status != FGSTATUS_OK)
        SystemMessageInstance(mainWindowLogger, "MainWindow", Poco::Message::PRIO_ERROR).stream
            << ((service || camera) ? "Failed to initialize hardware layer" : "Failed to initialize VNFGLib") << ": "
            << QString::fromStdString(VNFGLib_InitializationFailure(status)).toHtmlEscaped();
}

// On trunk in service control with process 4242, the title is the release followed by " (Service
// Control), trunk [4242]". On another branch the branch name is left out and the process id
// appears when ShowProcessId is set.
void MainWindow::BuildTitle() {
    QString title = QString::fromLatin1(kZandrelRelease);
    if (m_pPimpl->serviceControlMode) title += QStringLiteral(" (Service Control)");
    if (m_pPimpl->cameraControlMode) title += QStringLiteral(" (Camera control only)");
    const bool trunk = QLatin1String(kZandrelBranch) == QLatin1String("trunk");
    if (trunk) title += QStringLiteral(", ") + QString::fromLatin1(kZandrelBranch);
    if (trunk || InitSetting<bool>(SettingDebug, QStringLiteral("ShowProcessId"), false))
        title += QStringLiteral(" [") + QString::number(getpid()) + QStringLiteral("]");
    m_baseTitle = title;
    setWindowTitle(title);
}

// Makes a model for each board found and fills the device selector in the same order, so that a
// selector index, a position in grabberModels and a device index are the same number. It is meant
// to run once: a second call would append the boards again.
void MainWindow::ScanDevices() {
    Ui_MainWindow& ui = m_pPimpl->form;
    unsigned count = 0;
    if (VN_DeviceScan(&count) != FGSTATUS_OK || count < 1) {
        SystemMessageInstance(mainWindowLogger, "MainWindow", Poco::Message::PRIO_ERROR).stream
            << "No devices found in the system";
        // A failed scan may have left another value in count; zero makes the loop below do
        // nothing, so the window comes up without boards.
        count = 0;
    }
    ui.defaultToolBar->insertWidget(ui.actionDetect_cameras, m_pPimpl->deviceLabel);
    ui.defaultToolBar->insertSeparator(ui.actionDetect_cameras);
    for (unsigned i = 0; i < count; ++i) {
        VN_DEVICE_INFO info{};
        info.version = 3;
        VN_DeviceInfo(static_cast<int>(i), &info);
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(
            mainWindowLogger, "MainWindow",
            "[1481]: Protocol of device %d: %x, PCI address: {Bus: %d, Slot: %d, Function: %d}", static_cast<int>(i),
            info.protocol, static_cast<int>(info.bus), static_cast<int>(info.slot), static_cast<int>(info.function));
        auto* grabber = new GrabberModel(info.devicePid, static_cast<int>(i), m_pPimpl->serviceControlMode);
        connect(grabber, &GrabberModel::cameraStateChanged, this, &MainWindow::onCameraStateChanged);
        connect(grabber, &GrabberModel::cameraStartRequest, this, &MainWindow::onCameraStartRequest);
        connect(grabber, &GrabberModel::cameraClosed2, this, &MainWindow::onCameraClosed);
        connect(grabber, &GrabberModel::firmwareUpdateReuired, this, &MainWindow::onFirmwareUpdateRequired);
        connect(grabber, &GrabberModel::deviceIncompatiblePCI, this, &MainWindow::onDeviceIncompatiblePCI);
        connect(grabber, &GrabberModel::deviceIncompatibleFirmware, this, &MainWindow::onDeviceIncompatibleFirmware);
        // The cast picks the listener base of this window; the destructor uses the same cast, so
        // the pointer it unregisters equals the one registered here.
        grabber->RegisterParameterListenner(static_cast<GrabberParameterListenner*>(this));
        if (InitSetting<int>(SettingAlpha, QStringLiteral("AuxReplay"), 0) != 0) {
            VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(
                mainWindowLogger, "MainWindow",
                "[1498]: 'AuxReplay' setting is not 0, subscribing to Grabber's Aux messages");
            grabber->auxListenners.insert(this);
        } else {
            VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(
                mainWindowLogger, "MainWindow", "[1503]: 'AuxReplay' setting is 0, not subscribing to Grabber's Aux messages");
        }
        m_pPimpl->grabberModels.push_back(grabber);
        m_pPimpl->pciMap[std::make_tuple(static_cast<int>(info.bus), static_cast<int>(info.slot),
                                         static_cast<int>(info.function))] = static_cast<int>(i);
    }
    for (GrabberModel* grabber : m_pPimpl->grabberModels) m_pPimpl->deviceCombo->addItem(grabber->GetDescriptionString());

    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowLogger, "AlignDeviceIndex", "[385]: this: %p",
                                            static_cast<void*>(this));
    // A reference, so the correction below is kept in defaultDeviceIndex. With two boards a
    // request for 3 becomes 0; with no boards every index is out of range, so it becomes 0 as
    // well, and the selector gets -1, no selection.
    int& index = m_pPimpl->defaultDeviceIndex;
    if (index < 0 || index >= m_pPimpl->deviceCombo->count()) {
        SystemMessageInstance(mainWindowLogger, "AlignDeviceIndex", Poco::Message::PRIO_INFORMATION).stream
            << "Requested device index " << index << " is out of range, reseting it to 0";
        index = 0;
    }
    m_pPimpl->deviceCombo->setCurrentIndex(m_pPimpl->deviceCombo->count() > 0 ? index : -1);
}

GrabberModel* MainWindow::GetCurrentGrabberModel() const {
    return m_pPimpl->GetCurrentGrabberModel();
}

ProjectWindow* MainWindow::GetProjectWindow() const {
    return m_pPimpl->GetProjectWindow();
}

ProjectModel* MainWindow::GetProjectModel() const {
    return m_pPimpl->GetProjectModel();
}

const std::vector<GrabberModel*>& MainWindow::grabberModels() const {
    return m_pPimpl->grabberModels;
}

// Null when no tray icon was installed, as with DaemonTrayIcon off; the caller does not get
// ownership.
TrayIcon* MainWindow::trayIcon() const {
    return m_pPimpl->trayIcon.get();
}

QList<QAction*> MainWindow::recentProjectActions() const {
    return m_recentActions;
}

void MainWindow::on_actionAbout_triggered() {
    AboutDialog dialog(this);
    dialog.exec();
}
