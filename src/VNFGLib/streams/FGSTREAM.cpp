#include "streams/FGSTREAM.h"

#include <array>
#include <atomic>
#include <thread>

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

// One slot of the table: its reference, behind a spin flag held only to copy
// or swap it. A lookup on the frame path costs one uncontended exchange (the
// standard atomic shared-pointer calls take a mutex from a shared pool).
class StreamSlot {
public:
    StreamRef Load() const {
        const Hold hold(m_busy);
        return m_record;
    }
    // Installs `record`; the record it replaces goes to the caller, so that
    // its last reference is dropped outside the flag.
    StreamRef Exchange(StreamRef record) {
        const Hold hold(m_busy);
        m_record.swap(record);
        return record;
    }

private:
    class Hold {
    public:
        explicit Hold(std::atomic<bool>& busy) : m_busy(busy) {
            while (m_busy.exchange(true, std::memory_order_acquire))
                while (m_busy.load(std::memory_order_relaxed)) std::this_thread::yield();
        }
        ~Hold() { m_busy.store(false, std::memory_order_release); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        std::atomic<bool>& m_busy;
    };

    mutable std::atomic<bool> m_busy{false};
    StreamRef m_record;
};

std::array<StreamSlot, VN_MAX_STREAMS>& Slots() {
    // Never destroyed: threads still in the library use it while the process exits.
    static std::array<StreamSlot, VN_MAX_STREAMS>& s_slots = *new std::array<StreamSlot, VN_MAX_STREAMS>;
    return s_slots;
}

// Guards the slot search and installation, and the removal; lookups read the
// slots alone.
VN_FlexMutex& CollectionLock() {
    static VN_FlexMutex s_lock(static_cast<VN_FlexMutex::Impl>(VNFGLib_LoadSettings().streamsCollectionMutex),
                               "VNFGSTREAMS.CollectionMutex");
    return s_lock;
}

// At exit, the records still in the table go from slot 254 down to 0. The
// slots and their lock are built with this guard at load, so that they are
// destroyed after it.
struct TableExit {
    TableExit() {
        Slots();
        CollectionLock();
    }
    ~TableExit() {
        for (uint32_t slot = VN_MAX_STREAMS; slot-- > 0;) Slots()[slot].Exchange(StreamRef());
    }
};
const TableExit s_tableExit;

}  // namespace

FGSTREAM::FGSTREAM() = default;

FGSTREAM::~FGSTREAM() { DeletePointers(); }

void FGSTREAM::DeletePointers() { layout.reset(); }

StreamRef StreamAt(uint32_t slot) {
    if (slot >= VN_MAX_STREAMS) return nullptr;
    return Slots()[slot].Load();
}

bool StreamReserve(uint32_t* slot, StreamRef* record) {
    std::lock_guard<VN_FlexMutex> guard(CollectionLock());
    for (uint32_t index = 0; index < VN_MAX_STREAMS; ++index) {
        if (Slots()[index].Load()) continue;
        StreamRef fresh = std::make_shared<FGSTREAM>();
        Slots()[index].Exchange(fresh);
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
        last = Slots()[slot].Exchange(StreamRef());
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
