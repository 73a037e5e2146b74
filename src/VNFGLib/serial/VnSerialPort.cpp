/*
 * Buffers the bytes a camera sends and announces them to the application through callbacks run on
 * an event thread owned by the port. pushData appends to m_buffer and posts an event when the
 * buffer was empty; serialEventGenerator wakes, runs the callbacks and repeats the event while
 * bytes remain, and read takes bytes from the front. Writes bypass the buffer and go straight to
 * the bridge. m_mutex guards the buffer and the posting, m_callbacksLock the callback map. Init
 * starts the thread and connects; Release is final, and a released port cannot be initialised
 * again.
 */
#include "serial/VnSerialPort.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <vector>

#include "core/FGLibLogger.h"
#include "peThreadMessages.h"
#include "serial/SerialDeviceBridge.h"
#include "serial/SerialSettings.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

constexpr uint32_t kConnectRetryMs = 2;

// The serial ports' event threads still running. A port closed from one of
// its own callbacks leaves its thread detached, to end after its last log
// line; at process exit this waits (bounded) for such threads, so they never
// log into the logging library's teardown. Created with the first event
// thread, so it is destroyed before the loggers that thread uses.
class RunningSerialEventThreads {
public:
    // Upper bound on the exit delay when a detached thread is still stuck in a callback.
    static constexpr std::chrono::seconds kExitWait{2};

    void Started() {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_running;
    }
    void Ended() {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_running;
        // Notified with the lock held: the destructor cannot leave its wait, and so destroy
        // m_ended, until this call is done with it.
        m_ended.notify_all();
    }
    ~RunningSerialEventThreads() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ended.wait_for(lock, kExitWait, [this] { return m_running == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    uint32_t m_running = 0;
};

RunningSerialEventThreads& SerialEventThreads() {
    static RunningSerialEventThreads s_threads;
    return s_threads;
}

}  // namespace

// Both settings are read once here, so a changed value reaches only ports created later; the
// connect timeout is read at each Init.
VnSerialPort::VnSerialPort(uint32_t cameraHandle, uint32_t portIndex)
    : VnSerialAbstract(cameraHandle, portIndex),
      m_threadTerminationDelay(SerialConfSetting("SerialPort.ThreadTerminationDelay", 100)),
      m_logPriority(static_cast<int>(SerialConfSetting("LogLevel.Messages.SerialPortHandler", 8))) {}

VnSerialPort::~VnSerialPort() { Release(); }

bool VnSerialPort::StartEventThread() {
    // Lets Init be called again after a connect that timed out: the running thread is kept.
    if (m_eventThread.joinable()) return true;
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, m_logPriority, "serialEventThread creation for instance 0x%p",
               static_cast<void*>(this));
    // The thread must have its message queue before anything is posted to it.
    std::promise<uint32_t> started;
    std::future<uint32_t> id = started.get_future();
    // Set before the thread exists, because the loop ends at its first wake-up when it finds this
    // false.
    m_run = true;
    RunningSerialEventThreads& running = SerialEventThreads();
    // Counted before the thread is created, so the exit wait cannot overlook one that has not
    // begun to run.
    running.Started();
    // The counter is captured separately from `this` because Ended runs after the loop, when the
    // port may already be destroyed.
    m_eventThread = std::thread([this, &running, started = std::move(started)]() mutable {
        const uint32_t self = neosmart::peGetCurrentThreadId();
        // 0 reports that the queue could not be made; the same value in m_eventThreadId makes Post
        // send nothing.
        started.set_value(neosmart::peCreateWaitMsg(self) == 0 ? self : 0);
        serialEventGenerator();
        running.Ended();
    });
    m_eventThreadId = id.get();
    if (m_eventThreadId != 0) return true;
    VNLOG(Poco::Message::PRIO_ERROR, "The event thread of serial port %u of camera 0x%X has no message queue",
          m_portIndex, m_cameraHandle);
    m_run = false;
    // Joining leaves m_eventThread non-joinable, so a later Init starts a new thread.
    m_eventThread.join();
    return false;
}

uint32_t VnSerialPort::Init() {
    if (m_released || !StartEventThread()) return kSerialFailure;
    const uint32_t timeout = SerialConfSetting("SerialPort.ConnectTimeout", 500);
    const auto start = std::chrono::steady_clock::now();
    while (!m_connected) {
        // The result is ignored because the acknowledgement, which sets m_connected during this
        // call, is what counts.
        SerIPC_SerialPortConnect(m_cameraHandle, m_portIndex);
        if (m_connected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kConnectRetryMs));
        // Tested after an attempt, so even a timeout of 0 tries once. With the default 500 ms and
        // 2 ms pauses there are at most about 250 attempts. A failed Init leaves the event thread
        // running until Release.
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeout)) break;
    }
    return m_connected ? kSerialOk : kSerialFailure;
}

uint32_t VnSerialPort::Release() {
    // The first caller does the teardown. From here on, calls that test m_released fail, even
    // while the thread is still ending.
    if (m_released.exchange(true)) return kSerialOk;
    uint32_t thread = 0;
    {
        // No push posts to the thread once this section ends.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_run = false;
        thread = m_eventThreadId.exchange(0);
    }
    if (m_eventThread.joinable()) {
        // An idle thread waits without a time limit, so without this message the join below would
        // never return.
        if (thread != 0) neosmart::pePostThreadMsg(thread, Message(kStopCode));
        if (std::this_thread::get_id() == m_eventThread.get_id()) {
            // Closed from one of its own callbacks: the thread ends by itself
            // once the callback returns.
            m_eventThread.detach();
        } else {
            VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, m_logPriority, "Try to join serialEventGenerator");
            // Waits for a running callback and then for the termination delay, so the caller must
            // not hold a lock that a callback needs.
            m_eventThread.join();
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_callbacksLock);
        m_callbacks.clear();
    }
    const uint32_t result = SerIPC_SerialPortDisconnect(m_cameraHandle, m_portIndex);
    m_connected = false;
    return result;
}

uint32_t VnSerialPort::getNumBytesAvail(std::size_t& count) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_released) return kSerialFailure;
    count = m_buffer.size();
    return kSerialOk;
}

uint32_t VnSerialPort::flush() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_released) return kSerialFailure;
    m_buffer.clear();
    return kSerialOk;
}

uint32_t VnSerialPort::registerEventCallback(VNSP_EventCallback callback, void* context) {
    if (m_released) return kSerialFailure;
    std::lock_guard<std::mutex> lock(m_callbacksLock);
    // Registering a callback again replaces its context; it is still called once per event.
    m_callbacks[callback] = context;
    return kSerialOk;
}

uint32_t VnSerialPort::unregisterEventCallback(VNSP_EventCallback callback) {
    std::lock_guard<std::mutex> lock(m_callbacksLock);
    m_callbacks.erase(callback);
    return kSerialOk;
}

uint32_t VnSerialPort::read(char* buffer, unsigned* size, unsigned /*timeout*/) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_released) return kSerialFailure;
    // Never waits for more data, whatever the timeout: asking for 10 with 4 buffered gives 4, and
    // an empty buffer gives 0 with kSerialOk.
    const std::size_t taken = std::min<std::size_t>(*size, m_buffer.size());
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, m_logPriority, "Read data request=%u, acual=%zu", *size, taken);
    std::copy_n(m_buffer.begin(), taken, buffer);
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(taken));
    *size = static_cast<unsigned>(taken);
    return kSerialOk;
}

uint32_t VnSerialPort::write(char* buffer, unsigned* size, unsigned /*timeout*/) {
    if (m_released) return kSerialFailure;
    // The bridge takes all the bytes or reports a failure; *size stays as passed and the timeout
    // has no effect.
    return SerIPC_DataToDevice(m_cameraHandle, m_portIndex, buffer, *size);
}

uint32_t VnSerialPort::pushData(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    bool wasEmpty = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_released) return kSerialFailure;
        wasEmpty = m_buffer.empty();
        VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, m_logPriority, "Data arrived (%llu bytes). Empty=%d",
                   static_cast<unsigned long long>(size), wasEmpty ? 1 : 0);
        const std::size_t total = m_buffer.size() + size;
        if (total > kReceiveBufferLimit) {
            // Suppose the limit were 100 with 80 bytes buffered. Pushing 50 gives an excess of 30,
            // all taken from the buffer, leaving 50 + 50. Pushing 150 gives an excess of 130: the
            // 80 buffered bytes go and the push loses its first 50.
            const std::size_t excess = total - kReceiveBufferLimit;
            VNLOG(Poco::Message::PRIO_WARNING, "Camera 0x%x[Serial=%u]: dropping data(%lu bytes)", m_cameraHandle,
                  m_portIndex, static_cast<unsigned long>(excess));
            // The oldest bytes go: those buffered first, then the front of
            // this push.
            const std::size_t fromBuffer = std::min(excess, m_buffer.size());
            m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(fromBuffer));
            bytes += excess - fromBuffer;
            size -= excess - fromBuffer;
        }
        m_buffer.insert(m_buffer.end(), bytes, bytes + size);
        // Raised only on the change from empty; while older bytes are unread, issueEventCallback
        // keeps the event going, so posting for every push would only add duplicates.
        if (wasEmpty) Post(VNSP_EVENT_DATA_AVAILABLE);
    }
    return kSerialOk;
}

// Callers hold m_mutex, the lock under which Release zeroes the id, so nothing is posted to a
// thread that has been told to stop.
void VnSerialPort::Post(uint32_t code) {
    const uint32_t thread = m_eventThreadId.load();
    if (thread != 0) neosmart::pePostThreadMsg(thread, Message(code));
}

uint32_t VnSerialPort::issueEventCallback(int event) {
    if (event != VNSP_EVENT_DATA_AVAILABLE) return kSerialOk;
    std::vector<std::pair<VNSP_EventCallback, void*>> callbacks;
    {
        std::lock_guard<std::mutex> lock(m_callbacksLock);
        // Copied so that no lock is held while callbacks run, which lets a callback register,
        // unregister or close the port without deadlock. One unregistered during this round can
        // still be called from the copy.
        callbacks.assign(m_callbacks.begin(), m_callbacks.end());
    }
    for (const auto& [callback, context] : callbacks) {
        // Lives on the stack, so a callback must not keep the pointer after it returns.
        _VNSP_EVENT record{VNSP_EVENT_DATA_AVAILABLE, this};
        callback(context, &record);
    }
    // Stays 0 if a callback released the port, because getNumBytesAvail then fails without
    // touching it, and the event is not repeated.
    std::size_t left = 0;
    getNumBytesAvail(left);
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, m_logPriority, "Issue Event callback. Generate=%d", left > 0 ? 1 : 0);
    // The event repeats while bytes stay unread; without a callback there is
    // nobody to repeat it for, and the next push raises it again.
    if (left > 0 && !callbacks.empty()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        Post(VNSP_EVENT_DATA_AVAILABLE);
    }
    return kSerialOk;
}

void VnSerialPort::serialEventGenerator() {
    // The port may be gone when the loop ends (closed from a callback, its
    // last reference held by the loop): what follows the loop uses copies.
    const uint32_t self = neosmart::peGetCurrentThreadId();
    const uint32_t delay = m_threadTerminationDelay;
    const int priority = m_logPriority;
    for (;;) {
        int index = 0;
        const int woken = neosmart::peMsgWaitForMultipleEvents(nullptr, 0, false, neosmart::WAIT_INFINITE, index);
        // A timeout is treated like a normal wake-up; other errors end the loop. Checking m_run
        // here means a stop request runs no further callbacks.
        if ((woken != 0 && woken != ETIMEDOUT) || !m_run) break;
        std::set<uint32_t> codes;
        uint64_t message = 0;
        // Empties the queue in one go. The upper 32 bits tag the message and the lower 32 hold the
        // code; messages with another tag are discarded. The set merges repeats, so three queued
        // events with the same code cause one round of callbacks.
        while (neosmart::peGetWaitMsg(self, &message) == 1)
            if (message >> 32 == kEventMessage) codes.insert(static_cast<uint32_t>(message));
        // Holds the port through the callbacks, so closing it inside one does not destroy it under
        // the loop. An empty result means the last reference is gone, and the loop ends.
        std::shared_ptr<VnSerialAbstract> keep = weak_from_this().lock();
        if (!keep) break;
        for (uint32_t code : codes) issueEventCallback(static_cast<int>(code));
        // Tested while `keep` still holds the port; leaving the loop drops that reference, after
        // which no member may be touched.
        if (!m_run) break;
    }
    neosmart::peResetThreadMsgQueue(self);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, priority,
               "serialEventGenerator was successfully terminated after %zu msec", static_cast<std::size_t>(delay));
}
