/*
 * Holds the working parts of the main window and turns notices from the tray listener thread into
 * icon marks and balloons on the GUI thread. The constructor reads settings and creates parentless
 * widgets, messengers and worker threads; Setup then attaches message output, docks and signals to
 * the owner, and InstallTrayIcon adds the icon without which notices are dropped. A notice enters
 * on the listener thread, is queued to the owner, and finds its grabber through pciMap. The values
 * of pciMap and the rows of deviceCombo are both indexes into grabberModels, so the three have to
 * change together.
 */
#include "MainWindow_Pimpl.h"

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QThread>
#include <QToolBar>
#include <QToolButton>

#include <sys/syscall.h>
#include <unistd.h>

#include "CameraScanThread.h"
#include "CamerasOpenThread.h"
#include "GrabberModel.h"
#include "GuiSettings.h"
#include "LogsOutputChannel.h"
#include "LogsWindow.h"
#include "ProjectModel.h"
#include "ProjectWindow.h"
#include "SystemMessage.h"
#include "SystemMessagesDevice.h"
#include "SystemMessagesWindow.h"
#include "VNFGLibService.h"
#include "VNIPCEndpoint.h"
#include "VNLogger.h"
#include "VNLoggerChannel.h"
#include "VNServiceClientMessenger.h"
#include "VNServiceMessenger.h"
#include "vorngui_global.h"

// The main window's one logger: "LogLevel.MainWindow" governs all its records.
static VNPocoLogger* mainWindowPimplLogger = InitLogger(nullptr, "MainWindow", VNLOG_LEVEL_INHERIT);

namespace {

// The tray logo with the style's message-box pixmap at its lower-left corner.
QIcon pimplMarkedTrayIcon(const QPixmap& logo, QStyle::StandardPixmap kind) {
    // Multiplying before dividing keeps the integer result close to two thirds: a logo 100 pixels
    // high gives a mark of 66, while dividing first would also lose the remainder of the third.
    const int side = logo.height() * 2 / 3;
    return ComposeMarkedIcon(logo, QApplication::style()->standardIcon(kind).pixmap(side, side));
}

}  // namespace

// Occupies its thread for as long as the listener loop runs. It reaches the endpoint through the
// window's pimpl, so that pointer must be set before the thread starts. Outside service control
// mode there is no endpoint and the call returns after logging.
void MainWindow_Worker::process() {
    VNLoggerScopeHandler<char> scope(mainWindowPimplLogger, "[2582]", "process", Poco::Message::PRIO_INFORMATION,
                                     "threadID: %lX", static_cast<unsigned long>(syscall(SYS_gettid)));
    MainWindow_Pimpl* pimpl = m_window->pimpl();
    if (pimpl->trayEndpoint) TrayListenerIterate(*pimpl->trayEndpoint, *pimpl);
}

MainWindow_Pimpl::MainWindow_Pimpl(const MainWindowModes& modes, MainWindow* window)
    : owner(window), serviceControlMode(modes.serviceControl), cameraControlMode(modes.cameraControl) {
    serviceLogChannelCombo = new QComboBox();
    allowFullScreen = InitSetting<bool>(SettingAlpha, QStringLiteral("AllowFullscreen"), false);
    // The default depends on the mode: 0 in service control, 1 otherwise. A stored value replaces
    // it, and any nonzero number counts as true.
    colourCorrectionAvailable =
        InitSetting<int>(SettingConf, QStringLiteral("GUI.Colorcorrection.(Default)"), serviceControlMode ? 0 : 1) != 0;
    colourCorrectionShown = InitSetting<int>(SettingConf, QStringLiteral("GUI.Colorcorrection.Show"), 0) != 0;
    logsEnabled = InitSetting<int>(SettingAlpha, QStringLiteral("GUI.Logs.(Default)"), 0) != 0;
    logsShown = InitSetting<int>(SettingAlpha, QStringLiteral("GUI.Logs.Show"), 0) != 0;
    debugMenuEnabled = InitSetting<int>(SettingAlpha, QStringLiteral("GUI.Debugs.(Default)"), 0) != 0;
    defaultDeviceIndex = InitSetting<int>(SettingUser, QStringLiteral("DefaultDeviceIndex"), 0);
    deviceCombo = new QComboBox();
    deviceLabel = new QLabel(QStringLiteral("Device: "));
    // Created in service control mode only. A null trayEndpoint is what process() and the
    // destructor test for, whereas the client on the next line exists in both modes.
    if (serviceControlMode) trayEndpoint = new VNServiceMessenger(VNIPC::TrayEndpointName().c_str());
    trayClient = new VNServiceClientMessenger(VNIPC::TrayEndpointName().c_str());
    scanThread = std::make_unique<CameraScanThread>();
    openThread = std::make_unique<CamerasOpenThread>();
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowPimplLogger, "MainWindow_Pimpl", "[247]: this: %p",
                                            static_cast<void*>(this));
    // Replaces the member's initial 99, which equals kDockingRestoreState, with the configured
    // system; without a stored value that is 0, kDockingQt.
    dockingSystem = InitSetting<int>(SettingAlpha, QStringLiteral("DockingSystem"), 0);
}

// The order matters: users of the models and of the endpoint have to end before the objects they
// work on are deleted.
MainWindow_Pimpl::~MainWindow_Pimpl() {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowPimplLogger, "~MainWindow_Pimpl", "[366]: this: %p",
                                            static_cast<void*>(this));
    // Taken out first, so records logged during the rest of the teardown no longer pass through
    // the hook.
    VNInstallLoggerHook(nullptr);
    delete logsOutputChannel;
    logsOutputChannel = nullptr;
    trayIcon.reset();
    for (ProjectWindow* window : projectWindows) delete window;
    projectWindows.clear();
    // Each stops and joins its pass before the models go.
    openThread.reset();
    scanThread.reset();
    // The listener leaves its loop once its endpoint is shut down; the
    // thread ends before the endpoint goes.
    if (trayEndpoint) trayEndpoint->Shutdown();
    // Looping over the addresses of the members lets the loop null the members themselves. quit()
    // only ends a thread's event loop and cannot interrupt a running process(), so without the
    // Shutdown above, wait() would block as long as the listener keeps looping.
    for (QThread** thread : {&trayThread, &testThread}) {
        if (!*thread) continue;
        (*thread)->quit();
        (*thread)->wait();
        delete *thread;
        *thread = nullptr;
    }
    // Deleted only after their threads have ended, so no slot of theirs can still be running.
    delete trayWorker;
    delete testWorker;
    delete trayClient;
    delete trayEndpoint;
    pciMap.clear();
    for (GrabberModel* grabber : grabberModels) delete grabber;
    grabberModels.clear();
    childVisibilities.clear();
    delete serviceLogChannelCombo;
    // A widget that was given a parent is owned and deleted by it; only one that was never placed
    // is deleted here, which avoids a double delete. The same goes for the label.
    if (!deviceCombo->parent()) delete deviceCombo;
    if (!deviceLabel->parent()) delete deviceLabel;
    delete systemMessagesDevice;
}

// Needs the generated form to be built already, since its debug menu and status bar are used here,
// and the settings read by the constructor.
void MainWindow_Pimpl::Setup() {
    systemMessagesWindow = new SystemMessagesWindow(owner);
    systemMessagesWindow->setObjectName(QStringLiteral("SystemMessagesWindow"));
    auto* device = new SystemMessagesDevice(systemMessagesWindow);
    device->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    device->setTextModeEnabled(true);
    // The stream moves to the new device before the old one is deleted, so it does not point at a
    // dead device in between. On the first call the old pointer is null and deleting it does
    // nothing.
    QIODevice* previous = systemMessagesDevice;
    systemMessagesStream()->setDevice(device);
    delete previous;
    systemMessagesDevice = device;

    if (logsEnabled) {
        // The window comes first because the channel is built on its document. With logs disabled
        // both pointers stay null.
        logsWindow = new LogsWindow(owner);
        logsOutputChannel = new LogsOutputChannel(logsWindow->document());
    }
    // A menu's entry in the menu bar belongs to its menuAction, so that is what has to be hidden,
    // not the QMenu.
    if (!debugMenuEnabled) form.menuDebug->menuAction()->setVisible(false);
    InitDockingSystem(systemMessagesWindow);

    if (serviceControlMode) {
        // Starts false, so a query that leaves it unwritten counts as a service that is not
        // running.
        bool running = false;
        VNFG_ServiceIsRunning(&running);
        if (running) {
            SystemMessageInstance(mainWindowPimplLogger, "Setup", Poco::Message::PRIO_INFORMATION).stream
                << "Service is running";
        } else {
            // Read only when the service is not running; otherwise the flag keeps its initial
            // false, whatever the setting says.
            testServiceInThisProcess = InitSetting<bool>(SettingDebug, QStringLiteral("TestServiceInZL"), false);
            SystemMessageInstance(mainWindowPimplLogger, "Setup", Poco::Message::PRIO_WARNING).stream
                << (testServiceInThisProcess ? "Service is not running, commands will be debugged in this process"
                                             : "Service is not running, please start it");
        }
    }

    // With the owner as receiver, a completion emitted on a worker thread is queued and handled on
    // the owner's thread.
    QObject::connect(scanThread.get(), &CameraScanThread::completed, owner, &MainWindow::on_cameraScanCompleted);
    QObject::connect(openThread.get(), &CamerasOpenThread::completed, owner, &MainWindow::on_camerasOpenCompleted,
                     Qt::UniqueConnection);

    settingsWarningButton = new QPushButton(owner);
    settingsWarningButton->setObjectName(QStringLiteral("SettingsWarningButton"));
    const QIcon warning = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    settingsWarningButton->setIcon(warning);
    settingsWarningButton->setToolTip(QStringLiteral("Detected non default settings "));
    settingsWarningButton->setStyleSheet(QStringLiteral("border: none;"));
    form.statusBar->addWidget(settingsWarningButton, 0);
    // Stays hidden until there is something to report, and must exist before the registration at
    // the end of this method.
    settingsWarningButton->hide();
    QObject::connect(settingsWarningButton, &QPushButton::clicked, owner, &MainWindow::onSettingsWarningButtonClicked);
    // Setup's last step: the library's non-default settings reach the button.
    showNonDefaultSettingsWarning =
        InitSetting<bool>(SettingDebug, QStringLiteral("ShowNonDefaultSettingsWarning"), serviceControlMode);
    owner->RegisterNonDefaultSettingsWarning(true);
}

// Until this has run, trayIcon is null and both notice methods return without showing anything.
// trayLogo keeps the unmarked picture, from which marked icons are composed and to which the icon
// is later reset.
void MainWindow_Pimpl::InstallTrayIcon() {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowPimplLogger, "InstallTrayIcon", "[400]: this: %p",
                                            static_cast<void*>(this));
    trayIcon = TrayIcon::create(owner);
    trayLogo = QPixmap(QStringLiteral(":/logo/icons/vorn_logo.png"));
    trayIcon->setIcon(QIcon(trayLogo));
    trayIcon->setToolTip(QStringLiteral("VORN Service control"));
    // Owned by the window, so it is not deleted when trayIcon is reset.
    auto* menu = new QMenu(owner);
    QAction* clear = menu->addAction(QStringLiteral("Clear Warnings"));
    // Resets the picture only. Each grabber keeps its recorded temperature state, so a later
    // return to normal is still announced after the warnings were cleared.
    QObject::connect(clear, &QAction::triggered, owner, [this] {
        trayIcon->setIcon(QIcon(trayLogo));
        SystemMessageInstance(mainWindowPimplLogger, "InstallTrayIcon", Poco::Message::PRIO_INFORMATION).stream
            << "Warnings state of tray icon cleared";
    });
    // One setting, off by default, controls both the menu entry and the reaction to clicking the
    // icon.
    if (InitSetting<bool>(SettingAlpha, QStringLiteral("GUI.ServiceControl.Tray.Contextmenu.(Default)"), false)) {
        QAction* show = menu->addAction(QStringLiteral("Show"));
        QObject::connect(show, &QAction::triggered, owner, [this] {
            owner->show();
            // Adding the flag to the current state keeps others, such as maximized, as they are.
            owner->setWindowState(owner->windowState() | Qt::WindowActive);
            owner->activateWindow();
            owner->raise();
            QApplication::setActiveWindow(owner);
        });
        // The signal source need not be a QSystemTrayIcon; if it is not, the cast gives null and
        // only the menu entry can bring the window up.
        if (auto* icon = qobject_cast<QSystemTrayIcon*>(trayIcon->signalSource()))
            QObject::connect(icon, &QSystemTrayIcon::activated, owner, &MainWindow::iconActivated);
    }
    trayIcon->setContextMenu(menu);
    trayIcon->setVisible(true);
}

// Treats the combo row as an index into grabberModels. An empty combo reports -1, which gives
// null, as does a row beyond the models. The model stays owned by this class.
GrabberModel* MainWindow_Pimpl::GetCurrentGrabberModel() const {
    const int row = deviceCombo->currentIndex();
    if (row < 0 || row >= static_cast<int>(grabberModels.size())) return nullptr;
    return grabberModels[static_cast<size_t>(row)];
}

// Looks at the first project window only and gives null when there is none.
ProjectModel* MainWindow_Pimpl::GetProjectModel() const {
    ProjectWindow* window = GetProjectWindow();
    return window ? window->GetProjectModel() : nullptr;
}

// Resolves an address in two steps, address to index and index to model. If bus 3, slot 0,
// function 0 maps to 1, the result is grabberModels[1]; with a single model in the list that index
// is out of range. An unknown address and an index out of range both log an error and return null,
// so callers must check.
GrabberModel* MainWindow_Pimpl::GetGrabber(const TrayPciAddress& address) const {
    const auto found = pciMap.find(std::make_tuple(address.bus, address.slot, address.function));
    if (found == pciMap.end() || found->second < 0 || found->second >= static_cast<int>(grabberModels.size())) {
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(mainWindowPimplLogger, "GetGrabber",
                                                "[630]: Cannot find device at PCI slot %d:%d:%d", address.bus,
                                                address.slot, address.function);
        return nullptr;
    }
    return grabberModels[static_cast<size_t>(found->second)];
}

// Called on the listener thread, so it touches neither widgets nor models and only posts the work
// to the owner's thread. The lambda copies its arguments because the address reference may be gone
// by the time it runs.
void MainWindow_Pimpl::DeviceTemperatureTray(const TrayPciAddress& address, int state, int temperature) {
    QMetaObject::invokeMethod(
        owner, [this, address, state, temperature] { ShowTemperatureNotice(address, state, temperature); },
        Qt::QueuedConnection);
}

// Hands over in the same way as the temperature notice; the message is copied into the lambda too.
void MainWindow_Pimpl::DeviceIncompatiblePCITray(const TrayPciAddress& address, const QString& message) {
    QMetaObject::invokeMethod(
        owner, [this, address, message] { ShowIncompatiblePciNotice(address, message); }, Qt::QueuedConnection);
}

// Posted, not called directly, because the request comes from the listener thread; the application
// quits once its own event loop handles it.
void MainWindow_Pimpl::Quit() {
    QMetaObject::invokeMethod(qApp, "quit", Qt::QueuedConnection);
}

// Shows a balloon for states 2 (high) and 3 (critical), and for 1 (normal) only when the grabber's
// recorded state is 2 or 3. The sequence 2, 1, 1 therefore gives a warning, a return to normal and
// then nothing. A notice dropped for lack of a tray icon is not recorded either.
void MainWindow_Pimpl::ShowTemperatureNotice(const TrayPciAddress& address, int state, int temperature) {
    if (!InitSetting<bool>(SettingConf, QStringLiteral("GUI.ServiceControl.Tray.TemperatureState"), true)) return;
    GrabberModel* grabber = GetGrabber(address);
    if (!grabber || !trayIcon) return;
    QString text = grabber->GetDescriptionString() + QStringLiteral("\n");
    // Remains NoIcon for a state other than 1, 2 or 3; such a notice shows just the description
    // and temperature, leaves the tray picture alone and is still recorded.
    QSystemTrayIcon::MessageIcon balloon = QSystemTrayIcon::NoIcon;
    if (state == 2) {
        text += QStringLiteral("Reached high temperature");
        trayIcon->setIcon(pimplMarkedTrayIcon(trayLogo, QStyle::SP_MessageBoxWarning));
        balloon = QSystemTrayIcon::Warning;
    } else if (state == 3) {
        text += QStringLiteral("Reached critical temperature and will be deactivated");
        trayIcon->setIcon(pimplMarkedTrayIcon(trayLogo, QStyle::SP_MessageBoxCritical));
        balloon = QSystemTrayIcon::Critical;
    } else if (state == 1) {
        // Returning here keeps routine normal readings from raising balloons.
        if (grabber->trayTemperatureState != 2 && grabber->trayTemperatureState != 3) return;
        text += QStringLiteral("Temperature is normal");
        trayIcon->setIcon(QIcon(trayLogo));
        balloon = QSystemTrayIcon::Information;
    }
    grabber->trayTemperatureState = state;
    // The degree sign is given by its code point, so it does not depend on the source file's
    // encoding. A reading of 85 ends the text with " (85°C)".
    text += QStringLiteral(" (") + QString::number(temperature) + QChar(0x00B0) + QStringLiteral("C)");
    trayIcon->showMessage(QStringLiteral("VORN Temperature control"), text, balloon, 5000);
}

// Unlike the temperature notice, this one has no setting to turn it off and records no state, so
// repeated calls show repeated balloons. The mark stays until the warnings are cleared or another
// notice changes the icon.
void MainWindow_Pimpl::ShowIncompatiblePciNotice(const TrayPciAddress& address, const QString& message) {
    GrabberModel* grabber = GetGrabber(address);
    if (!grabber || !trayIcon) return;
    QString description = grabber->GetDescriptionString();
    // Changes only descriptions containing exactly this address: "Board 10000:10000:10000" becomes
    // "Board soft.", and others pass unchanged.
    description.replace(QStringLiteral("10000:10000:10000"), QStringLiteral("soft."));
    // Only the logged copy is escaped, so characters such as < and & are not taken for markup
    // there; the balloon gets the plain text.
    SystemMessageInstance(mainWindowPimplLogger, "DeviceIncompatiblePCITray", Poco::Message::PRIO_DEBUG).stream
        << "deviceDescription: " << description.toHtmlEscaped();
    trayIcon->setIcon(pimplMarkedTrayIcon(trayLogo, QStyle::SP_MessageBoxWarning));
    trayIcon->showMessage(QStringLiteral("VORN Device Bandwidth Limitation"), description + QStringLiteral("\n") + message,
                          QSystemTrayIcon::Warning, 5000);
}

// Does its work once; later calls find the button and return. The button goes in just before the
// plain action, whose own entry is then hidden so the toolbar does not show both. Its menu is
// empty at this point.
void MainWindow_Pimpl::CreateDetectCamerasButton() {
    if (detectCamerasButton) return;
    detectCamerasButton = new QToolButton(owner);
    detectCamerasButton->setPopupMode(QToolButton::MenuButtonPopup);
    detectCamerasButton->setDefaultAction(form.actionDetect_cameras);
    detectCamerasButton->setIcon(form.actionDetect_cameras->icon());
    detectCamerasButton->setMenu(new QMenu(detectCamerasButton));  // ends with its button
    form.defaultToolBar->insertWidget(form.actionDetect_cameras, detectCamerasButton);
    form.actionDetect_cameras->setVisible(false);
}

// Hiding records each direct child's visibility and showing restores it, so the calls should
// alternate. With a visible dock and a hidden toolbar, hiding stores true and false, and showing
// brings back only the dock. A second hide in a row would overwrite the record with false for
// children already hidden.
void MainWindow_Pimpl::setChildrenVisible(bool visible) {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowPimplLogger, "setChildrenVisible", "[573]: this: %p",
                                            static_cast<void*>(this));
    // Only direct children are handled; widgets nested deeper follow their parents and keep their
    // own state.
    for (QWidget* child : owner->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->objectName() == QLatin1String("centralWidget")) continue;
        bool applied = false;
        if (visible) {
            auto found = childVisibilities.find(child);
            // A child with no record, for example one added while the others were hidden, is
            // entered as false and so stays hidden.
            if (found == childVisibilities.end()) found = childVisibilities.emplace(child, false).first;
            applied = found->second;
            child->setVisible(applied);
        } else {
            childVisibilities[child] = child->isVisible();
            child->hide();
        }
        if (auto* dock = qobject_cast<QDockWidget*>(child)) {
            VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowPimplLogger, "setChildrenVisible",
                                                    "[604]: isNowChecked: %d",
                                                    dock->toggleViewAction()->isChecked() ? 1 : 0);
            // Brings the dock's menu check mark in line with what was just done; when hiding,
            // applied is still false.
            dock->toggleViewAction()->setChecked(applied);
        }
    }
}
