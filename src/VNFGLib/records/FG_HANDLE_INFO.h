#pragma once

// The record of one open grabber. Open creates it in the grabber table, close
// destroys it; the records are large and never copied.

#include <json/json.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"
#include "VNFlexMutex.h"
#include "VNHWCamerasTable.h"
#include "VNHWDmaStream.h"
#include "VNHWHandle.h"
#include "parameters/VN_NODES.h"
#include "ports/GrabberLogicalAddress.h"
#include "records/CallbackSlots.h"
#include "records/FG_CAMERA_INTERNAL_INFO.h"
#include "records/LINK_INFO.h"

class VNFG_Device;

constexpr uint32_t FG_LINK_RECORDS = 32;

struct VNFG_API FG_HANDLE_INFO {
    FG_HANDLE_INFO();
    ~FG_HANDLE_INFO();
    FG_HANDLE_INFO(const FG_HANDLE_INFO&) = delete;
    FG_HANDLE_INFO& operator=(const FG_HANDLE_INFO&) = delete;

    // Whether the record holds an open board (the test of every handle check).
    bool HasValidHardwareHandle() const;

    // The grabber's device object; destroyed with the record.
    std::unique_ptr<VNFG_Device> device;
    // The grabber's node maps, their ports and the features' node contexts.
    VN_NODES nodes;
    // The extension object of this grabber from "VNFGLib.xml.json".
    Json::Value parameterExtensions;
    // The description and full text of the last GenICam exception caught in a
    // call on this grabber.
    std::string lastError;
    std::string lastErrorFull;
    uint64_t counters[2] = {0, 0};
    // Register read/write time-out used as fallback while cameras are reset.
    uint32_t resetFallbackTimeout = 50000000;
    // Pause after a camera reset, milliseconds.
    uint32_t PostCameraResetTimeout = 400;
    // Register read/write time-out applied while cameras are reset.
    uint32_t PreCameraResetIPRegsTimeout = 1250000;
    bool outputStatistics = false;
    bool cameraSyncLossCheck = false;
    bool logDecoderStatistics = false;
    // The board's hardware-layer handle; INVALID_VNHWHANDLE until open
    // succeeds.
    VNHWHANDLE hwHandle;
    uint32_t productId = 0;
    FG_INFO info{};
    uint32_t maxAvailableLinks = 0;
    LINK_INFO links[FG_LINK_RECORDS];
    // Set while the last camera scan ran silent discovery.
    std::atomic<uint8_t> silentDiscovery{0};
    // The link count was determined (__LinksDetetion) and the camera slots
    // were given their defaults (__PerCameraInitialization).
    bool linkCountKnown = false;
    bool perCameraInitializationDone = false;
    // The frame rate of the demo camera last configured.
    double demoFrameRate = 0;
    // The frame rate last written to the AcquisitionFrameRate of one of the
    // grabber's cameras.
    double lastRequestedFrameRate = 0;
    // Links whose camera connections are being detected or changed; link
    // states read during that time are not final.
    std::atomic<uint32_t> linksInReconfiguration{0};
    // Held by a camera scan while it empties and fills the camera records;
    // the monitor thread's link-state step skips a cycle rather than read
    // them meanwhile.
    std::recursive_mutex cameraScanLock;
    // The board's shared cameras table, obtained at open.
    VNHWSharedCamerasTable* camerasTable = nullptr;
    FG_CAMERA_INTERNAL_INFO cameras[VN_MAX_CAMERAS];
    // The CoaXPress channel selector (CxpChannelSelector): taken while busy
    // is set; waiters sleep on the condition. With recursion detection on,
    // the selectors each thread holds are counted (under the mutex).
    std::atomic<uint8_t> channelSelectorBusy{0};
    std::atomic<uint32_t> channelSelectorWaiters{0};
    std::mutex channelSelectorMutex;
    std::condition_variable channelSelectorCondition;
    bool detectRecursiveChannelSelection = false;
    std::map<pid_t, uint32_t> channelSelectorOwners;
    // Handed to the hardware layer with the frame callback.
    HOST_DMA_CALLBACK_DETAILS dmaCallbackDetails{};
    // The grabber's monitor thread, and what wakes it from its pause when
    // the keep-running flag is cleared.
    std::thread monitorThread;
    std::mutex monitorWakeLock;
    std::condition_variable monitorWakeup;
    // The callbacks the application registered on the grabber.
    GrabberFrameCallbackSlot frameCallback;
    AuxCallbackSet auxCallbacks;
    ParameterCallbackSlot parameterCallback;
    // Held from the read of "CameraSelector" through the access of a
    // per-camera grabber feature, and by every other select-then-access
    // path, so that no other thread moves the selector in between. Taken
    // before the node map's own lock.
    std::recursive_mutex cameraSelectorLock;
    // "CameraSelector" as a per-camera access last read or wrote it (under
    // cameraSelectorLock), with the count of writes of its register at that
    // moment: while no write came since, the next access need not read it
    // again. The grabber port counts every write that touches the register,
    // whoever makes it.
    std::atomic<uint64_t> cameraSelectorWrites{0};
    bool cameraSelectorKnown = false;
    int64_t cameraSelectorValue = 0;
    uint64_t cameraSelectorWritesSeen = 0;
    // Counts a write of the virtual register image at [offset, offset +
    // length) when it touches the selector's register.
    void NoteVirtualImageWrite(int64_t offset, int64_t length) {
        if (offset <
                int64_t{GrabberLogicalAddress::kCameraSelectorOffset + GrabberLogicalAddress::kCameraSelectorLength} &&
            offset + length > int64_t{GrabberLogicalAddress::kCameraSelectorOffset})
            cameraSelectorWrites.fetch_add(1);
    }
    // Set once the grabber's transports are connected at open, cleared first
    // at close; grabber parameter calls refuse while it is 0.
    std::atomic<uint8_t> nodeMapReady{0};
    std::atomic<uint8_t> monitorKeepRunning{0};
    uint8_t queuedBuffersSupported = 0;
    uint8_t frameStartCallbackSupported = 0;
    std::string grabberXml;
    std::string grabberXmlUrl;
    // The last values file loaded for the grabber and its text.
    std::string configurationFilePath;
    std::string configurationFileText;
    // The running DMA acceptance test: the grabber's copy of the test record
    // (the hardware layer's record, then the context word), the caller's
    // record and completion function.
    alignas(8) uint8_t acceptanceDmaTest[64] = {};
    void* acceptanceDmaCaller = nullptr;
    void* acceptanceDmaCallback = nullptr;
    // The guarded call in progress: its thread id (0: none) and its name.
    std::atomic<unsigned long> currentCallThread{0};
    std::atomic<const char*> currentCallName{nullptr};
};
