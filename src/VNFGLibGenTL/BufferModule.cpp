/*
 * Holds one announced buffer: its memory, and the image geometry and pixel format that the
 * constructor reads once from the grabber and the camera. get_buffer_info answers from those
 * stored values, so a camera setting changed later does not show in a buffer that is already
 * announced. The parent stream and its camera must exist before construction, since both handles
 * are reached through them. The pool a buffer belongs to is the part that changes while frames
 * flow, and it can be guarded by a lock.
 */
#include "BufferModule.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CameraModule.h"
#include "PixelFormatMap.h"
#include "ProducerState.h"
#include "StreamModule.h"
#include "VNAlignedMalloc.h"
#include "VNFGLib.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

// The value the library's integer getters give for a feature that cannot be read; Readable() turns
// it into a usable fallback.
constexpr int64_t kUnreadable = 0x7FFFFFFFFFFFFFFF;
// Passed as the default to ReadConfSetting, so that a configured 0 can be told apart from a
// missing setting.
constexpr uint32_t kSettingUnset = 0xFFFFFFFF;
constexpr size_t kAlignment = 4096;

// A feature value, or `fallback` when the library cannot read it.
int64_t Readable(int64_t value, int64_t fallback) { return value == kUnreadable ? fallback : value; }

// A camera feature that not every camera offers (the offsets of a region of
// interest): `fallback` without asking for one the camera's description
// lacks.
int64_t OfferedCameraInt(CAMHANDLE camera, const char* name, int64_t fallback) {
    const NodeDescriptor* descriptor = nullptr;
    if (VN_GetCameraParameterDescriptor(camera, name, &descriptor) != FGSTATUS_OK) return fallback;
    return Readable(VNFG_GetCameraValueInt(camera, name), fallback);
}

}  // namespace

BufferModule::BufferModule(StreamModule* parent, void* memory, uint64_t size, STREAM_BUFFER_HANDLE handle,
                           void* privatePtr)
    : m_handle(handle), m_private(privatePtr), m_parent(parent), m_memory(memory), m_size(size), m_filledSize(size) {
    m_serialize = ReadConfSetting("GenTL.Buffer.SerializeBufferType", 1) != 0;
    ReadGeometry();
    // If the allocation fails, the pointer stays null and m_ownsMemory false, so the destructor
    // has nothing to free.
    if (m_memory == nullptr) {
        m_memory = _aligned_malloc(size, kAlignment);
        m_ownsMemory = m_memory != nullptr;
        // The pages are faulted in here, once, rather than by the copy of
        // the first frames that fill the buffer.
        if (m_ownsMemory) std::memset(m_memory, 0, size);
    }
}

BufferModule::~BufferModule() {
    if (m_ownsMemory) std::free(m_memory);
}

void BufferModule::ReadGeometry() {
    const FGHANDLE grabber = m_parent->get_handle();
    const CAMHANDLE camera = m_parent->get_parent()->get_handle();
    // The grabber's geometry, else the camera's.
    int64_t width = Readable(VNFG_GetGrabberValueInt(grabber, "Width"), 0);
    // A grabber width of 0 is treated like an unreadable one: both ask the camera, and 0 remains
    // if that fails too.
    if (width == 0) width = Readable(VNFG_GetCameraValueInt(camera, "Width"), 0);
    int64_t height = Readable(VNFG_GetGrabberValueInt(grabber, "Height"), 0);
    if (height == 0) height = Readable(VNFG_GetCameraValueInt(camera, "Height"), 0);
    // One buffer holds all segments stacked on top of each other: a height of 1024 with 4 segments
    // gives 4096 lines. An unreadable segment count leaves the height as it is.
    height *= Readable(VNFG_GetGrabberValueInt(grabber, "SegmentsPerBuffer"), 1);
    m_width = static_cast<uint64_t>(width);
    m_height = static_cast<uint64_t>(height);
    m_xOffset = static_cast<uint64_t>(OfferedCameraInt(camera, "OffsetX", 0));
    m_yOffset = static_cast<uint64_t>(OfferedCameraInt(camera, "OffsetY", 0));
    m_pixelFormat = static_cast<uint64_t>(Readable(VNFG_GetCameraValueEnum(camera, "PixelFormat"), 0));

    if (ReadConfSetting("GenTL.Buffer.PixelFormatNameSpace", 1) != 0) {
        const auto& map = cxp2GenICamPixelFormatMap();
        // A code that is not in the map is kept unchanged.
        const auto found = map.find(static_cast<uint32_t>(m_pixelFormat));
        if (found != map.end()) {
            VNLOG(Poco::Message::PRIO_WARNING,
                  "Camera Pixel Format was converted from CoaXPress 0x%x to GenICam 0x%x standard format", found->first,
                  found->second);
            m_pixelFormat = found->second;
        }
    }
    const uint32_t nameSpace = ReadConfSetting("GenTL.Buffer.PixelFormatNameSpace-Overwrite", kSettingUnset);
    // Runs after the conversion above, because the namespace is judged from the final code: 0xFFFF
    // still counts as 16 bit, 0x10000 and up as 32 bit. A configured namespace wins over both.
    if (nameSpace != kSettingUnset)
        m_pixelFormatNamespace = nameSpace;
    else
        m_pixelFormatNamespace =
            m_pixelFormat < 0x10000 ? PIXELFORMAT_NAMESPACE_PFNC_16BIT : PIXELFORMAT_NAMESPACE_PFNC_32BIT;
    const uint32_t delivered = ReadConfSetting("GenTL.Buffer.DeliveredImageHeight-Overwrite", kSettingUnset);
    // The unset mark is the largest 32-bit value, so "less than" means "was configured".
    m_deliveredHeight = delivered < kSettingUnset ? delivered : static_cast<uint32_t>(m_height);
}

std::string BufferModule::GetModuleId() const {
    // Large enough for the longest id: 8 characters of prefix, 16 hexadecimal digits and the
    // terminator make 25.
    char text[32];
    std::snprintf(text, sizeof text, "Buffer0x%llx", static_cast<unsigned long long>(m_handle));
    return text;
}

uint64_t BufferModule::get_buffer_info(uint32_t type) const {
    switch (type) {
    case BUFFER_INFO_TYPE_WIDTH: return m_width;
    case BUFFER_INFO_TYPE_HEIGHT: return m_height;
    case BUFFER_INFO_TYPE_SIZE: return m_size;
    case BUFFER_INFO_TYPE_XOFFSET: return m_xOffset;
    case BUFFER_INFO_TYPE_YOFFSET: return m_yOffset;
    case BUFFER_INFO_TYPE_PIXELFORMAT: return m_pixelFormat;
    case BUFFER_INFO_TYPE_FILLED_SIZE: return m_filledSize;
    case BUFFER_INFO_TYPE_DELIVERED_HEIGHT: return m_deliveredHeight;
    case BUFFER_INFO_TYPE_PIXELFORMAT_NAMESPACE: return m_pixelFormatNamespace;
    // An unknown selector reads as 0, which a caller cannot tell from a real 0 such as an offset.
    default: return 0;
    }
}

BUFFER_QUEUE_TYPE BufferModule::get_buffer_queue_type() const {
    // m_serialize is fixed in the constructor, so getter and setter agree for the buffer's whole
    // life on whether the lock is used.
    if (!m_serialize) return m_queueType;
    m_queueLock.lock();
    const BUFFER_QUEUE_TYPE type = m_queueType;
    m_queueLock.unlock();
    return type;
}

void BufferModule::set_buffer_queue_type(BUFFER_QUEUE_TYPE type) {
    if (!m_serialize) {
        m_queueType = type;
        return;
    }
    m_queueLock.lock();
    m_queueType = type;
    m_queueLock.unlock();
}
