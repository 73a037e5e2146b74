/*
 * Finds the cameras behind a board's host links by ticking one link machine per link and moving on
 * only when the whole set has finished. The states run in the order Start, Detections (two
 * passes), DiscoverTopology, ConfigLinkDefault, Resync and Done; Detections jumps straight to Done
 * when nothing answers, and Done returns to Resync as long as a camera's connection configuration
 * has to change. The link machines hold the facts, and DiscoverCameraConnections rebuilds both
 * m_CameraConnections and the published device.cxpConnections from them. CorrectCamera and
 * SwitchToCxp2 work on that map, so it must be rebuilt before they run.
 */
#include "VNHWMonitorStateMachine_CXPLinks.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "CxpBootstrapRegisters.h"
#include "HostIPControllerCXP.h"
#include "Internal/BoardControllerLoadSettings.h"
#include "Internal/VNHWSettingRead.h"
#include "Internal/VNHW_HANDLE_STRUCT.h"
#include "VNHWControllerAccess.h"
#include "VNHWMonitorStateMachine_CXPLink.h"
#include "VNHWRegisters.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

// Register of the host IP core (BAR 0, from its base) with the number of links.
constexpr uint64_t HOST_REGS_LINKS_NUM = 32;
// Upper limit of the link count, and also the count used when the register reads 0 or more than 8.
// It matches the eight bits kept by kLinkMaskBits.
constexpr uint32_t kMaxHostLinks = 8;
constexpr uint64_t kLinkMaskBits = 0xFF;
// Channel-control register with the CoaXPress version a host link runs.
constexpr uint32_t HOST_LINK_CXP_VERSION_REG = 0xC4;
constexpr uint32_t HOST_LINK_CXP_VERSION_1_1 = 2;
constexpr uint32_t HOST_LINK_CXP_VERSION_2_0 = 4;
// Version bits, laid out like the camera's DEVICE_CXP_SUPPORTED_REG.
constexpr uint32_t CXP_VERSION_1_1_SUPPORTED = 1u << 1;
constexpr uint32_t CXP_VERSION_2_0_SUPPORTED = 1u << 2;
// Compared as a whole number, so later revisions pass too, while a value such as 0x10001 is
// refused.
constexpr uint32_t CXP_REVISION_2_0 = 0x20000;
constexpr uint32_t CXP_VERSION_USED_2_0 = 0x00020000;

// Marks a setting as absent, so the links_num override applies only when another value is read.
constexpr uint32_t kNoSetting = 0xFFFFFFFF;
constexpr auto kPauseBetweenDetectionPasses = std::chrono::milliseconds(200);

constexpr const char* kSwitchToCxp2Key = "VNHWMonitorStateMachine_CXPLinks.SwitchToCxp2";

// Registered when the library loads; it has no effect.
const uint32_t g_breakingLinkIndex =
    VNHW_ReadSetting(VNSettings::FT_DEBUG, "VNHWMonitorStateMachine_CXPLinks.BreakingLinkIndex", kNoSetting);

// value & (value - 1) clears the lowest set bit: 4 & 3 is 0, but 6 & 5 is 4. Zero would pass that
// test as well, hence the check for a positive value.
bool IsPowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

}  // namespace

class VNHWMonitorStateMachine_CXPLinksPimpl : public VNHWMonitorStateMachinePimpl_Base {
public:
    using LinkStateMachine = CXPLinkStateMachine;

    // The settings are taken over here, while the host controller lookup and the register reads
    // wait for the Start state. Only the low eight bits of the link mask are kept.
    VNHWMonitorStateMachine_CXPLinksPimpl(VNHW_HANDLE_STRUCT& record, const CXPConnectionsMonitorSettings& settings)
        : VNHWMonitorStateMachinePimpl_Base(record),
          m_linkMask(settings.linkMask & kLinkMaskBits),
          m_cxp2SuppressMask(settings.cxp2SuppressMask),
          m_timings(CXPLinkTimings::Read()) {
        SetNextState(VNHWMonitorState(&VNHWMonitorStateMachine_CXPLinksPimpl::Start));
    }

    // States.
    void Start();
    void PushLinkStateMachines_Detections();
    void PushLinkStateMachines_DiscoverTopology();
    void PushLinkStateMachines_ConfigLinkDefault();
    void PushLinkStateMachines_Resync();
    void Done();

    // Helpers.
    void DiscoverCameraConnections();
    void SwitchToCxp2();
    void SwitchToCxp2(unsigned int masterLink, const CAMERA_CONNECTION_INFO& camera);

private:
    VNHWHANDLE Handle() const { return VNHWHANDLE(device.handle); }
    // One tick of every link; true once all of them have finished.
    bool DriveLinks();
    void LogSummary(const char* title) const;
    bool AnyDetected() const;
    LinkStateMachine* LinkOf(int32_t hostLink) const;
    // Trims one camera to the connections it can use; true when its
    // connection configuration had to change.
    bool CorrectCamera(uint32_t masterLink, CAMERA_CONNECTION_INFO& camera);

    // Bit n monitors host link n: 0x05 monitors links 0 and 2.
    uint64_t m_linkMask;
    // Bit n keeps the camera whose master sits on host link n from being switched to CoaXPress
    // 2.0.
    uint64_t m_cxp2SuppressMask;
    CXPLinkTimings m_timings;
    // The index equals the host link number, which LinkOf relies on. Start fills the list in order
    // and includes links that are not monitored, so nothing may be removed from it or reordered.
    std::vector<std::unique_ptr<LinkStateMachine>> m_links;
    // False until the first detection pass has configured the masters and restarted the other
    // links.
    bool m_secondPass = false;
    uint32_t m_hostIPBase = 0;
    // Replaced in Start by what the host controller reports.
    uint32_t m_cxpVersionsSupported = CXP_VERSION_1_1_SUPPORTED;
    // Kept alive while the discovery uses it.
    std::shared_ptr<HostIPControllerCXP> m_hostIP;
    // Keyed by the host link of the camera's master. The entries are copies of link data and go
    // stale when a link is dropped or changed.
    std::map<uint32_t, CAMERA_CONNECTION_INFO> m_CameraConnections;
};

// Takes the bare name of a state method, which also goes into the log. It does not leave the
// calling function, so a caller that has more code below must return by itself.
#define FALL_TO_STATE(state)                                                          \
    do {                                                                              \
        VNLOG(Poco::Message::PRIO_DEBUG, "FALL_TO_STATE(" #state ")");                \
        FallToState(VNHWMonitorState(&VNHWMonitorStateMachine_CXPLinksPimpl::state)); \
    } while (0)

// ---- driving the links ---------------------------------------------------

bool VNHWMonitorStateMachine_CXPLinksPimpl::DriveLinks() {
    size_t unfinished = 0;
    // The loop does not stop at the first unfinished link, so the links advance side by side
    // within one tick. SKIPPED links are not ticked, but they stay finished and so never hold up
    // the result; an empty list counts as finished.
    for (const auto& link : m_links) {
        if (link->linkState != LinkState::SKIPPED) link->ReadInput(now);
        if (!link->HasFinished()) ++unfinished;
    }
    return unfinished == 0;
}

void VNHWMonitorStateMachine_CXPLinksPimpl::LogSummary(const char* title) const {
    VNLOG(Poco::Message::PRIO_INFORMATION, "%s", title);
    for (const auto& link : m_links)
        VNLOG(Poco::Message::PRIO_INFORMATION,
              "Link #%u: State is '%s', Role is '%s', discovery speed %s(0x%X), speed %s(0x%X), ConfigLinkDefault 0x%X",
              link->link, LinkStateName(link->linkState), LinkRoleName(link->linkRole),
              CxpLinkSpeedName(link->discoverySpeed), link->discoverySpeed, CxpLinkSpeedName(link->currentSpeed),
              link->currentSpeed, link->ConfigLinkDefault);
}

bool VNHWMonitorStateMachine_CXPLinksPimpl::AnyDetected() const {
    return std::any_of(m_links.begin(), m_links.end(), [](const std::unique_ptr<LinkStateMachine>& link) {
        return link->linkState == LinkState::DETECTED;
    });
}

VNHWMonitorStateMachine_CXPLinksPimpl::LinkStateMachine* VNHWMonitorStateMachine_CXPLinksPimpl::LinkOf(
    int32_t hostLink) const {
    // Null for a number outside the list, so callers must check the result before using it.
    if (hostLink < 0 || static_cast<size_t>(hostLink) >= m_links.size()) return nullptr;
    return m_links[static_cast<size_t>(hostLink)].get();
}

// ---- states --------------------------------------------------------------------

void VNHWMonitorStateMachine_CXPLinksPimpl::Start() {
    VNLOG_SCOPE(scope);
    // Without this controller the machine finishes before it creates a link. The shared pointer is
    // kept as a member because SwitchToCxp2 uses it in later ticks.
    m_hostIP = std::dynamic_pointer_cast<HostIPControllerCXP>(device.hostIPController);
    if (!m_hostIP) {
        VNLOG(Poco::Message::PRIO_ERROR, "Cannot retrieve instance of HostIPControllerCXP");
        Finish();
        return;
    }
    m_cxpVersionsSupported = m_hostIP->CxpVersionsSupported();
    m_hostIPBase = VNHW_HostIPAddress(Handle());

    uint32_t linksNum = 0;
    if (VNHW_RegisterReadEx(Handle(), uint64_t{m_hostIPBase} + HOST_REGS_LINKS_NUM, &linksNum, 1) != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Cannot read 'HOST_REGS_LINKS_NUM'");
        Finish();
        return;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "'links_num' from 'HOST_REGS_LINKS_NUM': %u", linksNum);
    // An implausible count is replaced rather than treated as a failure: 0 or 12 both become 8.
    // Surplus links simply find no camera.
    if (linksNum == 0 || linksNum > kMaxHostLinks) {
        VNLOG(Poco::Message::PRIO_WARNING, "Overwrite original 'links_num' %u with %u", linksNum, kMaxHostLinks);
        linksNum = kMaxHostLinks;
    }
    const uint32_t configured = VNHW_ReadSetting(VNSettings::FT_DEBUG, "VNHWLib.CXPLinks.links_num", kNoSetting);
    // The setting wins over the register, even when it is 0. No link is then created, so
    // Detections finds nothing and goes to Done, which publishes an empty list.
    if (configured != kNoSetting) {
        // Links beyond the eight of a board could never be monitored.
        linksNum = std::min(configured, kMaxHostLinks);
        VNLOG(Poco::Message::PRIO_WARNING, "'links_num' overwritten by 'links_num' setting: %u", linksNum);
    }

    for (uint32_t n = 0; n < linksNum; ++n) {
        // Host links start at version 1.1 before any link machine is ticked. SwitchToCxp2 raises
        // them later, and only for cameras that were switched themselves.
        if ((m_cxpVersionsSupported & CXP_VERSION_1_1_SUPPORTED) != 0)
            m_hostIP->ChannelControlWrite(n, HOST_LINK_CXP_VERSION_REG, HOST_LINK_CXP_VERSION_1_1);
        const bool monitored = ((m_linkMask >> n) & 1) != 0;
        m_links.emplace_back(new LinkStateMachine(device, n, monitored, m_timings));
    }
    FALL_TO_STATE(PushLinkStateMachines_Detections);
}

void VNHWMonitorStateMachine_CXPLinksPimpl::PushLinkStateMachines_Detections() {
    // The state is entered again on each tick until the links have finished; the code below runs
    // once per pass. The other Push states work the same way.
    if (!DriveLinks()) return;
    LogSummary("PushLinkStateMachines_Detections finished summary:");
    if (!AnyDetected()) {
        FALL_TO_STATE(Done);
        return;
    }
    if (!m_secondPass) {
        // Each master gets its camera's connections going at the speed found,
        // so that the extensions answer when their links are tried again.
        for (const auto& link : m_links) {
            // Masters stay finished and keep their result. The rest start over, including links
            // that failed and extensions already detected, because the masters' new configuration
            // can change what they find.
            if (link->linkRole == LinkRole::MASTER)
                link->DoApplyMasterConfigDefault(false);
            else if (link->linkState != LinkState::SKIPPED)
                link->Restart();
        }
        // Blocks the calling thread for 200 ms, after the last link has been handled and before
        // the restarted links get their first tick.
        std::this_thread::sleep_for(kPauseBetweenDetectionPasses);
        m_secondPass = true;
        // The state is left as it is, so the next tick drives the restarted links and reaches the
        // code below once they have finished.
        return;
    }
    for (const auto& link : m_links) {
        if (link->linkState != LinkState::DETECTED) continue;
        // Masters send their host link id within this loop, while extensions only get Topology as
        // their next state. Topology runs in a later DriveLinks, so an extension is not looked at
        // before the detected masters have sent their ids.
        if (link->linkRole == LinkRole::MASTER)
            link->DoSendHostLinkID();
        else
            link->SetNextState(VNHWMonitorState(&LinkStateMachine::Topology));
    }
    FALL_TO_STATE(PushLinkStateMachines_DiscoverTopology);
}

void VNHWMonitorStateMachine_CXPLinksPimpl::PushLinkStateMachines_DiscoverTopology() {
    if (!DriveLinks()) return;
    // Fills the map that SwitchToCxp2 walks through, so it has to come first.
    DiscoverCameraConnections();
    if (CXPLinksSwitchToCxp2() == CXP2_SWITCH_AFTER_TOPOLOGY) SwitchToCxp2();
    for (const auto& link : m_links) {
        // Links that are not detected masters stay finished and pass through the next state
        // without doing anything.
        if (link->linkState != LinkState::DETECTED || link->linkRole != LinkRole::MASTER) continue;
        VNLOG(Poco::Message::PRIO_INFORMATION,
              "Link %u: is MASTER, state is being changed to 'ApplyMasterConfigDefault'", link->link);
        link->SetNextState(VNHWMonitorState(&LinkStateMachine::ApplyMasterConfigDefault));
    }
    FALL_TO_STATE(PushLinkStateMachines_ConfigLinkDefault);
}

void VNHWMonitorStateMachine_CXPLinksPimpl::PushLinkStateMachines_ConfigLinkDefault() {
    if (!DriveLinks()) return;
    LogSummary("PushLinkStateMachines_ConfigLinkDefault finished summary:");
    // A set, so that two masters running at 0x48 give one candidate speed instead of two attempts
    // at the same one.
    std::set<uint32_t> masterSpeeds;
    for (const auto& link : m_links)
        if (link->linkState == LinkState::DETECTED && link->linkRole == LinkRole::MASTER)
            masterSpeeds.insert(link->currentSpeed);
    for (const auto& link : m_links) {
        const bool detectedMaster = link->linkState == LinkState::DETECTED && link->linkRole == LinkRole::MASTER;
        // Links that failed or found no camera get another try too, since an extension may answer
        // only at its master's speed. It is not yet known which master a silent link belongs to,
        // so the speeds of all detected masters are candidates.
        if (!detectedMaster && link->linkState != LinkState::SKIPPED) link->StartResync(masterSpeeds, now);
    }
    FALL_TO_STATE(PushLinkStateMachines_Resync);
}

void VNHWMonitorStateMachine_CXPLinksPimpl::PushLinkStateMachines_Resync() {
    // Entered from ConfigLinkDefault for the extensions and again from Done after a correction;
    // both prepare the links with StartResync first.
    if (!DriveLinks()) return;
    LogSummary("PushLinkStateMachines_Resync finished summary:");
    FALL_TO_STATE(Done);
}

void VNHWMonitorStateMachine_CXPLinksPimpl::Done() {
    VNLOG_SCOPE(scope);
    // Done can run several times, so the map is built anew from what the last resynchronisation
    // left.
    DiscoverCameraConnections();
    bool changed = false;
    // Each camera is corrected before the result is looked at, so one round of Resync serves them
    // together.
    for (auto& entry : m_CameraConnections)
        if (CorrectCamera(entry.first, entry.second)) changed = true;
    if (changed) {
        // The links of a corrected camera must come up again under the new configuration, and some
        // may fail to. Done then checks the outcome, and a round without a change ends the loop.
        FALL_TO_STATE(PushLinkStateMachines_Resync);
        return;
    }
    // CorrectCamera can drop links and still report no change, for instance when connection 2 is
    // discarded from a camera configured for two. The list published by the first call would still
    // contain that link.
    DiscoverCameraConnections();
    if (CXPLinksSwitchToCxp2() == CXP2_SWITCH_AFTER_FINAL) SwitchToCxp2();
    Finish();
}

bool VNHWMonitorStateMachine_CXPLinksPimpl::CorrectCamera(uint32_t masterLink, CAMERA_CONNECTION_INFO& camera) {
    auto& connections = camera.connections;
    // The gap search below needs ascending connection ids. Equal ids keep their host link order.
    std::stable_sort(
        connections.begin(), connections.end(),
        [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) { return a.first < b.first; });
    // The configuration holds the number of connections in its upper 16 bits and the speed code in
    // the lower 16: 0x00040048 means four connections at 0x48. The count is 0 if no master was
    // found for this entry, so its connections are then dropped below.
    const int32_t count = static_cast<int32_t>(camera.ConfigLinkActual >> 16);

    // Connections beyond the number the camera was configured for are dropped
    // with their links. A link is found by its host link, not by its
    // connection id, which the links of other cameras carry as well.
    if (connections.size() > static_cast<size_t>(count)) {
        // The links are dropped before the entries are erased, because the entries are what leads
        // to them.
        for (const auto& connection : connections) {
            if (connection.first < count) continue;
            VNLOG(Poco::Message::PRIO_WARNING,
                  "Discarding detected connection on grabber->camera links [%d]=>[%d] due to LinkConfig's number of "
                  "connections %d",
                  connection.second, connection.first, count);
            LinkStateMachine* link = LinkOf(connection.second);
            if (link != nullptr && link->linkState != LinkState::SKIPPED) link->Drop();
        }
        connections.erase(std::remove_if(connections.begin(), connections.end(),
                                         [count](const std::pair<int32_t, int32_t>& c) { return c.first >= count; }),
                          connections.end());
    }

    // The camera uses its first 1, 2, 4, 8 or 16 connections, all present.
    std::ostringstream text;
    // Highest connection id that closes a complete group of 1, 2, 4, 8 or 16; -1 while there is
    // none.
    int32_t last = -1;
    int32_t expected = 0;
    bool gap = false;
    for (const auto& connection : connections) {
        // With ids 0, 1 and 3, expected is 2 when 3 arrives. That sets gap, and no later
        // connection can raise last again.
        if (connection.first > expected) {
            for (int32_t j = expected; j < connection.first; ++j) text << "[" << j << "]=>[not connected] ";
            gap = true;
        }
        text << "[" << connection.first << "]=>[" << connection.second << "]";
        if (gap) text << "(will be ignored)";
        text << " ";
        // The id is zero-based, so id + 1 is the number of connections. For ids 0, 1 and 2, last
        // goes to 0 and then 1 and stays there, because 3 is no power of two.
        if (!gap && IsPowerOfTwo(connection.first + 1)) last = connection.first;
        // A repeated id leaves expected where it was and is not taken for a gap.
        expected = std::max(expected, connection.first + 1);
    }
    // Keeps the speed and replaces the count: 0x00040048 with only ids 0, 1 and 2 present becomes
    // 0x00020048.
    camera.LinkConfig = (camera.ConfigLinkActual & 0xFFFF) | (static_cast<uint32_t>(last + 1) << 16);

    std::ostringstream message;
    message << "[camera_link]=>[host_link] connection(s) of camera's master on host's link " << masterLink << ": "
            << text.str() << "LinkConfig 0x" << std::hex << std::uppercase << camera.ConfigLinkActual << std::dec
            << ", last camera link to use: " << last << ", LinkConfig should be 0x" << std::hex << camera.LinkConfig;
    VNLOG(Poco::Message::PRIO_INFORMATION, "%s", message.str().c_str());

    // The test for an empty list also protects the front() call below, which needs at least one
    // connection.
    if (camera.LinkConfig == camera.ConfigLinkActual || connections.empty()) return false;
    // After sorting, the front entry is the lowest connection id, so the write goes through
    // connection 0 when it was found.
    CxpBootstrapWrite(Handle(), static_cast<uint32_t>(connections.front().second), DEVICE_LINKCONFIG_REG,
                      camera.LinkConfig, CxpTransferTimeout(m_timings.deviceNewSpeedTimeoutMs), false);
    // The speed half of the configuration is the only candidate, as the camera now runs at a known
    // speed.
    const std::set<uint32_t> speed{camera.LinkConfig & 0xFFFF};
    for (const auto& connection : connections) {
        LinkStateMachine* link = LinkOf(connection.second);
        if (link == nullptr) continue;
        // Recording the new value makes the next round compare equal in the test above; otherwise
        // Done would write the same configuration again.
        link->ConfigLinkActual = camera.LinkConfig;
        // An IDLE link can still be DETECTED; its role is what keeps it out of the published list
        // and the map. Links up to last are synchronised again.
        if (connection.first > last)
            link->linkRole = LinkRole::IDLE;
        else if (link->linkState != LinkState::SKIPPED)
            link->StartResync(speed, now);
    }
    return true;
}

// ---- helpers ---------------------------------------------------------------------

void VNHWMonitorStateMachine_CXPLinksPimpl::DiscoverCameraConnections() {
    VNLOG_SCOPE(scope);
    // Both results are rebuilt from nothing, which makes repeated calls harmless and removes links
    // that have been lost since.
    m_CameraConnections.clear();
    device.cxpConnections.clear();
    // The host link id carries the board index in its upper half. On board 1, 0x00010002 loses
    // 0x00010000 below and leaves master host link 2.
    const uint32_t deviceBits = static_cast<uint32_t>(device.boardIndex << 16);
    for (const auto& link : m_links) {
        std::ostringstream text;
        text << "State is '" << LinkStateName(link->linkState) << "'";
        if (link->linkState == LinkState::DETECTED) {
            text << std::hex << std::uppercase << ", Role is '" << LinkRoleName(link->linkRole) << "'"
                 << ", Discovery Speed " << CxpLinkSpeedName(link->discoverySpeed) << "( 0x" << link->discoverySpeed
                 << ")"
                 << ", Speed " << CxpLinkSpeedName(link->currentSpeed) << "( 0x" << link->currentSpeed << ")"
                 << ", ConfigLinkDefault 0x" << link->ConfigLinkDefault << ", ConfigLinkActual 0x"
                 << link->ConfigLinkActual << ", HostLinkId1 == 0x" << link->HostLinkId1 << ", HostLinkId2 == 0x"
                 << link->HostLinkId2 << ", CameraLinkId == 0x" << link->m_CameraLinkId;
        }
        VNLOG(Poco::Message::PRIO_INFORMATION, "Link #%u: %s", link->link, text.str().c_str());
    }
    for (const auto& link : m_links) {
        if (link->linkState != LinkState::DETECTED || link->linkRole == LinkRole::IDLE) continue;
        const uint32_t masterHostLink = link->HostLinkId1 & ~deviceBits;
        device.cxpConnections.push_back({static_cast<uint32_t>(LinkState::DETECTED), link->currentSpeed,
                                         static_cast<uint32_t>(link->linkRole), link->link, masterHostLink,
                                         link->m_CameraLinkId, link->ConfigLinkActual});
        // Creates the entry when an extension comes before its master in link order.
        // ConfigLinkActual then stays 0 until the master's turn, and remains 0 if no master was
        // detected.
        CAMERA_CONNECTION_INFO& camera = m_CameraConnections[masterHostLink];
        if (link->linkRole == LinkRole::MASTER) camera.ConfigLinkActual = link->ConfigLinkActual;
        camera.connections.emplace_back(static_cast<int32_t>(link->m_CameraLinkId), static_cast<int32_t>(link->link));
    }
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, "m_CameraConnections: %zu", m_CameraConnections.size());
}

void VNHWMonitorStateMachine_CXPLinksPimpl::SwitchToCxp2() {
    if (CXPLinksSwitchToCxp2() == CXP2_SWITCH_NEVER) {
        VNLOG(Poco::Message::PRIO_WARNING, "Automatic switching to CXP 2 is suppressed by internal setting '%s'",
              kSwitchToCxp2Key);
        return;
    }
    // Tests the host side once, before any camera register is read.
    if ((m_cxpVersionsSupported & CXP_VERSION_2_0_SUPPORTED) == 0) {
        VNLOG(Poco::Message::PRIO_WARNING, "Automatic switching to CXP 2 is not supported by HostIPControllerCXP");
        return;
    }
    for (const auto& entry : m_CameraConnections) SwitchToCxp2(entry.first, entry.second);
}

void VNHWMonitorStateMachine_CXPLinksPimpl::SwitchToCxp2(unsigned int masterLink,
                                                         const CAMERA_CONNECTION_INFO& camera) {
    // Shifting a 64-bit mask by 64 or more is undefined, so the range is tested first. A mask of
    // 0x4 excludes the camera with its master on link 2.
    if (masterLink < 64 && ((m_cxp2SuppressMask >> masterLink) & 1) != 0) {
        VNLOG(Poco::Message::PRIO_WARNING,
              "Switching to CXP 2 at (master) link %u is suppressed by requested settings (grabber parameter(s))",
              masterLink);
        return;
    }
    uint32_t revision = 0;
    // The checks go from the revision to the supported versions, and each failure returns before
    // anything is written, leaving camera and host links as they were.
    VNHWSTATUS status = CxpBootstrapRead(Handle(), masterLink, DEVICE_CXP_REVISION_REG, revision);
    if (status != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR,
              "Automatic switching to CXP 2 will NOT be performed, reading DEVICE_CXP_REVISION_REG(0x00000004;) from "
              "the camera discovered at (master) link %u failed with status 0x%X",
              masterLink, static_cast<unsigned>(status));
        return;
    }
    if (revision < CXP_REVISION_2_0) {
        VNLOG(Poco::Message::PRIO_WARNING,
              "CXP 2 is not supported by the camera discovered at (master) link %u - camera's revision is %u",
              masterLink, revision);
        return;
    }
    uint32_t supported = 0;
    status = CxpBootstrapRead(Handle(), masterLink, DEVICE_CXP_SUPPORTED_REG, supported);
    if (status != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR,
              "Automatic switching to CXP 2 will NOT be performed, reading DEVICE_CXP_SUPPORTED_REG(0x00004044;) from "
              "the camera discovered at (master) link %u failed with status 0x%X",
              masterLink, static_cast<unsigned>(status));
        return;
    }
    // A value of 0x6 offers 1.1 and 2.0 and passes; 0x2 offers only 1.1 and does not.
    if ((supported & CXP_VERSION_2_0_SUPPORTED) == 0) {
        VNLOG(Poco::Message::PRIO_WARNING,
              "CXP 2 is not supported by the camera discovered at (master) link %u - camera's CXP versions "
              "supported:  %X",
              masterLink, supported);
        return;
    }
    // The camera is switched first and the host follows only on success, so a failed write does
    // not leave the host links on a version the camera has not accepted.
    status = CxpBootstrapWrite(Handle(), masterLink, DEVICE_CXP_USED_REG, CXP_VERSION_USED_2_0);
    if (status != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR,
              "Automatic switching to CXP 2 failed, writing to DEVICE_CXP_USED_REG(0x00004048;) to the camera "
              "discovered at (master) link %u failed with status 0x%X",
              masterLink, static_cast<unsigned>(status));
        return;
    }
    // The version applies to the whole camera, so the host links of its extensions change together
    // with the master's.
    for (const auto& connection : camera.connections)
        m_hostIP->ChannelControlWrite(static_cast<uint32_t>(connection.second), HOST_LINK_CXP_VERSION_REG,
                                      HOST_LINK_CXP_VERSION_2_0);
}

// ---- the public machine --------------------------------------------------------------

VNHWMonitorStateMachine_CXPLinks::VNHWMonitorStateMachine_CXPLinks(VNHW_HANDLE_STRUCT& device,
                                                                   const CXPConnectionsMonitorSettings& settings)
    : VNHWMonitorStateMachine_Abstract(device) {
    // Ownership passes to the base class through the unique_ptr.
    SetImplementation(std::unique_ptr<VNHWMonitorStateMachinePimpl_Base>(
        new VNHWMonitorStateMachine_CXPLinksPimpl(device, settings)));
}

VNHWMonitorStateMachine_CXPLinks::~VNHWMonitorStateMachine_CXPLinks() { Unregister(); }

#undef FALL_TO_STATE
