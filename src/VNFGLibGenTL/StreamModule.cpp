/*
 * Runs one data stream between the grabber library's callbacks and the consumer's buffers and
 * events. connect registers a callback; each delivery finds a buffer, tags it OUTPUT, stamps it
 * with time and frame id, marks it filled and then feeds the new-buffer event. A buffer's pool is
 * a tag on the buffer, while m_pool owns it whatever its tag. m_deliveryLock keeps a delivery
 * apart from changes to the pool and the handle map, and EventListLock() guards the event lists.
 * Closing runs in a fixed order: stop the acquisition, drop the callback, destroy events, then
 * buffers, then the library stream.
 */
#include "StreamModule.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "CameraModule.h"
#include "EventModule.h"
#include "HandleChecks.h"
#include "InterfaceModule.h"
#include "ProducerState.h"
#include "VNFGLib.h"
#include "VNLogger.h"
#include "streams/BufferCalls.h"
#include "streams/FGSTREAM.h"

VNLOGGER_BIND_FILE();

namespace {

constexpr uint32_t kEndOfAcquisition = 0;
constexpr int64_t kStreamUnreadable = 0x7FFFFFFFFFFFFFFF;
constexpr int64_t kChannelAcquiring = 17;
constexpr uint64_t kDefaultAlignment = 16;
// A buffer_operation code beside the ACQ_QUEUE_ values: it empties the new-buffer event's queue
// and leaves the buffers in their pools.
constexpr uint32_t kFlushAllEvents = 1000;
// How long a close waits for an acquisition that stops by itself to let
// the library stream go.
constexpr auto kReleaseWait = std::chrono::seconds(10);

const char* QueueName(BUFFER_QUEUE_TYPE type) {
    switch (type) {
    case BUFFER_QUEUE_TYPE::INPUT: return "BUFFER_QUEUE_TYPE::INPUT";
    case BUFFER_QUEUE_TYPE::OUTPUT: return "BUFFER_QUEUE_TYPE::OUTPUT";
    default: return "BUFFER_QUEUE_TYPE::GENERAL";
    }
}

std::string OperationName(int64_t operation) {
    switch (operation) {
    case ACQ_QUEUE_INPUT_TO_OUTPUT: return "ACQ_QUEUE_INPUT_TO_OUTPUT";
    case ACQ_QUEUE_OUTPUT_DISCARD: return "ACQ_QUEUE_OUTPUT_DISCARD";
    case ACQ_QUEUE_ALL_TO_INPUT: return "ACQ_QUEUE_ALL_TO_INPUT";
    case ACQ_QUEUE_UNQUEUED_TO_INPUT: return "ACQ_QUEUE_UNQUEUED_TO_INPUT";
    case ACQ_QUEUE_ALL_DISCARD: return "ACQ_QUEUE_ALL_DISCARD";
    case kFlushAllEvents: return "FLUSH ALL EVENTS";
    default: return "UNSUPPORTED BUFFER QUEUE OPERATION " + std::to_string(operation);
    }
}

// True while the library still holds the stream for an acquisition (also a
// stop that the delivery thread runs by itself after the last frame).
bool LibraryStreamLocked(STREAM_HANDLE handle) {
    // The low byte of a handle is the stream's index plus one: 0x1 gives index 0 and 0x103 gives
    // index 2. Zero and the closed mark name no stream and must not reach the subtraction.
    if (handle == 0 || handle >= kClosedStream) return false;
    const StreamRef stream = StreamAt((handle - 1) & 0xFF);
    return stream && stream->IsLocked();
}

template <class T>
T BufferValue(STREAM_BUFFER_HANDLE buffer, VN_STREAM_BUFFER_INFO_CMD command) {
    // Zeroed first because the query's status is ignored: a query that writes nothing reads as 0
    // or null, which frame_timestamp takes as "no stamp".
    T value{};
    size_t size = sizeof value;
    VNFG_BufferGetInfo(buffer, command, &value, &size, nullptr);
    return value;
}

}  // namespace

std::mutex& EventListLock() {
    // Built on the first call, which C++ lets just one thread do. The methods here do not hold
    // this lock and m_deliveryLock at the same time, so the two have no order that could deadlock;
    // keep it that way.
    static std::mutex lock;
    return lock;
}

// The settings are read once per stream, so a changed conf value reaches streams created
// afterwards. The stream stays closed, with m_handle at kClosedStream, until connect.
StreamModule::StreamModule(CameraModule* parent, std::string id) : m_id(std::move(id)), m_parent(parent) {
    m_payloadSizeType = ReadConfSetting("GenTL.Stream.StreamPayloadSizeType", 2,
                                        "1-Old stream size at creation time,2-dynamic stream size");
    m_bufferAllocMin = ReadConfSetting("GenTL.Stream.BufferAllocMin", 4);
    m_signaledEventMode = ReadConfSetting("GenTL.Stream.SignaledEventMode", 1) != 0;
}

// May follow an explicit close: the handle is then kClosedStream and the containers are empty, so
// the second run finds nothing to stop or delete.
StreamModule::~StreamModule() { close(); }

// Stores the handle, the type and the source of the frame ids before it registers the callback,
// because a delivery may use them as soon as the registration is made. When the registration fails
// the stream stays open without a callback, and close still deletes the library stream.
void StreamModule::connect(STREAM_HANDLE handle, StreamType type) {
    m_handle = handle;
    m_type = type;
    VNLOG(Poco::Message::PRIO_DEBUG, "Connect callback for stream=0x%x, type=%s", handle,
          type == StreamTypeQueued ? "Queued" : "Cyclic");
    const InterfaceModule* iface = m_parent->get_parent();
    const FGHANDLE grabber = iface->get_handle();
    const int64_t imageIdCapable = VNFG_GetGrabberValueInt(grabber, "FW_Dma_Capable_FrameImageId_Imp");
    VNLOG(Poco::Message::PRIO_INFORMATION, "Is VN_STREAM_BUFFER_INFO_IMAGEID supported for grabber 0x%X: %ld", grabber,
          static_cast<long>(imageIdCapable));
    // A 10GigE grabber stamps each frame with the camera's GVSP block id.
    const bool gigE = std::strcmp(GrabberGetTransportLayer(iface->get_index()), "GEV") == 0;
    // The grabber's capability decides first: anything but 1 means counting frames here, even on a
    // GEV grabber. With 1, a GEV grabber uses block ids and the others use image ids.
    m_frameIds = FrameIdSequence(imageIdCapable != 1 ? FrameIdSequence::Source::FrameCount
                                 : gigE              ? FrameIdSequence::Source::GvspBlockId
                                                     : FrameIdSequence::Source::ImageId);
    // Queued mode registers on the stream and gets one call per filled buffer; cyclic mode
    // registers on the camera and gets the stream handle. Both pass this object as a raw context
    // pointer, so it must be unregistered before the object goes away, which quiesce does.
    if (type == StreamTypeQueued) {
        if (VNFG_StreamBufferCallbackRegister(handle, &StreamModule::StreamCallbackImpl, this) != FGSTATUS_OK) {
            VNLOG(Poco::Message::PRIO_ERROR, "VNFG_StreamBufferCallbackRegister failed");
            return;
        }
    } else if (VNFG_CameraCallbackRegister(m_parent->get_handle(), &StreamModule::CameraCallbackImpl, this) !=
               FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "VNFG_CameraCallbackRegister failed");
        return;
    }
    // Set after a successful registration, so that unregister_callback does not undo one that was
    // never made.
    m_callbackRegistered = true;
    VNLOG(Poco::Message::PRIO_DEBUG, "Successful callback connect for stream=0x%x", handle);
}

void StreamModule::set_acqisition_state(bool acquiring) {
    if (acquiring) {
        // The reset waits for a delivery still in progress, which could otherwise add to the fresh
        // counters or take an id from the restarted sequence.
        std::lock_guard<std::mutex> guard(m_deliveryLock);
        m_underruns = 0;
        m_frameIds.Restart();
        m_StreamDeliveredBuffers = 0;
        m_logFirstExitDone = false;
    }
    // Raised after the reset, so the first accepted frame already meets cleared counters and a
    // restarted numbering.
    m_AcquisitionFlag = acquiring;
}

// ---- delivery -------------------------------------------------------------------------

void StreamModule::StreamCallbackImpl(STREAM_BUFFER_HANDLE buffer, void* context) {
    static_cast<StreamModule*>(context)->stream_buffer_callback(buffer);
}

void StreamModule::CameraCallbackImpl(void* context, STREAM_HANDLE stream) {
    static_cast<StreamModule*>(context)->buffer_callback(stream);
}

void StreamModule::signal_new_buffer(BufferModule* buffer) {
    // A stream has at most one event of a type. The delivery holds
    // m_deliveryLock: an event unregistered meanwhile is destroyed only
    // after the delivery let go of it (release_after_deliveries).
    EventModule* event = m_newBufferEvent.load();
    if (event == nullptr) return;
    VNLOG(Poco::Message::PRIO_TRACE, "add buffer handle 0x%lx to event %p",
          static_cast<unsigned long>(buffer->get_handle()), static_cast<void*>(event));
    // The entry goes in before the signal, so that a waiter woken by the signal finds it.
    event->add_new_event(buffer);
    event->set_event_signal();
}

// Must run once per frame and under m_deliveryLock, because Next moves the sequence on. When
// frames are counted, the buffer is not asked and the argument to Next is a placeholder.
uint64_t StreamModule::take_frame_id(STREAM_BUFFER_HANDLE handle) {
    if (m_frameIds.CountsFrames()) return m_frameIds.Next(0);
    // Only the low 16 bits are kept, so a reported 0x10005 goes in as 5. The sequence turns these
    // wrapping numbers into ids that keep counting up.
    const uint16_t imageId = static_cast<uint16_t>(BufferValue<uint64_t>(handle, VN_STREAM_BUFFER_INFO_IMAGEID));
    VNLOG(Poco::Message::PRIO_TRACE, "New buffer handle 0x%lx with ImageId %u", static_cast<unsigned long>(handle),
          static_cast<unsigned>(imageId));
    return m_frameIds.Next(imageId);
}

uint64_t StreamModule::frame_timestamp(STREAM_BUFFER_HANDLE handle) {
    const uint64_t stamped = BufferValue<uint64_t>(handle, VN_STREAM_BUFFER_INFO_TIMESTAMP);
    // A zero stamp counts as missing. The substitute is the host's steady clock in nanoseconds at
    // the moment of this call, so it includes the delivery's delay and has another origin than the
    // board's stamps.
    if (stamped != 0) return stamped;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Delivery in queued mode: the library has already filled the consumer's memory, so this only
// looks up the buffer by its handle, stamps it and hands it on. Nothing is copied.
void StreamModule::stream_buffer_callback(STREAM_BUFFER_HANDLE handle) {
    VNLOG(Poco::Message::PRIO_TRACE,
          "stream callback for handle 0x%lx, m_AcquisitionFlag=%s, m_StreamDeliveredBuffers=%ld",
          static_cast<unsigned long>(handle), m_AcquisitionFlag ? "true" : "false",
          static_cast<long>(m_StreamDeliveredBuffers.load()));
    // Handle 0 is no buffer but the report that the acquisition ended. Clearing the flag here lets
    // buffers be revoked without an explicit stop.
    if (handle == kEndOfAcquisition) {
        m_AcquisitionFlag = false;
        return;
    }
    if (!m_AcquisitionFlag) return;
    // Announce and revoke change the map and the pool under the same lock.
    std::lock_guard<std::mutex> guard(m_deliveryLock);
    // The lookup must happen under the lock: revoke_buffer erases the entry and destroys the
    // buffer under it, so a pointer found here stays valid until this delivery returns.
    const auto found = m_StreamBufferMap.find(handle);
    if (found == m_StreamBufferMap.end()) {
        VNLOG(Poco::Message::PRIO_WARNING, "stream handle 0x%lx wasn't found in m_StreamBufferMap",
              static_cast<unsigned long>(handle));
        return;
    }
    BufferModule* buffer = found->second;
    buffer->set_buffer_queue_type(BUFFER_QUEUE_TYPE::OUTPUT);
    buffer->set_buffer_state(BUFFER_STATE_FILLING);
    const uint64_t frameId = take_frame_id(handle);
    buffer->set_buffer_runtime_data(frame_timestamp(handle), frameId);
    // The buffer is complete before the consumer can see it.
    buffer->set_buffer_state(BUFFER_STATE_FILLED);
    m_StreamDeliveredBuffers++;
    signal_new_buffer(buffer);
}

// Delivery in cyclic mode: the frame lies in the library's own ring, and its content is copied
// into the first announced buffer that is tagged INPUT. The copy runs under m_deliveryLock, so a
// revoke cannot free the destination meanwhile.
void StreamModule::buffer_callback(STREAM_HANDLE stream) {
    if (stream == kEndOfAcquisition) {
        m_AcquisitionFlag = false;
        return;
    }
    if (!m_AcquisitionFlag) {
        // Counted without the lock, which the atomic counter allows.
        m_underruns++;
        return;
    }
    std::lock_guard<std::mutex> guard(m_deliveryLock);
    // The index is signed, and a negative one means there is no frame to read. Below, the stream
    // goes into the upper 32 bits of the handle and the index into the lower: stream 2, frame 3
    // gives 0x200000003. The cast to unsigned keeps the index from spilling into the stream's
    // half.
    const int32_t frame = VNFG_StreamGetFrameIndex(stream);
    // The library frame's own timestamp and frame id.
    const STREAM_BUFFER_HANDLE libraryBuffer = (static_cast<uint64_t>(stream) << 32) + static_cast<uint32_t>(frame);
    // Taken before the search for a buffer, so that a lost frame shows as a gap: with counted
    // frames, if number 7 finds no buffer, the next delivered one is 8.
    const uint64_t frameId = take_frame_id(libraryBuffer);
    BufferModule* buffer = nullptr;
    // The search follows the order of announcement, not the order in which buffers were queued:
    // with buffers A and B both waiting, A is filled first even if B was queued earlier.
    for (const auto& candidate : m_pool)
        if (candidate->get_buffer_queue_type() == BUFFER_QUEUE_TYPE::INPUT) {
            buffer = candidate.get();
            break;
        }
    // No buffer of the consumer's waits: the frame is lost, and counted.
    if (buffer == nullptr) {
        m_underruns++;
        return;
    }
    buffer->set_buffer_queue_type(BUFFER_QUEUE_TYPE::OUTPUT);
    const void* source = frame >= 0 ? VNFG_StreamGetPtr(stream, static_cast<uint32_t>(frame)) : nullptr;
    VNLOG(Poco::Message::PRIO_TRACE, "curr_BuffIndex=%d, src_BuffPtr=%p, curr_BuffPtr=%p, curr_BuffSize=%zu", frame,
          source, buffer->get_bufferPtr(), static_cast<size_t>(buffer->get_size()));
    buffer->set_buffer_state(BUFFER_STATE_FILLING);
    const int64_t frameSize = VNFG_StreamGetSize(stream);
    // Copies the smaller of the two sizes: a 1200-byte frame puts 1000 bytes into a 1000-byte
    // buffer. The test for a positive size also keeps a negative one from becoming a huge unsigned
    // length.
    if (source != nullptr && buffer->get_bufferPtr() != nullptr && frameSize > 0)
        std::memcpy(buffer->get_bufferPtr(), source,
                    static_cast<size_t>(std::min<uint64_t>(buffer->get_size(), static_cast<uint64_t>(frameSize))));
    buffer->set_buffer_runtime_data(frame_timestamp(libraryBuffer), frameId);
    buffer->set_buffer_state(BUFFER_STATE_FILLED);
    m_StreamDeliveredBuffers++;
    signal_new_buffer(buffer);
}

// ---- buffers -----------------------------------------------------------------------------

BufferModule* StreamModule::new_buffer(void* memory, uint64_t size, void* privatePtr) {
    // Announcing the same memory with the same size again returns the existing buffer with the new
    // private pointer, instead of a second owner of that memory. Another size counts as a new
    // announcement, and null memory matches nothing, so each such request allocates afresh.
    for (const auto& buffer : m_pool) {
        if (memory != nullptr && buffer->get_bufferPtr() == memory && buffer->get_size() == size) {
            buffer->set_privatePtr(privatePtr);
            VNLOG(Poco::Message::PRIO_DEBUG, "Found buffer 0x%p with handle=0x%lx, ptr=0x%p in buffer pool",
                  static_cast<void*>(buffer.get()), static_cast<unsigned long>(buffer->get_handle()), memory);
            return buffer.get();
        }
    }
    if (m_type == StreamTypeQueued) {
        STREAM_BUFFER_HANDLE handle = 0;
        if (memory != nullptr) {
            // The library is asked first; when it refuses, neither the pool nor the map has
            // changed and the caller gets null.
            if (VNFG_BufferAnnounce(m_handle, memory, size, privatePtr, &handle) != FGSTATUS_OK) return nullptr;
        } else {
            if (VNFG_BufferAllocAndAnnounce(m_handle, size, privatePtr, &handle) != FGSTATUS_OK) return nullptr;
            // The library chose the memory, so its address has to be read back for the buffer
            // object.
            memory = BufferValue<void*>(handle, VN_STREAM_BUFFER_INFO_BASE);
        }
        auto buffer = std::make_unique<BufferModule>(this, memory, size, handle, privatePtr);
        // A delivery reads the map under this lock, so the entry and its owner appear together.
        // The map holds plain pointers, and m_pool alone owns the buffers.
        std::lock_guard<std::mutex> guard(m_deliveryLock);
        m_StreamBufferMap[handle] = buffer.get();
        m_pool.push_back(std::move(buffer));
        return m_pool.back().get();
    }
    // Cyclic buffers carry handle 0, because the library is not told of them and the delivery
    // finds them through the pool.
    auto buffer = std::make_unique<BufferModule>(this, memory, size, 0, privatePtr);
    // An allocation that failed announces nothing.
    if (buffer->get_bufferPtr() == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(m_deliveryLock);
    m_pool.push_back(std::move(buffer));
    return m_pool.back().get();
}

// Takes the buffer away in stages: from the library, so that it is no longer filled, then from the
// handle map, then from the event queues, and last from the pool, which destroys it. The two
// refusals with GC_ERR_RESOURCE_IN_USE come before any change here. The iterator found at the
// start is used at the end, so nothing in between may add to or remove from m_pool.
GC_ERROR StreamModule::revoke_buffer(BufferModule* buffer) {
    const auto found = std::find_if(m_pool.begin(), m_pool.end(), [&](const auto& b) { return b.get() == buffer; });
    if (found == m_pool.end()) return GC_ERR_INVALID_HANDLE;
    if (m_AcquisitionFlag) return GC_ERR_RESOURCE_IN_USE;
    if (m_type == StreamTypeQueued && is_open()) {
        if (VNFG_BufferRevoke(m_handle, buffer->get_handle()) == FGSTATUS_STREAM_IS_LOCKED)
            return GC_ERR_RESOURCE_IN_USE;
        std::lock_guard<std::mutex> guard(m_deliveryLock);
        const auto entry = m_StreamBufferMap.find(buffer->get_handle());
        // Erases the entry only if it still points to this buffer, so that a handle now mapped to
        // another buffer keeps its entry.
        if (entry != m_StreamBufferMap.end() && entry->second == buffer) m_StreamBufferMap.erase(entry);
    }
    {
        // An event's queue may still hold this buffer's pointer from a delivery; left there, it
        // would dangle after the erase below.
        std::lock_guard<std::mutex> guard(EventListLock());
        for (const auto& event : m_events) event->remove_event(buffer);
    }
    std::lock_guard<std::mutex> guard(m_deliveryLock);
    m_pool.erase(found);
    return GC_ERR_SUCCESS;
}

// Compares addresses and does not dereference the argument, so a consumer may pass a stale or
// made-up handle and simply gets false.
bool StreamModule::check_valid_buffer(const void* handle) const {
    if (handle == nullptr) return false;
    for (const auto& buffer : m_pool)
        if (static_cast<const void*>(buffer.get()) == handle) return true;
    return false;
}

// The index is a position in m_pool, not a lasting name: after the first of three buffers is
// revoked, the former index 1 answers to 0. An index past the end gives null.
BufferModule* StreamModule::get_buffer(uint64_t index) const {
    return index < m_pool.size() ? m_pool[index].get() : nullptr;
}

// Changes the tag and nothing else; the library is not told, and the buffer keeps its place in
// m_pool.
bool StreamModule::to_general_pool(BufferModule* b) {
    b->set_buffer_queue_type(BUFFER_QUEUE_TYPE::GENERAL);
    return true;
}
bool StreamModule::to_input_pool(BufferModule* b) {
    b->set_buffer_queue_type(BUFFER_QUEUE_TYPE::INPUT);
    return true;
}
FGSTATUS StreamModule::queue_to_input(BufferModule* b) {
    to_input_pool(b);
    return m_type == StreamTypeQueued ? VNFG_BufferToQueue(b->get_handle(), VN_ACQ_QUEUE_INPUT) : FGSTATUS_OK;
}
bool StreamModule::to_output_pool(BufferModule* b) {
    b->set_buffer_queue_type(BUFFER_QUEUE_TYPE::OUTPUT);
    return true;
}
bool StreamModule::isInInputPool(const BufferModule* b) const {
    return b->get_buffer_queue_type() == BUFFER_QUEUE_TYPE::INPUT;
}

// Applies one queue operation to every buffer of the pool, judging each by the tag it has when its
// turn comes. An operation that does not fit a buffer's tag leaves that buffer alone.
bool StreamModule::buffer_operation(int64_t operation) {
    EventModule* event = get_event(EVENT_NEW_BUFFER);
    // These operations take buffers out of the output pool, so their entries in the event would be
    // out of date. The flush comes before the loop because a buffer queued in the loop may be
    // filled at once, and its new entry must survive.
    if (event != nullptr && (operation == ACQ_QUEUE_OUTPUT_DISCARD || operation == ACQ_QUEUE_ALL_TO_INPUT ||
                             operation == ACQ_QUEUE_ALL_DISCARD))
        event->flush_all_events();
    const bool queued = m_type == StreamTypeQueued;
    for (const auto& owned : m_pool) {
        BufferModule* buffer = owned.get();
        const BUFFER_QUEUE_TYPE queue = buffer->get_buffer_queue_type();
        VNLOG(Poco::Message::PRIO_DEBUG,
              "Request operation '%s' for buffer 0x%p with handle=0x%lx, currently in queue=%s",
              OperationName(operation).c_str(), static_cast<void*>(buffer),
              static_cast<unsigned long>(buffer->get_handle()), QueueName(queue));
        switch (operation) {
        case ACQ_QUEUE_INPUT_TO_OUTPUT:
            if (queue == BUFFER_QUEUE_TYPE::INPUT) {
                if (queued) VNFG_BufferToQueue(buffer->get_handle(), VN_ACQ_QUEUE_OUTPUT);
                to_output_pool(buffer);
                // A call that already waits for an entry gets this one.
                if (event != nullptr) {
                    event->add_new_event(buffer);
                    event->set_event_signal();
                }
            }
            break;
        case ACQ_QUEUE_OUTPUT_DISCARD:
            if (queue == BUFFER_QUEUE_TYPE::OUTPUT) to_general_pool(buffer);
            break;
        // Takes output buffers too, unlike the next case: buffers tagged GENERAL, OUTPUT and INPUT
        // all end as INPUT here, while ACQ_QUEUE_UNQUEUED_TO_INPUT leaves the OUTPUT one with the
        // consumer.
        case ACQ_QUEUE_ALL_TO_INPUT:
            if (queue != BUFFER_QUEUE_TYPE::INPUT) queue_to_input(buffer);
            break;
        case ACQ_QUEUE_UNQUEUED_TO_INPUT:
            if (queue == BUFFER_QUEUE_TYPE::GENERAL) queue_to_input(buffer);
            break;
        case ACQ_QUEUE_ALL_DISCARD:
            if (queue != BUFFER_QUEUE_TYPE::GENERAL) to_general_pool(buffer);
            break;
        case kFlushAllEvents:
            if (event != nullptr) event->flush_all_events();
            break;
        default:
            VNLOG(Poco::Message::PRIO_ERROR, "Unsupported buffer queue operation %d", static_cast<int>(operation));
            VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error false (0x%X)", 0u);
            return false;
        }
    }
    return true;
}

// Answers a stream query from live state: the pool counts are made anew on each call by testing
// tags and fill states. An unknown type gives 0, which a caller cannot tell from a true zero.
uint64_t StreamModule::get_stream_info(uint32_t type) const {
    auto count = [this](auto predicate) {
        uint64_t n = 0;
        for (const auto& buffer : m_pool)
            if (predicate(*buffer)) ++n;
        return n;
    };
    switch (type) {
    case 0: return m_StreamDeliveredBuffers.load();
    // Adds the losses seen here to those the board reports: 3 frames that met no buffer and 2
    // dropped on the board give 5.
    case 1: return m_underruns.load() + board_dropped_frames();
    case 2: return m_pool.size();
    case 3:
        // Input buffers split by fill state between this count and the one for FILLING below, so
        // no buffer is in both and together they give the whole input pool.
        return count([](const BufferModule& b) {
            return b.get_buffer_queue_type() == BUFFER_QUEUE_TYPE::INPUT &&
                   b.get_buffer_state() != BUFFER_STATE_FILLING;
        });
    case 4: return count([](const BufferModule& b) { return b.get_buffer_queue_type() == BUFFER_QUEUE_TYPE::OUTPUT; });
    case 5:
        return count([](const BufferModule& b) {
            return b.get_buffer_queue_type() == BUFFER_QUEUE_TYPE::INPUT &&
                   b.get_buffer_state() == BUFFER_STATE_FILLING;
        });
    case 6: {
        // The setting GenTL.Stream.StreamPayloadSizeType picks the query: 1 asks for the size
        // fixed when the stream was created, any other value for the current one. A failed query
        // answers 0.
        size_t size = 0;
        size_t bytes = sizeof size;
        const VN_STREAM_INFO_CMD command =
            m_payloadSizeType == 1 ? VN_STREAM_INFO_PAYLOAD_SIZE : VN_STREAM_INFO_ACTUAL_PAYLOAD_SIZE;
        return VNFG_StreamGetInfo(m_handle, command, &size, &bytes, nullptr) == FGSTATUS_OK ? size : 0;
    }
    // Asks the grabber for its channel state and does not use m_AcquisitionFlag, so the answer can
    // differ from is_acquiring().
    case 7: return VNFG_GetGrabberValueEnum(m_parent->get_handle(), "CameraChannelState") == kChannelAcquiring ? 1 : 0;
    case 8: return 1;
    case 9: return 0;
    case 10: return m_bufferAllocMin;
    case 11: {
        // Consumers need a usable alignment in any case, so a failed query falls back to 16 rather
        // than 0.
        size_t alignment = 0;
        size_t bytes = sizeof alignment;
        return VNFG_StreamGetInfo(m_handle, VN_STREAM_INFO_BUF_ALIGNMENT, &alignment, &bytes, nullptr) == FGSTATUS_OK
                   ? alignment
                   : kDefaultAlignment;
    }
    default: return 0;
    }
}

uint64_t StreamModule::board_dropped_frames() const {
    // A closed stream has no handle the library could be asked about; it counts as having dropped
    // nothing.
    if (!is_open()) return 0;
    uint64_t dropped = 0;
    size_t size = sizeof dropped;
    return VNFG_StreamGetInfo(m_handle, VN_STREAM_INFO_DROPPED_FRAMES, &dropped, &size, nullptr) == FGSTATUS_OK
               ? dropped
               : 0;
}

// ---- events ------------------------------------------------------------------------------

bool StreamModule::check_valid_event(const void* handle) const {
    if (handle == nullptr) return false;
    for (const auto& event : m_events)
        if (static_cast<const void*>(event.get()) == handle) return true;
    return false;
}

// Takes no lock itself: set_new_event calls it with EventListLock() held, and locking a std::mutex
// again on the same thread is undefined behaviour.
EventModule* StreamModule::get_event(EVENT_TYPE type) const {
    for (const auto& event : m_events)
        if (event->get_event_type() == type) return event.get();
    return nullptr;
}

EventModule* StreamModule::set_new_event(EVENT_TYPE type) {
    std::lock_guard<std::mutex> guard(EventListLock());
    // The lookup and the insertion share one lock, so two simultaneous registrations cannot both
    // succeed. All ones is no event: IsValidPointer rejects it just like null, and callers must
    // test for it before use.
    if (get_event(type) != nullptr) return reinterpret_cast<EventModule*>(~static_cast<uintptr_t>(0));
    m_events.push_back(std::make_unique<EventModule>(this, type));
    EventModule* event = m_events.back().get();
    if (type == EVENT_NEW_BUFFER) m_newBufferEvent = event;
    return event;
}

// Takes the event off the list under the lock but destroys it after letting go, because
// destruction can wait for calls in progress and would hold up the event calls of every stream. A
// type that is not registered is ignored.
void StreamModule::delete_event(EVENT_TYPE type) {
    std::vector<std::unique_ptr<EventModule>> leaving;
    {
        std::lock_guard<std::mutex> guard(EventListLock());
        const auto found =
            std::find_if(m_events.begin(), m_events.end(), [&](const auto& e) { return e->get_event_type() == type; });
        if (found == m_events.end()) return;
        // Must be cleared before release_after_deliveries, so that a delivery starting later no
        // longer finds the event.
        if (m_newBufferEvent.load() == found->get()) m_newBufferEvent = nullptr;
        leaving.push_back(std::move(*found));
        m_events.erase(found);
        m_events.shrink_to_fit();
    }
    release_after_deliveries(leaving);
}

void StreamModule::destroy_events() {
    std::vector<std::unique_ptr<EventModule>> leaving;
    {
        std::lock_guard<std::mutex> guard(EventListLock());
        m_newBufferEvent = nullptr;
        // The swap empties the list in one step, so calls that search it afterwards find no event,
        // while the old ones live on in the local vector until they are released.
        leaving.swap(m_events);
    }
    release_after_deliveries(leaving);
}

// Expects events that are already off the list and no longer in m_newBufferEvent. Then a delivery
// either holds m_deliveryLock now and is waited for by the empty locked block, or starts later and
// loads null. The caller must hold neither lock.
void StreamModule::release_after_deliveries(std::vector<std::unique_ptr<EventModule>>& leaving) {
    // Their waiters wake with GC_ERR_ABORT.
    for (auto& event : leaving) event->Release();
    // A delivery that took an event before it left may still signal it:
    // it does so under m_deliveryLock.
    { const std::lock_guard<std::mutex> delivered(m_deliveryLock); }
    // Destruction waits until the calls that use an event left.
    leaving.clear();
}

// ---- close -------------------------------------------------------------------------------

void StreamModule::unregister_callback() {
    // Makes a repeated call harmless. The call must come while m_handle still names the stream,
    // since queued mode unregisters by that handle.
    if (!m_callbackRegistered) return;
    if (m_type == StreamTypeQueued)
        VNFG_StreamBufferCallbackUnregister(m_handle, &StreamModule::StreamCallbackImpl);
    else
        VNFG_CameraCallbackUnregister(m_parent->get_handle(), &StreamModule::CameraCallbackImpl);
    m_callbackRegistered = false;
}

void StreamModule::quiesce() {
    if (!is_open()) return;
    // Both tests are needed: the flag may already be down after an end report while the library
    // still holds the stream. The flag is cleared before the stop, so frames that arrive during it
    // are not delivered.
    if (m_AcquisitionFlag || LibraryStreamLocked(m_handle)) {
        m_AcquisitionFlag = false;
        VNFG_CameraStopAcquire_GenTL(m_parent->get_handle());
    }
    // A stop that the delivery thread runs by itself after the last frame
    // ends with the end-of-acquisition report; the library lets the stream
    // go after it.
    const auto deadline = std::chrono::steady_clock::now() + kReleaseWait;
    while (LibraryStreamLocked(m_handle) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // Comes after the wait, because the end report arrives through this same callback. The wait
    // gives up after kReleaseWait, and the callback is dropped in that case too.
    unregister_callback();
}

// Events go before the buffers because their queues point to buffers, and both go after quiesce,
// when deliveries have ended. The handle becomes kClosedStream right after the delete, so a second
// close does not delete the stream again.
bool StreamModule::close() {
    quiesce();
    destroy_events();
    m_pool.clear();
    m_AcquisitionFlag = false;
    if (is_open()) VNFG_StreamDelete(m_handle);
    m_handle = kClosedStream;
    m_StreamBufferMap.clear();
    return true;
}

// Keeps a running acquisition from filling the log with a pair of lines per frame. After a start,
// the first entry line and its exit line get debug level; that exit sets m_logFirstExitDone, and
// later lines drop to trace. A forced line, or one logged while not acquiring, gets debug level
// and resets the switch.
int StreamModule::check_log_output(bool exitLine, bool force) {
    if (force || !m_AcquisitionFlag) {
        m_logFirstExitDone = false;
        return Poco::Message::PRIO_DEBUG;
    }
    if (m_logFirstExitDone) return Poco::Message::PRIO_TRACE;
    if (exitLine) m_logFirstExitDone = true;
    return Poco::Message::PRIO_DEBUG;
}
