#include "streams/FGSTREAM.h"

#include <array>

#include "DMALayout_Abstract.h"
#include "VNFlexMutex.h"
#include "VNFrameMemoryDescriptor.h"
#include "core/FGLibLogger.h"
#include "core/LibrarySettings.h"
#include "records/CameraHandleCheck.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

constexpr uint32_t kSlotNone = 255;

std::array<StreamRef, VN_MAX_STREAMS>& Slots() {
    static std::array<StreamRef, VN_MAX_STREAMS> s_slots;
    return s_slots;
}

// Guards the slot search and installation, and the removal; lookups read the
// slots with atomic shared-pointer loads.
VN_FlexMutex& CollectionLock() {
    static VN_FlexMutex s_lock(static_cast<VN_FlexMutex::Impl>(VNFGLib_LoadSettings().streamsCollectionMutex),
                               "VNFGSTREAMS.CollectionMutex");
    return s_lock;
}

// At exit, the records still in the table go from slot 254 down to 0.
struct TableExit {
    ~TableExit() {
        for (uint32_t slot = VN_MAX_STREAMS; slot-- > 0;) std::atomic_store(&Slots()[slot], StreamRef());
    }
};
const TableExit s_tableExit;

}  // namespace

FGSTREAM::FGSTREAM() = default;

FGSTREAM::~FGSTREAM() { DeletePointers(); }

void FGSTREAM::DeletePointers() { layout.reset(); }

StreamRef StreamAt(uint32_t slot) {
    if (slot >= VN_MAX_STREAMS) return nullptr;
    return std::atomic_load(&Slots()[slot]);
}

bool StreamReserve(uint32_t* slot, StreamRef* record) {
    std::lock_guard<VN_FlexMutex> guard(CollectionLock());
    for (uint32_t index = 0; index < VN_MAX_STREAMS; ++index) {
        if (std::atomic_load(&Slots()[index])) continue;
        StreamRef fresh = std::make_shared<FGSTREAM>();
        std::atomic_store(&Slots()[index], fresh);
        *slot = index;
        *record = std::move(fresh);
        return true;
    }
    return false;
}

void StreamRelease(uint32_t slot) {
    if (slot >= VN_MAX_STREAMS) return;
    StreamRef last;
    {
        std::lock_guard<VN_FlexMutex> guard(CollectionLock());
        last = std::atomic_exchange(&Slots()[slot], StreamRef());
    }
    // `last` goes here, outside the lock; other references may keep it.
}

FGSTATUS ResolveStreamCamera(uint32_t handle, bool cameraChecks, ResolvedStream* resolved) {
    if (IsNullOrInvalidHandle(handle)) return FGSTATUS_UNKNOWN_HANDLE;
    resolved->grabberIndex = GrabberIndexOfHandle(handle);
    FG_HANDLE_INFO& grabber = FG_HANDLES[resolved->grabberIndex];
    if (!grabber.HasValidHardwareHandle()) return FGSTATUS_UNKNOWN_HANDLE;
    resolved->cameraIndex = CameraIndexOfHandle(handle);
    if (resolved->cameraIndex >= grabber.info.maxCameras || resolved->cameraIndex >= VN_MAX_CAMERAS)
        return FGSTATUS_UNKNOWN_HANDLE;
    FG_CAMERA_INTERNAL_INFO& camera = grabber.cameras[resolved->cameraIndex];
    if (camera.cameraHandle == INVALID_CAMERA_HANDLE) return FGSTATUS_UNKNOWN_HANDLE;
    if (cameraChecks && !camera.opened) return FGSTATUS_CAMERA_NOT_OPENED;
    if (cameraChecks && camera.connectionLost != 0) return FGSTATUS_CAMERA_NOT_CONNECTED;
    resolved->grabber = &grabber;
    resolved->camera = &camera;
    return FGSTATUS_OK;
}

FGSTATUS ResolveStream(uint32_t handle, bool cameraChecks, ResolvedStream* resolved) {
    const FGSTATUS camera = ResolveStreamCamera(handle, cameraChecks, resolved);
    if (camera != FGSTATUS_OK) return camera;
    resolved->slot = (handle - 1) & 0xFF;
    if (resolved->slot == kSlotNone) return FGSTATUS_UNKNOWN_HANDLE;
    resolved->stream = StreamAt(resolved->slot);
    if (!resolved->stream) return FGSTATUS_UNKNOWN_HANDLE;
    const uint32_t owner = resolved->stream->cameraHandle.load(std::memory_order_acquire);
    if (owner == 0 || owner == STREAM_RESERVED) {
        resolved->stream.reset();
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    return FGSTATUS_OK;
}

const char* StreamCheckName(FGSTATUS status) { return CheckOpenCameraName(status); }

std::shared_ptr<VNFrameMemoryDescriptor> FindBuffer(FGSTREAM& stream, uint64_t id) {
    const auto found = stream.dmaStream.buffers.find(id);
    return found == stream.dmaStream.buffers.end() ? nullptr : found->second;
}
