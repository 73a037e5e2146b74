#pragma once

// A device's GenTL data stream: the buffers the consumer announced with
// their pools, the events registered on it, and the delivery of every
// completed library frame in queued mode (the library fills the consumer's
// buffers) or cyclic mode (each library frame is copied into one).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BufferModule.h"
#include "FrameIdSequence.h"
#include "GenTL.h"
#include "PortModule.h"
#include "VNFGLibStream.h"

class CameraModule;
class EventModule;

enum StreamType : uint32_t { StreamTypeCyclic = 0, StreamTypeQueued = 1 };

constexpr STREAM_HANDLE kClosedStream = 0xFFFFFFFF;

class StreamModule final : public PortModule {
public:
    StreamModule(CameraModule* parent, std::string id);
    ~StreamModule();

    std::string GetModuleId() const override { return m_id; }

    void connect(STREAM_HANDLE handle, StreamType type);
    bool is_open() const { return m_handle < kClosedStream; }
    STREAM_HANDLE get_handle() const { return m_handle; }
    StreamType get_type() const { return m_type; }
    CameraModule* get_parent() const { return m_parent; }
    bool isSignaledEventMode() const { return m_signaledEventMode; }
    bool is_acquiring() const { return m_AcquisitionFlag.load(); }
    // A start clears the counters and the frame numbering; a stop keeps
    // them, so that a consumer reads what the acquisition delivered and lost
    // after it stopped.
    void set_acqisition_state(bool acquiring);

    BufferModule* new_buffer(void* memory, uint64_t size, void* privatePtr);
    // Refuses (GC_ERR_RESOURCE_IN_USE) while the stream acquires; otherwise
    // removes every trace of the buffer and destroys it.
    GC_ERROR revoke_buffer(BufferModule* buffer);
    bool check_valid_buffer(const void* buffer) const;
    BufferModule* get_buffer(uint64_t index) const;
    size_t get_buffer_count() const { return m_pool.size(); }
    bool to_general_pool(BufferModule* b);
    bool to_input_pool(BufferModule* b);
    // Moves the buffer to the input pool and, in queued mode, into the
    // library's input queue; the library's answer (FGSTATUS_OK in cyclic
    // mode, where the pool is the buffer's only queue). The pool changes
    // first: the library may fill the buffer and deliver it before its call
    // returns, and that delivery's move to the output pool must stay (the
    // consumer gets the buffer from the event).
    FGSTATUS queue_to_input(BufferModule* b);
    bool to_output_pool(BufferModule* b);
    bool isInInputPool(const BufferModule* b) const;
    bool buffer_operation(int64_t operation);
    uint64_t get_stream_info(uint32_t type) const;

    bool check_valid_event(const void* event) const;
    EventModule* get_event(EVENT_TYPE type) const;
    // The new event; all ones when one of that type exists; null on failure.
    EventModule* set_new_event(EVENT_TYPE type);
    void delete_event(EVENT_TYPE type);

    // Ends a running acquisition and lets the library's callback go, so that
    // nothing is delivered any more.
    void quiesce();
    bool close();

    // The level of EventGetData's entry or exit line (per-acquisition switch).
    int check_log_output(bool exitLine, bool force);

private:
    static void StreamCallbackImpl(STREAM_BUFFER_HANDLE buffer, void* context);
    static void CameraCallbackImpl(void* context, STREAM_HANDLE stream);
    void stream_buffer_callback(STREAM_BUFFER_HANDLE buffer);
    void buffer_callback(STREAM_HANDLE stream);
    void signal_new_buffer(BufferModule* buffer);
    // The frame's id, counting up through the acquisition (FrameIdSequence;
    // a frame that finds no buffer spends its id too).
    uint64_t take_frame_id(STREAM_BUFFER_HANDLE handle);
    // The board's time stamp of the frame; the host's monotonic clock when
    // the board gives none.
    static uint64_t frame_timestamp(STREAM_BUFFER_HANDLE handle);
    void unregister_callback();
    void destroy_events();
    // Releases events that left the list and destroys them once no delivery
    // and no call uses them any more.
    void release_after_deliveries(std::vector<std::unique_ptr<EventModule>>& leaving);

    std::string m_id;
    StreamType m_type = StreamTypeQueued;
    STREAM_HANDLE m_handle = kClosedStream;
    CameraModule* m_parent;
    std::mutex m_deliveryLock;
    uint32_t m_payloadSizeType = 2;
    uint64_t m_bufferAllocMin = 4;
    bool m_signaledEventMode = true;
    std::atomic<bool> m_AcquisitionFlag{false};
    std::vector<std::unique_ptr<BufferModule>> m_pool;
    std::vector<std::unique_ptr<EventModule>> m_events;
    // The new-buffer event of m_events, the one a delivery feeds: set and
    // cleared under EventListLock(), read by the delivery under
    // m_deliveryLock, so that a frame takes no process-wide lock.
    std::atomic<EventModule*> m_newBufferEvent{nullptr};
    std::atomic<bool> m_logFirstExitDone{false};
    // Frames the board dropped since the acquisition started because no
    // buffer of the library's was queued, counted by the board as they are
    // dropped (0 for a stream the library cannot ask).
    uint64_t board_dropped_frames() const;

    // Frames lost here: delivered while not acquiring, or met no buffer of
    // the consumer's (cyclic mode). NUM_UNDERRUN adds the board's drops.
    std::atomic<uint64_t> m_underruns{0};
    // The numbering of the acquisition's frames (under m_deliveryLock while it runs).
    FrameIdSequence m_frameIds;
    std::atomic<uint64_t> m_StreamDeliveredBuffers{0};
    std::map<STREAM_BUFFER_HANDLE, BufferModule*> m_StreamBufferMap;
    bool m_callbackRegistered = false;
};

// Guards the event lists of every stream against the event calls: a call
// finds its event and holds it under this lock, and an event leaves its list
// under it.
std::mutex& EventListLock();
