#pragma once

// One announced buffer: where its memory is and who owns it, the consumer's
// private pointer, its pool and fill state, the timestamp and frame id of the
// frame that filled it, and the image geometry taken when it was announced.

#include <cstdint>
#include <string>

#include "PortModule.h"
#include "VNFlexMutex.h"
#include "VNFGLibStream.h"

class StreamModule;

enum class BUFFER_QUEUE_TYPE : uint32_t { GENERAL = 0, INPUT = 1, OUTPUT = 2 };

enum BUFFER_STATE : uint32_t {
    BUFFER_STATE_EMPTY = 0,
    BUFFER_STATE_FILLING = 1,
    BUFFER_STATE_FILLED = 2,
    BUFFER_STATE_INCOMPLETE = 3,
};

// Selector of get_buffer_info.
enum BUFFER_INFO_TYPE : uint32_t {
    BUFFER_INFO_TYPE_WIDTH = 0,
    BUFFER_INFO_TYPE_HEIGHT = 1,
    BUFFER_INFO_TYPE_SIZE = 2,
    BUFFER_INFO_TYPE_XOFFSET = 3,
    BUFFER_INFO_TYPE_YOFFSET = 4,
    BUFFER_INFO_TYPE_PIXELFORMAT = 5,
    BUFFER_INFO_TYPE_FILLED_SIZE = 6,
    BUFFER_INFO_TYPE_DELIVERED_HEIGHT = 7,
    BUFFER_INFO_TYPE_PIXELFORMAT_NAMESPACE = 8,
};

class BufferModule final : public PortModule {
public:
    // With null memory the module allocates `size` bytes aligned to 4096 and
    // frees them when destroyed.
    BufferModule(StreamModule* parent, void* memory, uint64_t size, STREAM_BUFFER_HANDLE handle, void* privatePtr);
    ~BufferModule();
    BufferModule(const BufferModule&) = delete;
    BufferModule& operator=(const BufferModule&) = delete;

    // "Buffer0x" and the library buffer handle in lower-case hexadecimal.
    std::string GetModuleId() const override;

    STREAM_BUFFER_HANDLE get_handle() const { return m_handle; }
    void* get_bufferPtr() const { return m_memory; }
    void* get_privatePtr() const { return m_private; }
    void set_privatePtr(void* p) { m_private = p; }
    uint64_t getAcquisitionTimeStamp() const { return m_timestamp; }
    uint64_t get_FrameId() const { return m_frameId; }
    void set_buffer_runtime_data(uint64_t timestamp, uint64_t frameId) {
        m_timestamp = timestamp;
        m_frameId = frameId;
    }
    uint64_t get_buffer_info(uint32_t type) const;
    uint32_t get_buffer_state() const { return m_state; }
    void set_buffer_state(uint32_t state) { m_state = state; }
    BUFFER_QUEUE_TYPE get_buffer_queue_type() const;
    void set_buffer_queue_type(BUFFER_QUEUE_TYPE type);
    StreamModule* get_parent() const { return m_parent; }
    uint64_t get_size() const { return m_size; }

private:
    void ReadGeometry();

    STREAM_BUFFER_HANDLE m_handle;
    void* m_private;
    StreamModule* m_parent;
    uint64_t m_timestamp = 0;
    BUFFER_QUEUE_TYPE m_queueType = BUFFER_QUEUE_TYPE::GENERAL;
    void* m_memory;
    bool m_ownsMemory = false;
    uint64_t m_width = 0;
    uint64_t m_height = 0;
    uint64_t m_size;
    uint64_t m_xOffset = 0;
    uint64_t m_yOffset = 0;
    uint64_t m_pixelFormat = 0;
    uint64_t m_filledSize;
    uint64_t m_pixelFormatNamespace = 0;
    uint64_t m_deliveredHeight = 0;
    bool m_serialize = true;
    mutable VN_FlexMutex::FastMux m_queueLock;
    uint32_t m_state = BUFFER_STATE_EMPTY;
    uint64_t m_frameId = 0;
};
