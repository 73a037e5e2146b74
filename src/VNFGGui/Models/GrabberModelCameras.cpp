// The grabber model's camera slots: the camera scan, opening and selecting
// cameras, and starting, stopping and pausing acquisition.
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QMutexLocker>

#include "CameraModel.h"
#include "GrabberModel.h"
#include "SystemMessage.h"
#include "VNFGLibCamera.h"
#include "VNFGLibService.h"
#include "VNFGLibXml.h"
#include "VNLogger.h"

// Fills a fixed array of camera slots from a library scan and runs the other camera calls on those
// slots. A slot index comes from the order of the handles that the scan returns. The calls build
// on each other: the grabber must be open, a scan must have set the detected count before
// OpenCamera accepts an index, and Start, Stop and Pause skip cameras that are not open.
// OpenCamera also records the selected index, which GetLastOpenCameraHandle turns into a handle
// for the register access.
static VNPocoLogger* grabberCamerasLogger = InitLogger(nullptr, "GrabberModel", VNLOG_LEVEL_INHERIT);

namespace {

// Clears the scan flag whichever way the scan ends.
struct GrabberScanFlag {
    // The flag is set and cleared, not counted: of two guards on one flag, the first to end clears
    // it for both.
    explicit GrabberScanFlag(std::atomic<bool>& flag) : m_flag(flag) { m_flag.store(true); }
    ~GrabberScanFlag() { m_flag.store(false); }
    std::atomic<bool>& m_flag;
};

const char* grabberOkText(bool ok) { return ok ? "OK" : "FAIL"; }

}  // namespace

// Returns the number of detected cameras; 0 can mean that none was found, that the grabber is
// closed or that the scan failed. retainOpenCameras is read here and never written.
int GrabberModel::CamerasScan(bool& retainOpenCameras, bool emitNewCameraSet) {
    if (!IsOpen()) {
        ReportClosed("CamerasScan");
        return 0;
    }
    // Raised before the cameras are closed, so the closing counts as part of the scan; the early
    // returns below lower it too.
    GrabberScanFlag scanning(m_scanInProgress);
    if (!retainOpenCameras) CloseAllCameras();

    CAMHANDLE handles[kCameraSlots] = {};
    VNFGLib_CameraScanParameters parameters{};
    parameters.version = 1;
    parameters.pCamHandleArray = handles;
    parameters.nCameraCount = kCameraSlots;
    parameters.bRetainOpenCameras = retainOpenCameras ? 1 : 0;
    const FGSTATUS status = VNFG_CameraScanEx(m_handle, &parameters);
    // nCameraCount goes in as the capacity of the handle array and comes back as the number found.
    // The clamp keeps later loops inside the slots: with 16 slots, 20 becomes 16 and a negative
    // count becomes 0.
    m_detectedCameras = std::max(0, std::min<int>(parameters.nCameraCount, kCameraSlots));
    if (status != FGSTATUS_OK) {
        SystemMessageInstance(grabberCamerasLogger, "CamerasScan", Poco::Message::PRIO_ERROR).stream
            << "VNFG_CameraScan() error 0x" << QString::number(status, 16).toUpper()
            << ". Device status: " << GetStateString();
        // The box opens on the GUI thread, also when the scan runs on the
        // scan thread.
        const QString statusText = GetDeviceStatusString();
        // The text is captured by copy because a queued box opens after this function may have
        // returned. On the GUI thread the direct call holds the scan here until the user closes
        // the box.
        QMetaObject::invokeMethod(
            qApp, [statusText] { QMessageBox::critical(nullptr, QStringLiteral("Error"), statusText, QMessageBox::Ok); },
            QThread::currentThread() == qApp->thread() ? Qt::DirectConnection : Qt::QueuedConnection);
        return 0;
    }
    for (int i = 0; i < m_detectedCameras; ++i) {
        VNFGCAMERA_INFO2 info{};
        info.version = 0;
        if (VNFG_CameraInfo2(handles[i], &info) != FGSTATUS_OK) {
            SystemMessageInstance(grabberCamerasLogger, "CamerasScan", Poco::Message::PRIO_ERROR).stream
                << "Failed to retrieve information about camera " << i;
            // The index still counts as detected although its slot may stay empty, so code that
            // walks the detected cameras has to test the slot for null.
            continue;
        }
        // A disallowed virtual camera ends the walk and cuts the count: with four cameras found
        // and a virtual one at index 2, the count becomes 2 and indexes 2 and 3 are not visited.
        if (!m_useVirtualCameras && info.virtualCamera == 1) {
            m_detectedCameras = i;
            VNLOG_TO_PTR<Poco::Message::PRIO_WARNING>(grabberCamerasLogger, "CamerasScan",
                                                      "[691]: Virtual Camera %d detected but not allowed in settings",
                                                      i);
            SystemMessageInstance(grabberCamerasLogger, "CamerasScan", Poco::Message::PRIO_WARNING).stream
                << "Virtual Camera " << i << " detected but not allowed in settings";
            break;
        }
        if (!m_cameras[i]) {
            CameraModel* camera = new CameraModel(handles[i], this, i);
            // A model made on the scan thread lives on the grabber model's thread.
            if (camera->thread() != thread()) camera->moveToThread(thread());
            {
                // The lock covers just the storing of the pointer and pairs with the look-up by
                // handle in GetCamera. The model is fully built before a look-up can find it, and
                // building it does not hold up other threads.
                QMutexLocker lock(&m_slotsMutex);
                m_cameras[i] = camera;
            }
            connect(camera, &CameraModel::stateChanged, this, &GrabberModel::onCameraStateChanged);
        } else {
            // A model from an earlier scan is reused, so pointers to it stay valid. It is already
            // connected; a second connect would deliver its stateChanged twice.
            m_cameras[i]->UpdateCameraInfo();
        }
        // Such a camera is reported but keeps its slot and stays in the count.
        if (m_cameras[i]->infoStatus != FGSTATUS_OK)
            SystemMessageInstance(grabberCamerasLogger, "CamerasScan", Poco::Message::PRIO_ERROR).stream
                << "Camera " << i << " was not initialized correctly";
    }
    // A successful scan that finds no camera is announced too; a failed one has returned before
    // this.
    if (emitNewCameraSet) emit newCameraSet();
    return m_detectedCameras;
}

// Opens the camera of a detected index, or just selects it when it is already open; the two texts
// are then unused and no open signal is sent. If opening fails, the former selection stays.
bool GrabberModel::OpenCamera(int index, const QString& cameraXml, const QString& secondText) {
    if (!IsOpen()) {
        ReportClosed("OpenCamera");
        return false;
    }
    if (index < 0 || index >= m_detectedCameras || !m_cameras[index]) return false;
    CameraModel* camera = m_cameras[index];
    if (!camera->IsOpen()) {
        if (!camera->Open(cameraXml, secondText)) return false;
        // Set before the signals, so a directly connected slot that asks for the selected camera
        // gets the new one.
        m_selectedCamera = index;
        emit newCameraOpen2(camera);
        emit newCameraOpen(index);
    } else {
        m_selectedCamera = index;
    }
    // Reached from both branches, so choosing an already open camera moves the library's selector
    // as well.
    SetParameter(kGrabberParameter, QStringLiteral("CameraSelector"), QVariant(m_selectedCamera), false,
                 m_selectedCamera);
    return true;
}

// A null camera means all open ones. The first failure ends the loop without stopping those
// already started: if cameras 0, 1 and 2 are open and 1 fails, 0 keeps running and 2 is not tried.
// With no open camera to start, the result is true.
bool GrabberModel::Start(uint32_t frames, CameraModel* camera) {
    if (!IsOpen()) {
        ReportClosed("Start");
        return false;
    }
    for (int i = 0; i < kCameraSlots; ++i) {
        CameraModel* slot = m_cameras[i];
        if (!slot || (camera && slot != camera) || !slot->IsOpen()) continue;
        if (!StartCamera(slot, frames)) {
            SystemMessageInstance(grabberCamerasLogger, "Start", Poco::Message::PRIO_ERROR).stream
                << "Could not start camera " << i;
            return false;
        }
    }
    return true;
}

// Here a null camera means the first open slot alone, not all of them, and finding no open match
// gives false, unlike Start.
bool GrabberModel::StartCamera(CameraModel* camera, uint32_t frames) {
    if (!IsOpen()) {
        ReportClosed("StartCamera");
        return false;
    }
    for (CameraModel* slot : m_cameras)
        if (slot && slot->IsOpen() && (camera == nullptr || slot == camera)) return slot->Start(frames);
    return false;
}

// Goes on after a failure, so one camera that will not stop does not keep the others running. With
// no open match the result is true.
bool GrabberModel::Stop(CameraModel* camera) {
    if (!IsOpen()) {
        ReportClosed("Stop");
        return false;
    }
    bool result = true;
    for (int i = 0; i < kCameraSlots; ++i) {
        CameraModel* slot = m_cameras[i];
        if (!slot || (camera && slot != camera) || !slot->IsOpen()) continue;
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(grabberCamerasLogger, "Stop", "[594]: attempt to stop camera #%d", i);
        const bool stopped = slot->Stop();
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(grabberCamerasLogger, "Stop", "[598]: camera #%d stop %s", i,
                                                grabberOkText(stopped));
        if (!stopped)
            SystemMessageInstance(grabberCamerasLogger, "Stop", Poco::Message::PRIO_ERROR).stream
                << "Could not stop camera " << i;
        // One failure makes the total false: camera 0 failing and camera 1 stopping gives false.
        result = result && stopped;
    }
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(grabberCamerasLogger, "Stop", "[607]: result - %s", grabberOkText(result));
    return result;
}

// Walks the slots as Stop does, trying the remaining cameras after a failure, and hands the flag
// unchanged to each.
bool GrabberModel::Pause(bool pause, CameraModel* camera) {
    if (!IsOpen()) {
        ReportClosed("Pause");
        return false;
    }
    bool result = true;
    for (int i = 0; i < kCameraSlots; ++i) {
        CameraModel* slot = m_cameras[i];
        if (!slot || (camera && slot != camera) || !slot->IsOpen()) continue;
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(grabberCamerasLogger, "Pause",
                                                "[558]: attempt to pause camera #%d, checked %s", i,
                                                pause ? "true" : "false");
        const bool paused = slot->Pause(pause);
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(grabberCamerasLogger, "Pause", "[562]: camera #%d paused %s", i,
                                                grabberOkText(paused));
        if (!paused)
            SystemMessageInstance(grabberCamerasLogger, "Pause", Poco::Message::PRIO_ERROR).stream
                << "Could not pause camera " << i;
        result = result && paused;
    }
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(grabberCamerasLogger, "Pause", "[571]: result - %s", grabberOkText(result));
    return result;
}

// The argument's type picks the overload: GetCamera(3) reads slot 3, GetCamera(3u) searches for
// handle 3. The range is the whole slot array, not the detected count, and an empty slot gives
// null.
CameraModel* GrabberModel::GetCamera(int index) {
    if (!IsOpen()) {
        ReportClosed("GetCamera");
        return nullptr;
    }
    if (index < 0 || index >= kCameraSlots) return nullptr;
    return m_cameras[index];
}

CameraModel* GrabberModel::GetCamera(uint32_t cameraHandle) {
    if (!IsOpen()) {
        ReportClosed("GetCamera");
        return nullptr;
    }
    QMutexLocker lock(&m_slotsMutex);
    for (CameraModel* camera : m_cameras)
        if (camera && camera->GetCameraHandle() == cameraHandle) return camera;
    return nullptr;
}

// 0xFFFFFFFF stands for no camera: grabber closed, index out of range or slot empty.
uint32_t GrabberModel::GetCameraHandle(int index) {
    if (!IsOpen()) {
        ReportClosed("GetCameraHandle");
        return 0xFFFFFFFFu;
    }
    if (index < 0 || index >= kCameraSlots || !m_cameras[index]) return 0xFFFFFFFFu;
    return m_cameras[index]->GetCameraHandle();
}

// The selection is -1 until a camera has been chosen, which also gives 0xFFFFFFFF.
uint32_t GrabberModel::GetLastOpenCameraHandle() {
    if (!IsOpen()) {
        ReportClosed("GetLastOpenCameraHandle");
        return 0xFFFFFFFFu;
    }
    if (m_selectedCamera < 0) return 0xFFFFFFFFu;
    return GetCameraHandle(m_selectedCamera);
}

// Slots at or above the last detected count are left out, even if they still hold a model.
int GrabberModel::OpenCamerasCount() {
    if (!IsOpen()) {
        ReportClosed("OpenCamerasCount");
        return 0;
    }
    int count = 0;
    for (int i = 0; i < m_detectedCameras; ++i)
        if (m_cameras[i] && m_cameras[i]->IsOpen()) ++count;
    return count;
}

bool GrabberModel::MonitorConnectedCameras(bool on) { return VNFG_MonitorConnectedCameras(m_handle, on) == FGSTATUS_OK; }

bool GrabberModel::ServiceMonitorPoCXP(bool on) { return VNFG_ServiceMonitorPoCXP(m_handle, on) == FGSTATUS_OK; }

// Asks the library twice: with a null buffer for the size, then with a buffer of that size for the
// content. The outputs are written after both calls succeed, so a failure leaves the caller's
// values as they were. Zipped content is handed on still packed, with the flag set.
bool GrabberModel::GetCameraConfiguration(int index, QByteArray& xml, bool& zipped) {
    if (!IsOpen()) {
        ReportClosed("GetCameraConfiguration");
        return false;
    }
    if (index < 0 || index >= kCameraSlots) return false;
    const CAMHANDLE camera = GetCameraHandle(index);
    uint8_t zippedFlag = 0;
    uint64_t size = 0;
    if (VNFG_CameraGetXML(camera, nullptr, &zippedFlag, &size) != FGSTATUS_OK) return false;
    QByteArray buffer(static_cast<int>(size), '\0');
    if (VNFG_CameraGetXML(camera, buffer.data(), &zippedFlag, &size) != FGSTATUS_OK) return false;
    xml.clear();
    // The second call may report a smaller size: 5000 bytes announced and 4800 delivered gives
    // 4800, without the zero padding.
    xml = buffer.left(static_cast<int>(size));
    zipped = zippedFlag == 1;
    return true;
}
