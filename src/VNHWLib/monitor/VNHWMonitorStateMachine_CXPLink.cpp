/*
 * Brings up one host link of a CoaXPress board as a state machine advanced by ticks. Discovery
 * resets the camera, sets a host speed, waits for synchronization, checks the camera's magic
 * number and takes the link role from its link ID. Later calls can read the topology, apply the
 * master's default configuration, or try a set of candidate speeds. These flows share
 * WaitForLinkSynchronized, where linkState selects what follows success or timeout, so it must be
 * set before that state is entered. Waits are measured against the time of the current tick, and
 * results stay in the link's fields after the machine finishes.
 */
#include "VNHWMonitorStateMachine_CXPLink.h"

#include "CxpBootstrapRegisters.h"
#include "Internal/VNHWSettingRead.h"
#include "Internal/VNHW_HANDLE_STRUCT.h"
#include "VNHWControllerAccess.h"
#include "VNLogger.h"

// The link machines belong to the link-connection monitor and log through its
// logger (level key "LogLevel.VNHWMonitorStateMachine_CXPLinks").
static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, "VNHWMonitorStateMachine_CXPLinks", VNLOG_LEVEL_INHERIT);

namespace {

constexpr uint32_t DEVICE_RESET_VALUE = 1;

// Channel-control registers of a host link.
constexpr uint32_t HOST_LINK_SPEED_REG = 4;
constexpr uint32_t HOST_LINK_STATUS_REG = 8;
constexpr uint32_t HOST_LINK_STATUS_SYNCHRONIZED = 0x3;  // bits 0 and 1
constexpr uint32_t HOST_LINK_RESTART_REG = 28;
constexpr uint32_t HOST_LINK_RESTART = 1;

// The codes whose low bits leave 0x50: 10 and 12.5 Gbps.
bool IsFastSpeed(uint32_t speed) { return (speed & 0xFFF7) == CXP_SPEED_10; }

uint32_t AlphaSetting(const char* name, uint32_t fallback) {
    return VNHW_ReadSetting(VNSettings::FT_ALPHA, name, fallback);
}

}  // namespace

// Runs the new state before returning. Callers return right after it, since that state may already
// have moved on or finished the machine.
#define LINK_FALL_TO_STATE(state)                                                      \
    do {                                                                               \
        VNLOG(Poco::Message::PRIO_DEBUG, "Link #%u: FALL_TO_STATE(" #state ")", link); \
        FallToState(VNHWMonitorState(&CXPLinkStateMachine::state));                    \
    } while (0)

// Only stores the state; it first runs at the next tick, with a newer `now`.
#define LINK_SET_NEXT_STATE(state)                                                      \
    do {                                                                                \
        VNLOG(Poco::Message::PRIO_DEBUG, "Link #%u: SET_NEXT_STATE(" #state ")", link); \
        SetNextState(VNHWMonitorState(&CXPLinkStateMachine::state));                    \
    } while (0)

const char* CxpLinkSpeedName(uint32_t speed) {
    switch (speed) {
    case CXP_SPEED_1_25: return "1.25 Gbps";
    case CXP_SPEED_2_5: return "2.5 Gbps";
    case CXP_SPEED_3_125: return "3.125 Gbps";
    case CXP_SPEED_5: return "5 Gbps";
    case CXP_SPEED_6_25: return "6.25 Gbps";
    case CXP_SPEED_10: return "10 Gbps";
    case CXP_SPEED_12_5: return "12.5 Gbps";
    case CXP_SPEED_NONE: return "0.00 PBpns";
    default: return "Wrong speed";
    }
}

const char* LinkStateName(LinkState state) {
    switch (state) {
    case LinkState::SKIPPED: return "LinkState::SKIPPED";
    case LinkState::UNKNOWN: return "LinkState::UNKNOWN";
    case LinkState::UNKNOWN_ERROR: return "LinkState::UNKNOWN_ERROR";
    case LinkState::INITIAL_RESET_FAILED: return "LinkState::INITIAL_RESET_FAILED";
    case LinkState::DEVICE_LINKCONFIG_FAILED: return "LinkState::DEVICE_LINKCONFIG_FAILED";
    case LinkState::INITIAL_RESET: return "LinkState::INITIAL_RESET";
    case LinkState::DEVICE_LINKCONFIG_4MASTER: return "LinkState::DEVICE_LINKCONFIG_4MASTER";
    case LinkState::LINKCONFIG_RESYNC: return "LinkState::LINKCONFIG_RESYNC";
    case LinkState::DISCONNECTED: return "LinkState::DISCONNECTED";
    case LinkState::DETECTED: return "LinkState::DETECTED";
    default: return "LinkState::???";  // HOST_LINK_ID_FAILED too
    }
}

const char* LinkRoleName(LinkRole role) {
    switch (role) {
    case LinkRole::UNKNOWN: return "LinkRole::UNKNOWN";
    case LinkRole::MASTER: return "LinkRole::MASTER";
    case LinkRole::SLAVE: return "LinkRole::SLAVE";
    case LinkRole::IDLE: return "LinkRole::IDLE";
    default: return "LinkRole::???";
    }
}

// Passes each field's present value as the fallback, so a setting that is not found is meant to
// leave the built-in default. The two speed-change switches fall back to 1, and any nonzero value
// turns them on.
CXPLinkTimings CXPLinkTimings::Read() {
    CXPLinkTimings t;
    t.postResetWaitMs = AlphaSetting("VNHWLib.CXPLinks.ConnectionsMonitor.PostResetWait", t.postResetWaitMs);
    t.linkSynchronizedWaitMs =
        AlphaSetting("VNHWLib.CXPLinks.ConnectionsMonitor.LinkSynchronizedWait", t.linkSynchronizedWaitMs);
    t.linkResynchronizeWaitMs =
        AlphaSetting("VNHWLib.CXPLinks.ConnectionsMonitor.LinkResynchronizeWait", t.linkResynchronizeWaitMs);
    t.magicNumberReadMaxAttempts =
        AlphaSetting("VNHWLib.CXPLinks.ConnectionsMonitor.MagicNumberReadMaxAttempts", t.magicNumberReadMaxAttempts);
    t.magicNumberReadRetryWaitMs =
        AlphaSetting("VNHWLib.CXPLinks.ConnectionsMonitor.MagicNumberReadRetryWait", t.magicNumberReadRetryWaitMs);
    t.applyMasterConfigDefaultSpeedChange =
        AlphaSetting("VNHWLib.CXPLinks.ConnectionsMonitor.ApplyMasterConfigDefaultSpeedChange", 1) != 0;
    t.postMasterLinkConfigSpeedChange =
        AlphaSetting("VNHWLib.CXPLinks.ConnectionsMonitor.PostMasterLinkConfigSpeedChange", 1) != 0;
    AlphaSetting("VNHWLib.CXPLinks.HostRegsLinkTimeout.(Default)", 400);
    t.deviceResetTimeoutMs = AlphaSetting("VNHWLib.CXPLinks.HostRegsLinkTimeout.DeviceReset", t.deviceResetTimeoutMs);
    t.deviceNewSpeedTimeoutMs =
        AlphaSetting("VNHWLib.CXPLinks.HostRegsLinkTimeout.DeviceNewSpeed", t.deviceNewSpeedTimeoutMs);
    return t;
}

// A monitored link begins with InitialReset at its first tick. Any other link stays in the base's
// initial DoNothing state and so counts as finished from the start.
CXPLinkStateMachine::CXPLinkStateMachine(VNHW_HANDLE_STRUCT& record, uint32_t linkIndex, bool monitored,
                                         const CXPLinkTimings& timings)
    : VNHWMonitorStateMachinePimpl_Base(record), link(linkIndex), m_timings(timings) {
    // Parked at the end of the set, which DoingResync reads as having no speed left to try.
    candidate = candidateSpeeds.end();
    if (monitored) {
        SetNextState(VNHWMonitorState(&CXPLinkStateMachine::InitialReset));
    } else {
        linkState = LinkState::SKIPPED;
        m_CameraLinkId = kLinkIdNotMonitored;
    }
}

// A skipped link ignores the tick entirely; even `now` keeps its old value.
void CXPLinkStateMachine::ReadInput(VNHWMonitorClock::time_point tick) {
    if (linkState == LinkState::SKIPPED) return;
    VNHWMonitorStateMachinePimpl_Base::ReadInput(tick);
}

// Measures up to the start of the current tick, not the real present, and drops fractions: 1.9 ms
// gives 1. A mark set in this tick therefore gives 0, even after slow register accesses.
int64_t CXPLinkStateMachine::ElapsedMs(VNHWMonitorClock::time_point mark) const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now - mark).count() / 1000000;
}

void CXPLinkStateMachine::FinishWith(LinkState state) {
    // Stored before Finish wakes a waiter, so that the waiter finds the final result and not the
    // previous linkState.
    linkState = state;
    Finish();
}

// ---- host and camera access ----------------------------------------------

void CXPLinkStateMachine::SetHostSpeed(uint32_t speed) {
    if (linkState == LinkState::SKIPPED) return;
    const VNHWHANDLE handle(device.handle);
    // Recorded whatever the writes below return; it is the speed asked for, not one confirmed by
    // the hardware. WriteMasterConfig later uses it as its fallback speed.
    currentSpeed = speed;
    VNHW_ChannelControlWrite(handle, link, HOST_LINK_SPEED_REG, speed);
    VNHW_SpeedControlChangeSpeed(handle, link, speed);
    // The restart comes last, after both the speed register and the speed control have been given
    // the new speed.
    VNHW_ChannelControlWrite(handle, link, HOST_LINK_RESTART_REG, HOST_LINK_RESTART);
}

bool CXPLinkStateMachine::LinkSynchronized() {
    uint32_t status = 0;
    // A failed read counts as not synchronized, so the caller goes on polling until its timeout
    // instead of ending the link.
    if (VNHW_ChannelControlRead(VNHWHANDLE(device.handle), link, HOST_LINK_STATUS_REG, &status) != HW_OK) return false;
    // Both bits must be set: a status of 0x1 or 0x2 is not enough, while 0x7 passes because other
    // bits are ignored.
    return (status & HOST_LINK_STATUS_SYNCHRONIZED) == HOST_LINK_STATUS_SYNCHRONIZED;
}

VNHWSTATUS CXPLinkStateMachine::ReadCamera(uint64_t address, uint32_t& value) {
    return CxpBootstrapRead(VNHWHANDLE(device.handle), link, address, value);
}

VNHWSTATUS CXPLinkStateMachine::WriteCamera(uint64_t address, uint32_t value, uint32_t timeoutMs, bool checkStatus) {
    return CxpBootstrapWrite(VNHWHANDLE(device.handle), link, address, value, CxpTransferTimeout(timeoutMs),
                             checkStatus);
}

// ---- discovery -------------------------------------------------------------

void CXPLinkStateMachine::InitialReset() {
    VNLOG_SCOPE_MSG(scope, "Link #%u", link);
    // Runs once for each discovery speed. A failed write ends the machine at once, without trying
    // the remaining speed.
    if (WriteCamera(DEVICE_LINKRESET_REG, DEVICE_RESET_VALUE, m_timings.deviceResetTimeoutMs, false) != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Link #%u: LinkState::INITIAL_RESET_FAILED, this link SM will now stop", link);
        FinishWith(LinkState::INITIAL_RESET_FAILED);
        return;
    }
    // Makes a later synchronization timeout go on to the next discovery speed.
    linkState = LinkState::INITIAL_RESET;
    resetTime = now;
    VNLOG(Poco::Message::PRIO_DEBUG, "Link #%u Falling to state PostReset", link);
    LINK_FALL_TO_STATE(PostReset);
}

void CXPLinkStateMachine::PostReset() {
    // InitialReset falls in here with 0 ms elapsed, so a nonzero wait returns at first and the
    // state repeats on later ticks. With a wait of 200 ms, 199 still returns and 200 goes on. A
    // wait of 0 continues within the same tick.
    if (m_timings.postResetWaitMs != 0 && ElapsedMs(resetTime) < m_timings.postResetWaitMs) {
        VNLOG(Poco::Message::PRIO_TRACE, "Link #%u: timeElapsed < s_nPostResetWait", link);
        return;
    }
    const uint32_t previous = discoverySpeed;
    // Steps to the next discovery speed. Restart leaves CXP_SPEED_NONE, so the first pass picks
    // 1.25 Gbps. If that times out, the camera is reset again and the second pass picks 3.125
    // Gbps.
    switch (discoverySpeed) {
    case CXP_SPEED_NONE: discoverySpeed = CXP_SPEED_1_25; break;
    case CXP_SPEED_1_25: discoverySpeed = CXP_SPEED_3_125; break;
    case CXP_SPEED_3_125: discoverySpeed = CXP_SPEED_NONE; break;
    default: break;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Link %u: speed change %s(0x%X) => %s(0x%X)", link,
          CxpLinkSpeedName(previous), previous, CxpLinkSpeedName(discoverySpeed), discoverySpeed);
    if (discoverySpeed != CXP_SPEED_NONE) SetHostSpeed(discoverySpeed);
    // The count and the timeout both start afresh for each speed.
    LinkSyncronizedCount = 0;
    syncWaitStart = now;
    LINK_FALL_TO_STATE(WaitForLinkSynchronized);
}

void CXPLinkStateMachine::WaitForLinkSynchronized() {
    // Checked before the timeout, so a link found synchronized on a late tick still succeeds.
    if (LinkSynchronized()) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Link #%u: synchronized at speed %s(0x%X)", link,
              CxpLinkSpeedName(currentSpeed), currentSpeed);
        // The master was already identified during discovery, so synchronizing at its configured
        // speed completes the work without another look at the magic number.
        if (linkState == LinkState::DEVICE_LINKCONFIG_4MASTER) {
            FinishWith(LinkState::DETECTED);
            return;
        }
        ++LinkSyncronizedCount;
        // Zero lets ReadingMagicNumber make its first attempt at once, without the retry wait.
        magicAttempts = 0;
        LINK_FALL_TO_STATE(ReadingMagicNumber);
        return;
    }
    // The limit itself still waits: with 100 ms, an elapsed time of 100 returns and 101 counts as
    // expired.
    if (ElapsedMs(syncWaitStart) <= m_timings.linkSynchronizedWaitMs) {
        VNLOG(Poco::Message::PRIO_TRACE, "Link #%u: waiting for synchronization, timeout %u ms not yet expired", link,
              m_timings.linkSynchronizedWaitMs);
        return;
    }
    switch (linkState) {
    // The configured speed gets a single try; there is no other speed to fall back on here.
    case LinkState::DEVICE_LINKCONFIG_4MASTER:
        VNLOG(Poco::Message::PRIO_ERROR, "Link %u not synchronized at speed %s(0x%X), timeout %u ms has expired.", link,
              CxpLinkSpeedName(Speed16()), Speed16(), m_timings.linkSynchronizedWaitMs);
        FinishWith(LinkState::UNKNOWN_ERROR);
        return;
    case LinkState::LINKCONFIG_RESYNC:
        VNLOG(Poco::Message::PRIO_DEBUG, "Link #%u Setting next state DoingResync", link);
        // DoingResync takes the next candidate, or finishes the link as disconnected when none is
        // left.
        LINK_SET_NEXT_STATE(DoingResync);
        return;
    case LinkState::INITIAL_RESET: {
        // 3.125 Gbps is the last discovery speed, so a timeout there means that no camera was
        // found on this link.
        const bool last = discoverySpeed == CXP_SPEED_3_125;
        VNLOG(Poco::Message::PRIO_WARNING, "Link %u not synchronized at speed %s(0x%X), timeout %u ms has expired %s",
              link, CxpLinkSpeedName(discoverySpeed), discoverySpeed, m_timings.linkSynchronizedWaitMs,
              last ? "" : ", trying another discovery speed");
        if (last) {
            FinishWith(LinkState::DISCONNECTED);
            return;
        }
        VNLOG(Poco::Message::PRIO_DEBUG, "Link #%u Setting next state InitialReset", link);
        // Goes back to the camera reset with discoverySpeed kept, which is how PostReset knows
        // which speed to pick next.
        LINK_SET_NEXT_STATE(InitialReset);
        return;
    }
    default:
        VNLOG(Poco::Message::PRIO_ERROR, "Link %u waiting for link synchronization in wrong state %s", link,
              LinkStateName(linkState));
        FinishWith(LinkState::UNKNOWN_ERROR);
        return;
    }
}

void CXPLinkStateMachine::ReadingMagicNumber() {
    // After a failed attempt the state repeats without reading until more than the retry wait has
    // passed.
    if (magicAttempts != 0 && ElapsedMs(lastMagicFailure) <= m_timings.magicNumberReadRetryWaitMs) return;
    uint32_t magic = 0;
    ++magicAttempts;
    if (ReadCamera(DEVICE_STANDARD_REG, magic) == HW_OK) {
        // A wrong value is not read again at this synchronization; only a failed read uses up
        // attempts. A mismatch goes straight to ResyncOrGiveUp.
        if (magic == CXP_STANDARD_MAGIC) {
            VNLOG(Poco::Message::PRIO_INFORMATION, "Link #%u: Magic synchronization on speed %s", link,
                  CxpLinkSpeedName(discoverySpeed));
            // StartResync keeps the role found earlier, so a link that already has one is done
            // here. After Restart the role is UNKNOWN and must be detected.
            if (linkRole != LinkRole::UNKNOWN) {
                FinishWith(LinkState::DETECTED);
                return;
            }
            VNLOG(Poco::Message::PRIO_DEBUG, "Link #%u Falling to state DetectLinkRole", link);
            LINK_FALL_TO_STATE(DetectLinkRole);
            return;
        }
        VNLOG(Poco::Message::PRIO_WARNING, "Link #%u: CXP Magic number does not match (LinkSyncronizedCount == %u)",
              link, LinkSyncronizedCount);
        ResyncOrGiveUp();
        return;
    }
    VNLOG(Poco::Message::PRIO_WARNING, "Link #%u: Failed reading magic number %u time(s)", link, magicAttempts);
    // With a maximum of 3, the first and second failures note the time and wait for a retry; the
    // third goes on to ResyncOrGiveUp. A maximum of 0 or 1 allows one read.
    if (magicAttempts < m_timings.magicNumberReadMaxAttempts) {
        lastMagicFailure = now;
        return;
    }
    VNLOG(Poco::Message::PRIO_WARNING,
          "Link #%u: CXP Magic number read operation failed %u times on (LinkSyncronizedCount == %u)", link,
          magicAttempts, LinkSyncronizedCount);
    ResyncOrGiveUp();
}

void CXPLinkStateMachine::ResyncOrGiveUp() {
    // The count grows by one at each synchronization and is cleared when a new speed is set. With
    // a limit of 3, the first and second synchronizations without a valid magic number lead to
    // another restart, and the third ends the link as disconnected. No other speed is tried after
    // that.
    if (LinkSyncronizedCount >= LINK_UP_RETRIES) {
        VNLOG(Poco::Message::PRIO_WARNING,
              "Link #%u: No magic at speed %s after syncing %u times, this link SM will now stop", link,
              CxpLinkSpeedName(currentSpeed), LinkSyncronizedCount);
        FinishWith(LinkState::DISCONNECTED);
        return;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION,
          "Link #%u: synchcount %u < LINK_UP_RETRIES(%u), trying to synchronize link again", link, LinkSyncronizedCount,
          LINK_UP_RETRIES);
    resyncRequestTime = now;
    VNLOG(Poco::Message::PRIO_DEBUG, "Link #%u Setting next state WaitAndResync", link);
    LINK_SET_NEXT_STATE(WaitAndResync);
}

void CXPLinkStateMachine::WaitAndResync() {
    // Unlike the synchronization timeout, this wait ends as soon as the limit is reached: with 50
    // ms, 50 goes on.
    if (ElapsedMs(resyncRequestTime) < m_timings.linkResynchronizeWaitMs) return;
    // Restarts the link at its present speed. Neither LinkSyncronizedCount nor syncWaitStart is
    // reset, so the retries add up and the timeout still runs from the last speed change.
    VNHW_ChannelControlWrite(VNHWHANDLE(device.handle), link, HOST_LINK_RESTART_REG, HOST_LINK_RESTART);
    VNLOG(Poco::Message::PRIO_DEBUG, "Link #%u Falling to state WaitForLinkSynchronized", link);
    LINK_FALL_TO_STATE(WaitForLinkSynchronized);
}

void CXPLinkStateMachine::DetectLinkRole() {
    uint32_t cameraLinkId = 0;
    if (ReadCamera(DEVICE_LINKID_REG, cameraLinkId) != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Link #%u: Wasn't able to read LinkID from camera", link);
        FinishWith(LinkState::UNKNOWN_ERROR);
        return;
    }
    // Checked before the role is chosen, because any nonzero ID would otherwise pass as a slave.
    if (cameraLinkId > kMaxCameraLinkId) {
        VNLOG(Poco::Message::PRIO_ERROR, "Link #%u: unexpected m_CameraLinkId 0x%x", link, cameraLinkId);
        FinishWith(LinkState::UNKNOWN_ERROR);
        return;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Link #%u: m_CameraLinkId 0x%x", link, cameraLinkId);
    // ID 0 is the master link and 1 to kMaxCameraLinkId are slaves. The ID is not stored in
    // m_CameraLinkId; DoReadCameraLinkID fills that field with a read of its own.
    linkRole = cameraLinkId == 0 ? LinkRole::MASTER : LinkRole::SLAVE;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Link #%u: Camera %s (id=%u) link detected.", link,
          cameraLinkId == 0 ? "Master" : "Slave", cameraLinkId);
    FinishWith(LinkState::DETECTED);
}

// ---- topology --------------------------------------------------------------

void CXPLinkStateMachine::DoReadCameraLinkID() {
    // Reads at most once until Restart or Drop puts kLinkIdNotRead back, so both Topology and
    // DoSendHostLinkID can call this without a second camera access.
    if (linkState == LinkState::SKIPPED || m_CameraLinkId != kLinkIdNotRead) return;
    // Also marks the ID as read. A failed read leaves 0 here and is not repeated; linkState, set
    // to UNKNOWN_ERROR below, tells it from a genuine master ID of 0.
    m_CameraLinkId = 0;
    uint32_t value = 0;
    const VNHWSTATUS status = ReadCamera(DEVICE_LINKID_REG, value);
    if (status == HW_OK) m_CameraLinkId = value;
    if (m_CameraLinkId > kMaxCameraLinkId) {
        VNLOG(Poco::Message::PRIO_ERROR, "Link #%u: unexpected m_CameraLinkId 0x%x", link, m_CameraLinkId);
        FinishWith(LinkState::UNKNOWN_ERROR);
        return;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Link #%u: m_CameraLinkId 0x%x", link, m_CameraLinkId);
    if (status != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Link #%u: Wasn't able to read LinkID from camera", link);
        FinishWith(LinkState::UNKNOWN_ERROR);
    }
}

void CXPLinkStateMachine::DoSendHostLinkID() {
    if (linkState == LinkState::SKIPPED) return;
    // The board index goes into the upper 16 bits and the link number into the lower ones: board
    // 2, link 3 gives 0x20003. Links of different boards therefore never share an ID as long as
    // the link number fits in 16 bits.
    const uint32_t uniqueHostLinkId = static_cast<uint32_t>(device.boardIndex << 16) | link;
    VNLOG(Poco::Message::PRIO_INFORMATION, "'Link #%u: UniqueHostLinkID: 0x%X", link, uniqueHostLinkId);
    CxpBootstrapWrite(VNHWHANDLE(device.handle), link, DEVICE_HOSTLINKID_REG,
                      uniqueHostLinkId);  // a failure shows in the readings
    // Both fields take the value sent, as if it had been read back twice. Topology keeps them for
    // an IDLE link, which it does not read.
    HostLinkId1 = HostLinkId2 = uniqueHostLinkId;
    DoReadCameraLinkID();
}

void CXPLinkStateMachine::Topology() {
    // Does all its reads in one tick. Other roles read the host link ID back from the camera twice
    // and accept it only if both readings agree.
    if (linkRole != LinkRole::IDLE) {
        HostLinkId1 = HostLinkId2 = 0;
        ReadCamera(DEVICE_HOSTLINKID_REG, HostLinkId1);
        // Only the second read's status is checked; the first reading counts through the
        // comparison below.
        if (ReadCamera(DEVICE_HOSTLINKID_REG, HostLinkId2) != HW_OK) {
            VNLOG(Poco::Message::PRIO_ERROR,
                  "Link #%u: Wasn't able to read HostLinkID from camera, this link SM will now stop", link);
            FinishWith(LinkState::HOST_LINK_ID_FAILED);
            return;
        }
        if (HostLinkId1 != HostLinkId2) {
            VNLOG(Poco::Message::PRIO_ERROR,
                  "Link #%u: 2 readings of HostLinkID from camera do not match, this link SM will now stop", link);
            FinishWith(LinkState::HOST_LINK_ID_FAILED);
            return;
        }
    }
    DoReadCameraLinkID();
    VNLOG(Poco::Message::PRIO_INFORMATION, "Link %u: HostLinkId1 == 0x%X, HostLinkId2 == 0x%X, CameraLinkId == 0x%X",
          link, HostLinkId1, HostLinkId2, m_CameraLinkId);
    // Leaves linkState alone, so an error set by DoReadCameraLinkID stands. Finishing a second
    // time does no harm.
    Finish();
}

// ---- master configuration ---------------------------------------------------

bool CXPLinkStateMachine::SpeedChangeNow() const {
    // With both switches on, 10 and 12.5 Gbps change the host speed right after the camera is
    // written, and slower speeds wait for PostMasterLinkConfig. With one switch on, that switch
    // alone decides the moment. With both off, this and SpeedChangeLater are both true, so the
    // host speed is set twice.
    const bool apply = m_timings.applyMasterConfigDefaultSpeedChange;
    const bool post = m_timings.postMasterLinkConfigSpeedChange;
    if (apply && post) return IsFastSpeed(Speed16());
    return apply || !post;
}

// The opposite of SpeedChangeNow, except when both switches are off.
bool CXPLinkStateMachine::SpeedChangeLater() const {
    const bool apply = m_timings.applyMasterConfigDefaultSpeedChange;
    const bool post = m_timings.postMasterLinkConfigSpeedChange;
    if (apply && post) return !IsFastSpeed(Speed16());
    return post || !apply;
}

// Copies the camera's default link configuration into its active one, replacing the speed where
// needed. Success returns linkState unchanged, so a caller can tell it from failure only if
// linkState was neither UNKNOWN_ERROR nor DEVICE_LINKCONFIG_FAILED on entry. The machine is not
// finished here; that is left to the caller.
LinkState CXPLinkStateMachine::WriteMasterConfig(bool checkSupported, bool changeSpeedAfterReplacement) {
    ConfigLinkDefault = 0;
    if (ReadCamera(DEVICE_LINKCONFIG_DFLT_REG, ConfigLinkDefault) != HW_OK) {
        VNLOG(Poco::Message::PRIO_WARNING,
              "'Link #%u: 'ConnectionConfigDefault' read operation failed (LinkSyncronizedCount == %u), this State "
              "machine will now stop",
              link, LinkSyncronizedCount);
        return LinkState::UNKNOWN_ERROR;
    }
    bool replaced = false;
    if (checkSupported) {
        const bool supported = VNHW_HostIPIsSpeedSupported(VNHWHANDLE(device.handle), Speed16());
        VNLOG(Poco::Message::PRIO_INFORMATION,
              "Link %u: Connection 'ConnectionConfigDefault' value for syncronized Master 0x%X (%s), supported: %s",
              link, ConfigLinkDefault, CxpLinkSpeedName(Speed16()), supported ? "true" : "false");
        if (!supported) {
            const uint32_t unsupported = ConfigLinkDefault;
            // Swaps only the speed in the low 16 bits and keeps the upper half: a default of
            // 0x00040058 with a current speed of 0x38 becomes 0x00040038.
            ConfigLinkDefault = (ConfigLinkDefault & 0xFFFF0000) | (currentSpeed & 0xFFFF);
            replaced = true;
            VNLOG(Poco::Message::PRIO_WARNING,
                  "Falling back to discovery speed 0x%X (%s), LinkConfigDefault value 0x%X NOT SUPPORTED!!!",
                  currentSpeed, CxpLinkSpeedName(currentSpeed), unsupported);
        }
    } else {
        // Without the support check the camera's default speed is never used; the configuration
        // always keeps the speed the link runs at now.
        ConfigLinkDefault = (ConfigLinkDefault & 0xFFFF0000) | (currentSpeed & 0xFFFF);
        replaced = true;
    }
    ConfigLinkActual = ConfigLinkDefault;
    // The camera is written while the host still runs at the speed they share. Changing the host
    // first could cut the connection this write needs.
    if (WriteCamera(DEVICE_LINKCONFIG_REG, ConfigLinkActual, m_timings.deviceNewSpeedTimeoutMs, false) != HW_OK)
        return LinkState::DEVICE_LINKCONFIG_FAILED;
    // After a replacement the host already runs at the chosen speed, so setting it again would
    // mainly restart the link; the flag says whether the caller wants that.
    if ((!replaced || changeSpeedAfterReplacement) && SpeedChangeNow()) SetHostSpeed(Speed16());
    return linkState;
}

void CXPLinkStateMachine::ApplyMasterConfigDefault() {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Attempt to switch to CXP 2 before reading DEVICE_LINKCONFIG_DFLT_REG...");
    const LinkState result = WriteMasterConfig(true, true);
    if (result == LinkState::UNKNOWN_ERROR) {
        FinishWith(LinkState::UNKNOWN_ERROR);
        return;
    }
    if (result == LinkState::DEVICE_LINKCONFIG_FAILED) {
        VNLOG(Poco::Message::PRIO_ERROR, "Link #%u: LinkState::DEVICE_LINKCONFIG_FAILED, this link SM will now stop",
              link);
        FinishWith(LinkState::DEVICE_LINKCONFIG_FAILED);
        return;
    }
    // Set only after the write has succeeded. It makes the next synchronization finish the link as
    // DETECTED, and a timeout finish it as UNKNOWN_ERROR.
    linkState = LinkState::DEVICE_LINKCONFIG_4MASTER;
    masterConfigTime = now;
    VNLOG(Poco::Message::PRIO_DEBUG, "Link #%u Setting next state PostMasterLinkConfig", link);
    LINK_SET_NEXT_STATE(PostMasterLinkConfig);
}

// Returns the outcome without setting linkState, finishing the machine or scheduling
// PostMasterLinkConfig, so the caller must act on a failure. The host speed stays as it is when
// the configured speed was replaced.
LinkState CXPLinkStateMachine::DoApplyMasterConfigDefault(bool checkSupported) {
    return WriteMasterConfig(checkSupported, false);
}

void CXPLinkStateMachine::PostMasterLinkConfig() {
    // Uses the same wait as after a reset, here measured from the configuration write.
    if (m_timings.postResetWaitMs != 0 && ElapsedMs(masterConfigTime) < m_timings.postResetWaitMs) return;
    if (SpeedChangeLater()) SetHostSpeed(Speed16());
    LinkSyncronizedCount = 0;
    // The timeout starts here and not at the configuration write, so the wait above does not eat
    // into it.
    syncWaitStart = now;
    LINK_FALL_TO_STATE(WaitForLinkSynchronized);
}

// ---- re-synchronisation ------------------------------------------------------

void CXPLinkStateMachine::DoingResync() {
    // Measured from the start time given to StartResync and not renewed, so the wait normally
    // holds back only the first candidate; later ones follow without it.
    if (m_timings.postResetWaitMs != 0 && ElapsedMs(resyncStart) < m_timings.postResetWaitMs) return;
    // CXP_SPEED_NONE means that no candidate has been tried since StartResync. SetHostSpeed below
    // replaces it, so the iterator is not wound back on later rounds.
    if (currentSpeed == CXP_SPEED_NONE) candidate = candidateSpeeds.begin();
    // Reached after the last candidate has timed out, or at once when the set is empty.
    if (candidate == candidateSpeeds.end()) {
        VNLOG(Poco::Message::PRIO_WARNING, "Link #%u: no speed left to synchronize at", link);
        FinishWith(LinkState::DISCONNECTED);
        return;
    }
    SetHostSpeed(*candidate);
    // Moves on before the result is known, so a timeout that returns here finds the next speed.
    // With two candidates, the set's order puts the lower code first, and a third visit ends the
    // link.
    ++candidate;
    LinkSyncronizedCount = 0;
    syncWaitStart = now;
    VNLOG(Poco::Message::PRIO_DEBUG, "Link #%u Falling to state WaitForLinkSynchronized", link);
    LINK_FALL_TO_STATE(WaitForLinkSynchronized);
}

// ---- what the coordinator does to a finished link ---------------------------------

void CXPLinkStateMachine::Restart() {
    m_CameraLinkId = kLinkIdNotRead;
    // Makes PostReset begin again with 1.25 Gbps.
    discoverySpeed = CXP_SPEED_NONE;
    // Besides clearing the last result, this lets a skipped link take ticks again, since ReadInput
    // tests only for SKIPPED.
    linkState = LinkState::UNKNOWN;
    linkRole = LinkRole::UNKNOWN;
    ConfigLinkDefault = 0;
    ConfigLinkActual = 0;
    LINK_SET_NEXT_STATE(InitialReset);
}

void CXPLinkStateMachine::StartResync(const std::set<uint32_t>& candidates, VNHWMonitorClock::time_point start) {
    candidateSpeeds = candidates;
    // Assigning the set invalidates iterators into its old contents, so this one must be set again
    // before it is used.
    candidate = candidateSpeeds.end();
    linkState = LinkState::LINKCONFIG_RESYNC;
    resyncStart = start;
    // Tells DoingResync to begin with the first candidate. linkRole is left as it is, which lets a
    // link of known role finish as soon as its magic number matches.
    currentSpeed = CXP_SPEED_NONE;
    LINK_SET_NEXT_STATE(DoingResync);
}

void CXPLinkStateMachine::Drop() {
    // From here on ReadInput, SetHostSpeed and DoSendHostLinkID do nothing for this link until
    // Restart or StartResync gives it another linkState.
    linkState = LinkState::SKIPPED;
    linkRole = LinkRole::UNKNOWN;
    m_CameraLinkId = kLinkIdNotRead;
    discoverySpeed = CXP_SPEED_NONE;
    ConfigLinkDefault = 0;
    ConfigLinkActual = 0;
    // Wakes a waiter and replaces whatever state was pending, so that the dropped link counts as
    // finished although it takes no more ticks.
    Finish();
}

#undef LINK_FALL_TO_STATE
#undef LINK_SET_NEXT_STATE
