#pragma once

// Camera discovery of one open interface, run on a worker thread of its own.
// A run detects the cameras of the grabber (VNFG_UpdateCameraList) and reads
// their descriptions (VNFG_CameraInfo2) into a DiscoveryResult; it never
// touches the device list, which only the consumer's calls change from a
// finished run's result. The consumer's calls and the worker meet here only.
//
// Two kinds of run, by what the grabber's discovery gives when cut short:
// - bounded (Camera Link HS, 10GigE, the demo grabber): the cameras that
//   answered by then. The run gets the update's deadline and the update
//   waits for it.
// - complete (CoaXPress): nothing, since the cameras need their power-up
//   wait and the connection monitor publishes only when it completes. The
//   run has no deadline and goes on after the update that started it has
//   returned; the next updates take its result once it finished.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "VNFGCameraInfo.h"
#include "VNFGLibTypes.h"
#include "cameras/ScanDeadline.h"

// What one discovery run found.
struct DiscoveryResult {
    FGSTATUS scan = FGSTATUS_OK;  // of the detection
    FGSTATUS info = FGSTATUS_OK;  // of the first description that failed
    std::vector<CAMHANDLE> handles;
    std::vector<VNFGCAMERA_INFO2> records;
};

class DeviceDiscovery {
public:
    using Clock = ScanDeadline::Clock;
    enum class Kind { Bounded, Complete };

    DeviceDiscovery(FGHANDLE grabber, Kind kind);
    // Ends a run in flight (Stop).
    ~DeviceDiscovery();
    DeviceDiscovery(const DeviceDiscovery&) = delete;
    DeviceDiscovery& operator=(const DeviceDiscovery&) = delete;

    Kind kind() const { return m_kind; }

    // A device-list update that returns by `deadline` (none: Clock's max):
    // the result to list, or none when no run finished by then. Without a
    // deadline, and on a bounded grabber, the result is that of a run started
    // by this call; a run still in flight from an earlier update ends first.
    std::optional<DiscoveryResult> Update(Clock::time_point deadline);
    // Waits for a run in flight; the result not listed yet, if any.
    std::optional<DiscoveryResult> Settle();
    // Ends a run in flight at once (its deadline moves to now) and waits for
    // the worker to end; the run's result is dropped.
    void Stop();

private:
    // Starts a run that ends by `deadline`; under m_mutex.
    void Start(Clock::time_point deadline);
    // Waits until no run is in flight; under m_mutex through `lock`.
    void AwaitIdle(std::unique_lock<std::mutex>& lock);
    void Work();
    DiscoveryResult Run() const;

    const FGHANDLE m_grabber;
    const Kind m_kind;
    // The running scan's deadline, moved to now by Stop.
    ScanDeadline::Moving m_deadline{ScanDeadline::Unbounded()};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_requested = false;
    bool m_inFlight = false;
    bool m_stopping = false;
    std::optional<DiscoveryResult> m_finished;  // the last run's, until listed
    std::thread m_worker;
};

// The kind of run the grabber of scan index `index` gets.
DeviceDiscovery::Kind DiscoveryKindOf(unsigned index);
