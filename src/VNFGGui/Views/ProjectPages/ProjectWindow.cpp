/*
 * Holds one project's pages and carries the project through setup, saving and closing. The
 * constructor builds the pages to suit the board's role and mode, hands them the project and fills
 * them from it. Before a save or a close, the pages push their edits back, so the project is
 * written with what the user sees. Camera selection runs both ways between the cameras page and
 * the project. A successful close deletes the project and clears the pointer to it, which the
 * destructor relies on to avoid closing twice.
 */
#include "ProjectWindow.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "CameraParametersForm.h"
#include "CamerasStack.h"
#include "GrabberModel.h"
#include "GrabberParametersForm.h"
#include "GuiSettings.h"
#include "ProjectBaseForm.h"
#include "ProjectDescriptionForm.h"
#include "ProjectModel.h"
#include "SystemMessage.h"
#include "VNLogger.h"
#include "VideoSourceForm.h"

static VNPocoLogger* projectWindowLogger = InitLogger(nullptr, "ProjectWindow", VNLOG_LEVEL_INHERIT);

namespace {

const QString kProjectFilter = QStringLiteral("Zandrel Project files (*.fgprj)");

// The description of the project's grabber for the log, empty without one.
QByteArray projectWindowGrabberText(const GrabberModel* grabber) {
    return grabber ? grabber->GetDescriptionString().toUtf8() : QByteArray();
}

QString projectWindowSaveDialog(QWidget* parent, bool nonNative) {
    // The dialog writes the chosen filter back through the pointer, so it gets a local copy
    // instead of the constant. It returns an empty string when cancelled.
    QString filter = kProjectFilter;
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Save File"), QString(), kProjectFilter, &filter,
                                        nonNative ? QFileDialog::DontUseNativeDialog : QFileDialog::Options());
}

int projectWindowSaveQuestion(QWidget* parent) {
    return QMessageBox::question(parent, QStringLiteral("VORN Zandrel"),
                                 QStringLiteral("Do you want to save current project?"),
                                 QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::NoButton);
}

void projectWindowSaveFailedBox(QWidget* parent, const QString& reason) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("VORN Zandrel"),
                    QStringLiteral("The project was not saved.\n\n") + reason, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("projectSaveFailedBox"));
    box.exec();
}

}  // namespace

// The dialogs are reached through these replaceable functions, so that a caller can answer them
// without a user. They must never be left empty: calling an empty std::function throws.
std::function<void(QWidget*, const QString&)> ProjectWindow::saveFailedBox = projectWindowSaveFailedBox;
std::function<QString(QWidget*, bool)> ProjectWindow::saveFileDialog = projectWindowSaveDialog;
std::function<int(QWidget*)> ProjectWindow::saveQuestion = projectWindowSaveQuestion;

// Keeps the window's private state and hides whether its pages are shown as tabs. The docking kind
// is read through the pointer on each query, so the pointed-to value must outlive the window. A
// null pointer means no tabs.
class ProjectWindow_Pimpl {
public:
    ProjectWindow_Pimpl(ProjectWindow* owner, const int* dockingKind, ProjectModel* project)
        : m_owner(owner), m_dockingKind(dockingKind), m_pProjectModel(project) {}

    bool TabKind() const { return m_dockingKind && ProjectWindow::IsTabKind(*m_dockingKind); }

    void AddPage(ProjectBaseForm* page, const QString& label) {
        if (TabKind()) {
            m_owner->addTab(page, page->windowIcon(), label);
        } else {
            // Without tabs the window still owns its pages (hidden) until the
            // docking system takes them.
            page->setParent(m_owner);
            page->hide();
        }
        // addTab has taken the icon the page has now, and this connection brings later changes to
        // the tab.
        QObject::connect(page, &QWidget::windowIconChanged, m_owner, &ProjectWindow::on_tabContentWidgetIconChanged);
    }
    // Outside the tab kind no pages are counted, so the loops that apply, refresh and detach pages
    // have nothing to visit.
    int PagesCount() const { return TabKind() ? m_owner->count() : 0; }
    QWidget* PageAt(int index) const { return TabKind() ? m_owner->widget(index) : nullptr; }
    void RemovePage(int index) {
        // removeTab takes the page off the window without deleting it. Deletion is left to the
        // caller.
        if (TabKind()) m_owner->removeTab(index);
    }
    void SetTabIcon(int index, const QIcon& icon) {
        SystemMessageInstance(projectWindowLogger, "SetTabIcon", Poco::Message::PRIO_DEBUG).stream
            << "ProjectWindow_Pimpl::on_tabContentWidgetIconChanged received for DockingSystem::QtNativeLegacy";
        m_owner->setTabIcon(index, icon);
    }

    ProjectWindow* m_owner;
    const int* m_dockingKind;
    ProjectModel* m_pProjectModel;
    CamerasStack* m_camerasPage = nullptr;
};

ProjectWindow::ProjectWindow(ProjectModel* project, QWidget* parent, const int* dockingKind)
    : QTabWidget(parent), m_pPimpl(new ProjectWindow_Pimpl(this, dockingKind, project)) {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(projectWindowLogger, "ProjectWindow",
                                            "[236]: this: %p, m_pPimpl: %p, m_pPimpl->m_pProjectModel: %p",
                                            static_cast<void*>(this), static_cast<void*>(m_pPimpl),
                                            static_cast<void*>(project));
    // A window without a project stays empty until ReattachProject gives it one.
    if (!project) {
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(projectWindowLogger, "ProjectWindow",
                                                "[264]: no project is being attached to this window");
        return;
    }
    GrabberModel* grabber = project->GetGrabberModel();
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(projectWindowLogger, "ProjectWindow", "[241]: pGrabberModel: %p",
                                            static_cast<void*>(grabber));
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(projectWindowLogger, "ProjectWindow", "[242]: projectModel: %p, '%s'",
                                            static_cast<void*>(project), projectWindowGrabberText(grabber).constData());
    if (m_pPimpl->TabKind()) {
        if (objectName().isEmpty()) setObjectName(QStringLiteral("ProjectWindow"));
        resize(402, 300);
    }
    // The panes come first because they create the cameras page that the next call connects to.
    // The project's signal is connected last, so selections signalled while the pages are being
    // built do not reach the handler.
    SetupProjectPanes();
    FollowCamerasPageSelection();
    connect(project, &ProjectModel::SelectedCameraChanged, this, &ProjectWindow::onProjectModelSelectedCameraChanged);
}

// Closing happens here, before the base classes delete the child widgets, so the pages still exist
// to be applied and detached. After a successful closeEvent the project pointer is already null
// and no second close is tried.
ProjectWindow::~ProjectWindow() {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(projectWindowLogger, "~ProjectWindow",
                                            "[508]: this: %p, m_pPimpl: %p, m_pPimpl->m_pProjectModel: %p",
                                            static_cast<void*>(this), static_cast<void*>(m_pPimpl),
                                            static_cast<void*>(m_pPimpl->m_pProjectModel));
    if (m_pPimpl->m_pProjectModel) {
        GrabberModel* grabber = m_pPimpl->m_pProjectModel->GetGrabberModel();
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(projectWindowLogger, "~ProjectWindow", "[513]: pGrabberModel: %p",
                                                static_cast<void*>(grabber));
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(projectWindowLogger, "~ProjectWindow", "[514]: '%s'",
                                                projectWindowGrabberText(grabber).constData());
        closeProject();
    } else
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(projectWindowLogger, "~ProjectWindow",
                                                "[521]: no project attached to this window");
    delete m_pPimpl;
}

// Chooses the pages, whose order of creation is the tab order. In service mode the grabber page is
// the only one. Otherwise the description and cameras pages are always there, and the grabber and
// video-source pages depend on the board's role or on a setting that forces them. A generator that
// has no grabber role, with both settings off, gets Description, Video source and the cameras
// page.
void ProjectWindow::SetupProjectPanes() {
    ProjectModel* project = m_pPimpl->m_pProjectModel;
    if (!project) return;
    GrabberModel* grabber = project->GetGrabberModel();
    const bool serviceMode = grabber && grabber->IsServiceMode();
    const bool alwaysGrabber = InitSetting<bool>(SettingAlpha, QStringLiteral("GUI.AlwaysShowGrabberTab"), false);
    const bool alwaysVideoSource =
        InitSetting<bool>(SettingAlpha, QStringLiteral("GUI.AlwaysShowVideoSourceTab"), false);
    const bool grabberRole = grabber && grabber->IsGrabber();
    if (!serviceMode) {
        descriptionPage = new ProjectDescriptionForm();
        descriptionPage->setObjectName(QStringLiteral("tabDescription"));
        m_pPimpl->AddPage(descriptionPage, QStringLiteral("Description"));
    }
    if (serviceMode || alwaysGrabber || grabberRole) {
        grabberPage = new GrabberParametersForm();
        grabberPage->setObjectName(QStringLiteral("tabGrabberParameters"));
        // The page may be shown for a board without the grabber role, in service mode or by the
        // setting, and is then labelled "PCI Device".
        m_pPimpl->AddPage(grabberPage, grabberRole ? QStringLiteral("Frame Grabber") : QStringLiteral("PCI Device"));
    }
    videoSourcePage = nullptr;
    // This page has to be built before the cameras page, because each camera page is given a
    // pointer to it, or null if there is none.
    if (!serviceMode && (alwaysVideoSource || (grabber && grabber->IsGenerator()))) {
        videoSourcePage = new VideoSourceForm();
        videoSourcePage->setObjectName(QStringLiteral("tabVideoSource"));
        m_pPimpl->AddPage(videoSourcePage, QStringLiteral("Video source"));
    }
    if (!serviceMode) SetupCamerasPage(grabber);
    setCurrentIndex(0);
    if (m_pPimpl->TabKind()) {
        QMetaObject::connectSlotsByName(this);
        setWindowTitle(QCoreApplication::translate("ProjectWindow", "Project"));
    } else {
        hide();
    }
    // The project must be set before the refresh below, since a page such as the description page
    // returns early without one. Widgets of another type are skipped here, while RefreshPages
    // stops at them.
    for (int i = 0; i < count(); ++i)
        if (auto* page = qobject_cast<ProjectBaseForm*>(widget(i))) page->SetProjectModel(project);
    RefreshPages();
}

void ProjectWindow::SetupCamerasPage(GrabberModel* grabber) {
    // Without a grabber the count is 0: the cameras page is still added, labelled "Camera", but
    // gets no camera pages.
    const int maxCameras = grabber ? static_cast<int>(grabber->GetMaxCameras()) : 0;
    auto* cameras = new CamerasStack();
    camerasPage = cameras;
    m_pPimpl->m_camerasPage = cameras;
    cameras->setObjectName(QStringLiteral("tabCamerasStack"));
    m_pPimpl->AddPage(cameras, maxCameras < 2 ? QStringLiteral("Camera") : QStringLiteral("Cameras"));
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(projectWindowLogger, "SetupProjectPanes", "[351]: maxCamerasCount: %d",
                                            maxCameras);
    // Both limits apply, so a board that reports more cameras than there are slots gets
    // kCameraSlots pages. Page numbers start at 0.
    for (int i = 0; i < maxCameras && i < kCameraSlots; ++i) {
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(projectWindowLogger, "SetupProjectPanes",
                                                "[354]: installing CameraParametersForm # %d", i);
        auto* page = new CameraParametersForm(i, nullptr);
        // The cast passes null through, so camera pages also work out to "no video source" when
        // that page was not built.
        page->SetVideoSourceForm(qobject_cast<VideoSourceForm*>(videoSourcePage));
        page->setObjectName(QStringLiteral("stackPageCameraParameters") + QString::number(i));
        cameras->AddCameraPage(page);
    }
}

// Visits the pages in tab order and stops at the first failure, with the reason in the window's
// errorText. Pages applied before that keep their effect, as nothing is rolled back. A refresh can
// fail only on a widget that is not a ProjectBaseForm. Success does not clear an older errorText.
bool ProjectWindow::RunPagePass(bool apply) {
    for (int i = 0; i < m_pPimpl->PagesCount(); ++i) {
        auto* page = qobject_cast<ProjectBaseForm*>(m_pPimpl->PageAt(i));
        if (!page) {
            errorText = "A widget is not ProjectBaseForm";
            return false;
        }
        if (!apply) {
            page->RefreshFromModels();
        } else if (!page->ApplyToProject()) {
            errorText = page->errorText;
            return false;
        }
    }
    return true;
}

bool ProjectWindow::ApplyPages() {
    return RunPagePass(true);
}

bool ProjectWindow::RefreshPages() {
    return RunPagePass(false);
}

// A widget of another type is skipped instead of ending the loop, so the pages after it still let
// go of their models.
void ProjectWindow::DetachPages() {
    for (int i = 0; i < m_pPimpl->PagesCount(); ++i)
        if (auto* page = qobject_cast<ProjectBaseForm*>(m_pPimpl->PageAt(i))) page->DetachModels();
}

ProjectModel* ProjectWindow::GetProjectModel() const {
    return m_pPimpl->m_pProjectModel;
}

void ProjectWindow::ShowCamerasPage() {
    if (m_pPimpl->TabKind() && camerasPage) setCurrentWidget(camerasPage);
}

// Replaces the pages with a new set for `project`. The former project is not saved, closed or
// deleted here, so that remains with the caller. With a null project the window ends up empty.
void ProjectWindow::ReattachProject(ProjectModel* project) {
    // The pages let go of the old models while they still exist, before they are deleted.
    DetachPages();
    while (count() > 0) {
        // Index 0 is taken each time because the remaining tabs move down after a removal.
        QWidget* page = widget(0);
        m_pPimpl->RemovePage(0);
        delete page;
    }
    // The setup assigns only the pages it creates, so without this reset a page left out this time
    // would keep a pointer to a deleted widget.
    descriptionPage = grabberPage = videoSourcePage = camerasPage = nullptr;
    m_pPimpl->m_camerasPage = nullptr;
    m_pPimpl->m_pProjectModel = project;
    SetupProjectPanes();
    // The new cameras page is a different object, and the connection of the old one ended with its
    // deletion.
    FollowCamerasPageSelection();
}

void ProjectWindow::FollowCamerasPageSelection() {
    // In service mode there is no cameras page and so nothing to connect.
    if (m_pPimpl->m_camerasPage)
        connect(m_pPimpl->m_camerasPage, &CamerasStack::SelectedCameraChanged, this,
                &ProjectWindow::onCamerasTackSelectedCameraChanged);
}

// Returns the path saved to. An empty string means that there was no project, that the user
// cancelled or that the save failed. A project without a path goes through Save_as, which asks for
// one.
QString ProjectWindow::Save() {
    ProjectModel* project = m_pPimpl->m_pProjectModel;
    if (!project) return QString();
    if (project->filePath.isEmpty()) return Save_as();
    // The edits still held by the pages must be in the project before it is written.
    ApplyPages();
    if (!project->save(QString())) {
        saveFailedBox(this, project->saveError);
        return QString();
    }
    SystemMessageInstance(projectWindowLogger, "Save", Poco::Message::PRIO_INFORMATION).stream
        << "Project \"" << project->filePath.toHtmlEscaped() << "\" saved\n";
    emit projectSaved(project->filePath);
    return project->filePath;
}

QString ProjectWindow::Save_as() {
    ProjectModel* project = m_pPimpl->m_pProjectModel;
    if (!project) return QString();
    const bool nonNative = InitSetting<bool>(SettingDebug, QStringLiteral("DontUseNativeDialog"), false);
    // The name is asked for before the pages are applied, so a cancelled dialog leaves the project
    // untouched.
    QString name = saveFileDialog(this, nonNative);
    if (name.isEmpty()) {
        SystemMessageInstance(projectWindowLogger, "Save_as", Poco::Message::PRIO_DEBUG).stream
            << "Save As dialog cancelled";
        return QString();
    }
    // "board" becomes "board.fgprj" and "board.txt" becomes "board.txt.fgprj", while "board.FGPRJ"
    // stays as it is.
    if (!name.endsWith(QStringLiteral(".fgprj"), Qt::CaseInsensitive)) name += QStringLiteral(".fgprj");
    ApplyPages();
    // The old path is noted before the save, because the log line below needs it to tell a first
    // save from a copy under another name.
    const QString previous = project->filePath;
    // A failed save keeps the project as it was: its name, its title and its
    // unsaved changes (the model has written why).
    if (!project->save(name)) {
        saveFailedBox(this, project->saveError);
        return QString();
    }
    setWindowTitle(QFileInfo(name).fileName());
    // An unnamed project is saved into its first file; a named one into
    // another.
    SystemMessageInstance line(projectWindowLogger, "Save_as", Poco::Message::PRIO_INFORMATION);
    if (previous.isEmpty() || previous == name)
        line.stream << "Project saved as \"" << name.toHtmlEscaped() << "\"\n";
    else
        line.stream << "Project \"" << previous.toHtmlEscaped() << "\" saved as \"" << name.toHtmlEscaped() << "\"\n";
    emit projectSaved(name);
    return name;
}

// True means that the window may go. This includes the cases where no project is attached or its
// grabber is already closed.
bool ProjectWindow::closeProject() {
    ProjectModel* project = m_pPimpl->m_pProjectModel;
    if (!project || project->grabberClosed) return true;
    // The pages are applied first, so `modified` is tested on a project that already holds their
    // edits.
    ApplyPages();
    if (project->modified) {
        const int answer = saveQuestion(this);
        if (answer == QMessageBox::Save) {
            // An empty path means the save was cancelled or failed, so the project stays open and
            // nothing is lost.
            if (Save().isEmpty()) return false;
        } else if (answer == QMessageBox::Discard) {
            // Clearing the flag records the answer, so a further close does not ask again unless
            // something is modified anew.
            project->modified = false;
        } else {
            // Any answer other than Save or Discard keeps the project open.
            return false;
        }
    }
    GrabberModel* grabber = project->GetGrabberModel();
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(projectWindowLogger, "closeProject", "[573]: pGrabberModel: %p",
                                            static_cast<void*>(grabber));
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(projectWindowLogger, "closeProject", "[574]: '%s'",
                                            projectWindowGrabberText(grabber).constData());
    // Listeners are told while the project is still attached and alive, so they can still reach it
    // through GetProjectModel().
    emit project_destroing(this);
    DetachPages();
    if (!project->CloseGrabber()) return false;
    delete project;
    // The cleared pointer keeps the destructor, and any later call of closeProject, away from the
    // deleted project.
    m_pPimpl->m_pProjectModel = nullptr;
    return true;
}

// Together with the handler below this links page and project both ways. If both setters also
// signalled unchanged values, the two handlers would call each other without end.
void ProjectWindow::onCamerasTackSelectedCameraChanged(int value) {
    if (m_pPimpl->m_pProjectModel) m_pPimpl->m_pProjectModel->SetSelectedCamera(value);
}

void ProjectWindow::onProjectModelSelectedCameraChanged(int value) {
    if (m_pPimpl->m_camerasPage) m_pPimpl->m_camerasPage->SetSelectedCamera(value);
}

// The tab is found by the object name of the page that sent the signal, so page names must stay
// unique within the window. Called directly instead of through a signal, it has no sender and does
// nothing.
void ProjectWindow::on_tabContentWidgetIconChanged(const QIcon& icon) {
    const QObject* source = sender();
    if (!source) return;
    for (int i = 0; i < m_pPimpl->PagesCount(); ++i) {
        QWidget* page = m_pPimpl->PageAt(i);
        if (page && page->objectName() == source->objectName()) m_pPimpl->SetTabIcon(i, icon);
    }
}

// An ignored event keeps the window open, which is how a cancelled question or a failed save stops
// the close.
void ProjectWindow::closeEvent(QCloseEvent* event) {
    if (closeProject())
        event->accept();
    else
        event->ignore();
}
