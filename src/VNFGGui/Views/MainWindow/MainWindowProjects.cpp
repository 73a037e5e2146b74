// The main window's projects: the start procedure with its dialog, new,
// opened and recent projects, saving, closing and the recent-projects list,
// and the service-control window's project pane per grabber.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QToolButton>

#include <memory>

#include "ColorCorrectionTabWidget.h"
#include "GrabberModel.h"
#include "GuiSettings.h"
#include "InitDialog.h"
#include "MainWindow.h"
#include "MainWindow_Pimpl.h"
#include "PoCXPDeactivationConfirmation.h"
#include "ProjectModel.h"
#include "ProjectPoCXPSwitchOff.h"
#include "ProjectWindow.h"
#include "Startup.h"
#include "SystemMessage.h"
#include "VNLogger.h"
#include "VNFGLibProjectOpen.h"

// The main window's one logger: "LogLevel.MainWindow" governs all its records.
static VNPocoLogger* mainWindowProjectsLogger = InitLogger(nullptr, "MainWindow", VNLOG_LEVEL_INHERIT);

namespace {

constexpr int kRecentProjects = 5;
const QString kRecentProjectsKey = QStringLiteral("RecentProjects");

MainWindow::StartChoice projectsRunStartDialog(const QStringList& recent, const QStringList& devices, int index,
                                               QWidget* parent) {
    InitDialog dialog(recent, devices, index, parent);
    dialog.exec();
    MainWindow::StartChoice choice;
    choice.choice = dialog.choice;
    choice.deviceIndex = dialog.deviceIndex;
    choice.path = dialog.projectPath;
    return choice;
}

QString projectsOpenFileDialog(QWidget* parent, bool nonNative) {
    QFileDialog::Options options = QFileDialog::DontResolveSymlinks;
    if (nonNative) options |= QFileDialog::DontUseNativeDialog;
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Open File"), QString(),
                                        QStringLiteral("Zandrel Project files (*.fgprj)"), nullptr, options);
}

void projectsInformationBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Zandrel"), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("CannotConnectBox"));
    box.exec();
}

void projectsMessage(const char* function, Poco::Message::Priority priority, const QString& text) {
    SystemMessageInstance(mainWindowProjectsLogger, function, priority).stream << text.toHtmlEscaped();
}

// The "device" option, read once per process and consumed by its first use.
QString& projectsDeviceOption() {
    static QString value = [] {
        const QStringList arguments = QCoreApplication::arguments();
        for (int i = 1; i < arguments.size(); ++i) {
            const QString& argument = arguments[i];
            if (argument.startsWith(QStringLiteral("--device="))) return argument.mid(9);
            if (argument == QLatin1String("--device") && i + 1 < arguments.size()) return arguments[i + 1];
        }
        return QString();
    }();
    return value;
}

}  // namespace

std::function<MainWindow::StartChoice(const QStringList&, const QStringList&, int, QWidget*)>
    MainWindow::startDialog = projectsRunStartDialog;
std::function<QString(QWidget*, bool)> MainWindow::openFileDialog = projectsOpenFileDialog;
std::function<void(QWidget*, const QString&)> MainWindow::informationBox = projectsInformationBox;

void MainWindow::CreateRecentProjectActions() {
    Ui_MainWindow& ui = m_pPimpl->form;
    m_recentSeparator = ui.menuFile->addSeparator();
    for (int i = 0; i < kRecentProjects; ++i) {
        auto* action = new QAction(this);
        action->setVisible(false);
        connect(action, &QAction::triggered, this, &MainWindow::openRecentFile);
        ui.menuFile->addAction(action);
        m_recentActions.append(action);
    }
    UpdateRecentProjectActions();
}

void MainWindow::UpdateRecentProjectActions() {
    const QStringList files = InitSetting<QStringList>(SettingUser, kRecentProjectsKey, QStringList());
    const int shown = std::min<int>(files.size(), kRecentProjects);
    for (int i = 0; i < kRecentProjects; ++i) {
        QAction* action = m_recentActions[i];
        if (i < shown) {
            action->setText(tr("&%1 %2").arg(i + 1).arg(QFileInfo(files[i]).fileName()));
            action->setData(files[i]);
            action->setVisible(true);
        } else {
            action->setVisible(false);
        }
    }
    m_recentSeparator->setVisible(shown > 0);
}

void MainWindow::AddRecentProject(const QString& path) {
    m_currentProjectPath = path;
    setWindowFilePath(path);
    QStringList files = InitSetting<QStringList>(SettingUser, kRecentProjectsKey, QStringList());
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kRecentProjects) files.removeLast();
    SaveSetting<QStringList>(SettingUser, kRecentProjectsKey, files);
    UpdateRecentProjectActions();
}

void MainWindow::forceProject() {
    if (m_pPimpl->serviceControlMode) return;
    if (!GetProjectWindow()) m_pPimpl->deviceLabel->setText(QStringLiteral("Device: "));
    QComboBox* devices = m_pPimpl->deviceCombo;
    QString& option = projectsDeviceOption();
    if (!option.isEmpty()) {
        bool number = false;
        const int index = option.toInt(&number);
        const QString text = option;
        option.clear();
        // A new project on that board, as the start dialog's "Create new
        // project" makes one; the New Project action would only bring the
        // start dialog. A board that does not open brings the dialog.
        if (!number) {
            // Not a whole number: refused as an index outside the list is,
            // not read as board 0.
            VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(mainWindowProjectsLogger, "forceProject",
                                                    "[3687]: Wrong device index '%s' was passed as command-line "
                                                    "option, ignoring it",
                                                    text.toLocal8Bit().constData());
        } else if (index >= 0 && index < devices->count()) {
            if (OpenProject(index, QString()) || GetProjectWindow()) return;
        } else {
            VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(mainWindowProjectsLogger, "forceProject",
                                                    "[3687]: Wrong device index %d was passed as command-line option, "
                                                    "ignoring it",
                                                    index);
        }
    }
    for (;;) {
        QStringList names;
        for (GrabberModel* grabber : m_pPimpl->grabberModels) names << grabber->GetDescriptionString();
        // A stored row outside the list (-1 after a start left with Exit and
        // no board) shows the row the window aligned it to, the first.
        int preselected = InitSetting<int>(SettingUser, QStringLiteral("DefaultDeviceIndex"), 0);
        if (preselected < 0 || preselected >= names.size()) preselected = 0;
        const StartChoice chosen =
            startDialog(InitSetting<QStringList>(SettingUser, kRecentProjectsKey, QStringList()), names, preselected,
                        this);
        SaveSetting<int>(SettingUser, QStringLiteral("DefaultDeviceIndex"), chosen.deviceIndex);
        // The device is taken once the current project (if any) has closed.
        switch (chosen.choice) {
            case InitDialog::ChoiceOpen: DoOpenProject(chosen.deviceIndex); break;
            case InitDialog::ChoiceNew: OpenProject(chosen.deviceIndex, QString()); break;
            case InitDialog::ChoiceRecent: OpenProject(chosen.deviceIndex, chosen.path); break;
            case InitDialog::ChoiceExit: m_pPimpl->form.actionQuit->trigger(); break;
            default: break;
        }
        SaveDocksLayout();
        // A project open, the new one or the one the user kept (the question
        // cancelled, a file refused), ends the dialog; without one it comes
        // back: after a refused file, a device that did not open, a file
        // dialog or the start dialog closed without a choice.
        if (chosen.choice == InitDialog::ChoiceExit || GetProjectWindow()) return;
    }
}

bool MainWindow::DoOpenProject(int deviceIndex) {
    const bool nonNative = InitSetting<bool>(SettingDebug, QStringLiteral("DontUseNativeDialog"), false);
    const QString file = openFileDialog(this, nonNative);
    if (file.isEmpty()) {
        projectsMessage("DoOpenProject", Poco::Message::PRIO_DEBUG, QStringLiteral("Nothing selected"));
        return false;
    }
    projectsMessage("DoOpenProject", Poco::Message::PRIO_INFORMATION, file + QStringLiteral(" Selected"));
    return OpenProject(deviceIndex, file);
}

bool MainWindow::CloseProject(bool startDialogAfter) {
    if (startDialogAfter) return m_pPimpl->CloseCurrentProject();
    // The project window's end brings the start dialog back: not while
    // another project takes its place or the program goes down.
    disconnect(this, &MainWindow::window_loaded, this, &MainWindow::onWindowLoaded);
    const bool closed = m_pPimpl->CloseCurrentProject();
    connect(this, &MainWindow::window_loaded, this, &MainWindow::onWindowLoaded,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
    return closed;
}

bool MainWindow::OpenProject(int deviceIndex, const QString& path) {
    // The file is read first, once: a file refused leaves the current
    // project as it was, and what the user is asked about is what the
    // grabber gets.
    std::unique_ptr<ProjectPoCXPSwitchOff> reading;
    if (!path.isEmpty()) {
        reading = std::make_unique<ProjectPoCXPSwitchOff>(path);
        if (!reading->refusal().isEmpty()) {
            projectsMessage("OpenProject", Poco::Message::PRIO_ERROR,
                            QStringLiteral("Project file refused: ") + reading->refusal());
            informationBox(this, QStringLiteral("Cannot open the project file:\n") + reading->refusal());
            return false;
        }
    }
    if (!CloseProject(false)) return false;
    QComboBox* devices = m_pPimpl->deviceCombo;
    if (deviceIndex >= 0 && deviceIndex < devices->count()) devices->setCurrentIndex(deviceIndex);
    m_pPimpl->deviceLabel->setText(QStringLiteral("Device: ") + devices->currentText());
    return m_pPimpl->InitNewProject(path, reading.get());
}

void MainWindow::openRecentFile() {
    auto* action = qobject_cast<QAction*>(sender());
    if (!action) {
        projectsMessage("openRecentFile", Poco::Message::PRIO_DEBUG,
                        QStringLiteral("null action returned by qobject_cast<QAction *>(sender())"));
        return;
    }
    projectsMessage("openRecentFile", Poco::Message::PRIO_INFORMATION,
                    action->data().toString() + QStringLiteral(" Selected"));
    // The project's device stays; without a project open, a file that does
    // not open brings the start dialog.
    if (!OpenProject(-1, action->data().toString()) && !GetProjectWindow()) forceProject();
}

void MainWindow::on_actionNew_Project_triggered() {
    if (CloseProject(false)) forceProject();
}

void MainWindow::on_actionOpen_Project_triggered() {
    // The start dialog's choice replaces the project only once the project
    // has closed (asking first); until then it stays as it is.
    forceProject();
}

void MainWindow::on_actionClose_triggered() {
    CloseProject(true);
}

void MainWindow::on_actionQuit_triggered() {
    if (!CloseProject(false)) return;
    // Nothing brings the start dialog back while the program goes down.
    disconnect(this, &MainWindow::window_loaded, this, &MainWindow::onWindowLoaded);
    SaveGeometryAndState();
    // The dock layout is restored after the geometry at the next start; the
    // one saved when the start dialog closed would undo what was arranged
    // since.
    SaveDocksLayout();
    QMetaObject::invokeMethod(qApp, "quit", Qt::QueuedConnection);
}

void MainWindow::on_actionSave_triggered() {
    ProjectWindow* window = GetProjectWindow();
    if (!window) {
        projectsMessage("on_actionSave_triggered", Poco::Message::PRIO_DEBUG,
                        QStringLiteral("Save is called why no active project exists"));
        return;
    }
    window->Save();  // a saved project enters the recent list through projectSaved
}

void MainWindow::on_actionSave_as_triggered() {
    ProjectWindow* window = GetProjectWindow();
    if (!window) {
        projectsMessage("on_actionSave_as_triggered", Poco::Message::PRIO_DEBUG,
                        QStringLiteral("Save as is called why no active project exists"));
        return;
    }
    const QString path = window->Save_as();
    if (!path.isEmpty()) {
        setWindowTitle(m_baseTitle + QStringLiteral(", Project: ") + QFileInfo(path).fileName());
    }
}

void MainWindow::onProjectDestroing(ProjectWindow* window) {
    if (!window) return;
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowProjectsLogger, "on_project_destroing",
                                            "[3321]: Closing ProjectWindow* %p from parameter",
                                            static_cast<void*>(window));
    QString text = QStringLiteral("Project");
    ProjectModel* project = window->GetProjectModel();
    if (project && !project->name.isEmpty()) text += QStringLiteral(" \"") + project->name + QStringLiteral("\"");
    projectsMessage("on_project_destroing", Poco::Message::PRIO_INFORMATION, text + QStringLiteral(" closed"));
}

void MainWindow::on_projectWindowDestroyed(QObject*) {
    CloseAllPictureWindows();
    m_pPimpl->deviceCombo->setEnabled(true);
    EnableProjectActions(false);
    emit window_loaded();
}

bool MainWindow_Pimpl::OpenGrabberWithoutProject(GrabberModel* grabber) {
    const QString file = QFile::decodeName(QByteArray::fromStdString(OverridingProjectFile()));
    if (file.isEmpty()) return grabber->Open(QString());
    const ProjectPoCXPSwitchOff reading(file);
    // A file the reading refuses the library refuses too, with its reason.
    if (!reading.refusal().isEmpty()) return grabber->Open(QString());
    const bool keepManagement = reading.switchesOff() && !ConfirmPoCXPDeactivation(owner);
    return grabber->Open(file, reading.text(keepManagement));
}

bool MainWindow_Pimpl::InitNewProject(const QString& path, const ProjectPoCXPSwitchOff* reading) {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowProjectsLogger, "InitNewProject", "[1634]: this: %p",
                                            static_cast<void*>(this));
    GrabberModel* grabber = GetCurrentGrabberModel();
    if (!path.isEmpty() && (!reading || !reading->refusal().isEmpty())) return false;  // OpenProject told why
    auto* project = new ProjectModel(path);
    // A project that switches power over CoaXPress management off asks
    // first; declined, the grabber opens without the records that do.
    const bool keepManagement = reading && reading->switchesOff() && !ConfirmPoCXPDeactivation(owner);
    const bool opened =
        grabber && (reading ? grabber->Open(path, reading->text(keepManagement)) : OpenGrabberWithoutProject(grabber));
    if (!opened) {
        // The library's reason, naming the user's file when the project file
        // was given.
        const QString reason = grabber ? grabber->OpenFailure() : QString();
        QString text = QStringLiteral("Cannot connect to selected device");
        if (!path.isEmpty() && !reason.contains(path)) text += QStringLiteral(" with project file ") + path;
        projectsMessage("InitNewProject", Poco::Message::PRIO_ERROR,
                        reason.isEmpty() ? text : text + QStringLiteral(": ") + reason);
        MainWindow::informationBox(owner, reason.isEmpty() ? text : text + QStringLiteral(":\n") + reason);
        delete project;
        return false;
    }
    projectDeviceIsGrabber = grabber->IsGrabber();
    projectDeviceCoaXPress = grabber->IsCoaXPressImpCapable();
    projectDeviceOpen = true;
    owner->UpdateDeviceKindActions(grabber->GetHandle());
    // The slot's form without an action (all cameras); by name, so that a
    // grabber reused by the next project keeps one connection.
    QObject::connect(grabber, SIGNAL(startRequest()), owner, SLOT(onActionStartTriggered()), Qt::UniqueConnection);
    QObject::connect(project, &ProjectModel::SelectedCameraChanged, owner, &MainWindow::onSelectedCameraChanged);
    QObject::connect(grabber, &GrabberModel::newCameraOpen2, owner, &MainWindow::onNewCameraOpen2,
                     Qt::UniqueConnection);
    project->SetGrabberModel(grabber);

    while (projectWindows.size() > 1) {
        delete projectWindows.back();
        projectWindows.pop_back();
    }
    if (projectWindows.empty()) projectWindows.push_back(nullptr);
    ProjectWindow* previous = projectWindows.front();
    projectWindows.front() = new ProjectWindow(project, nullptr, &dockingSystem);
    ProjectWindow* window = projectWindows.front();
    window->setWindowTitle(path.isEmpty() ? QStringLiteral("New") : QFileInfo(path).fileName());
    if (previous) {
        QObject::disconnect(previous, nullptr, owner, nullptr);
        delete previous;
    }
    // Every save of the project, also the one the closing question asks for,
    // puts its file first in the recent list.
    QObject::connect(window, &ProjectWindow::projectSaved, owner, &MainWindow::AddRecentProject);
    if (dockingSystem == 0 || dockingSystem == 2 || dockingSystem == 3) {
        QObject::connect(window, &ProjectWindow::project_destroing, owner, &MainWindow::onProjectDestroing);
        QObject::connect(window, &QObject::destroyed, owner, &MainWindow::on_projectWindowDestroyed);
        if (dockingSystem != 2 && form.dockWidgetProject) {
            form.dockWidgetProject->setWidget(window);
            window->show();
            if (projectDockAwaitsProject) form.dockWidgetProject->show();
            projectDockAwaitsProject = false;
        }
    }
    owner->EnableProjectActions(true);
    if (!path.isEmpty()) {
        projectsMessage("InitNewProject", Poco::Message::PRIO_INFORMATION,
                        QStringLiteral("Project '") + path + QStringLiteral("' opened"));
        owner->AddRecentProject(path);
    } else {
        projectsMessage("InitNewProject", Poco::Message::PRIO_INFORMATION, QStringLiteral("New Project created"));
    }
    owner->setWindowTitle(owner->m_baseTitle + QStringLiteral(", Project: ") +
                          (path.isEmpty() ? QStringLiteral("<New unnamed>") : QFileInfo(path).fileName()));
    if (grabber->IsGenerator()) owner->DetectCameras(false);
    if (!InitSetting<bool>(SettingDebug, QStringLiteral("AlwaysEnableCameraDetection"), false) && !grabber->IsGrabber())
        owner->SetDetectCamerasEnabled(false);
    // The colour panels: the grabber's mixer, the dock as the user left it;
    // a camera simulator or a virtual device has no mixer of its own.
    if (form.dockWidgetColorCorrection && form.dockColorCorrectionTabWidget) {
        form.dockColorCorrectionTabWidget->SetMixerModel(static_cast<VORN_ParameterModel*>(grabber));
        form.dockWidgetColorCorrection->setVisible(colourCorrectionShown);
        if (grabber->IsGenerator() || grabber->IsVirtualDevice())
            form.dockColorCorrectionTabWidget->SetGrabberTabsEnabled(false);
    }
    emit owner->project_created();
    return true;
}

bool MainWindow_Pimpl::CloseCurrentProject() {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowProjectsLogger, "CloseCurrentProject", "[1801]: this: %p",
                                            static_cast<void*>(this));
    if (!GetProjectWindow() || !GetProjectModel()) return true;
    owner->CloseAllPictureWindows();
    for (ProjectWindow* window : projectWindows) {
        if (!window->closeProject()) return false;
        window->close();
    }
    CloseDockingSystem();
    deviceCombo->setEnabled(true);
    owner->EnableProjectActions(false);
    owner->EnableAcquisitionActions(false);
    projectDeviceOpen = false;
    owner->setWindowTitle(owner->m_baseTitle);
    emit owner->project_destroyed();
    return true;
}

void MainWindow_Pimpl::CloseDockingSystem() {
    if (dockingSystem != 0 && dockingSystem != 3) return;
    if (QDockWidget* dock = form.dockWidgetProject) {
        dock->setWidget(nullptr);
        if (dock->isFloating() && dock->isVisible()) {
            dock->hide();
            projectDockAwaitsProject = true;
        }
    }
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(
        mainWindowProjectsLogger, "CloseDockingSystem",
        "[1110]: deleting m_pPimpl->GetProjectWindow() %p, m_ProjectWindowPtr.size() %d",
        static_cast<void*>(GetProjectWindow()), static_cast<int>(projectWindows.size()));
    for (ProjectWindow* window : projectWindows) delete window;
    projectWindows.clear();
}

void MainWindow_Pimpl::CreateServiceProjectWindow(GrabberModel* grabber) {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowProjectsLogger, "CreateServiceProjectWindow", "[3024]: this: %p",
                                            static_cast<void*>(this));
    auto* project = new ProjectModel(QString());
    project->SetGrabberModel(grabber);
    auto* window = new ProjectWindow(project, nullptr, &dockingSystem);
    QObject::connect(window, &ProjectWindow::projectSaved, owner, &MainWindow::AddRecentProject);
    projectWindows.push_back(window);
    QMdiSubWindow* sub = form.mdiArea->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(grabber->GetDescriptionString());
    sub->setWindowIcon(QIcon(QStringLiteral(":/toolbar/buttons/32x32/pci_device.png")));
    if (GetProjectWindow()) GetProjectWindow()->show();
}
