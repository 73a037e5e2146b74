#include "DeviceDiscovery.h"

#include "VNFGLib.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

constexpr int kMaxCameras = 16;
constexpr uint32_t kCoaXPressProtocol = 0;
constexpr uint8_t kGrabberRole = 1;
// The demo grabber's product (without the software-device prefix): its
// cameras are built in, found without discovery.
constexpr uint32_t kProductMask = 0xFFFF;
constexpr uint32_t kDemoGrabberProduct = 0x200;

}  // namespace

DeviceDiscovery::Kind DiscoveryKindOf(unsigned index) {
    VN_DEVICE_INFO info{};
    info.version = 3;
    if (VN_DeviceInfo(static_cast<int>(index), &info) != FGSTATUS_OK) return DeviceDiscovery::Kind::Bounded;
    const bool coaxpressGrabber = info.protocol == kCoaXPressProtocol && info.role == kGrabberRole &&
                                  (info.devicePid & kProductMask) != kDemoGrabberProduct;
    return coaxpressGrabber ? DeviceDiscovery::Kind::Complete : DeviceDiscovery::Kind::Bounded;
}

DeviceDiscovery::DeviceDiscovery(FGHANDLE grabber, Kind kind) : m_grabber(grabber), m_kind(kind) {}

DeviceDiscovery::~DeviceDiscovery() { Stop(); }

std::optional<DiscoveryResult> DeviceDiscovery::Update(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool unbounded = deadline == Clock::time_point::max();
    if (m_kind == Kind::Bounded || unbounded) {
        // A run in flight started before this update: its answer may be older
        // than the consumer asks for, and it ends now.
        if (m_inFlight) {
            VNLOG(Poco::Message::PRIO_INFORMATION, "The discovery run in flight ends: this update runs a new one");
            m_deadline.store(ScanDeadline::Ticks(Clock::now()));
        }
        AwaitIdle(lock);
        Start(m_kind == Kind::Bounded ? deadline : Clock::time_point::max());
        AwaitIdle(lock);
    } else {
        // A complete run goes on until it has found the cameras; a new one
        // starts once the last one's result is listed.
        if (!m_inFlight && !m_finished) Start(Clock::time_point::max());
        if (!m_changed.wait_until(lock, deadline, [this] { return !m_inFlight; }))
            VNLOG(Poco::Message::PRIO_INFORMATION, "Discovery goes on after the update's time-out");
    }
    std::optional<DiscoveryResult> result;
    result.swap(m_finished);
    return result;
}

std::optional<DiscoveryResult> DeviceDiscovery::Settle() {
    std::unique_lock<std::mutex> lock(m_mutex);
    AwaitIdle(lock);
    std::optional<DiscoveryResult> result;
    result.swap(m_finished);
    return result;
}

void DeviceDiscovery::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_deadline.store(ScanDeadline::Ticks(Clock::now()));
        m_changed.notify_all();
    }
    if (m_worker.joinable()) m_worker.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = false;
    m_requested = false;
    m_inFlight = false;
    m_finished.reset();
}

void DeviceDiscovery::Start(Clock::time_point deadline) {
    m_deadline.store(deadline == Clock::time_point::max() ? ScanDeadline::Unbounded() : ScanDeadline::Ticks(deadline));
    m_finished.reset();
    m_requested = true;
    m_inFlight = true;
    if (!m_worker.joinable()) m_worker = std::thread(&DeviceDiscovery::Work, this);
    m_changed.notify_all();
}

void DeviceDiscovery::AwaitIdle(std::unique_lock<std::mutex>& lock) {
    m_changed.wait(lock, [this] { return !m_inFlight; });
}

void DeviceDiscovery::Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_requested || m_stopping; });
        if (m_stopping) return;
        m_requested = false;
        lock.unlock();
        DiscoveryResult result = Run();
        lock.lock();
        m_inFlight = false;
        if (!m_stopping) m_finished = std::move(result);
        m_changed.notify_all();
    }
}

DiscoveryResult DeviceDiscovery::Run() const {
    // The scan's waits end at the run's deadline, also when Stop moves it.
    const ScanDeadline deadline(m_deadline);
    DiscoveryResult result;
    CAMHANDLE handles[kMaxCameras] = {};
    int count = kMaxCameras;
    result.scan = VNFG_UpdateCameraList(m_grabber, handles, &count);
    if (result.scan != FGSTATUS_OK) return result;
    if (count < 0 || count > kMaxCameras) count = 0;
    result.handles.assign(handles, handles + count);
    result.records.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        result.records[i].version = 0;
        result.info = VNFG_CameraInfo2(handles[i], &result.records[i]);
        if (result.info != FGSTATUS_OK) break;
    }
    return result;
}
