// The main window's docks (the window's own or the advanced docking kit's),
// the layout kept in the user settings across restarts, the reactions to
// being shown, hidden, closed, keyed and timed, and the logs pane.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFile>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>

#include <qtadvanceddocking/DockManager.h>
#include <qtadvanceddocking/DockWidget.h>

#include "GuiSettings.h"
#include "LogsOutputChannel.h"
#include "LogsWindow.h"
#include "MainWindow.h"
#include "MainWindow_Pimpl.h"
#include "SystemMessagesWindow.h"
#include "VNLogger.h"

// The main window's one logger: "LogLevel.MainWindow" governs all its records.
static VNPocoLogger* mainWindowDockingLogger = InitLogger(nullptr, "MainWindow", VNLOG_LEVEL_INHERIT);

namespace {

// The docking kit's configuration: first the current flags with tab close
// buttons as tool buttons, then the set the window works with.
constexpr int kDockingToolButtonClose = 0x40;
constexpr int kDockingConfiguration = 0xC823;
// How far below a window's top its title bar is sure to be.
constexpr int kTitleBarDepth = 8;

QRect windowScreenGeometry(const QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// The geometry shrunk to the available area and moved inside it.
QRect fittedInto(QRect geometry, const QRect& available) {
    if (!available.isValid()) return geometry;
    geometry.setSize(geometry.size().boundedTo(available.size()));
    if (geometry.right() > available.right()) geometry.moveRight(available.right());
    if (geometry.bottom() > available.bottom()) geometry.moveBottom(available.bottom());
    if (geometry.left() < available.left()) geometry.moveLeft(available.left());
    if (geometry.top() < available.top()) geometry.moveTop(available.top());
    return geometry;
}

}  // namespace

std::function<QRect(const QWidget*)> MainWindow::availableScreenGeometry = windowScreenGeometry;

// ---- docking systems ----

void MainWindow_Pimpl::InitDockingSystem(SystemMessagesWindow* window) {
    if (dockingSystem == kDockingQt)
        InitQtDocks(window);
    else if (dockingSystem == kDockingAdvanced)
        InitAdvancedDocks(window);
    else
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(mainWindowDockingLogger, "InitDockingSystem",
                                                "[1096]: Docking system %d in not implemented", dockingSystem);
}

void MainWindow_Pimpl::InitQtDocks(SystemMessagesWindow* window) {
    QWidget* formContents = form.dockWidgetSystemMessages->widget();
    form.dockWidgetSystemMessages->setWidget(window);
    delete formContents;
    form.dockSystemMessagesContents = nullptr;
    form.menuView->addAction(form.dockWidgetSystemMessages->toggleViewAction());
    InitOtherQtDocks();
}

// The project, colour-correction and logs docks stay the window's own with
// either docking system.
void MainWindow_Pimpl::InitOtherQtDocks() {
    if (serviceControlMode) {
        owner->removeDockWidget(form.dockWidgetProject);
        delete form.dockWidgetProject;
        form.dockWidgetProject = nullptr;
        form.dockProjectContents = nullptr;
        delete form.dockWidgetColorCorrection;
        form.dockWidgetColorCorrection = nullptr;
        form.dockColorCorrectionTabWidget = nullptr;
    } else {
        form.menuView->addAction(form.dockWidgetProject->toggleViewAction());
    }
    if (colourCorrectionAvailable && form.dockWidgetColorCorrection) {
        form.dockWidgetColorCorrection->hide();
        colourCorrectionToggle = form.dockWidgetColorCorrection->toggleViewAction();
        form.menuView->addAction(colourCorrectionToggle);
        QObject::connect(colourCorrectionToggle, &QAction::toggled, owner,
                         &MainWindow::on_actionToggleDockWidgetColorCorrection);
    } else {
        delete form.dockWidgetColorCorrection;
        form.dockWidgetColorCorrection = nullptr;
        form.dockColorCorrectionTabWidget = nullptr;
    }
    if (logsEnabled && logsWindow) {
        QWidget* logsContents = form.dockWidgetLogs->widget();
        form.dockWidgetLogs->setWidget(logsWindow);
        delete logsContents;
        form.dockLogsContents = nullptr;
        form.dockWidgetLogs->hide();
        QAction* toggle = form.dockWidgetLogs->toggleViewAction();
        form.menuView->addAction(toggle);
        QObject::connect(toggle, &QAction::toggled, owner, &MainWindow::on_actionToggleDockWidgetLogs);
    } else {
        delete form.dockWidgetLogs;
        form.dockWidgetLogs = nullptr;
        form.dockLogsContents = nullptr;
    }
}

void MainWindow_Pimpl::InitAdvancedDocks(SystemMessagesWindow* window) {
    QString styleSheet;
    QFile style(QStringLiteral(":ads/stylesheets/default_linux.css"));
    if (style.open(QIODevice::ReadOnly)) styleSheet = QString::fromUtf8(style.readAll());
    ads::CDockManager::setConfigFlags(ads::CDockManager::configFlags() | QFlag(kDockingToolButtonClose));
    ads::CDockManager::setConfigFlags(ads::CDockManager::ConfigFlags(QFlag(kDockingConfiguration)));
    // The kit's manager becomes the central widget: the form's central widget
    // (the MDI area in its layout) moves into the kit's first dock.
    QWidget* central = owner->takeCentralWidget();
    dockManager = new ads::CDockManager(owner);
    dockManager->setStyleSheet(styleSheet);
    auto* mdi = new ads::CDockWidget(QStringLiteral("MDI"));
    mdi->setObjectName(QStringLiteral("MDI"));
    mdi->setWidget(central, ads::CDockWidget::ForceNoScrollArea);
    mdi->setFeature(ads::CDockWidget::DockWidgetClosable, false);
    dockManager->addDockWidget(ads::LeftDockWidgetArea, mdi);

    owner->removeDockWidget(form.dockWidgetSystemMessages);
    delete form.dockWidgetSystemMessages;  // with the form's text edit
    form.dockWidgetSystemMessages = nullptr;
    form.dockSystemMessagesContents = nullptr;
    auto* messages = new ads::CDockWidget(QStringLiteral("SystemMessages"));
    messages->setObjectName(QStringLiteral("SystemMessages"));
    messages->setWidget(window, ads::CDockWidget::ForceNoScrollArea);
    dockManager->addDockWidget(ads::BottomDockWidgetArea, messages);
    InitOtherQtDocks();
}

// ---- layout ----

void MainWindow::SaveGeometryAndState() {
    SaveSetting<QByteArray>(SettingUser, QStringLiteral("Geometry"), saveGeometry());
    SaveSetting<QByteArray>(SettingUser, QStringLiteral("State"), saveState(0));
    for (QDockWidget* dock : findChildren<QDockWidget*>()) {
        const bool checked = dock->toggleViewAction()->isChecked() ||
                             (dock == m_pPimpl->form.dockWidgetProject && m_pPimpl->projectDockAwaitsProject);
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowDockingLogger, "SaveGeometryAndState",
                                                "[3757]: isNowChecked: %d", checked ? 1 : 0);
        SaveSetting<bool>(SettingUser, QStringLiteral("DocksVisibilities.") + dock->objectName(), checked);
    }
}

void MainWindow::RestoreGeometryAndState() {
    if (property("fullscreenOption").toBool()) {
        showFullScreen();
    } else if (m_pPimpl->serviceControlMode &&
               !InitSetting<bool>(SettingDebug, QStringLiteral("GUI.ServiceControl.AppVisible"), false)) {
        hide();
    } else {
        const QByteArray geometry = InitSetting<QByteArray>(SettingUser, QStringLiteral("Geometry"), QByteArray());
        if (!geometry.isEmpty()) {
            show();
            const bool restored = restoreGeometry(geometry);
            VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowDockingLogger, "RestoreGeometryAndState",
                                                    "[3783]: restoreGeometry() => %s", restored ? "true" : "false");
        } else {
            // Without a saved geometry the window keeps its designed size
            // where the screen has room for it; on a smaller screen it is
            // shrunk and placed inside, so that the menu bar is never off
            // screen (also where nothing maximizes it, and when it is
            // restored from maximized).
            const QRect available = availableScreenGeometry(this);
            if (available.isValid()) {
                QRect placed(QPoint(0, 0), size());
                placed.moveCenter(available.center());
                setGeometry(fittedInto(placed, available));
            }
            showMaximized();
        }
    }
    if (m_pPimpl->dockingSystem != MainWindow_Pimpl::kDockingRestoreState) {
        // The docks of either docking system come back through the dock
        // layout (RestoreDocksLayout), not through the saved window state.
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowDockingLogger, "RestoreGeometryAndState",
                                                "[3832]: Docking system %d: the docks come back with their layout",
                                                m_pPimpl->dockingSystem);
        return;
    }
    const QByteArray state = InitSetting<QByteArray>(SettingUser, QStringLiteral("State"), QByteArray());
    if (state.isEmpty()) return;
    const bool restored = restoreState(state, 0);
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowDockingLogger, "RestoreGeometryAndState",
                                            "[3807]: restoreState() => %s", restored ? "true" : "false");
    if (m_pPimpl->form.dockWidgetProject) {
        const bool dockRestored = restoreDockWidget(m_pPimpl->form.dockWidgetProject);
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowDockingLogger, "RestoreGeometryAndState",
                                                "[3809]: restoreDockWidget() => %s", dockRestored ? "true" : "false");
    }
    for (QDockWidget* dock : findChildren<QDockWidget*>()) {
        const bool checked =
            InitSetting<bool>(SettingUser, QStringLiteral("DocksVisibilities.") + dock->objectName(), false);
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowDockingLogger, "RestoreGeometryAndState",
                                                "[3821]: %s wasSavedChecked: %s",
                                                dock->objectName().toUtf8().constData(), checked ? "yes" : "no");
        dock->toggleViewAction()->setChecked(checked);
        dock->setVisible(checked);
    }
}

void MainWindow::SaveDocksLayout() {
    SaveSetting<QRect>(SettingUser, QStringLiteral("DocksVisibilities.DocksGeometry"), geometry());
    SaveSetting<QByteArray>(SettingUser, QStringLiteral("DocksVisibilities.windowState"), saveState(0));
    // The state has a floating project dock hidden while no project fills
    // it: whether the user keeps it shown is saved beside.
    if (QDockWidget* project = m_pPimpl->form.dockWidgetProject)
        SaveSetting<bool>(SettingUser, QStringLiteral("DocksVisibilities.") + project->objectName(),
                          project->toggleViewAction()->isChecked() || m_pPimpl->projectDockAwaitsProject);
}

void MainWindow::RestoreDocksLayout() {
    // The fullscreen option wins over the geometry kept from the last close.
    // Without a kept geometry (first start) the window stays as placed.
    const QRect kept = InitSetting<QRect>(SettingUser, QStringLiteral("DocksVisibilities.DocksGeometry"), QRect());
    if (!isFullScreen() && kept.isValid()) setGeometry(kept);
    restoreState(InitSetting<QByteArray>(SettingUser, QStringLiteral("DocksVisibilities.windowState"), saveState(0)), 0);
    // A state saved in another mode would bring the removed tool bar back.
    if (m_pPimpl->serviceControlMode) {
        removeToolBar(m_pPimpl->form.defaultToolBar);
        m_pPimpl->form.defaultToolBar->hide();
    }
    RestoreProjectDock();
    KeepFloatingDocksOnScreen();
}

// The project dock the user kept shown comes back: docked at once, floating
// with the next project (an empty floating window would stand in the way
// meanwhile).
void MainWindow::RestoreProjectDock() {
    QDockWidget* project = m_pPimpl->form.dockWidgetProject;
    if (!project || GetProjectWindow()) return;
    const bool shown = InitSetting<bool>(SettingUser, QStringLiteral("DocksVisibilities.") + project->objectName(),
                                         project->isVisibleTo(this));
    if (shown && project->isFloating()) {
        project->hide();
        m_pPimpl->projectDockAwaitsProject = true;
    } else {
        project->setVisible(shown);
        m_pPimpl->projectDockAwaitsProject = false;
    }
}

// A floating dock kept where no screen is any more (a screen unplugged, a
// smaller one) is moved inside the main window's screen.
void MainWindow::KeepFloatingDocksOnScreen() {
    const QRect available = availableScreenGeometry(this);
    if (!available.isValid()) return;
    for (QDockWidget* dock : findChildren<QDockWidget*>()) {
        if (!dock->isFloating()) continue;
        // Its title bar, by which the user moves it, must be on a screen.
        const QRect placed = dock->frameGeometry();
        const QPoint title(placed.center().x(), placed.top() + kTitleBarDepth);
        bool onScreen = false;
        for (const QScreen* screen : QGuiApplication::screens())
            onScreen = onScreen || screen->availableGeometry().contains(title);
        if (onScreen) continue;
        const QRect inside = fittedInto(placed, available);
        dock->resize(dock->size() - (placed.size() - inside.size()));
        dock->move(inside.topLeft());
    }
}

// ---- window events ----

void MainWindow::onWindowLoaded() {
    Ui_MainWindow& ui = m_pPimpl->form;
    ui.actionActivate_service->setVisible(
        InitSetting<bool>(SettingAlpha, QStringLiteral("GUI.ServiceControl.ToolBar.ActivateDeactivate.(Default)"), true));
    ui.actionMonitorCameraConnection->setVisible(InitSetting<bool>(
        SettingAlpha, QStringLiteral("GUI.ServiceControl.ToolBar.MonitorCameraConnection.(Default)"), false));
    if (!m_pPimpl->serviceControlMode) {
        ui.serviceToolBar->setVisible(
            InitSetting<bool>(SettingConf, QStringLiteral("GUI.ServiceControl.ToolBar.(Default)"), false));
        if (ui.actionPoCXP_Monitor)
            ui.actionPoCXP_Monitor->setVisible(
                InitSetting<bool>(SettingConf, QStringLiteral("GUI.ServiceControl.ToolBar.MonitorPoCXP.(Default)"), true));
        ui.statusBar->addPermanentWidget(ui.serviceToolBar);
    } else {
        on_actionTile_Horizontally_triggered();
    }
    if (m_pPimpl->serviceControlMode) UpdateGUI_ServiceState();
    const int interval = m_pPimpl->serviceControlMode
                             ? InitSetting<int>(SettingConf, QStringLiteral("GUI.UpdateInterval.(Default)"), 1000)
                             : InitSetting<int>(SettingDebug, QStringLiteral("GUI.UpdateInterval.(Default)"), 0);
    if (interval > 0) {
        // Only the latest timer's events are acted upon; the earlier one ends.
        if (m_pPimpl->updateTimer != 0) killTimer(m_pPimpl->updateTimer);
        m_pPimpl->updateTimer = startTimer(interval, Qt::CoarseTimer);
    }
    // The start dialog when no project is open; a project's own routes show
    // it otherwise.
    if (!GetProjectWindow()) forceProject();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) emit window_loaded();
}

// Contents that need more room than the window was given (a project's
// pages) grow it downwards from where it was placed: where it still fits the
// screen it is moved back inside, so that its lower edge and status bar stay
// on screen. A maximized window is left where the desktop put it.
void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!isVisible() || isMaximized() || isFullScreen()) return;
    const QRect available = availableScreenGeometry(this);
    const QRect current = frameGeometry();  // the title bar too, where the desktop draws one
    if (!available.isValid() || current.width() > available.width() || current.height() > available.height())
        return;
    const QRect inside = fittedInto(current, available);
    if (inside.topLeft() != current.topLeft()) move(inside.topLeft());  // moves the frame
}

void MainWindow::hideEvent(QHideEvent* event) {
    if (m_pPimpl->serviceControlMode && m_pPimpl->trayIcon &&
        InitSetting<bool>(SettingConf, QStringLiteral("GUI.MinimizeOnHide"), true)) {
        event->ignore();
        if (isVisible()) hide();
        return;
    }
    QMainWindow::hideEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_pPimpl->serviceControlMode && m_pPimpl->trayIcon &&
        InitSetting<bool>(SettingConf, QStringLiteral("GUI.MinimizeOnClose"), true)) {
        event->ignore();
        if (isVisible()) hide();
        return;
    }
    if (CloseProject(false)) {
        // Nothing brings the start dialog back while the program goes down.
        disconnect(this, &MainWindow::window_loaded, this, &MainWindow::onWindowLoaded);
        SaveGeometryAndState();
        // The program ends with its last window: windows of its own without
        // a parent would keep it running. The window's own (floating docks,
        // dialogs) go with it and keep their place in the saved layout.
        CloseOtherTopLevelWindows();
        SaveDocksLayout();
        QMainWindow::closeEvent(event);
        event->accept();
    } else {
        // The user kept the project: the window stays (the base class's
        // handler would accept the close).
        SaveDocksLayout();
        event->ignore();
    }
}

void MainWindow::CloseOtherTopLevelWindows() {
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other == this || !other->isVisible()) continue;
        bool own = false;
        for (QWidget* parent = other->parentWidget(); parent && !own; parent = parent->parentWidget())
            own = parent == this;
        if (!own) other->close();
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        m_pPimpl->ToggleFullScreen();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow_Pimpl::ToggleFullScreen() {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowDockingLogger, "ToggleFullScreen", "[1129]: this: %p",
                                            static_cast<void*>(owner));
    if (!allowFullScreen) return;
    if (owner->isFullScreen()) {
        owner->showMaximized();
        setChildrenVisible(true);
    } else {
        setChildrenVisible(false);
        owner->showFullScreen();
    }
}

// ---- dock toggles and the logs pane ----

void MainWindow::on_actionToggleDockWidgetColorCorrection(bool checked) {
    m_pPimpl->colourCorrectionShown = checked;
    SaveSetting<int>(SettingConf, QStringLiteral("GUI.Colorcorrection.Show"), checked ? 1 : 0);
}

void MainWindow::on_actionToggleDockWidgetLogs(bool checked) {
    if (m_pPimpl->logsOutputChannel) m_pPimpl->logsOutputChannel->Install(checked);
    m_pPimpl->logsShown = checked;
    SaveSetting<int>(SettingAlpha, QStringLiteral("GUI.Logs.Show"), checked ? 1 : 0);
}
