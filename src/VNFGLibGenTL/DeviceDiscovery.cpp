#include "DeviceDiscovery.h"

#include <algorithm>

#include "VNFGLib.h"
#include "VNLogger.h"
#include "cameras/CameraScan.h"

VNLOGGER_BIND_FILE();

namespace {

constexpr int kMaxCameras = 16;
// VNFG_GetPortStatus of a link that is not synchronised.
constexpr uint32_t kPortNotSynchronized = 0;

}  // namespace

// The grabber library knows how the grabber's cameras are found: a run that
// detects them by CoaXPress link discovery lists nothing when cut short,
// whichever board plays that grabber.
DeviceDiscovery::Kind DiscoveryKindOf(FGHANDLE grabber) {
    return ScanFindsCamerasByCxpLinkDiscovery(grabber) ? DeviceDiscovery::Kind::Complete
                                                       : DeviceDiscovery::Kind::Bounded;
}

DeviceDiscovery::DeviceDiscovery(FGHANDLE grabber, Kind kind) : m_grabber(grabber), m_kind(kind) {}

DeviceDiscovery::~DeviceDiscovery() { Stop(); }

std::optional<DiscoveryResult> DeviceDiscovery::Update(Clock::time_point deadline, const std::vector<CAMHANDLE>& open) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool unbounded = deadline == Clock::time_point::max();
    if (m_kind == Kind::Bounded || unbounded) {
        // A run in flight started before this update: its answer may be older
        // than the consumer asks for, and it ends now.
        if (m_inFlight) {
            VNLOG(Poco::Message::PRIO_INFORMATION, "The discovery run in flight ends: this update runs a new one");
            CutShort(lock);
        }
        Start(m_kind == Kind::Bounded ? deadline : Clock::time_point::max());
        AwaitIdle(lock);
        return TakeFinished();
    }
    if (!m_known) {
        // No run has completed on this grabber yet: the update waits for the
        // first one, since a quick answer would be an empty list.
        if (!m_inFlight && !m_finished) Start(Clock::time_point::max());
        if (m_inFlight)
            VNLOG(Poco::Message::PRIO_INFORMATION, "The update waits for the grabber's first discovery to complete");
        AwaitIdle(lock);
        return TakeFinished();
    }
    if (!m_known->handles.empty() && !m_inFlight && !m_finished) return Reconfirmed(open);
    // No camera known: a run goes on in the background until it has found the
    // cameras; a new one starts once the last one's result is listed.
    if (!m_inFlight && !m_finished) Start(Clock::time_point::max());
    if (!m_changed.wait_until(lock, deadline, [this] { return !m_inFlight; }))
        VNLOG(Poco::Message::PRIO_INFORMATION, "Discovery goes on after the update's time-out");
    return TakeFinished();
}

std::optional<DiscoveryResult> DeviceDiscovery::EndRun() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_inFlight) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "The discovery run in flight ends before the grabber's cameras change");
        CutShort(lock);
    }
    return TakeFinished();
}

std::optional<DiscoveryResult> DeviceDiscovery::Known() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_known;
}

bool DeviceDiscovery::ListedACamera() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_listedACamera;
}

void DeviceDiscovery::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_stopped = true;
        m_deadline.store(ScanDeadline::Ticks(Clock::now()));
        m_changed.notify_all();
    }
    if (m_worker.joinable()) m_worker.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = false;
    m_requested = false;
    m_inFlight = false;
    m_cut = false;
    m_finished.reset();
    // An update that asked for a run while the worker ended waits for it.
    m_changed.notify_all();
}

void DeviceDiscovery::Start(Clock::time_point deadline) {
    if (m_stopped) return;
    m_deadline.store(deadline == Clock::time_point::max() ? ScanDeadline::Unbounded() : ScanDeadline::Ticks(deadline));
    m_finished.reset();
    m_requested = true;
    m_inFlight = true;
    m_cut = false;
    if (!m_worker.joinable()) m_worker = std::thread(&DeviceDiscovery::Work, this);
    m_changed.notify_all();
}

void DeviceDiscovery::AwaitIdle(std::unique_lock<std::mutex>& lock) {
    m_changed.wait(lock, [this] { return !m_inFlight; });
}

void DeviceDiscovery::CutShort(std::unique_lock<std::mutex>& lock) {
    m_cut = true;
    m_deadline.store(ScanDeadline::Ticks(Clock::now()));
    AwaitIdle(lock);
}

std::optional<DiscoveryResult> DeviceDiscovery::TakeFinished() {
    std::optional<DiscoveryResult> result;
    result.swap(m_finished);
    if (result && result->Usable()) {
        m_known = *result;
        if (!result->handles.empty()) m_listedACamera = true;
    }
    return result;
}

DiscoveryResult DeviceDiscovery::Reconfirmed(const std::vector<CAMHANDLE>& open) {
    DiscoveryResult kept;
    for (size_t i = 0; i < m_known->handles.size(); ++i) {
        const CAMHANDLE camera = m_known->handles[i];
        uint32_t status = kPortNotSynchronized;
        const bool isOpen = std::find(open.begin(), open.end(), camera) != open.end();
        // A link whose state cannot be read is not taken for a lost camera.
        const bool linked = VNFG_GetPortStatus(m_grabber, m_known->records[i].masterLink, &status) != FGSTATUS_OK ||
                            status != kPortNotSynchronized;
        if (!isOpen && !linked) {
            VNLOG(Poco::Message::PRIO_INFORMATION, "The camera on link %u lost its link: it leaves the list",
                  static_cast<unsigned>(m_known->records[i].masterLink));
            continue;
        }
        kept.handles.push_back(camera);
        kept.records.push_back(m_known->records[i]);
    }
    m_known = kept;
    return kept;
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
        // A run cut short by a close or an open lists nothing: its result
        // would drop cameras that are there.
        if (!m_stopping && !m_cut) m_finished = std::move(result);
        m_cut = false;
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
