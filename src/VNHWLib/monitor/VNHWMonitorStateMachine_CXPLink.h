#pragma once

// One host link of a CoaXPress grabber during camera discovery. The machine
// resets the camera behind the link, brings the link up at a discovery
// speed, checks that a CoaXPress device answers and learns whether the link
// carries the camera's master connection or an extension. Later steps,
// chosen by the discovery coordinator, apply the master's default
// connection configuration or bring an extension up again at the master's
// speed. The machine does not tick by itself: the coordinator runs it once
// in each of its own ticks and moves it between phases by setting its
// fields and state directly.

#include <cstdint>
#include <set>

#include "VNHWMonitorStateMachine_Abstract.h"
#include "VNHWStatus.h"

// CoaXPress bit-rate codes.
enum HW_CXP_LINK_SPEED : uint32_t {
    CXP_SPEED_NONE = 0,
    CXP_SPEED_1_25 = 0x28,
    CXP_SPEED_2_5 = 0x30,
    CXP_SPEED_3_125 = 0x38,
    CXP_SPEED_5 = 0x40,
    CXP_SPEED_6_25 = 0x48,
    CXP_SPEED_10 = 0x50,
    CXP_SPEED_12_5 = 0x58,
};

// "1.25 Gbps" .. "12.5 Gbps", "0.00 PBpns" for 0, "Wrong speed" otherwise.
const char* CxpLinkSpeedName(uint32_t speed);

enum class LinkState : uint32_t {
    SKIPPED = 0,                    // not monitored
    UNKNOWN = 1,                    // monitored, not yet reset
    UNKNOWN_ERROR = 2,              // failed
    INITIAL_RESET_FAILED = 3,       // the camera reset could not be written
    DEVICE_LINKCONFIG_FAILED = 4,   // the connection configuration could not be written
    HOST_LINK_ID_FAILED = 5,        // the master host link id could not be read twice alike
    INITIAL_RESET = 6,              // reset done, discovery in progress
    DEVICE_LINKCONFIG_4MASTER = 7,  // master configured, waiting for its link
    LINKCONFIG_RESYNC = 8,          // synchronising again at a candidate speed
    DISCONNECTED = 9,               // no camera found
    DETECTED = 10,                  // a camera answers on the link
};
const char* LinkStateName(LinkState state);

enum class LinkRole : uint32_t {
    UNKNOWN = 0,
    MASTER = 1,  // the camera's connection 0
    SLAVE = 2,   // an extension connection
    IDLE = 3,    // a connection beyond the number the camera uses
};
const char* LinkRoleName(LinkRole role);

// Waits and time-outs of the link machines, from the
// "VNHWLib.CXPLinks.ConnectionsMonitor.*" and
// "VNHWLib.CXPLinks.HostRegsLinkTimeout.*" settings.
struct CXPLinkTimings {
    uint32_t postResetWaitMs = 200;  // 0: no wait after a reset or configuration
    uint32_t linkSynchronizedWaitMs = 400;
    uint32_t linkResynchronizeWaitMs = 100;
    uint32_t magicNumberReadMaxAttempts = 3;
    uint32_t magicNumberReadRetryWaitMs = 100;
    bool applyMasterConfigDefaultSpeedChange = true;
    bool postMasterLinkConfigSpeedChange = true;
    uint32_t deviceResetTimeoutMs = 10;
    uint32_t deviceNewSpeedTimeoutMs = 10;

    // Reads the settings, writing missing keys with their defaults.
    static CXPLinkTimings Read();
};

class CXPLinkStateMachine : public VNHWMonitorStateMachinePimpl_Base {
public:
    static constexpr uint32_t kLinkIdNotRead = 0xFFFFFFFF;
    static constexpr uint32_t kLinkIdNotMonitored = 0xFFFF;
    static constexpr uint32_t kHostLinkIdNotRead = 0xFFFF;
    static constexpr uint32_t kMaxCameraLinkId = 15;
    // Synchronisations without a good magic number before the link is given up.
    static constexpr uint32_t LINK_UP_RETRIES = 5;

    // A monitored link starts in InitialReset; another one stays finished
    // and SKIPPED.
    CXPLinkStateMachine(VNHW_HANDLE_STRUCT& device, uint32_t link, bool monitored, const CXPLinkTimings& timings);

    // Nothing for a SKIPPED link; else one tick of the current state.
    void ReadInput(VNHWMonitorClock::time_point tick) override;

    // States.
    void InitialReset();
    void PostReset();
    void WaitForLinkSynchronized();
    void ReadingMagicNumber();
    void WaitAndResync();
    void DetectLinkRole();
    void Topology();
    void ApplyMasterConfigDefault();
    void PostMasterLinkConfig();
    void DoingResync();

    // Operations the coordinator runs on a finished link.
    void DoReadCameraLinkID();
    void DoSendHostLinkID();
    // Writes the camera's default connection configuration; with
    // checkSupported false the speed found by discovery replaces the
    // camera's. Returns the link state, or the failure it met.
    LinkState DoApplyMasterConfigDefault(bool checkSupported);

    // Restarts discovery of a link that is not SKIPPED.
    void Restart();
    // Sets the link up for re-synchronisation at `candidates`, the post-reset
    // wait counting from `start`.
    void StartResync(const std::set<uint32_t>& candidates, VNHWMonitorClock::time_point start);
    // Drops the link from the result.
    void Drop();
    // Ends the machine in `state`.
    void FinishWith(LinkState state);

    uint32_t Speed16() const { return ConfigLinkDefault & 0xFFFF; }

    const uint32_t link;
    LinkState linkState = LinkState::UNKNOWN;
    LinkRole linkRole = LinkRole::UNKNOWN;
    uint32_t ConfigLinkDefault = 0;
    uint32_t ConfigLinkActual = 0;
    uint32_t HostLinkId1 = kHostLinkIdNotRead;
    uint32_t HostLinkId2 = kHostLinkIdNotRead;
    uint32_t m_CameraLinkId = kLinkIdNotRead;
    VNHWMonitorClock::time_point resetTime;
    VNHWMonitorClock::time_point resyncStart;
    VNHWMonitorClock::time_point syncWaitStart;
    VNHWMonitorClock::time_point resyncRequestTime;
    VNHWMonitorClock::time_point masterConfigTime;
    VNHWMonitorClock::time_point lastMagicFailure;
    uint32_t discoverySpeed = CXP_SPEED_NONE;
    uint32_t currentSpeed = CXP_SPEED_NONE;
    uint32_t magicAttempts = 0;
    uint32_t LinkSyncronizedCount = 0;
    std::set<uint32_t> candidateSpeeds;
    std::set<uint32_t>::const_iterator candidate;

private:
    // Whole milliseconds from `mark` to the tick being handled.
    int64_t ElapsedMs(VNHWMonitorClock::time_point mark) const;
    // Host side: speed code, speed chip, restart of synchronisation.
    void SetHostSpeed(uint32_t speed);
    bool LinkSynchronized();
    // Switches the host speed now and/or once the master's link is configured.
    bool SpeedChangeNow() const;
    bool SpeedChangeLater() const;

    // 4-byte camera bootstrap registers, big-endian on the link.
    VNHWSTATUS ReadCamera(uint64_t address, uint32_t& value);
    VNHWSTATUS WriteCamera(uint64_t address, uint32_t value, uint32_t timeoutMs, bool checkStatus);

    // Steps 2 to 5 of ApplyMasterConfigDefault.
    LinkState WriteMasterConfig(bool checkSupported, bool changeSpeedAfterReplacement);
    // The magic number is not there: synchronise again, or give up.
    void ResyncOrGiveUp();

    CXPLinkTimings m_timings;
};
