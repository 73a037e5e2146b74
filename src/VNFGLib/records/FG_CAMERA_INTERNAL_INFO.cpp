/*
 * Carries a camera slot through its life: the constructor and destructor both go through Reset,
 * and Reset begins with Close, so emptying a slot also releases whatever an open camera held. The
 * stream controller is exchanged under its lock but shut down or destroyed outside it. The
 * remaining functions keep the initial settings, the detection details and the frame callback.
 */
#include "records/FG_CAMERA_INTERNAL_INFO.h"

#include <cstring>
#include <exception>

#include "core/LibraryInit.h"
#include "ports/VN_GenApi_Transport_Abstract.h"
#include "streams/StreamControl.h"

FG_CAMERA_INTERNAL_INFO::FG_CAMERA_INTERNAL_INFO() { Reset(); }

FG_CAMERA_INTERNAL_INFO::~FG_CAMERA_INTERNAL_INFO() {
    try {
        Reset();
    } catch (...) {
        // Nothing may leave a destructor, so a failure while releasing ends the process here.
        std::terminate();
    }
}

void FG_CAMERA_INTERNAL_INFO::Close() {
    opened = false;
    controlPacketDataSize = CONTROL_PACKET_SIZE_UNKNOWN;
    acquiringStream = 0;
    acquisitionStreamHandle = 0;
    requestedFrames = 0;
    receivedFrames = 0;
    stopInProgress = false;
    simulatedStream = false;
    reconnected = false;
    SetCameraCallback(nullptr, nullptr);
    parameterCallback.Set(nullptr, nullptr);
    nodes.ReleaseAll();
    lastErrorDescription.clear();
    lastErrorDetail.clear();
    // Declared outside the locked block so that the controller outlives the lock: the swap leaves
    // the record with none, Uninit then runs without holding up other users of the lock, and the
    // object is destroyed when the function returns, after the port reference is dropped.
    std::unique_ptr<StreamControl> control;
    {
        const std::lock_guard<std::mutex> guard(streamControlLock);
        control.swap(streamControl);
    }
    if (control) control->Uninit(control->getStreamChannel(0));
    port.reset();
}

void FG_CAMERA_INTERNAL_INFO::SetStreamControl(std::unique_ptr<StreamControl> control) {
    {
        const std::lock_guard<std::mutex> guard(streamControlLock);
        // The old controller moves into the parameter, which outlives the guard's block.
        control.swap(streamControl);
    }
}

void FG_CAMERA_INTERNAL_INFO::Reset() {
    Close();
    cameraHandle = INVALID_CAMERA_HANDLE;
    connectionLost = 0;
    lostSyncCount = 0;
    frameSeen = 0;
    width = 0;
    height = 0;
    pixelInterface = VIDEO_PIXELIF{};
    connectionConfig = 0;
    frameRate = 0;
    requestedFrameRate = 0;
    std::memset(&info, 0, sizeof info);
    // Has to follow the memset, which would clear it.
    info.version = 1;
    // 0 without interrupt sharing, 0xFF with it.
    info.masterLink = static_cast<uint8_t>(0 - VNFGLib_InternalParameters().interruptSharing);
    acquisitionStartAddress = 0;
    acquisitionStartValue = 0;
    acquisitionStopAddress = 0;
    acquisitionStopValue = 0;
    linkConfigName = "LinkConfig";
    linkConfigDefaultName = "LinkConfigDefault";
    linkResetName = "LinkReset";
    simulatorMonitoring = false;
    simulatorMonitor = 0;
    xmlContent.clear();
    xmlPath.clear();
    loadedXmlPath.reset();
    xmlZipped = false;
    xmlOrigin = XmlOrigin::Camera;
    controlPacketDataSize = CONTROL_PACKET_SIZE_UNKNOWN;
    detectionDetails.reset();
    serialPorts.Clear();
    // New objects are made instead of clearing the old ones, so another holder of the earlier
    // pointer keeps its values.
    initialParameters = std::make_shared<Json::Value>();
    boundSequences = std::make_shared<Json::Value>();
}

// Replaces only a missing or JSON null value; an empty object or array is not null, so settings
// already present stay and a second call changes nothing.
void FG_CAMERA_INTERNAL_INFO::TakeEmptyInitialSettings() {
    if (!initialParameters || initialParameters->isNull())
        initialParameters = std::make_shared<Json::Value>(Json::objectValue);
    if (!boundSequences || boundSequences->isNull()) boundSequences = std::make_shared<Json::Value>(Json::arrayValue);
}

bool FG_CAMERA_INTERNAL_INFO::IsSameCameraDetectionDetails(const CAMERA_DETECTION_DETAILS& details) const {
    return detectionDetails && *detectionDetails == details;
}

void FG_CAMERA_INTERNAL_INFO::AssignCameraDetectionDetails(const CAMERA_DETECTION_DETAILS& details) {
    // The copy is made before reset frees the old one, so the argument may even be the stored
    // details.
    detectionDetails.reset(new CAMERA_DETECTION_DETAILS(details));
}

bool FG_CAMERA_INTERNAL_INFO::SetCameraCallback(CameraCallbackFunc function, void* context) {
    bool had = false;
    m_cameraCallback.Update([&](std::vector<CameraFrameCallback>& entries) {
        // Read before the clear, which would lose the answer: registering on an empty slot returns
        // false, and a following call with null returns true and leaves the list empty.
        had = !entries.empty() && entries.front().function != nullptr;
        entries.clear();
        if (function != nullptr) entries.push_back({function, context});
    });
    return had;
}

CameraFrameCallback FG_CAMERA_INTERNAL_INFO::GetCameraCallback() const {
    CameraFrameCallbackSlot::Reader reader(m_cameraCallback);
    // The pair is returned by value, so the caller holds no reference into the list once the
    // reader is gone.
    return reader.List().empty() ? CameraFrameCallback{nullptr, nullptr} : reader.List().front();
}
