#pragma once

// What the library knows about one camera slot of a grabber: 32 per grabber
// record, each from the record's construction to its destruction. A camera
// handle selects one.
//
//   empty     cameraHandle == INVALID_CAMERA_HANDLE       (Reset)
//   detected  handle, info, link fields, detection details (scan)
//   open      opened; node maps, port, stream controller   (camera open)
//   closed    opened cleared; description, XML kept        (Close)
//
// Application threads change the record; the stream-handler thread reads the
// frame callback and the monitor thread marks lost connections, so those
// fields are atomic or published as a whole.

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "VNFGCameraInfo.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"
#include "VideoPixelIF.h"
#include "locks/CallbackRegistry.h"
#include "parameters/VN_NODES.h"
#include "parameters/XmlSources.h"
#include "records/CAMERA_DETECTION_DETAILS.h"
#include "records/CallbackSlots.h"
#include "records/SerialPortInfo.h"

class StreamControl;
class VN_GenApi_Transport_Abstract;

constexpr uint32_t INVALID_CAMERA_HANDLE = 0xFFFFFFFF;
// A control packet size not yet known.
constexpr uint32_t CONTROL_PACKET_SIZE_UNKNOWN = 0xFFFFFFFF;

// The camera frame callback with its context; at most one entry.
struct CameraFrameCallback {
    CameraCallbackFunc function;
    void* context;
};
using CameraFrameCallbackSlot = CallbackRegistry<CameraFrameCallback>;

struct VNFG_API FG_CAMERA_INTERNAL_INFO {
    FG_CAMERA_INTERNAL_INFO();
    ~FG_CAMERA_INTERNAL_INFO();
    FG_CAMERA_INTERNAL_INFO(const FG_CAMERA_INTERNAL_INFO&) = delete;
    FG_CAMERA_INTERNAL_INFO& operator=(const FG_CAMERA_INTERNAL_INFO&) = delete;

    // Closes the record and returns it to the empty state.
    void Reset();
    // A camera found on the links brings neither initial parameters nor
    // bound sequences of its own: an empty object and an empty array take
    // the place of null values, so that its initial configuration applies
    // nothing and goes on to negotiate with the camera.
    void TakeEmptyInitialSettings();
    // Releases what an open camera holds (node maps, port, stream controller,
    // callbacks, acquisition state) and clears the opened flag; the
    // description, the XML path and content and the detection details stay.
    void Close();

    // Whether `details` equal the stored ones; false when none are stored.
    bool IsSameCameraDetectionDetails(const CAMERA_DETECTION_DETAILS& details) const;
    // Stores a copy of `details`, replacing the copy held before.
    void AssignCameraDetectionDetails(const CAMERA_DETECTION_DETAILS& details);

    // Replaces the frame callback and its context as one pair (null function:
    // none); returns whether one was registered before.
    bool SetCameraCallback(CameraCallbackFunc function, void* context);
    // The current pair; {null, null} when none.
    CameraFrameCallback GetCameraCallback() const;

    // The record's camera handle; INVALID_CAMERA_HANDLE for an empty slot.
    uint32_t cameraHandle = INVALID_CAMERA_HANDLE;
    std::atomic<bool> opened{false};
    // Non-zero while the camera is not connected.
    std::atomic<uint32_t> connectionLost{0};
    // Always held in the version-1 layout.
    VNFGCAMERA_INFO2 info{};
    // The camera's node maps, their ports and the features' node contexts,
    // loaded while the camera is open.
    VN_NODES nodes;
    // The camera's register port; empty until the camera is opened.
    std::shared_ptr<VN_GenApi_Transport_Abstract> port;
    // The XML file the open chose, whether the content is a zip archive, and
    // the content as loaded into the primary node map.
    std::string xmlPath;
    bool xmlZipped = false;
    std::string xmlContent;
    // Whether xmlContent came from the camera or from a file.
    XmlOrigin xmlOrigin = XmlOrigin::Camera;
    // The initial parameters (an object) and bound sequences (an array) that
    // the initial configuration applies; null values after Reset.
    std::shared_ptr<Json::Value> initialParameters;
    std::shared_ptr<Json::Value> boundSequences;
    // The last GenICam exception of a call on this camera.
    std::string lastErrorDescription;
    std::string lastErrorDetail;
    // The XML file last loaded by the camera configuration call (empty for
    // the simulator's own description); none while a load has rebuilt the
    // node maps without completing, so that the next load is never skipped.
    std::optional<std::string> loadedXmlPath;
    // Geometry, pixel interface, connection and frame rate read by the
    // initial configuration.
    uint32_t width = 0;
    uint32_t height = 0;
    VIDEO_PIXELIF pixelInterface{};
    // Connections in bits 16-31, speed code in bits 0-15.
    uint64_t connectionConfig = 0;
    double frameRate = 0;
    // The frame rate last written to the camera's AcquisitionFrameRate.
    double requestedFrameRate = 0;
    // Failed link checks counted by link monitoring.
    uint8_t lostSyncCount = 0;
    // Set by the frame callback when a frame of this camera arrives; cleared
    // by the monitor's link step.
    std::atomic<uint8_t> frameSeen{0};
    // Largest remote-port transfer of the camera, bytes.
    uint32_t controlPacketDataSize = CONTROL_PACKET_SIZE_UNKNOWN;
    // The camera's parameter callback.
    ParameterCallbackSlot parameterCallback;
    // The camera's stream controller, created by the initial configuration.
    // The monitor thread uses it while the camera is open: it is replaced and
    // released only under streamControlLock, which the monitor holds while
    // it uses it.
    std::unique_ptr<StreamControl> streamControl;
    mutable std::mutex streamControlLock;
    // Installs `control` (null: none) under the lock; the one replaced is
    // destroyed after the lock is let go.
    void SetStreamControl(std::unique_ptr<StreamControl> control);
    // The running acquisition: the stream the last start recorded (its
    // handle), the frames it asked for (0: no limit) and those received
    // since it began.
    uint64_t acquiringStream = 0;
    std::atomic<uint32_t> acquisitionStreamHandle{0};
    uint32_t requestedFrames = 0;
    std::atomic<uint32_t> receivedFrames{0};
    // Set for the whole run of an acquisition stop; buffer queueing refuses
    // while it is set.
    std::atomic<bool> stopInProgress{false};
    // Held for the whole run of an acquisition stop: stops of one camera run
    // one after the other (recursive: a stop called from the end callbacks of
    // a stop on the same thread goes in).
    std::recursive_mutex stopLock;
    // The camera's streams are simulated: the hardware layer does no DMA for
    // them (the demo grabber's cameras).
    bool simulatedStream = false;
    // The camera-simulator board's monitoring of this camera.
    uint64_t simulatorMonitor = 0;
    std::atomic<bool> simulatorMonitoring{false};
    // The camera-simulator board wrote its standard content and the camera's
    // default feature values are still to be written.
    bool defaultsPending = false;
    // Names of the camera features that play these roles.
    std::string linkConfigName;
    std::string linkConfigDefaultName;
    std::string linkResetName;
    std::string masterHostLinkIdName;
    std::string streamPacketDataSizeName;
    std::string controlPacketDataSizeName;
    // Set when link monitoring has reconnected the camera.
    std::atomic<bool> reconnected{false};
    // Register addresses and command values of an emulated camera; -1: none.
    int32_t acquisitionStartAddress = -1;
    int32_t acquisitionStartValue = -1;
    int32_t acquisitionStopAddress = -1;
    int32_t acquisitionStopValue = -1;
    int32_t vodAddress = -1;
    int32_t preEmphasisAddress = -1;
    // The host connection id written into the camera: its handle.
    std::atomic<uint32_t> hostConnectionId{0};
    // The details of the last detection; null when none.
    std::unique_ptr<CAMERA_DETECTION_DETAILS> detectionDetails;
    // The camera's serial ports, built at its first open; emptied by Reset.
    CameraSerialPorts serialPorts;

private:
    CameraFrameCallbackSlot m_cameraCallback;
};
