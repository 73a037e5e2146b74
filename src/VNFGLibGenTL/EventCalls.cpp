// The event calls: registration, data, information, flush and kill.

#include <chrono>
#include <cstring>
#include <mutex>

#include "CallImplementations.h"
#include "BufferModule.h"
#include "EventModule.h"
#include "HandleChecks.h"
#include "InfoCalls.h"
#include "ProducerState.h"
#include "StreamModule.h"
#include "VNLogger.h"

// Lets a consumer register for the events of a data stream and fetch them. GCRegisterEvent has the
// stream create an EventModule, whose pointer becomes the event handle; GCUnregisterEvent removes
// it again by source and type. The calls that take an event handle first pin the module through
// HeldEvent, then act on it. EventGetData is the main path: it takes one entry, waiting either
// inside the module or in a loop here, as the stream's mode says, and reports an abort or a
// time-out if the wait ends without one.
VNLOGGER_BIND_FILE();

namespace {

// Finds and holds the event of a handle for the length of a call, so that a
// concurrent unregister or close destroys it only after the call has left.
class HeldEvent {
public:
    // The check and the hold happen under one EventListLock, so no other holder of that lock can
    // come between them. The lock is released when the constructor ends; from then on the hold
    // alone protects the event. A long wait in EventGetData therefore does not block other calls
    // from pinning events.
    HeldEvent(EVENT_HANDLE handle, const char* caller) {
        std::lock_guard<std::mutex> guard(EventListLock());
        m_result = check_event_handle(handle, caller, true);
        if (m_result != GC_ERR_SUCCESS) return;
        m_event = static_cast<EventModule*>(handle);
        m_event->hold();
    }
    // m_event is still null when the handle check failed, so unhold is called only where hold was.
    ~HeldEvent() {
        if (m_event != nullptr) m_event->unhold();
    }
    // A copy would call unhold a second time for a single hold.
    HeldEvent(const HeldEvent&) = delete;
    HeldEvent& operator=(const HeldEvent&) = delete;

    // Must be tested before the event is used: after a failed check m_event is null, and the two
    // operators below do not test it.
    GC_ERROR result() const { return m_result; }
    EventModule& operator*() const { return *m_event; }
    EventModule* operator->() const { return m_event; }

private:
    GC_ERROR m_result = GC_ERR_INVALID_HANDLE;
    EventModule* m_event = nullptr;
};

// exchange returns the previous value, so when several threads arrive together exactly one of them
// sees false and writes the message.
void LogOnce(std::atomic<bool>& done, const char* text) {
    if (done.exchange(true)) return;
    VNLOG(Poco::Message::PRIO_ERROR, "%s", text);
}

// Lets the priority be chosen at run time: PRIO_DEBUG is logged as debug, whatever else as trace.
// The level expression is evaluated once, which matters since callers pass a call to
// check_log_output.
#define EVENT_LOG(level, fmt, ...)                                                                   \
    do {                                                                                             \
        switch (level) {                                                                             \
        case Poco::Message::PRIO_DEBUG: VNLOG(Poco::Message::PRIO_DEBUG, fmt, ##__VA_ARGS__); break; \
        default: VNLOG(Poco::Message::PRIO_TRACE, fmt, ##__VA_ARGS__); break;                        \
        }                                                                                            \
    } while (0)

}  // namespace

namespace gentl_impl {

// Accepts only a data stream as source and only EVENT_NEW_BUFFER or EVENT_REMOTE_DEVICE as type;
// the rest ends in GC_ERR_NOT_IMPLEMENTED. *phEvent is set to null once the source is accepted, so
// the later failures leave null in it.
GC_ERROR GCRegisterEvent(EVENTSRC_HANDLE hModule, EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter GCRegisterEvent, source handle=0x%p, event type=%d", hModule,
          iEventID);
    GENTL_REQUIRE_INIT();
    if (hModule == nullptr) return GC_ERR_INVALID_HANDLE;
    if (!IsValidPointer(phEvent)) GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    const TL_HANDLE_TYPE kind = check_port_handle_device(hModule);
    if (kind != TL_HANDLE_DATASTREAM) {
        VNLOG(Poco::Message::PRIO_ERROR, "Request not implemented for handle=%s", port_handle_to_string(kind));
        GENTL_EXIT_ERROR(GC_ERR_NOT_IMPLEMENTED);
    }
    *phEvent = nullptr;
    if (iEventID != EVENT_NEW_BUFFER && iEventID != EVENT_REMOTE_DEVICE) {
        VNLOG(Poco::Message::PRIO_ERROR, "handle=%s", port_handle_to_string(kind));
        GENTL_EXIT_ERROR(GC_ERR_NOT_IMPLEMENTED);
    }
    StreamModule* stream = FindStream(hModule);
    EventModule* event = stream->set_new_event(iEventID);
    // set_new_event answers in three ways: null when no event could be set, an address with all
    // bits set when one of this type is already there, and otherwise the new event. The all-ones
    // value is a marker to compare with and must not be dereferenced.
    const EventModule* existing = reinterpret_cast<EventModule*>(~static_cast<uintptr_t>(0));
    // The remote-device event is never fed: its refusals are only information.
    const bool remoteDevice = iEventID == EVENT_REMOTE_DEVICE;
    if (event == nullptr) {
        if (remoteDevice) {
            VNLOG(Poco::Message::PRIO_INFORMATION,
                  "GCRegisterEvent GC_ERR_NOT_AVAILABLE - wasn't able to set event for handle=%s",
                  port_handle_to_string(kind));
            return GC_ERR_NOT_AVAILABLE;
        }
        VNLOG(Poco::Message::PRIO_ERROR,
              "GCRegisterEvent GC_ERR_NOT_AVAILABLE - wasn't able to set event for handle=%s",
              port_handle_to_string(kind));
        GENTL_EXIT_ERROR(GC_ERR_NOT_AVAILABLE);
    }
    // The caller gets GC_ERR_SUCCESS and the handle of the existing event, although the log text
    // names GC_ERR_RESOURCE_IN_USE. Registering the same type twice thus yields one event, not
    // two.
    if (event == existing) {
        *phEvent = stream->get_event(iEventID);
        if (remoteDevice)
            VNLOG(Poco::Message::PRIO_INFORMATION,
                  "GCRegisterEvent GC_ERR_RESOURCE_IN_USE - event was already set for handle=%s",
                  port_handle_to_string(kind));
        else
            VNLOG(Poco::Message::PRIO_WARNING,
                  "GCRegisterEvent GC_ERR_RESOURCE_IN_USE - event was already set for handle=%s",
                  port_handle_to_string(kind));
        return GC_ERR_SUCCESS;
    }
    *phEvent = event;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit GCRegisterEvent, handle=0x%p", static_cast<void*>(event));
    return GC_ERR_SUCCESS;
}

// Only EVENT_NEW_BUFFER on a data stream can be unregistered. The handle is judged first, so a bad
// handle reports GC_ERR_INVALID_HANDLE whatever the event type.
GC_ERROR GCUnregisterEvent(EVENTSRC_HANDLE hModule, EVENT_TYPE iEventID) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter GCUnregisterEvent, source handle=0x%p, event id= %d", hModule,
          iEventID);
    GENTL_REQUIRE_INIT();
    const TL_HANDLE_TYPE kind = check_port_handle_device(hModule);
    if (kind == TL_HANDLE_INVALID) return GC_ERR_INVALID_HANDLE;
    if (iEventID == EVENT_NEW_BUFFER) {
        if (kind != TL_HANDLE_DATASTREAM) return GC_ERR_NOT_IMPLEMENTED;
        StreamModule* stream = FindStream(hModule);
        // Without a registered event there is nothing to delete, and the caller is told so with
        // GC_ERR_NOT_INITIALIZED.
        if (stream->get_event(EVENT_NEW_BUFFER) == nullptr) return GC_ERR_NOT_INITIALIZED;
        stream->delete_event(EVENT_NEW_BUFFER);
        VNLOG(Poco::Message::PRIO_INFORMATION, "Exit GCUnregisterEvent");
        return GC_ERR_SUCCESS;
    }
    VNLOG(Poco::Message::PRIO_ERROR, "handle=%s", port_handle_to_string(kind));
    GENTL_EXIT_ERROR(GC_ERR_NOT_IMPLEMENTED);
}

GC_ERROR EventFlush(EVENT_HANDLE hEvent) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter EventFlush");
    GENTL_REQUIRE_INIT();
    HeldEvent event(hEvent, "EventFlush");
    if (event.result() != GC_ERR_SUCCESS) return event.result();
    event->flush_all_events();
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit EventFlush");
    return GC_ERR_SUCCESS;
}

// Can run while another thread waits in EventGetData on the same event, since HeldEvent keeps no
// lock during a call. The polling loop there checks is_skip_required on each pass and returns
// GC_ERR_ABORT.
GC_ERROR EventKill(EVENT_HANDLE hEvent) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter EventKill, event handle=0x%p", hEvent);
    GENTL_REQUIRE_INIT();
    HeldEvent event(hEvent, "EventKill");
    if (event.result() != GC_ERR_SUCCESS) return event.result();
    event->skip_next_event();
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit EventKill");
    return GC_ERR_SUCCESS;
}

// Checks come in a fixed order: the handle, the size, then the null buffer that means discard.
// Only after these does the wait begin.
GC_ERROR EventGetData(EVENT_HANDLE hEvent, void* pBuffer, size_t* piSize, uint64_t iTimeout) {
    GENTL_REQUIRE_INIT();
    HeldEvent event(hEvent, "EventGetData");
    if (event.result() != GC_ERR_SUCCESS) return event.result();
    StreamModule* stream = event->get_parent();
    EVENT_LOG(stream->check_log_output(false, false),
              "Enter EventGetData, handle=0x%p, buffer size=%d, timeout=%lu msec", hEvent,
              IsValidPointer(piSize) ? static_cast<int>(*piSize) : 0, static_cast<unsigned long>(iTimeout));
    if (!IsValidPointer(piSize)) return GC_ERR_INVALID_PARAMETER;
    const size_t dataSize = event->get_event_data_size();
    // Refusing a short buffer before the queue is touched means no entry is lost: the caller reads
    // the wanted size from *piSize and calls again. The test also covers the discard case, so
    // *piSize must be large enough even when pBuffer is null.
    if (*piSize < dataSize) {
        *piSize = dataSize;
        VNLOG(Poco::Message::PRIO_DEBUG, "EventGetData - GC_ERR_BUFFER_TOO_SMALL, wanted size=%d",
              static_cast<int>(dataSize));
        return GC_ERR_BUFFER_TOO_SMALL;
    }
    if (pBuffer == nullptr) {
        // Discards the next entry without waiting; its buffer leaves the output queue.
        if (event->get_event_type() == EVENT_NEW_BUFFER) {
            BufferModule* buffer = nullptr;
            // An empty queue is no error here: take_buffer then gives nothing, and the call still
            // returns GC_ERR_SUCCESS.
            if (event->take_buffer(&buffer)) buffer->get_parent()->to_general_pool(buffer);
        } else {
            event->get_event_data(nullptr);
        }
        VNLOG(Poco::Message::PRIO_DEBUG, "EventGetData, pBuffer is NULL, discard next event");
        return GC_ERR_SUCCESS;
    }
    // Counted as waiting until the entry or the end of the wait.
    struct Waiting {
        EventModule& module;
        explicit Waiting(EventModule& waiting) : module(waiting) { module.waiting_begins(); }
        // Runs on every return below, be it data, abort or time-out. Since waiting is declared
        // after event, it is destroyed first, so waiting_ends still acts on a held module.
        ~Waiting() { module.waiting_ends(); }
    } waiting(*event);
    // In signaled mode the module does the waiting and gets the whole timeout. Otherwise this call
    // polls the queue and measures the time itself.
    if (stream->isSignaledEventMode()) {
        const GC_ERROR waited = event->get_event_data(pBuffer, iTimeout);
        if (waited == GC_ERR_ABORT) {
            // Static, so the message appears once for the whole process, not once per event or
            // stream. The time-out branch has a flag of its own, so neither message suppresses the
            // other.
            static std::atomic<bool> logged{false};
            LogOnce(logged, "EventGetData GC_ERR_ABORT");
            return GC_ERR_ABORT;
        }
        // Whatever the module returns besides success and abort reaches the consumer as
        // GC_ERR_TIMEOUT.
        if (waited != GC_ERR_SUCCESS) {
            static std::atomic<bool> logged{false};
            LogOnce(logged, "Timeout has passed but no data has arrive during this time");
            return GC_ERR_TIMEOUT;
        }
    } else {
        // A steady clock keeps the time-out right when the system time is changed during the wait.
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            // Tested before the queue, so a kill or a release wins over an entry that is ready.
            if (event->is_skip_required() || event->is_release_required()) {
                VNLOG(Poco::Message::PRIO_DEBUG, "EventGetData GC_ERR_ABORT");
                return GC_ERR_ABORT;
            }
            // The queue is tried before the time is compared, so a timeout of 0 still takes an
            // entry that is already there. With a timeout of 5, passes at 0 to 4 elapsed
            // milliseconds go round again, and the first empty pass at 5 or more gives up.
            if (event->get_event_data(pBuffer)) break;
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            if (static_cast<uint64_t>(elapsed) >= iTimeout) {
                VNLOG(Poco::Message::PRIO_DEBUG,
                      "EventGetData - GC_ERR_TIMEOUT, event was signaled but no data can be retreived after timeout");
                return GC_ERR_TIMEOUT;
            }
        }
    }
    *piSize = dataSize;
    if (event->get_event_type() == EVENT_NEW_BUFFER) {
        EVENT_NEW_BUFFER_DATA data;
        // Copied into a local because the consumer's buffer is plain memory that need not be
        // aligned for the structure. The log line casts both pointers to unsigned, so on a 64-bit
        // system 0x1A2B3C4D5E shows as 0x2B3C4D5E.
        std::memcpy(&data, pBuffer, sizeof data);
        EVENT_LOG(stream->check_log_output(true, false), "Exit EventGetData, buffer handle=0x%X, private=0x%X ",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(data.BufferHandle)),
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(data.pUserPointer)));
    } else {
        EVENT_LOG(stream->check_log_output(true, false), "Exit EventGetData");
    }
    return GC_ERR_SUCCESS;
}

GC_ERROR EventGetInfo(EVENT_HANDLE hEvent, EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                      size_t* piSize) {
    VNLOG(Poco::Message::PRIO_DEBUG, "Enter EventGetInfo, handle=0x%p, info=%d", hEvent, iInfoCmd);
    GENTL_REQUIRE_INIT();
    if (!IsValidPointer(piType) || !IsValidPointer(piSize) || (pBuffer != nullptr && *piSize == 0))
        GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    HeldEvent event(hEvent, "EventGetInfo");
    if (event.result() != GC_ERR_SUCCESS) return event.result();
    InfoAnswer answer;
    switch (iInfoCmd) {
    case EVENT_EVENT_TYPE:
        answer = InfoAnswer::Number(INFO_DATATYPE_INT32, static_cast<uint32_t>(event->get_event_type()));
        break;
    case EVENT_NUM_IN_QUEUE: answer = InfoAnswer::Number(INFO_DATATYPE_SIZET, event->get_queued_events_num()); break;
    case EVENT_NUM_FIRED: answer = InfoAnswer::Number(INFO_DATATYPE_UINT64, event->get_events_total()); break;
    // Both commands give the size that EventGetData demands, so a consumer can allocate its buffer
    // from either.
    case EVENT_SIZE_MAX:
    case EVENT_INFO_DATA_SIZE_MAX:
        answer = InfoAnswer::Number(INFO_DATATYPE_SIZET, event->get_event_data_size());
        break;
    // An unknown command leaves the answer as it was constructed, and WriteInfo decides what the
    // caller gets back.
    default: break;
    }
    const GC_ERROR result = WriteInfo("EventGetInfo", answer, piType, pBuffer, piSize);
    if (result != GC_ERR_SUCCESS) GENTL_INFO_FAILURE(result, iInfoCmd, answer);
    VNLOG(Poco::Message::PRIO_DEBUG, "Exit EventGetInfo");
    return GC_ERR_SUCCESS;
}

// EVENT_DATA_VALUE is handled entirely within its case, as it copies raw data; the other commands
// fill an InfoAnswer and share the WriteInfo path at the end.
GC_ERROR EventGetDataInfo(EVENT_HANDLE hEvent, const void* pInBuffer, size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd,
                          INFO_DATATYPE* piType, void* pOutBuffer, size_t* piOutSize) {
    VNLOG(Poco::Message::PRIO_DEBUG, "Enter EventGetDataInfo, handle=0x%p, info=%d", hEvent, iInfoCmd);
    GENTL_REQUIRE_INIT();
    if (!IsValidPointer(piType) || !IsValidPointer(piOutSize) || (pOutBuffer != nullptr && *piOutSize == 0))
        GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    HeldEvent event(hEvent, "EventGetDataInfo");
    if (event.result() != GC_ERR_SUCCESS) return event.result();
    InfoAnswer answer;
    switch (iInfoCmd) {
    case EVENT_DATA_ID: answer = InfoAnswer::String(event->GetModuleId()); break;
    case EVENT_DATA_VALUE: {
        // The value comes from the event data the consumer passes in; no
        // queue entry is taken.
        const size_t dataSize = event->get_event_data_size();
        *piType = INFO_DATATYPE_PTR;
        // The input is checked before the size query below, so even a caller that only wants the
        // size must pass event data of full length. *piType is already set by then.
        if (!IsValidPointer(pInBuffer) || iInSize < dataSize || dataSize == 0)
            GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
        if (pOutBuffer == nullptr) {
            *piOutSize = dataSize;
            return GC_ERR_SUCCESS;
        }
        if (*piOutSize < dataSize) {
            *piOutSize = dataSize;
            VNLOG(Poco::Message::PRIO_WARNING, "EventGetDataInfo - GC_ERR_BUFFER_TOO_SMALL, wanted size=%d",
                  static_cast<int>(dataSize));
            return GC_ERR_BUFFER_TOO_SMALL;
        }
        std::memcpy(pOutBuffer, pInBuffer, dataSize);
        *piOutSize = dataSize;
        VNLOG(Poco::Message::PRIO_DEBUG, "Exit EventGetDataInfo");
        return GC_ERR_SUCCESS;
    }
    // The number is the address of the event module, the same value as its handle. The &* goes
    // through HeldEvent's operator, so it yields the module's address and not that of the local
    // holder.
    case EVENT_DATA_NUMID:
        answer = InfoAnswer::Number(INFO_DATATYPE_UINT64, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&*event)));
        break;
    default: break;
    }
    const GC_ERROR result = WriteInfo("EventGetDataInfo", answer, piType, pOutBuffer, piOutSize);
    if (result != GC_ERR_SUCCESS) GENTL_INFO_FAILURE(result, iInfoCmd, answer);
    VNLOG(Poco::Message::PRIO_DEBUG, "Exit EventGetDataInfo");
    return GC_ERR_SUCCESS;
}

#undef EVENT_LOG

}  // namespace gentl_impl
