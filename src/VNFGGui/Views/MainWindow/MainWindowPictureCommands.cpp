// The main window's commands on the active picture window: save picture,
// save raw file and save video buffer (stopping the window's camera first
// where the window needs it), the four zoom steps, and the automatic replay
// that the grabber's aux messages ask for.
#include <QMdiArea>
#include <QMdiSubWindow>

#include "CameraModel.h"
#include "GrabberModel.h"
#include "MainWindow.h"
#include "MainWindow_Pimpl.h"
#include "PictureWindow.h"
#include "SystemMessage.h"
#include "VNLogger.h"

// The main window's one logger: "LogLevel.MainWindow" governs all its records.
static VNPocoLogger* mainWindowPictureCommandsLogger =
    InitLogger(nullptr, "MainWindow", VNLOG_LEVEL_INHERIT);

namespace {

void pictureCommandMessage(const char* function, Poco::Message::Priority priority, const QString& text) {
    SystemMessageInstance(mainWindowPictureCommandsLogger, function, priority).stream << text.toHtmlEscaped();
}

}  // namespace

PictureWindow* MainWindow::ActivePictureWindow() const {
    // The current sub-window is the active one while the program is active,
    // and stays known while another program has the focus.
    QMdiSubWindow* sub = m_pPimpl->form.mdiArea->currentSubWindow();
    return sub ? qobject_cast<PictureWindow*>(sub->widget()) : nullptr;
}

PictureWindow* MainWindow::PictureWindowForCommand(const char* function) const {
    PictureWindow* picture = ActivePictureWindow();
    if (!picture)
        pictureCommandMessage(function, Poco::Message::PRIO_INFORMATION,
                              QStringLiteral("No active Picture Window to perform this command"));
    return picture;
}

void MainWindow::StopCameraOf(PictureWindow* picture) {
    auto* camera = qobject_cast<CameraModel*>(&picture->GetPictureWindowModel());
    GrabberModel* grabber = GetCurrentGrabberModel();
    if (camera && grabber) grabber->Stop(camera);
}

void MainWindow::on_actionSave_picture_triggered() {
    PictureWindow* picture = PictureWindowForCommand("on_actionSave_picture_triggered");
    if (!picture) return;
    if (picture->RequiresStopToSaveFrame()) StopCameraOf(picture);
    picture->SavePicture();
}

void MainWindow::on_actionSave_raw_file_triggered() {
    PictureWindow* picture = PictureWindowForCommand("on_actionSave_raw_file_triggered");
    if (!picture) return;
    if (picture->RequiresStopToSaveFrame()) StopCameraOf(picture);
    picture->SaveRawFile();
}

void MainWindow::on_actionSave_video_buffer_triggered() {
    PictureWindow* picture = PictureWindowForCommand("on_actionSave_video_buffer_triggered");
    if (!picture) return;
    StopCameraOf(picture);
    picture->SaveVideoBuffer();
}

void MainWindow::on_actionZoomIn_triggered() {
    if (PictureWindow* picture = PictureWindowForCommand("on_actionZoomIn_triggered")) picture->ZoomIn();
}

void MainWindow::on_actionZoomOut_triggered() {
    if (PictureWindow* picture = PictureWindowForCommand("on_actionZoomOut_triggered")) picture->ZoomOut();
}

void MainWindow::on_actionZoomReset_triggered() {
    if (PictureWindow* picture = PictureWindowForCommand("on_actionZoomReset_triggered")) picture->ZoomReset();
}

void MainWindow::on_actionZoomFit_triggered() {
    if (PictureWindow* picture = PictureWindowForCommand("on_actionZoomFit_triggered")) picture->ZoomFit();
}

void MainWindow::GrabbreAuxCallback(const void*) {
    // Called on the library's device thread: the window acts on its own.
    QMetaObject::invokeMethod(this, [this] { OnAuxReplayRequest(); }, Qt::QueuedConnection);
}

void MainWindow::OnAuxReplayRequest() {
    if (m_lastCameraState != 2) {
        pictureCommandMessage("GrabbreAuxCallback", Poco::Message::PRIO_INFORMATION,
                              QStringLiteral("auto replay request ingnored while no data is being received"));
        return;
    }
    if (m_autoReplay) {
        pictureCommandMessage("GrabbreAuxCallback", Poco::Message::PRIO_INFORMATION,
                              QStringLiteral("auto replay request ingnored while another cycle is in progress"));
        return;
    }
    // A cycle runs from here until the window reports its replay finished.
    m_autoReplay = true;
    if (GrabberModel* grabber = GetCurrentGrabberModel()) grabber->Stop(nullptr);
    StartAutoReplay();
}

void MainWindow::StartAutoReplay() {
    for (const auto& entry : m_pictureWindows) {
        if (!entry.second) continue;
        if (!entry.second->IsReplayMode()) entry.second->AutoReplayBuffer();
        return;
    }
    // Nothing to replay: the cycle ends at once.
    m_autoReplay = false;
}
