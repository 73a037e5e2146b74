#pragma once

// Camera discovery of one grabber, run on a worker thread of its own. A run
// detects the cameras of the grabber (VNFG_UpdateCameraList) and reads their
// descriptions (VNFG_CameraInfo2) into a DiscoveryResult; it never touches a
// device list, which only the consumer's calls change from a finished run's
// result. The consumer's calls and the worker meet here only.
//
// A grabber's discovery belongs to the producer, not to an interface or
// system handle (GrabberDiscoveries.h): the last listed result stays known
// across IFClose and TLClose, so that the next interface opened on the
// grabber lists it and opens its cameras without detecting them again.
//
// Two kinds of run, by what the grabber's discovery gives when cut short:
// - bounded (Camera Link HS, 10GigE, the demo grabber's built-in cameras):
//   the cameras that answered by then. The run gets the update's deadline
//   and the update waits for it.
// - complete (cameras found by CoaXPress link discovery, whatever board
//   plays the grabber): nothing, since the cameras need their power-up wait
//   and the connection monitor publishes only when it completes. The first
//   update waits for the first run to complete, whatever its time-out: a
//   listed camera is worth more than a quick empty list. Once a run has
//   listed cameras, later updates re-confirm them from their links' state,
//   at once, instead of detecting again (which would reset their records and
//   power the empty links up again). While no camera is known, updates keep
//   a run going in the background and list its result once it finished.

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

    bool Usable() const { return scan == FGSTATUS_OK && info == FGSTATUS_OK; }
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
    FGHANDLE grabber() const { return m_grabber; }

    // A device-list update that returns by `deadline` (none: Clock's max):
    // the result to list, or none to leave the list as it is. Without a
    // deadline, and on a bounded grabber, the result is that of a run started
    // by this call; a run still in flight from an earlier update ends first.
    // Cameras of `open` are listed whatever their links' state.
    std::optional<DiscoveryResult> Update(Clock::time_point deadline, const std::vector<CAMHANDLE>& open);
    // Ends a run in flight at once, before a call opens or closes cameras of
    // the grabber: the run's result is dropped (cut short, it lists nothing)
    // and the known cameras' records stay as they are. Returns the result of
    // a run that finished before and is not listed yet, if any.
    std::optional<DiscoveryResult> EndRun();
    // The last listed result: what a newly opened interface lists.
    std::optional<DiscoveryResult> Known() const;
    // Whether a listed result ever named a camera: a device id that is not
    // listed now is then one the grabber lost, not one never looked for.
    bool ListedACamera() const;
    // Ends a run in flight at once (its deadline moves to now) and waits for
    // the worker to end; the run's result is dropped. No run starts after:
    // later updates list nothing new.
    void Stop();

private:
    // Starts a run that ends by `deadline`; under m_mutex.
    void Start(Clock::time_point deadline);
    // Waits until no run is in flight; under m_mutex through `lock`.
    void AwaitIdle(std::unique_lock<std::mutex>& lock);
    // Ends the run in flight (its result dropped) and waits for it; under
    // m_mutex through `lock`.
    void CutShort(std::unique_lock<std::mutex>& lock);
    // The finished run's result, which becomes the known one when usable;
    // under m_mutex.
    std::optional<DiscoveryResult> TakeFinished();
    // The known cameras whose links are still up, or in `open`; under
    // m_mutex, with no run in flight.
    DiscoveryResult Reconfirmed(const std::vector<CAMHANDLE>& open);
    void Work();
    DiscoveryResult Run() const;

    const FGHANDLE m_grabber;
    const Kind m_kind;
    // The running scan's deadline, moved to now by Stop and CutShort.
    ScanDeadline::Moving m_deadline{ScanDeadline::Unbounded()};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_requested = false;
    bool m_inFlight = false;
    bool m_stopping = false;
    bool m_stopped = false;                     // by Stop, for good
    bool m_cut = false;                         // the run in flight was cut short
    std::optional<DiscoveryResult> m_finished;  // the last run's, until listed
    std::optional<DiscoveryResult> m_known;     // the last listed one
    bool m_listedACamera = false;
    std::thread m_worker;
};

// The kind of run the open grabber `grabber` gets.
DeviceDiscovery::Kind DiscoveryKindOf(FGHANDLE grabber);
