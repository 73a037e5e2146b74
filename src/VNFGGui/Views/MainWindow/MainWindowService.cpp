// The main window's service control (start, suspend and resume, the service's
// log channel, PoCXP monitoring), manual power over CoaXPress, the device-kind
// dependent actions, the PCI and firmware notices, the help documents and
// tools, the tray and test threads, and the non-default settings warning.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QThread>
#include <QTimerEvent>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <set>

#include "DebugDialogs.h"
#include "FirmwareUpdateWizard.h"
#include "GrabberModel.h"
#include "GuiSettings.h"
#include "MainWindow.h"
#include "MainWindow_Pimpl.h"
#include "OptionsDialog.h"
#include "SystemMessage.h"
#include "VNFGLibInit.h"
#include "VNFGLibService.h"
#include "VNLogger.h"
#include "VNServiceClientMessenger.h"
#include "VNServiceController.h"
#include "VNSettings.h"
#include "vorngui_global.h"

// The main window's one logger: "LogLevel.MainWindow" governs all its records.
static VNPocoLogger* mainWindowServiceLogger = InitLogger(nullptr, "MainWindow", VNLOG_LEVEL_INHERIT);

namespace {

const char* const kServiceTrayEndpoint = "VNTray";
// The single quotes are for bash: the action passes this text to bash -c, which strips them and
// keeps the directory name with its space as one word. Started directly as a program path, the
// quotes would count as part of the name.
const char* const kServiceDiagnosticScript = "/opt/VORN_Instruments/Tools/'Debug tools'/VNInfo.sh";

// Asks the kernel for the thread's own id, the number that system tools list per thread, not the
// pthread handle. The log lines print it with %lX, so thread 4660 shows up as 1234.
unsigned long serviceThreadId() { return static_cast<unsigned long>(syscall(SYS_gettid)); }

// Callers hand over plain text. Escaping turns a < in a device description or script message into
// &lt;, so it can't act as markup; markup passed in on purpose would show up literally.
void serviceMessage(const char* function, Poco::Message::Priority priority, const QString& text) {
    SystemMessageInstance(mainWindowServiceLogger, function, priority).stream << text.toHtmlEscaped();
}

// Sets an action's state with its signals blocked, then lets a switch-style
// toggler redraw.
void serviceSetAction(QAction* action, bool checked, bool enabled) {
    if (!action) return;
    // Without the blocker, setChecked would emit toggled and run the matching slot, which would
    // command the service again and then call UpdateGUI_ServiceState, from which this update came.
    const QSignalBlocker blocker(action);
    action->setChecked(checked);
    action->setEnabled(enabled);
    // The blocker also holds back the action's changed() signal, so this event is sent by hand.
    // sendEvent delivers it before returning, which is why it may live on the stack.
    QEvent changed(QEvent::ActionChanged);
    QCoreApplication::sendEvent(action, &changed);
}

// The windows that take the library's non-default-settings reports. The
// library keeps its callbacks for the life of the process and calls them on
// any thread that reads a setting, so the callback is registered once and
// reaches a window only while it lives, on the GUI thread.
std::mutex& serviceNdsMutex() {
    // A function-local static is built on first use, and the language makes that initialization
    // thread-safe, so a callback on another thread can be the first to ask for the mutex.
    static std::mutex mutex;
    return mutex;
}
// Read and changed only while serviceNdsMutex is held. The set doesn't own its windows: a window
// has to be erased through RegisterNonDefaultSettingsWarning(false) before it is destroyed.
std::set<MainWindow*>& serviceNdsWindows() {
    static std::set<MainWindow*> windows;
    return windows;
}

}  // namespace

// A replaceable function shared by all windows, since it is static. OpenUrlFromEnvString takes a
// false result as the cue to report an error, so a replacement must keep that meaning.
std::function<bool(const QUrl&)> MainWindow::openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
std::function<bool(const QString&, const QStringList&)> MainWindow::startDetached =
    [](const QString& program, const QStringList& arguments) { return QProcess::startDetached(program, arguments); };
// Blocks in a modal box and returns true only for Yes; No, or dismissing the box, both give false.
// The event loop runs meanwhile, so state read before the call may be out of date after it.
std::function<bool(QWidget*, const QString&, const QString&)> MainWindow::firmwareUpdateQuestion =
    [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No, parent);
        box.setObjectName(QStringLiteral("FirmwareUpdateRequiredBox"));
        return box.exec() == QMessageBox::Yes;
    };

// ---- service-control threads ----

void MainWindow::InitTrayThread() {
    VNLoggerScopeHandler<char> scope(mainWindowServiceLogger, "[2631]", "InitTrayThread",
                                     Poco::Message::PRIO_INFORMATION, "threadID: %lX", serviceThreadId());
    // A call while the thread pointer is set doesn't start a second thread but asks the first one
    // to stop. The request is only a flag: the worker has to poll for it, and the thread may still
    // be running when this returns.
    if (m_pPimpl->trayThread) {
        m_pPimpl->trayThread->requestInterruption();
        return;
    }
    if (!m_pPimpl->trayEndpoint) return;
    m_pPimpl->trayThread = new QThread();
    // The window is passed to the worker but must not become its QObject parent, because
    // moveToThread refuses an object that has one.
    m_pPimpl->trayWorker = new MainWindow_Worker(this);
    m_pPimpl->trayWorker->moveToThread(m_pPimpl->trayThread);
    // The worker has already been moved, so started runs process() on the new thread and not on
    // the GUI thread.
    connect(m_pPimpl->trayThread, &QThread::started, m_pPimpl->trayWorker, &MainWindow_Worker::process);
    // Ends the thread's event loop, which would otherwise idle on after the work is done. The
    // QThread object belongs to the thread that created it, so a finished signal from the worker
    // thread is queued there; code that blocks that thread in wait() has to call quit() itself.
    connect(m_pPimpl->trayWorker, &MainWindow_Worker::finished, m_pPimpl->trayThread, &QThread::quit);
    // With the window as context object, the lambda runs on the window's thread and is
    // disconnected when the window is destroyed.
    connect(m_pPimpl->trayThread, &QThread::finished, this, [this] {
        VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(mainWindowServiceLogger, "InitTrayThread",
                                                      "[2650]: TrayListennerThread has finished.");
    });
    m_pPimpl->trayThread->start(QThread::InheritPriority);
    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(mainWindowServiceLogger, "InitTrayThread",
                                                  "[2657]: Waiting for the TrayListennerThread...");
}

void MainWindow::on_actionTest_triggered() {
    serviceMessage("on_actionTest_triggered", Poco::Message::PRIO_INFORMATION,
                   QStringLiteral("Performing test procedure..."));
    // As with the tray thread, triggering the action again requests a stop and starts nothing new.
    if (m_pPimpl->testThread) {
        m_pPimpl->testThread->requestInterruption();
        return;
    }
    // The test worker serves the tray endpoint, which only service-control
    // mode has; while the tray thread serves it, a second receiver would
    // take its requests.
    if (!m_pPimpl->trayEndpoint || m_pPimpl->trayThread) return;
    m_pPimpl->testThread = new QThread();
    m_pPimpl->testWorker = new MainWindow_Worker(this);
    m_pPimpl->testWorker->moveToThread(m_pPimpl->testThread);
    connect(m_pPimpl->testThread, &QThread::started, m_pPimpl->testWorker, &MainWindow_Worker::process);
    connect(m_pPimpl->testWorker, &MainWindow_Worker::finished, m_pPimpl->testThread, &QThread::quit);
    connect(m_pPimpl->testThread, &QThread::finished, this, [this] {
        serviceMessage("on_actionTest_triggered", Poco::Message::PRIO_INFORMATION, QStringLiteral("Worker has finished."));
    });
    m_pPimpl->testThread->start(QThread::InheritPriority);
    serviceMessage("on_actionTest_triggered", Poco::Message::PRIO_INFORMATION, QStringLiteral("Waiting for the worker..."));
}

void MainWindow::iconActivated(QSystemTrayIcon::ActivationReason reason) {
    VNLoggerScopeHandler<char> scope(mainWindowServiceLogger, "[2297]", "iconActivated", Poco::Message::PRIO_DEBUG,
                                     "threadID: %lX", serviceThreadId());
    if (reason == QSystemTrayIcon::Context) {
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowServiceLogger, "iconActivated",
                                                "[2302]: QSystemTrayIcon::Context");
    } else if (reason == QSystemTrayIcon::Trigger) {
        // A click shows or hides the window only in service-control mode; in other modes it is
        // ignored.
        if (!m_pPimpl->serviceControlMode) return;
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowServiceLogger, "iconActivated",
                                                "[2312]: QSystemTrayIcon::Trigger");
        if (isVisible())
            hide();
        else
            show();
    } else {
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowServiceLogger, "iconActivated", "[2323]: reason: %d",
                                                static_cast<int>(reason));
    }
}

// ---- service state ----

void MainWindow::UpdateGUI_ServiceState() {
    // Reads the service's state and mirrors it in the actions without firing their slots. The
    // queries build on one another: running first, then suspended, then monitored, and a later one
    // is skipped when an earlier answer rules it out. The control slots call this after a command,
    // and the update timer calls it too.
    VNLoggerScopeHandler<char> scope(mainWindowServiceLogger, "[4288]", "UpdateGUI_ServiceState",
                                     Poco::Message::PRIO_TRACE, "threadID: %lX", serviceThreadId());
    Ui_MainWindow& ui = m_pPimpl->form;
    bool running = false;
    VNFG_ServiceIsRunning(&running);
    if (ui.actionStart_service) {
        ui.actionStart_service->setToolTip(QStringLiteral("Can't start/stop services, restart as administartor"));
        // The check mark shows whether the service runs, but the action is left disabled, so this
        // window displays the state without letting the user click it.
        serviceSetAction(ui.actionStart_service, running, false);
    }
    {
        QComboBox* channel = m_pPimpl->serviceLogChannelCombo;
        // Keeps setCurrentIndex from reaching onServiceLogChannelComboIndexChanged, which would
        // send the channel just read back to the service as a switch request.
        const QSignalBlocker blocker(channel);
        unsigned current = 0;
        // The channel is asked for only while the service runs. Channel 2 selects entry 2; if the
        // query fails, the index becomes -1 and the box shows no selection, though it stays
        // enabled while the service runs.
        const bool known = running && VNFG_ServiceGetCurrentLoggerChannel(&current) == FGSTATUS_OK;
        channel->setCurrentIndex(known ? static_cast<int>(current) : -1);
        channel->setEnabled(running);
    }
    // Starts as true so that a stopped service counts as suspended: Activate is then unchecked and
    // disabled, and the PoCXP monitor action is disabled as well. A running service replaces the
    // value with its own answer.
    bool suspended = true;
    if (running) VNFG_ServiceIsSuspended(&suspended);
    serviceSetAction(ui.actionActivate_service, !suspended, running);
    if (ui.actionPoCXP_Monitor) {
        // Monitoring is offered only by a service that is both running and not suspended;
        // otherwise the action is cleared and greyed without asking for the monitor state.
        const bool enabled = running && !suspended;
        bool monitored = false;
        if (enabled) VNFG_ServiceIsPoCXPMonitored(0, &monitored);
        serviceSetAction(ui.actionPoCXP_Monitor, enabled && monitored, enabled);
    }
    // Handle 0 skips the per-device monitor query, so this refresh hides the manual PoCXP actions
    // and recomputes the rest from the project flags.
    UpdateDeviceKindActions(0);
}

void MainWindow::on_actionStart_service_toggled(bool start) {
    VNLoggerScopeHandler<char> scope(mainWindowServiceLogger, "[4384]", "on_actionStart_service_toggled",
                                     Poco::Message::PRIO_INFORMATION, "Start: %s", start ? "true" : "false");
    VNServiceController controller;
    const bool done = start ? controller.StartService() : controller.StopService();
    if (done)
        serviceMessage("on_actionStart_service_toggled", Poco::Message::PRIO_INFORMATION,
                       QStringLiteral("Service ") + (start ? "started" : "stopped"));
    else
        serviceMessage("on_actionStart_service_toggled", Poco::Message::PRIO_ERROR,
                       QStringLiteral("Could not ") + (start ? "start" : "stop") + " service");
    // Runs after a failure too: the click has already flipped the check mark, and this puts it
    // back to what the service really reports.
    UpdateGUI_ServiceState();
}

void MainWindow::on_actionActivate_service_toggled(bool activate) { ServiceActivate(activate); }

void MainWindow::ServiceActivate(bool activate) {
    // Checking the action resumes the service and unchecking it suspends the service; the process
    // itself is neither started nor stopped here.
    const FGSTATUS status = activate ? VNFG_ServiceResumeSuspend() : VNFG_ServiceSuspend();
    if (status != FGSTATUS_OK)
        serviceMessage("ServiceActivate", Poco::Message::PRIO_ERROR,
                       QStringLiteral("Could not ") + (activate ? "activate" : "deactivate") + " service");
    else
        serviceMessage("ServiceActivate", Poco::Message::PRIO_INFORMATION,
                       QStringLiteral("Service ") + (activate ? "activated" : "deactivated"));
    // Brings the check mark back in line with the service, which matters most when the request was
    // refused.
    UpdateGUI_ServiceState();
}

void MainWindow::onServiceLogChannelComboIndexChanged(int index) {
    // An index of -1 means no selection, as UpdateGUI_ServiceState sets for an unknown channel.
    // Cast to unsigned it would become a huge channel number, so it is dropped.
    if (index >= 0) VNFG_ServiceSwitchLoggerChannel(static_cast<unsigned>(index));
}

void MainWindow::on_actionPoCXP_Monitor_toggled(bool activate) {
    VNLoggerScopeHandler<char> scope(mainWindowServiceLogger, "[4435]", "on_actionPoCXP_Monitor_toggled",
                                     Poco::Message::PRIO_INFORMATION, "Activate: %s", activate ? "true" : "false");
    const char* fn = "on_actionPoCXP_Monitor_toggled";
    bool serviceProcess = false;
    // Decides who does the monitoring: when this process is itself the service, the request goes
    // straight to the current grabber; otherwise it goes through the service interface below.
    VNFG_IsServiceProcess(&serviceProcess);
    const QString monitored = QStringLiteral("Power over CXP is now ") + (activate ? "" : "not ") + "being monitored";
    if (serviceProcess) {
        serviceMessage(fn, Poco::Message::PRIO_INFORMATION,
                       QStringLiteral("Service process test mode, applying to first project"));
        // The project is checked first, so the current grabber is asked for only when there is a
        // project to hold one.
        GrabberModel* grabber = GetProjectModel() ? GetCurrentGrabberModel() : nullptr;
        if (m_pPimpl->serviceControlMode || !grabber) {
            serviceMessage(fn, Poco::Message::PRIO_INFORMATION, QStringLiteral("No active project"));
            return;
        }
        if (grabber->ServiceMonitorPoCXP(activate))
            serviceMessage(fn, Poco::Message::PRIO_INFORMATION, monitored);
        else
            serviceMessage(fn, Poco::Message::PRIO_ERROR, QStringLiteral("Failed to control PoCXP state monitor"));
        UpdateGUI_ServiceState();
        return;
    }
    if (VNFG_ServiceMonitorPoCXP(0, activate) != FGSTATUS_OK)
        serviceMessage(fn, Poco::Message::PRIO_ERROR,
                       QStringLiteral("Could not ") + (activate ? "start" : "stop") +
                           " Power over CXP monitoring in service");
    else
        serviceMessage(fn, Poco::Message::PRIO_INFORMATION, monitored + QStringLiteral(" by service"));
    UpdateGUI_ServiceState();
}

// ---- other slots ----

void MainWindow::instanceStarted() {
    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(mainWindowServiceLogger, "instanceStarted", "[3918]: .");
}

void MainWindow::logString(QString text) {
    // The text goes in as an argument to %s and not as the format, so percent signs in it are
    // printed as they are. The temporary byte array lives until the call has returned.
    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(mainWindowServiceLogger, "logString", "[2874]: %s",
                                                  text.toUtf8().constData());
}

void MainWindow::systemMessage(QString text) {
    serviceMessage("systemMessage", Poco::Message::PRIO_INFORMATION,
                   QStringLiteral("Script message: '") + text + QStringLiteral("'"));
}

// ---- PoCXP ----

void MainWindow::SwitchPoCXP(bool on) {
    // Both actions share this method, so messages are logged under the name of the slot that was
    // triggered.
    const char* fn = on ? "on_actionPoCXP_ON_triggered" : "on_actionPoCXP_OFF_triggered";
    Ui_MainWindow& ui = m_pPimpl->form;
    // Manual switching is refused while the monitor is checked, so that the two don't drive the
    // link power at the same time. The test reads the action's check mark, which
    // UpdateGUI_ServiceState keeps current.
    if (ui.actionPoCXP_Monitor && ui.actionPoCXP_Monitor->isChecked()) {
        serviceMessage(fn, Poco::Message::PRIO_ERROR,
                       QStringLiteral("PoCXP is currently being monitored in background. Stop monitoring (in "
                                      "submenu) to perform detection explicitly."));
        return;
    }
    GrabberModel* grabber = GetCurrentGrabberModel();
    if (!grabber) return;
    // Writes PoCXP0 to PoCXP7 in order, with the value 1 for on and 0 for off. The loop neither
    // asks how many links the device has nor stops at one that fails.
    for (int link = 0; link < 8; ++link)
        grabber->SetParameter(1, QStringLiteral("PoCXP%1").arg(link), QVariant(static_cast<qint64>(on ? 1 : 0)), false,
                              -1);
    if (on) return;
    // Lets the switched-off links' events arrive before anything else runs.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // User input is left out in both passes so that a click can't re-enter this method halfway.
    // The second pass picks up events that were posted while the first one ran.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QCoreApplication::sendPostedEvents();
}

void MainWindow::on_actionPoCXP_ON_triggered() { SwitchPoCXP(true); }

void MainWindow::on_actionPoCXP_OFF_triggered() { SwitchPoCXP(false); }

void MainWindow::ParameterCallback(const NodeDescriptor* descriptor, int) {
    // Called on the thread that changed or refreshed the feature.
    if (!descriptor || descriptor->reason != NewParameterValue || !descriptor->name ||
        std::strcmp(descriptor->name, "PoCXPAutoActive") != 0)
        return;
    // The manual actions are for the case where automatic power is off, so a value of 0 shows
    // them. The value is read here, and the queued lambda holds only the resulting bool, so it
    // doesn't depend on the descriptor outliving the callback.
    const bool visible = descriptor->intValue == 0;
    QMetaObject::invokeMethod(
        this,
        [this, visible] {
            // Runs on the window's thread, where the flag can be read and written without a lock.
            // A refresh that reports an unchanged value ends here and leaves the toolbar alone.
            if (m_pocxpActionsVisible == visible) return;
            m_pocxpActionsVisible = visible;
            UpdatePoCXPActionsVisibility();
        },
        Qt::QueuedConnection);
}

// ---- device kind ----

void MainWindow::UpdatePoCXPActionsVisibility() {
    Ui_MainWindow& ui = m_pPimpl->form;
    ui.actionPoCXP_ON->setVisible(m_pocxpActionsVisible);
    ui.actionPoCXP_OFF->setVisible(m_pocxpActionsVisible);
    // The separator is unknown until UpdateDeviceKindActions has found it in the toolbar, hence
    // the null check.
    if (m_pocxpSeparator) m_pocxpSeparator->setVisible(m_pocxpActionsVisible);
}

void MainWindow::UpdateDeviceKindActions(FGHANDLE handle) {
    Ui_MainWindow& ui = m_pPimpl->form;
    MainWindow_Pimpl& p = *m_pPimpl;
    // Hidden is the starting point, and only a nonzero handle can change it. An open CoaXPress
    // grabber that the service doesn't monitor gets the actions; if one of these conditions fails,
    // they stay hidden.
    m_pocxpActionsVisible = false;
    if (handle != 0) {
        bool monitored = false;
        VNFG_ServiceIsPoCXPMonitored(handle, &monitored);
        m_pocxpActionsVisible = p.projectDeviceOpen && p.projectDeviceIsGrabber && p.projectDeviceCoaXPress && !monitored;
    }
    UpdatePoCXPActionsVisibility();
    const bool detectVisible = p.projectDeviceOpen && p.projectDeviceIsGrabber;
    // When Detect cameras is represented by its own button, that button is shown or hidden in
    // place of the action.
    if (p.detectCamerasButton)
        p.detectCamerasButton->setVisible(detectVisible);
    else
        ui.actionDetect_cameras->setVisible(detectVisible);
    const QList<QAction*> actions = ui.defaultToolBar->actions();
    // The entry right after Detect cameras and the one after PoCXP OFF are taken to be their
    // separators, so inserting an action there would make it appear and vanish with them. The
    // bound keeps actions[i + 1] valid: with five actions i stops at 3, and an empty toolbar is
    // skipped.
    for (int i = 0; i + 1 < actions.size(); ++i) {
        if (actions[i] == ui.actionDetect_cameras) actions[i + 1]->setVisible(detectVisible);
        if (actions[i] == ui.actionPoCXP_OFF) {
            // Remembered so that a later change from ParameterCallback can switch the separator
            // without searching the toolbar again.
            m_pocxpSeparator = actions[i + 1];
            m_pocxpSeparator->setVisible(m_pocxpActionsVisible);
        }
    }
    // The acquisition and simulation documents are exact opposites: one pair is visible for a
    // grabber, the other for anything else, including when no device is open and the flag is
    // false.
    ui.actionZandrel_API_acquisition_mode->setVisible(p.projectDeviceIsGrabber);
    ui.actionZandrel_User_Guide_acquisition_mode->setVisible(p.projectDeviceIsGrabber);
    ui.actionZandrel_API_simulation_mode->setVisible(!p.projectDeviceIsGrabber);
    ui.actionZandrel_User_Guide_simulation_mode->setVisible(!p.projectDeviceIsGrabber);
}

// ---- firmware ----

QString MainWindow::IncompatiblePciNotice(GrabberModel* grabber, qint64 generation, qint64 lanes, qint64 minGeneration,
                                          qint64 minLanes) {
    // Builds a one-line message with semicolons between its parts. A Gen 2 x4 slot for a device
    // needing Gen 3 x8 gives, after the address, " PCI Gen 2 x4;Requirement: PCI Gen 3 x8;Will
    // operate at reduced bandwidth". The arg calls bind to the second literal alone, so a percent
    // sign in the address isn't taken for a placeholder.
    return QStringLiteral("T:DeviceIncompatiblePCI:Device ") + grabber->GetPciAddressString() +
           QStringLiteral(" PCI Gen %1 x%2;Requirement: PCI Gen %3 x%4;Will operate at reduced bandwidth")
               .arg(generation)
               .arg(lanes)
               .arg(minGeneration)
               .arg(minLanes);
}

void MainWindow::onDeviceIncompatiblePCI(GrabberModel* grabber) {
    if (!grabber) return;
    // A parameter that comes back as an invalid or non-numeric variant converts to 0, so such a
    // device would be described as Gen 0 or x0 and not skipped.
    const qint64 minGeneration = grabber->GetParameter(QStringLiteral("DevicePciGenerationMin")).toLongLong();
    const qint64 minLanes = grabber->GetParameter(QStringLiteral("DevicePciLanesMin")).toLongLong();
    const qint64 generation = grabber->GetParameter(QStringLiteral("DevicePciGeneration")).toLongLong();
    const qint64 lanes = grabber->GetParameter(QStringLiteral("DevicePciLanes")).toLongLong();
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowServiceLogger, "onDeviceIncompatiblePCI", "[3489]: Grabber#: %d",
                                            grabber->GetDeviceIndex());
    serviceMessage("onDeviceIncompatiblePCI", Poco::Message::PRIO_WARNING,
                   grabber->GetDescriptionString() +
                       QStringLiteral(" is installed into PCI slot of Gen %1 x%2, minimum requirement for this device "
                                      "is Gen %3 x%4. Will operate at reduced bandwidth")
                           .arg(generation)
                           .arg(lanes)
                           .arg(minGeneration)
                           .arg(minLanes));
    // The local warning has been issued by now; only the message to the tray needs a client.
    if (!m_pPimpl->trayClient) return;
    const QByteArray notice = IncompatiblePciNotice(grabber, generation, lanes, minGeneration, minLanes).toUtf8();
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowServiceLogger, "onDeviceIncompatiblePCI", "[3501]: Sending: %s",
                                            notice.constData());
    // The size counts the UTF-8 bytes without the terminating null, so a receiver has to go by the
    // length.
    m_pPimpl->trayClient->Send(notice.constData(), static_cast<size_t>(notice.size()), 0);
}

void MainWindow::onDeviceIncompatibleFirmware(GrabberModel* grabber) {
    // This notice exists only as a tray balloon, so without service-control mode and a tray icon
    // there is nowhere to show it.
    if (!grabber || !m_pPimpl->serviceControlMode || !m_pPimpl->trayIcon) return;
    QString description = grabber->GetDescriptionString();
    description.replace(QStringLiteral("10000:10000:10000"), QStringLiteral("soft."));
    serviceMessage("onDeviceIncompatibleFirmware", Poco::Message::PRIO_DEBUG,
                   QStringLiteral("deviceDescription: ") + description);
    const QString text = description + QStringLiteral(" ") + grabber->GetStateString();
    const QPixmap& logo = m_pPimpl->trayLogo;
    // The warning mark gets two thirds of the logo's height: 48 pixels give 32, and 64 give 42
    // after integer division. Multiplying first matters, since 2 / 3 on its own would be 0.
    const int side = logo.height() * 2 / 3;
    m_pPimpl->trayIcon->setIcon(ComposeMarkedIcon(
        logo, QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(side, side)));
    // The balloon asks for 5000 milliseconds, but the marked icon set above is not undone when it
    // closes.
    m_pPimpl->trayIcon->showMessage(QStringLiteral("VORN Device Firmware Limitation"), text, QSystemTrayIcon::Warning,
                                    5000);
}

void MainWindow::onFirmwareUpdateRequired() {
    GrabberModel* grabber = GetCurrentGrabberModel();
    if (!grabber) return;
    const QString status = grabber->GetParameter(QStringLiteral("DeviceFirmwareStatus")).toString();
    const QString version = grabber->GetParameter(QStringLiteral("DeviceFirmwareVersion")).toString();
    // Empty parts are dropped before counting, so positions shift when one is missing: a:b:1.2
    // yields 1.2 as the minimum, while a::1.2 has just two fields and yields unknown.
    const QStringList fields = status.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // A status without its third field names no minimum.
    const QString minimum = fields.size() > 2 ? fields[2] : QStringLiteral("unknown");
    const QString description = grabber->GetDescriptionString();
    serviceMessage("onFirmwareUpdateRequired", Poco::Message::PRIO_ERROR,
                   description + QStringLiteral(" firmware update is required.") +
                       QStringLiteral(" Current firmware version: ") + version +
                       QStringLiteral(", minimum required version: ") + minimum);
    // The error above is reported in either mode, but service-control mode stops here, before the
    // modal question.
    if (m_pPimpl->serviceControlMode) return;
    const QString question = QStringLiteral("Device ") + description +
                             QStringLiteral("\nmajor firmware version is outdated.\n\nCurrent firmware version: ") +
                             version + QStringLiteral("\nMinimum required version: ") + minimum +
                             QStringLiteral("\n\nWould you like to proceed to firmware update?");
    // The update slot looks up the current grabber again and doesn't take the pointer from here,
    // because the question box ran an event loop during which the selection may have changed.
    if (firmwareUpdateQuestion(this, QStringLiteral("Firmware Update Is Required"), question))
        on_actionFirmware_update_triggered();
}

void MainWindow::on_actionFirmware_update_triggered() {
    GrabberModel* grabber = GetCurrentGrabberModel();
    if (!grabber) return;
    // The wizard lives on the stack and exec() blocks until it closes, so the grabber must stay
    // alive for that whole time.
    FirmwareUpdateWizard wizard(this, grabber);
    wizard.exec();
}

// ---- help ----

void MainWindow::OpenUrlFromEnvString(const QString& variable, const QString& suffix) {
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only an unset variable is reported here; one that is set but empty passes, and its empty
    // value is joined with the suffix as it is.
    if (!environment.contains(variable)) {
        serviceMessage("OpenUrlFromEnvString", Poco::Message::PRIO_ERROR,
                       QStringLiteral("Environment variable '") + variable +
                           QStringLiteral("' does not exist, cannot perform this operation"));
        return;
    }
    // A local file URL: the variable's value is a path, never a URL of its own.
    const QUrl url = QUrl::fromLocalFile(environment.value(variable) + suffix);
    if (!openUrl(url))
        serviceMessage("OpenUrlFromEnvString", Poco::Message::PRIO_ERROR,
                       QStringLiteral("Couldn't open '") + url.toString() +
                           QStringLiteral("', please make sure it exists and accessible"));
}

void MainWindow::on_actionOpen_sample_data_folder_triggered() {
    // With an empty suffix, the folder named by the variable is itself what gets opened.
    OpenUrlFromEnvString(QStringLiteral("VORN_ZANDREL_SAMPLE_DATA"), QString());
}
void MainWindow::on_actionOpen_API_sample_folder_triggered() {
    OpenUrlFromEnvString(QStringLiteral("VORN_ZANDREL_SAMPLE_API"), QString());
}
void MainWindow::on_actionOpen_Logs_folder_triggered() {
    OpenUrlFromEnvString(QStringLiteral("VORN_ZANDREL_LOGS"), QString());
}
void MainWindow::on_actionOpen_documentation_folder_triggered() {
    OpenUrlFromEnvString(QStringLiteral("VORN_ZANDREL_DOCS"), QString());
}
void MainWindow::on_actionZandrel_User_Guide_simulation_mode_triggered() {
    // The suffix begins with a slash because the two strings are joined without a separator:
    // /opt/docs becomes /opt/docs/Zandrel_App_User_Guide_For_Simulation_Mode.pdf.
    OpenUrlFromEnvString(QStringLiteral("VORN_ZANDREL_DOCS"),
                         QStringLiteral("/Zandrel_App_User_Guide_For_Simulation_Mode.pdf"));
}
void MainWindow::on_actionZandrel_User_Guide_acquisition_mode_triggered() {
    OpenUrlFromEnvString(QStringLiteral("VORN_ZANDREL_DOCS"),
                         QStringLiteral("/Zandrel_App_User_Guide_For_Acquisition_Mode.pdf"));
}
void MainWindow::on_actionZandrel_API_simulation_mode_triggered() {
    OpenUrlFromEnvString(QStringLiteral("VORN_ZANDREL_DOCS"), QStringLiteral("/Zandrel_Simulator_API_Data_Book.pdf"));
}
void MainWindow::on_actionZandrel_API_acquisition_mode_triggered() {
    OpenUrlFromEnvString(QStringLiteral("VORN_ZANDREL_DOCS"), QStringLiteral("/Zandrel_API_Data_Book.pdf"));
}

// ---- tools ----

void MainWindow::on_actionCollect_diagnostic_info_triggered() {
    // The script's path is a fixed argument: no shell command line is built.
    startDetached(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), QString::fromLatin1(kServiceDiagnosticScript)});
}

void MainWindow::on_actionOptions_triggered() {
    // show() returns at once, so the dialog has to be on the heap and deletes itself on closing. A
    // second trigger opens another dialog beside the first, and this method keeps no pointer to
    // either.
    auto* dialog = new OptionsDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void MainWindow::on_actionDebugDialogs_triggered() {
    VNLoggerScopeHandler<char> scope(mainWindowServiceLogger, "[3509]", "on_actionDebugDialogs_triggered",
                                     Poco::Message::PRIO_INFORMATION, "threadID: %lX", serviceThreadId());
    auto* dialog = new DebugDialogs(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

// ---- non-default settings ----

void MainWindow::NDSCallback(const VNSettings::FullKey& key, const VNSettings::ValuePair&, void*) {
    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(mainWindowServiceLogger, "NDSCallback",
                                                  "[747]: Detected non default VNFGLib setting '%s'", key.name.c_str());
    // The lock is held while posting, so a window that is unregistering waits until the loop is
    // done and isn't destroyed in the middle of it. The calls are queued, so
    // ShowNonDefaultSettingsWarning doesn't run under this mutex.
    std::lock_guard<std::mutex> lock(serviceNdsMutex());
    for (MainWindow* window : serviceNdsWindows())
        QMetaObject::invokeMethod(window, &MainWindow::ShowNonDefaultSettingsWarning, Qt::QueuedConnection);
}

void MainWindow::RegisterNonDefaultSettingsWarning(bool add) {
    static std::once_flag registered;
    {
        // The lock ends with this block, before the registration below. The mutex isn't recursive,
        // so if registering called NDSCallback right away on this thread, a lock still held would
        // deadlock.
        std::lock_guard<std::mutex> lock(serviceNdsMutex());
        if (add)
            serviceNdsWindows().insert(this);
        else
            serviceNdsWindows().erase(this);
    }
    if (add) {
        // Runs once per process, however many windows register. The window is already in the set
        // by now, so a report that comes in straight after registration reaches it.
        std::call_once(registered, [] { VNSettings::RegisterNonDefaultSettingCallback(&MainWindow::NDSCallback, nullptr); });
        // Picks up settings that were recorded before the callback was in place or before this
        // window joined.
        ShowNonDefaultSettingsWarning();
    }
}

void MainWindow::ShowNonDefaultSettingsWarning() {
    if (!m_pPimpl->showNonDefaultSettingsWarning || !m_pPimpl->settingsWarningButton) return;
    // Counts the settings this window hasn't listed yet: with five in the map and two already
    // reported, the tooltip says 3. At zero the button is left as it is.
    int unreported = 0;
    for (const auto& entry : VNSettings::GetNonDefaultSettingsMap())
        if (m_pPimpl->reportedSettings.find(entry.first) == m_pPimpl->reportedSettings.end()) ++unreported;
    if (unreported == 0) return;
    m_pPimpl->settingsWarningButton->setToolTip(QStringLiteral("Detected %1 non default VNFGLib settings").arg(unreported));
    m_pPimpl->settingsWarningButton->show();
}

void MainWindow::onSettingsWarningButtonClicked(bool) {
    for (const auto& entry : VNSettings::GetNonDefaultSettingsMap()) {
        // emplace fails for a key that is already present, so a setting is listed once per window.
        // Keys alone decide this: a setting whose value changes later is not listed again.
        if (!m_pPimpl->reportedSettings.emplace(entry.first, entry.second.second).second) continue;
        serviceMessage("on_SettingsWarningButton_clicked", Poco::Message::PRIO_INFORMATION,
                       QStringLiteral("'") +
                           VNSettings::FeatureTypeName(static_cast<VNSettings::FeatureType>(entry.first.type)) +
                           QStringLiteral(".") + QString::fromUtf8(entry.first.name.c_str()) + QStringLiteral("': ") +
                           QString::fromUtf8(entry.second.first.c_str()) + QStringLiteral(" => ") +
                           QString::fromUtf8(entry.second.second.c_str()));
    }
    // Stays hidden until ShowNonDefaultSettingsWarning finds a key that isn't in reportedSettings.
    m_pPimpl->settingsWarningButton->hide();
}

// ---- status timer ----

void MainWindow::timerEvent(QTimerEvent* event) {
    // An updateTimer of 0 means that no timer is running, since startTimer returns 0 only on
    // failure. Timers with other ids are left to the base class.
    if (event->timerId() == m_pPimpl->updateTimer && m_pPimpl->updateTimer != 0) {
        UpdateGUI_ServiceState();
        return;
    }
    QMainWindow::timerEvent(event);
}
