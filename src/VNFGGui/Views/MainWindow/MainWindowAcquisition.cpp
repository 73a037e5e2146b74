// The main window's acquisition side: camera detection and opening on the
// current grabber, Start, Stop, Pause and Single frame for every open camera
// or one camera, the camera state messages, and the MDI area's tiling.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMutexLocker>

#include <cstdlib>
#include <QToolButton>

#include "CameraModel.h"
#include "CameraScanThread.h"
#include "CamerasOpenThread.h"
#include "ColorCorrectionTabWidget.h"
#include "GrabberModel.h"
#include "GuiSettings.h"
#include "MainWindow.h"
#include "MainWindow_Pimpl.h"
#include "PictureMdiSubWindow.h"
#include "PictureWindow.h"
#include "PictureWindowAction.h"
#include "ProjectModel.h"
#include "ProjectWindow.h"
#include "Startup.h"
#include "SystemMessage.h"
#include "VNLogger.h"

// The main window's one logger: "LogLevel.MainWindow" governs all its records.
static VNPocoLogger* mainWindowAcquisitionLogger = InitLogger(nullptr, "MainWindow", VNLOG_LEVEL_INHERIT);

namespace {

// Callers pass plain text. It is escaped here because camera names and error descriptions can
// contain characters such as an ampersand or an angle bracket, which rich text would take as
// markup.
void acquisitionMessage(const char* function, Poco::Message::Priority priority, const QString& text) {
    SystemMessageInstance(mainWindowAcquisitionLogger, function, priority).stream << text.toHtmlEscaped();
}

}  // namespace

// Tells the slots of the acquisition actions whether to act and on which camera; a null camera
// stands for all of them. A camera's entry reaches the same slot twice, once through its own
// signal and once through the tool button whose menu holds it. Only the call sent by the entry
// itself returns true, so one click does not start or stop the camera twice.
bool MainWindow::CameraOfAction(QAction* action, CameraModel*& camera) const {
    camera = nullptr;
    if (!action) return true;
    // The first entry of a tool button carries -1: all cameras.
    const QVariant id = action->property("CameraId");
    // The stored type tells the cases apart: the entry for all cameras holds an int, a camera's
    // entry a void pointer to its model. Both are written in SetupPerCameraToolButton and must
    // keep these types.
    if (id.userType() == QMetaType::VoidStar) camera = static_cast<CameraModel*>(id.value<void*>());
    // A camera's own entry acts once, through its own signal.
    return !camera || (sender() && sender()->inherits("PictureWindowAction"));
}

void MainWindow::onActionStartTriggered(QAction* action) {
    CameraModel* camera = nullptr;
    if (CameraOfAction(action, camera)) OnStart(0, camera);
}

// Takes the same path as Start with a frame count of 1 instead of 0, so the project pages are
// applied and the picture window is checked for a single frame too.
void MainWindow::onActionSingleFrameTriggered(QAction* action) {
    CameraModel* camera = nullptr;
    if (CameraOfAction(action, camera)) OnStart(1, camera);
}

// Unlike Start, this goes straight to the grabber: no pages are applied, and a null camera is
// handed on as it is.
void MainWindow::onActionStopTriggered(QAction* action) {
    CameraModel* camera = nullptr;
    if (!CameraOfAction(action, camera)) return;
    if (GrabberModel* grabber = GetCurrentGrabberModel()) grabber->Stop(camera);
}

void MainWindow::onActionPauseTriggered(QAction* action) {
    CameraModel* camera = nullptr;
    if (!CameraOfAction(action, camera)) return;
    // The checked state of the entry that fired (a camera's own, or the
    // action itself).
    const bool pause = action ? action->isChecked() : m_pPimpl->form.actionPause->isChecked();
    if (GrabberModel* grabber = GetCurrentGrabberModel()) grabber->Pause(pause, camera);
}

// There is no action to examine here, so the camera is passed on directly. A null camera would
// start every open, idle camera.
void MainWindow::onCameraStartRequest(CameraModel* camera) {
    OnStart(0, camera);
}

// The flag is cleared before OnStart, which processes pending events first: a stop message
// delivered there would otherwise start the replay again. The restart covers all open cameras, not
// only the one whose window replayed.
void MainWindow::on_autoReplayFinished() {
    m_autoReplay = false;
    OnStart(0, nullptr);
}

// Applies the project pages, then starts each detected camera that is open, not yet acquiring and,
// if one is named, equal to it. Before a start the camera gets a picture window that fits its
// current image format. A camera that fails to start is reported and the loop goes on to the next.
void MainWindow::OnStart(int frames, CameraModel* only) {
    // Queued events, such as camera state messages, are handled before anything is decided. Slots
    // may run here, which is why the project window and the grabber are fetched only afterwards.
    QCoreApplication::processEvents();
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowAcquisitionLogger, "OnStart", "[3181]: Start - triggered");
    ProjectWindow* window = GetProjectWindow();
    if (!window) {
        acquisitionMessage("OnStart", Poco::Message::PRIO_ERROR, QStringLiteral("Cannot start acquisition without project"));
        return;
    }
    // The pages are applied before the first camera is touched, so a value they refuse keeps all
    // cameras from starting rather than some.
    if (!window->ApplyPages()) {
        acquisitionMessage("OnStart", Poco::Message::PRIO_ERROR,
                           QString::fromStdString(window->errorText) +
                               QStringLiteral(", 'Start' command will not be issued to grabber"));
        return;
    }
    GrabberModel* grabber = GetCurrentGrabberModel();
    if (!grabber) return;
    for (int i = 0; i < grabber->GetDetectedCameras(); ++i) {
        CameraModel* camera = grabber->GetCamera(i);
        if (!camera) {
            acquisitionMessage("OnStart", Poco::Message::PRIO_ERROR, QStringLiteral("No camera with index %1").arg(i));
            continue;
        }
        // UpdateCameraEntries disables the Start entry in state 2 and enables it in state 0, so a
        // disabled entry means the camera is already acquiring. Without an entry, as before the
        // tool buttons are set up, the model's state decides.
        const PictureWindowAction* startEntry = GetCameraAction(m_pPimpl->form.actionStart, camera);
        const bool acquiring = startEntry ? !startEntry->isEnabled() : camera->GetState() == 2;
        if (!camera->IsOpen() || acquiring || (only && only != camera)) continue;
        PictureWindow* picture = pictureWindowOf(camera);
        // A window is rebuilt when there is none, when it was disconnected because the camera
        // closed, or when the image parameters no longer match it.
        if (!picture || picture->IsDisconnected() || !picture->VerifyImageParameters()) {
            QRect geometry;
            QPoint position;
            if (picture) {
                // The place is read from the surrounding sub window before that is deleted. With
                // no former window the geometry stays null, which CreatePictureWindow takes as a
                // request for a new place.
                if (QWidget* sub = picture->parentWidget()) {
                    geometry = sub->geometry();
                    position = sub->pos();
                }
                // This deletes the window, so the pointer must not be used again until
                // CreatePictureWindow assigns it below.
                ClosePictureWindows(camera);
                acquisitionMessage("OnStart", Poco::Message::PRIO_INFORMATION,
                                   QStringLiteral("Image format of camera '") + camera->GetDisplayName() +
                                       QStringLiteral("' has changed, Picture Window will now re-open"));
            }
            {
                // The frame copy belongs to the old window's format. It is freed and set to null
                // under the camera's mutex, so code that takes the same mutex finds either a whole
                // copy or none. The block releases the lock before the new window is built on this
                // camera.
                QMutexLocker lock(&camera->frameMutex);
                std::free(camera->frameCopy);
                camera->frameCopy = nullptr;
            }
            picture = CreatePictureWindow(camera, geometry, position);
            if (!picture) {
                acquisitionMessage("OnStart", Poco::Message::PRIO_ERROR,
                                   QStringLiteral("Failed to create acquisition window"));
                // This ends the whole run: cameras with a higher index are not started, while
                // those started earlier keep running.
                return;
            }
            // A window closed by the user leaves its key in the map with a null value, and emplace
            // does not replace an existing key. Without the erase the new window would not be
            // recorded.
            m_pictureWindows.erase(camera);
            m_pictureWindows.emplace(camera, picture);
        }
        // The reason is the failing camera's own, not the last opened one's.
        if (!grabber->Start(static_cast<uint32_t>(frames), camera)) {
            QString reason = camera->StartFailureReason();
            // When the camera gives no reason of its own, the grabber's error description for this
            // camera's index is shown instead.
            if (reason.isEmpty())
                reason = QString::fromStdString(grabber->GetLastErrorDescription(0, camera->GetCameraIndex()));
            acquisitionMessage("OnStart", Poco::Message::PRIO_ERROR,
                               QStringLiteral("Could not start acquisition, reason: ") + reason);
        }
    }
}

// Brings the user interface in line with one camera's new state: first the message, then the
// camera's window and entries, and last the shared actions, which depend on all cameras together.
// The states told apart are 0 for stopped, 2 for transmitting and 5 for closed.
void MainWindow::onCameraStateChanged(CameraModel* camera) {
    if (!camera) return;
    const int state = camera->GetState();
    // One value serves all cameras: it holds the state reported last, whichever camera sent it.
    m_lastCameraState = state;
    const QString prefix = QStringLiteral("State of camera '") + camera->GetDisplayName() + QStringLiteral("': ");
    QString text;
    switch (state) {
        case 2: text = QStringLiteral("Transmitting data"); break;
        case 0: text = QStringLiteral("Stopped"); break;
        case 5: text = QStringLiteral("Closed"); break;
        // Other states are shown by their number and change neither the camera's entries nor its
        // window.
        default: text = QString::number(state); break;
    }
    acquisitionMessage("onCameraStateChanged", Poco::Message::PRIO_INFORMATION, prefix + text);
    // A closed camera's window is disconnected before its entries go: the
    // entries stand on the window's tool bar, and a window that replays shows
    // them again while it leaves replay mode.
    if (state == 5) {
        if (PictureWindow* picture = pictureWindowOf(camera)) {
            picture->setAutonomousModeEnabled(false);
            picture->Disconnect();
        }
    }
    UpdateCameraEntries(camera, state);
    if (state == 2) {
        // Transmission can begin without OnStart having prepared a window, so a missing one is
        // made here, with a null geometry because there is no former place to restore.
        PictureWindow* picture = pictureWindowOf(camera);
        if (!picture) {
            picture = CreatePictureWindow(camera, QRect(), QPoint(0, 0));
            if (picture)
                m_pictureWindows.emplace(camera, picture);
            else
                acquisitionMessage("onCameraStateChanged", Poco::Message::PRIO_ERROR,
                                   QStringLiteral("Failed to create acquisition window"));
        }
        if (picture) picture->setAutonomousModeEnabled(false);
    } else if (state == 0) {
        if (PictureWindow* picture = pictureWindowOf(camera)) {
            // Autonomous mode belongs to a stopped camera; it is switched off again when data
            // flows or the camera closes. With automatic replay on, the stop leads to a replay,
            // whose end comes back through on_autoReplayFinished and starts the cameras again.
            picture->setAutonomousModeEnabled(true);
            if (m_autoReplay) StartAutoReplay();
        }
    }
    // The shared actions are worked out over all cameras, not from the one that reported. With two
    // open cameras, one in state 2 and one in state 0, Start, Single frame and Stop are all
    // enabled. Once the first stops too, Stop goes off and the others stay on.
    GrabberModel* grabber = GetCurrentGrabberModel();
    bool anyAcquiring = false;
    bool anyOpen = false;
    if (grabber) {
        for (int i = 0; i < grabber->GetDetectedCameras(); ++i) {
            CameraModel* each = grabber->GetCamera(i);
            if (!each || !each->IsOpen()) continue;
            anyOpen = true;
            if (each->GetState() == 2) anyAcquiring = true;
        }
    }
    // Camera control mode has no per-camera tool buttons, and the state of the acquisition actions
    // is left alone there.
    if (m_pPimpl->cameraControlMode) return;
    Ui_MainWindow& ui = m_pPimpl->form;
    SetAcquisitionSourceEnabled(ui.actionStart, anyOpen);
    SetAcquisitionSourceEnabled(ui.actionSingle_frame, anyOpen);
    SetAcquisitionSourceEnabled(ui.actionStop, anyAcquiring);
    // The wanted state of Pause is not changed by a camera's state; only its button is worked out
    // again.
    if (m_pPimpl->advancedMainWindow) UpdateToolButtonState(ui.actionPause);
}

// Null means either that the camera has no record or that its window was destroyed and the record
// left empty. Callers need not tell these apart.
PictureWindow* MainWindow::pictureWindowOf(CameraModel* camera) const {
    const auto found = m_pictureWindows.find(camera);
    return found == m_pictureWindows.end() ? nullptr : found->second;
}

// Builds the window inside an MDI sub window, titles it, fills its tool bar and shows it. The
// caller records the result in the window map; null means the picture window did not initialize,
// and nothing is left behind in the area.
PictureWindow* MainWindow::CreatePictureWindow(CameraModel* camera, const QRect& geometry, const QPoint& position) {
    QMdiArea* area = m_pPimpl->form.mdiArea;
    auto* sub = new PictureMdiSubWindow();
    auto* picture = new PictureWindow(*camera, sub, geometry.isNull());
    if (!picture->initialized) {
        // The picture window is deleted before the sub window it was built with. In the other
        // order the sub window could take it along as its child, and the second delete would hit
        // freed memory.
        delete picture;
        delete sub;
        return nullptr;
    }
    sub->SetPictureWindow(picture);
    sub->setWidget(picture);
    // Closing the sub window deletes it together with the picture window inside. The destroyed
    // signal connected below then empties the map's record.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    area->addSubWindow(sub);
    sub->setWindowIcon(QIcon(QStringLiteral(":/toolbar/buttons/16x16/window_image.png")));
    sub->maxAvailableSize = area->viewport()->size();
    // The number is the index plus cameraNumberBase, as in the menu entries: with a base of 1,
    // index 0 would give "1: " and the name. The name is appended after the placeholder is filled,
    // so a percent sign in it stays as it is.
    sub->setWindowTitle(QStringLiteral("%1: ").arg(camera->GetCameraIndex() + cameraNumberBase) +
                        camera->GetDisplayName());
    connect(picture, &QObject::destroyed, this, &MainWindow::on_pictureWindowDestroyed);
    Ui_MainWindow& ui = m_pPimpl->form;
    // The button of Start serves as the sign that SetupPerCameraActions has run. The tool bar gets
    // the same entry objects as the menus, so enabling or checking an entry shows in both places.
    if (ToolButtonOf(ui.actionStart)) {
        picture->AddToolbarSeparator();
        QList<QAction*> sources{ui.actionStart};
        if (m_pPimpl->advancedMainWindow) sources << ui.actionPause;
        sources << ui.actionStop << ui.actionSingle_frame;
        for (QAction* source : sources)
            if (PictureWindowAction* entry = GetCameraAction(source, camera)) picture->AddToolbarAction(entry);
    }
    picture->show();
    connect(picture, &PictureWindow::autoReplayFinished, this, &MainWindow::on_autoReplayFinished);
    sub->show();
    // A former place is restored after show, so that the area's own placing of a new sub window
    // does not override it.
    if (!geometry.isNull()) {
        sub->setGeometry(geometry);
        sub->move(position);
    }
    return picture;
}

// When this signal arrives the object is already being torn down, so only its address is compared
// and nothing is called on it.
void MainWindow::on_pictureWindowDestroyed(QObject* object) {
    for (auto& entry : m_pictureWindows)
        if (entry.second == object) {
            // The value is emptied and the key kept: pictureWindowOf then returns null, and
            // OnStart or ClosePictureWindows removes the key later.
            entry.second = nullptr;
            break;
        }
}

void MainWindow::ClosePictureWindows(CameraModel* camera) {
    PictureWindow* picture = pictureWindowOf(camera);
    if (picture) {
        picture->Disconnect();
        // Deleting the sub window destroys the picture window as its child. During this call
        // on_pictureWindowDestroyed empties the map's record, so the pointer read above is dead
        // afterwards.
        delete picture->parentWidget();
    }
    // The erase stands outside the test so that a record whose window is already gone is removed
    // as well. CloseAllPictureWindows needs this, since it loops until the map is empty.
    m_pictureWindows.erase(camera);
}

void MainWindow::CloseAllPictureWindows() {
    while (!m_pictureWindows.empty()) ClosePictureWindows(m_pictureWindows.begin()->first);
}

// Only a log record: the window and the entries of a closed camera are dealt with in
// onCameraStateChanged, under state 5.
void MainWindow::onCameraClosed(CameraModel*) {
    acquisitionMessage("onCameraClosed", Poco::Message::PRIO_DEBUG, QStringLiteral("MainWindow::onCameraClosed"));
}

void MainWindow::on_actionDetect_cameras_triggered() {
    SetDetectCamerasEnabled(false);
    DetectCameras(true);
}

void MainWindow::onActionFullCamerasRescanTriggered() {
    DetectCameras(false);
}

// The flag has to be set before the scan, because a scan in the calling thread runs
// on_cameraScanCompleted, which reads it, before DetectCameras returns.
void MainWindow::onActionScanWithoutOpenTriggered() {
    m_scanWithoutOpen = true;
    onActionFullCamerasRescanTriggered();
}

// Scans on the scan thread or in place, depending on a setting; both ways end in
// on_cameraScanCompleted. The retain argument reaches only the scan in place, as the request to
// the thread does not carry it.
void MainWindow::DetectCameras(bool retain) {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowAcquisitionLogger, "DetectCameras", "[4077]: retain: %d",
                                            retain ? 1 : 0);
    if (m_pPimpl->form.actionMonitorCameraConnection->isChecked()) {
        acquisitionMessage("DetectCameras", Poco::Message::PRIO_ERROR,
                           QStringLiteral("Connection is currently being monitored in background. Stop monitoring (in "
                                          "submenu) to perform detection explicitly."));
        return;
    }
    ProjectModel* project = GetProjectModel();
    if (!project || !project->GetGrabberModel()) return;
    acquisitionMessage("DetectCameras", Poco::Message::PRIO_INFORMATION, QStringLiteral("Scanning connected cameras"));
    GetProjectWindow()->ApplyPages();
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowAcquisitionLogger, "DetectCameras", "[4085]: Forms applied");
    if (InitSetting<bool>(SettingAlpha, QStringLiteral("ScanCamerasThread"), false)) {
        // The thread's pass keeps open cameras open; its end comes back
        // through on_cameraScanCompleted.
        m_pPimpl->scanThread->RequestScan(project->GetGrabberModel());
        return;
    }
    // This call returns when the scan is finished, so the completion can follow directly, without
    // a signal.
    project->GetGrabberModel()->CamerasScan(retain, true);
    on_cameraScanCompleted();
}

void MainWindow::on_cameraScanCompleted() {
    // The project's grabber comes first because DetectCameras scanned that one; the current
    // grabber serves when there is no project.
    GrabberModel* grabber = GetProjectModel() ? GetProjectModel()->GetGrabberModel() : GetCurrentGrabberModel();
    if (!grabber) return;
    const int count = grabber->GetDetectedCameras();
    acquisitionMessage("on_cameraScanCompleted", Poco::Message::PRIO_INFORMATION,
                       QStringLiteral("Camera detection completed. Found %1 camera(s)").arg(count));
    if (count < 1) {
        acquisitionMessage("on_cameraScanCompleted", Poco::Message::PRIO_ERROR, QStringLiteral("No cameras detected"));
        // An empty scan runs the completion too: with no open camera it disables the acquisition
        // actions and refreshes the pages.
        on_camerasOpenCompleted();
    } else if (InitSetting<bool>(SettingAlpha, QStringLiteral("OpenCamerasThread"), false)) {
        // Every detected camera, without the project's camera files; its
        // end comes back through on_camerasOpenCompleted.
        m_pPimpl->openThread->RequestOpen(grabber);
    } else if (m_scanWithoutOpen) {
        m_scanWithoutOpen = false;
        if (ProjectWindow* window = GetProjectWindow()) {
            window->RefreshPages();
            window->ShowCamerasPage();
        }
    } else {
        // The message counts only cameras still closed: with 5 detected and 2 open it says 3. The
        // loop below nevertheless calls OpenCamera for every index.
        acquisitionMessage("on_cameraScanCompleted", Poco::Message::PRIO_INFORMATION,
                           QStringLiteral("Opening %1 camera(s)").arg(count - grabber->OpenCamerasCount()));
        ProjectModel* project = GetProjectModel();
        // The scan's opens report their cameras once, after the loop.
        m_openingScannedCameras = true;
        // Camera files of the project are read for indexes 0 to 15 only. A camera with index 16 or
        // above, or any camera without a project, gets an empty file name.
        for (int i = 0; i < count; ++i)
            grabber->OpenCamera(i, project && i < 16 ? project->cameraXmlFiles[i] : QString(), QString());
        // The flag goes down before the completion runs. While it is up, onNewCameraOpen2 leaves
        // the completion out, so four cameras opened here rebuild the entries and pages once and
        // not after each one.
        m_openingScannedCameras = false;
        on_camerasOpenCompleted();
    }
    if (!grabber->IsGenerator()) SetDetectCamerasEnabled(true);
}

// The common end of every way of opening: the scan's loop, the open thread, an empty scan and a
// single camera opened on its own. The buttons and entries are set up before the actions are
// enabled, because enabling works out each button's state from its entries.
void MainWindow::on_camerasOpenCompleted() {
    GrabberModel* grabber = GetCurrentGrabberModel();
    const int open = grabber ? grabber->OpenCamerasCount() : 0;
    acquisitionMessage("on_camerasOpenCompleted", Poco::Message::PRIO_INFORMATION,
                       QStringLiteral("%1 camera(s) opened").arg(open));
    SetupPerCameraActions();
    EnableAcquisitionActions(open > 0);
    if (ProjectWindow* window = GetProjectWindow()) {
        window->RefreshPages();
        window->ShowCamerasPage();
    }
    SetDetectCamerasEnabled(true);
    if (ColorCorrectionTabWidget* colour = m_pPimpl->form.dockColorCorrectionTabWidget) colour->SwitchTab(1);
}

// A camera opened by the scan or on its own (the cameras page): the colour
// panels follow it, and its entries and the acquisition actions come up.
void MainWindow::onNewCameraOpen2(CameraModel* camera) {
    // A null camera clears the panels. The tabs are enabled only for a grabber that is neither a
    // generator nor a virtual device; otherwise they stay as they are.
    if (ColorCorrectionTabWidget* colour = m_pPimpl->form.dockColorCorrectionTabWidget) {
        colour->SetCameraModel(camera ? static_cast<VORN_ParameterModel*>(camera) : nullptr);
        GrabberModel* grabber = GetCurrentGrabberModel();
        if (grabber && !grabber->IsGenerator() && !grabber->IsVirtualDevice()) colour->SetAllTabsEnabled(true);
    }
    // A camera opened on its own completes here; during the scan's loop the completion waits for
    // the last camera.
    if (!m_openingScannedCameras) on_camerasOpenCompleted();
}

// A negative index, meaning no selection, changes nothing. An index without a camera clears the
// colour panels but still renames the dock, whose visibility is restored only for an existing
// camera.
void MainWindow::onSelectedCameraChanged(int index) {
    QDockWidget* dock = m_pPimpl->form.dockWidgetColorCorrection;
    ColorCorrectionTabWidget* colour = m_pPimpl->form.dockColorCorrectionTabWidget;
    if (!dock || !colour || index < 0) return;
    GrabberModel* grabber = GetCurrentGrabberModel();
    CameraModel* camera = grabber ? grabber->GetCamera(index) : nullptr;
    if (camera) {
        dock->setVisible(m_pPimpl->colourCorrectionShown);
        colour->SetCameraModel(static_cast<VORN_ParameterModel*>(camera));
    } else {
        colour->SetCameraModel(nullptr);
    }
    dock->setWindowTitle(QStringLiteral("Color Correction : Camera %1").arg(index));
}

// While this action is checked, DetectCameras refuses to scan. The result tells whether the switch
// worked, not whether monitoring is on, so turning it off successfully reports "not being
// monitored".
void MainWindow::on_actionMonitorCameraConnection_toggled(bool on) {
    ProjectModel* project = GetProjectModel();
    if (!project || !project->GetGrabberModel()) return;
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowAcquisitionLogger, "MonitorConnectedCameras",
                                            "[4223]: Activate: %s", on ? "true" : "false");
    if (project->GetGrabberModel()->MonitorConnectedCameras(on))
        acquisitionMessage("MonitorConnectedCameras", Poco::Message::PRIO_INFORMATION,
                           QStringLiteral("Camera connections are ") + (on ? QString() : QStringLiteral("not ")) +
                               QStringLiteral("being monitored"));
    else
        acquisitionMessage("MonitorConnectedCameras", Poco::Message::PRIO_ERROR,
                           QStringLiteral("Failed to control connection state monitor"));
}

// Tiling and cascading arrange free sub windows and have no meaning for tabs, so both actions are
// off in the tabbed view.
void MainWindow::on_actionTa_bs_mode_toggled(bool on) {
    Ui_MainWindow& ui = m_pPimpl->form;
    ui.mdiArea->setViewMode(on ? QMdiArea::TabbedView : QMdiArea::SubWindowView);
    ui.actionTile->setEnabled(!on);
    ui.actionCascade->setEnabled(!on);
}

// Stacks the sub windows from top to bottom at full width. An empty area returns early, which also
// keeps the division below from dividing by zero.
void MainWindow::on_actionTile_Vertically_triggered() {
    QMdiArea* area = m_pPimpl->form.mdiArea;
    const int count = area->subWindowList().size();
    if (count == 0) return;
    const int width = area->width();
    const int height = area->height() / count;
    int y = 0;
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow* sub = area->subWindowList().value(i);
        if (!sub) continue;
        sub->setGeometry(0, y, width, height);
        // The next window starts at the height actually reached, as a minimum size can make a
        // window taller than asked. In an area 600 high, three windows get 200 each; if the first
        // cannot go below 250, the second starts at 250.
        y += sub->height();
    }
}

// The counterpart that sets the sub windows side by side at full height. With a width of 1000 and
// three windows each gets 333, at 0, 333 and 666, and one pixel stays free on the right.
void MainWindow::on_actionTile_Horizontally_triggered() {
    QMdiArea* area = m_pPimpl->form.mdiArea;
    const int count = area->subWindowList().size();
    if (count == 0) return;
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowAcquisitionLogger, "on_actionTile_Horizontally_triggered",
                                            "[3950]: mdiAreaWidth: %d, mdiAreaHeight: %d", area->width(),
                                            area->height());
    const int width = area->width() / count;
    const int height = area->height();
    int x = 0;
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow* sub = area->subWindowList().value(i);
        if (!sub) continue;
        sub->setGeometry(x, 0, width, height);
        x += sub->width();
    }
}

// Covers the actions that need only a project. The acquisition actions are left out, as they
// depend on open cameras and go through EnableAcquisitionActions.
void MainWindow::EnableProjectActions(bool enabled) {
    Ui_MainWindow& ui = m_pPimpl->form;
    SetDetectCamerasEnabled(enabled);
    for (QAction* action : {ui.actionPoCXP_ON, ui.actionPoCXP_OFF, ui.actionClose, ui.actionSave, ui.actionSave_as,
                            ui.actionFirmware_update})
        action->setEnabled(enabled);
}

// Stop is enabled here along with the rest, yet its button stays off after opening: its new camera
// entries start disabled, and UpdateToolButtonState wants at least one that is enabled.
void MainWindow::EnableAcquisitionActions(bool enabled) {
    if (m_pPimpl->cameraControlMode) return;
    for (QAction* source : AcquisitionSourceActions()) SetAcquisitionSourceEnabled(source, enabled);
}

// The menu action and the separate button are kept in step; the button may not exist.
void MainWindow::SetDetectCamerasEnabled(bool enabled) {
    m_pPimpl->form.actionDetect_cameras->setEnabled(enabled);
    if (m_pPimpl->detectCamerasButton) m_pPimpl->detectCamerasButton->setEnabled(enabled);
}
