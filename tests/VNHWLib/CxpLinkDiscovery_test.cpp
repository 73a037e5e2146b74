// CoaXPress link discovery: the link state machine of one host link, the
// discovery machine of a board, and the calls that start, wait for, read
// and stop it. Cameras are the simulated ones, plugged into the board's link
// table. Most tests give the board a scripted host IP core that runs each
// host link at the speed written to it and carries camera commands straight
// to the camera plugged into the link; the last ones go the whole road
// through the board's own simulated core.
//
// The machines are ticked by hand with a clock of their own, so that every
// time-out passes without waiting; the calls run on the monitor thread with
// their waits shortened through settings.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "DemoBoardTestSupport.h"
#include "DeviceDescriptor.h"
#include "HostIPControllerCXP.h"
#include "cxp/SimCxpLinks.h"
#include "SystemController.h"
#include "VNAsyncLogger.h"
#include "VNHWMonitorCalls_CXPLinks.h"
#include "VNHWMonitorStateMachine_CXPLink.h"
#include "VNHWMonitorStateMachine_CXPLinks.h"
#include "VNHWRegisters.h"
#include "VNHWTestBoard.h"
#include "VNSettings.h"
#include "WD_Device_Software.h"

namespace CxpLinkDiscovery_test {
namespace {

constexpr uint32_t kMagic = 0xC0A79AE5;
// The 64-bit constants are camera addresses, as RemotePortTransfer receives them. The 32-bit ones
// from kSpeedReg on are offsets in a host link's own control registers, as ChannelControlWrite and
// ChannelControlRead receive them. The two spaces must not be mixed.
constexpr uint64_t kStandardReg = 0x0000;
constexpr uint64_t kDeviceResetReg = 0x4000;
constexpr uint64_t kConnectionConfigReg = 0x4014;
constexpr uint64_t kConnectionConfigDefaultReg = 0x4018;
constexpr uint32_t kSpeedReg = 4;
constexpr uint32_t kStatusReg = 8;
constexpr uint32_t kVersionReg = 0xC4;
constexpr uint64_t kVersionUsedReg = 0x4048;

// A host IP core whose links synchronise when the camera plugged into them
// does at the link's speed, and whose camera commands reach that camera at
// once. It records the speeds set and the camera accesses.
class ScriptedHostIP : public HostIPControllerCXP {
public:
    // One write command in the order received. The value is decoded from big-endian bytes, and is
    // 0 for a transfer that is not four bytes long.
    struct Write {
        uint32_t link;
        uint64_t address;
        uint32_t value;
    };

    // The link table is shared with the fixture, not copied, so a camera plugged in after this
    // core is built is seen at the next access.
    ScriptedHostIP(VNHW_HANDLE_STRUCT& record, const Json::Value& section, std::shared_ptr<SimCxpLinks> links)
        : HostIPControllerCXP(record, false, section), m_links(std::move(links)) {}

    // Only the speed and version offsets leave a trace; a write to another offset succeeds and is
    // forgotten.
    VNHWSTATUS ChannelControlWrite(uint32_t link, uint32_t offset, uint32_t value) override {
        if (link >= SimCxpLinks::kLinkCount) return HW_WRONG_CHANNEL;
        // In the calls tests the machine uses this object from the monitor thread, so the records
        // are touched only under this one mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (offset == kSpeedReg) {
            // The current speed decides synchronisation in ChannelControlRead; the list beside it
            // keeps the whole history, repeats included, for the tests to compare.
            m_speed[link] = value;
            m_speedsSet[link].push_back(value);
        }
        if (offset == kVersionReg) m_versions[link] = value;
        return HW_OK;
    }

    // Synchronisation is worked out afresh at each read from the plugged camera and the last speed
    // written. Nothing is latched, so a new speed or a changed plug shows at the next status read.
    // An empty link, or an offset other than the status, reads 0.
    VNHWSTATUS ChannelControlRead(uint32_t link, uint32_t offset, uint32_t* value) override {
        if (link >= SimCxpLinks::kLinkCount) return HW_WRONG_CHANNEL;
        std::lock_guard<std::mutex> lock(m_mutex);
        const SimCxpLinks::Peer peer = m_links->At(link);
        const bool synchronised = peer.camera && peer.camera->SyncsAt(peer.connection, m_speed[link]);
        *value = offset == kStatusReg && synchronised ? 0x3 : 0;
        return HW_OK;
    }

    // Stands in for the whole command path: it finds the camera on the link, records the access,
    // applies scripted faults and turns the camera's answer code into a status. The link number is
    // not checked here as it is in the two control calls.
    VNHWSTATUS RemotePortTransfer(uint32_t link, uint64_t address, void* buffer, uint64_t size, uint64_t, uint32_t,
                                  HostTransferDirection direction, bool checkStatus) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        const SimCxpLinks::Peer peer = m_links->At(link);
        // An empty link fails before anything is recorded, so Reads, Writes and Transfers count
        // only commands that found a camera.
        if (!peer.camera) return HW_TIMEOUT;
        auto* bytes = static_cast<uint8_t*>(buffer);
        const auto size32 = static_cast<uint32_t>(size);
        uint8_t code = 0;
        if (direction == DeviceToHost) {
            // Counted before the scripted answer is looked up, so replaced reads count too. The
            // "wrong magic number" case depends on that for its five reads.
            ++m_reads[{link, address}];
            const auto replaced = m_readAnswers.find({link, address});
            // Only four-byte reads can be replaced; a block read that starts at the same address
            // still goes to the camera.
            if (replaced != m_readAnswers.end() && size32 == 4) {
                // Most significant byte first: 0x12345678 is shifted by 24, 16, 8 and 0 and gives
                // the bytes 12 34 56 78.
                for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(replaced->second >> (24 - 8 * i));
            } else {
                code = peer.camera->ReadMemory(peer.connection, address, bytes, size32);
            }
        } else {
            // The reverse of the read path. Each byte is widened to uint32_t before the shift,
            // because a top byte of 0x80 or more shifted by 24 would not fit a signed int.
            const uint32_t value = size32 == 4 ? uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 |
                                                     uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]}
                                               : 0;
            // Recorded before the lost-write check, so Writes also shows a command that never
            // changed the camera.
            m_writes.push_back({link, address, value});
            if (m_lostWrites.count({link, address}) != 0) return HW_OK;
            code = peer.camera->WriteMemory(peer.connection, address, bytes, size32);
        }
        // Answer codes 0 and 1 count as success. Others are added to 0x1400, so a camera answering
        // 0x40 yields status 0x1440, but only when the caller asked for the status to be checked.
        if (code <= 1 || !checkStatus) return HW_OK;
        return static_cast<VNHWSTATUS>(0x1400 + code);
    }

    // Reads of (link, address) answer `value` instead of the camera.
    void AnswerRead(uint32_t link, uint64_t address, uint32_t value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A later call for the same link and address replaces the earlier answer, which then stays
        // in force for the life of this core.
        m_readAnswers[{link, address}] = value;
    }
    // Writes to (link, address) are acknowledged but never reach the camera.
    void LoseWrites(uint32_t link, uint64_t address) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lostWrites.insert({link, address});
    }
    // Returns a copy taken under the lock, in the order of writing. A link whose speed was never
    // set gives an empty list.
    std::vector<uint32_t> SpeedsSet(uint32_t link) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_speedsSet[link];
    }
    // The CoaXPress version last written to a link, 0 for none.
    uint32_t Version(uint32_t link) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_versions[link];
    }
    int Reads(uint32_t link, uint64_t address) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Asking about an address that was never read adds an entry of 0, which leaves the sum in
        // Transfers unchanged.
        return m_reads[{link, address}];
    }
    // Matches the address on every link; the link of each command is in the returned record.
    std::vector<Write> Writes(uint64_t address) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Write> found;
        for (const Write& write : m_writes)
            if (write.address == address) found.push_back(write);
        return found;
    }
    // The total of read commands and write commands that found a camera, used to show that a
    // discovery sent none.
    size_t Transfers() {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t reads = 0;
        for (const auto& entry : m_reads) reads += static_cast<size_t>(entry.second);
        return reads + m_writes.size();
    }

private:
    std::shared_ptr<SimCxpLinks> m_links;
    std::mutex m_mutex;
    uint32_t m_speed[SimCxpLinks::kLinkCount] = {};
    uint32_t m_versions[SimCxpLinks::kLinkCount] = {};
    std::map<uint32_t, std::vector<uint32_t>> m_speedsSet;
    std::map<std::pair<uint32_t, uint64_t>, int> m_reads;
    std::map<std::pair<uint32_t, uint64_t>, uint32_t> m_readAnswers;
    std::set<std::pair<uint32_t, uint64_t>> m_lostWrites;
    std::vector<Write> m_writes;
};

// Without versions the key is left out of the section altogether, while the speed list is present
// even when empty. An empty list does not restrict the host: the tests that pass one still expect
// links at 0x48.
Json::Value HostSection(const std::vector<std::string>& supportedSpeeds, const char* versions = nullptr) {
    Json::Value section(Json::objectValue);
    if (versions != nullptr) section["COAXPRESS_VERSIONS_SUPPORTED"] = versions;
    section["supported_speeds"] = Json::Value(Json::arrayValue);
    for (const std::string& speed : supportedSpeeds) section["supported_speeds"].append(speed);
    return section;
}

// The setting is global, not tied to one board, so tests set it before they start a discovery.
void SetAlpha(const char* key, uint32_t value) {
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_ALPHA, key, value, "");
}

// A simulated board in slot 1 (device index 1, so that host link ids carry
// device bits) with the scripted host IP core and an empty link table.
class CxpBoardTest : public ::testing::Test {
protected:
    static constexpr unsigned kSlot = 1;

    void SetUp() override { UseHost(HostSection({})); }

    // Puts a fresh core on the same link table: recorded accesses, scripted answers and lost
    // writes start empty, while plugged cameras stay. Table-driven tests call it for each row,
    // before the machine is built.
    void UseHost(const Json::Value& section) {
        host = std::make_shared<ScriptedHostIP>(board.Record(), section, links);
        board.Record().hostIPController = host;
    }

    // A camera with `connections` connections, connection c plugged into
    // host link hostLinks[c] (a negative entry leaves it unplugged).
    std::shared_ptr<SimCxpCamera> Plug(uint32_t connections, const std::vector<int>& hostLinks) {
        // The links share one camera object, so a register written through one connection can be
        // checked on the returned camera. With hostLinks {0, -1, 2}, connections 0 and 2 are
        // plugged and connection 1 is not.
        auto camera = std::make_shared<SimCxpCamera>(connections);
        for (size_t c = 0; c < hostLinks.size(); ++c)
            if (hostLinks[c] >= 0)
                links->Connect(static_cast<uint32_t>(hostLinks[c]), camera, static_cast<uint32_t>(c));
        return camera;
    }

    // Ticks every 10 ms of the machines' own clock until `finished`; false
    // when that does not happen within ten simulated minutes.
    bool TickUntil(const std::function<void(VNHWMonitorClock::time_point)>& tick,
                   const std::function<bool()>& finished) {
        // 60000 ticks of 10 ms make the ten minutes. The condition is tested before each tick, so
        // a machine that has finished is not ticked again.
        for (int i = 0; i < 60000 && !finished(); ++i) {
            tick(clock);
            // The clock is a fixture member and is not reset here, so a second run in the same
            // test continues from where the first ended and time never goes back.
            clock += std::chrono::milliseconds(10);
        }
        return finished();
    }

    // Must be declared before the link table, whose initialiser calls EmptyLinks and so needs a
    // constructed board; members are initialised in declaration order.
    VNHWTestBoard board{kSlot};
    std::shared_ptr<SimCxpLinks> links = EmptyLinks();
    std::shared_ptr<ScriptedHostIP> host;
    // Starting an hour after the epoch keeps a default-constructed time point earlier than the
    // time of each tick.
    VNHWMonitorClock::time_point clock = VNHWMonitorClock::time_point{} + std::chrono::hours(1);

private:
    std::shared_ptr<SimCxpLinks> EmptyLinks() {
        // The cast is unchecked and relies on the test board's driver device being the software
        // one. The table obtained is the one the board uses, so changes to it reach the board.
        auto table = SimCxpLinksOf(*static_cast<WD_Device_Software*>(board.Record().driverDevice));
        for (uint32_t link = 0; link < SimCxpLinks::kLinkCount; ++link) table->Disconnect(link);
        return table;
    }
};

// ---- one link ------------------------------------------------------------------

class CxpLinkStateMachineTest : public CxpBoardTest {
protected:
    // The machine is only built here. It does nothing until Run or the test ticks it, which leaves
    // room to preset its state first.
    std::unique_ptr<CXPLinkStateMachine> Link(uint32_t link, CXPLinkTimings timings = CXPLinkTimings{}) {
        return std::unique_ptr<CXPLinkStateMachine>(new CXPLinkStateMachine(board.Record(), link, true, timings));
    }
    bool Run(CXPLinkStateMachine& link) {
        return TickUntil([&link](VNHWMonitorClock::time_point now) { link.ReadInput(now); },
                         [&link] { return link.HasFinished(); });
    }
};

TEST_F(CxpLinkStateMachineTest, LinkThatNeverSynchronisesIsResetAndTriedAtBothDiscoverySpeeds) {
    // Connection 1 of a single-connection camera answers commands but never
    // synchronises.
    links->Connect(0, std::make_shared<SimCxpCamera>(1), 1);
    auto link = Link(0);
    ASSERT_TRUE(Run(*link));
    EXPECT_EQ(LinkState::DISCONNECTED, link->linkState);
    // Comparing whole lists checks the order as well, and that neither speed was written twice.
    EXPECT_EQ((std::vector<uint32_t>{0x28, 0x38}), host->SpeedsSet(0));
    // One reset goes with each discovery speed: two speeds, two writes.
    EXPECT_EQ(2u, host->Writes(kDeviceResetReg).size());
}

TEST_F(CxpLinkStateMachineTest, ResetThatCannotBeWrittenEndsTheLinkAtOnce) {
    auto link = Link(3);  // nothing plugged into link 3
    // With no camera on the link the reset write returns HW_TIMEOUT, and this single tick must be
    // enough to end the machine. The empty speed list below shows that the reset comes before the
    // first speed.
    link->ReadInput(clock);
    EXPECT_TRUE(link->HasFinished());
    EXPECT_EQ(LinkState::INITIAL_RESET_FAILED, link->linkState);
    EXPECT_TRUE(host->SpeedsSet(3).empty());
}

struct DetectionCase {
    const char* name;
    uint32_t cameraConnections;
    uint32_t connection;  // plugged into host link 0
    // Receives both the host core and the camera, so a case can either falsify an answer on the
    // way or make the camera itself refuse.
    std::function<void(ScriptedHostIP&, SimCxpCamera&)> fault;
    LinkState state;
    LinkRole role;
    uint32_t synchronisations;
    int magicReads;
};

// A wrong value and a refused read are retried differently. A wrong magic number is read once in
// each of 5 synchronisations, giving 5 reads; a refused read is repeated within each
// synchronisation, 3 times in 5, giving 15. Connection 0 becomes the master and connection 1 an
// extension, while id 16, the last of a 17-connection camera, is rejected without a retry.
TEST_F(CxpLinkStateMachineTest, DetectionOutcomes) {
    const auto none = [](ScriptedHostIP&, SimCxpCamera&) {};
    // A real function that does nothing, because calling an empty std::function would throw.
    const DetectionCase cases[] = {
        {"master", 1, 0, none, LinkState::DETECTED, LinkRole::MASTER, 1, 1},
        {"extension", 2, 1, none, LinkState::DETECTED, LinkRole::SLAVE, 1, 1},
        {"wrong magic number", 1, 0,
         [](ScriptedHostIP& h, SimCxpCamera&) { h.AnswerRead(0, kStandardReg, 0x12345678); }, LinkState::DISCONNECTED,
         LinkRole::UNKNOWN, 5, 5},
        {"magic number refused", 1, 0, [](ScriptedHostIP&, SimCxpCamera& c) { c.SetAnswerCode(0x40); },
         LinkState::DISCONNECTED, LinkRole::UNKNOWN, 5, 15},
        {"connection id 16", 17, 16, none, LinkState::UNKNOWN_ERROR, LinkRole::UNKNOWN, 1, 1},
    };
    for (const DetectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        UseHost(HostSection({}));
        auto camera = std::make_shared<SimCxpCamera>(c.cameraConnections);
        // Each case plugs its own camera into link 0, so an answer code set on one camera does not
        // reach the next case.
        links->Connect(0, camera, c.connection);
        c.fault(*host, *camera);
        auto link = Link(0);
        ASSERT_TRUE(Run(*link));
        EXPECT_EQ(c.state, link->linkState) << LinkStateName(link->linkState);
        EXPECT_EQ(c.role, link->linkRole);
        EXPECT_EQ(c.synchronisations, link->LinkSyncronizedCount);
        EXPECT_EQ(c.magicReads, host->Reads(0, kStandardReg));
        // A single entry, even in the cases with five synchronisations: those retries neither
        // write the speed again nor move on to 0x38.
        EXPECT_EQ((std::vector<uint32_t>{0x28}), host->SpeedsSet(0)) << "synchronised at the first discovery speed";
    }
}

// When the host link changes to the camera's default speed: at once when
// the ConnectionConfig is written ("now"), after the post-reset wait
// ("later"), or both.
TEST_F(CxpLinkStateMachineTest, MasterSpeedChangeFollowsTheTwoSettings) {
    struct Row {
        bool apply, post;
        uint32_t speed;
        bool now, later;
    };
    // With both settings on, the speed decides: 0x50 and 0x58 change at once, 0x48 only later.
    // With just one setting on, apply alone means at once and post alone means later. With both
    // off the speed is written twice.
    const Row rows[] = {
        {true, true, 0x58, true, false},  {true, true, 0x50, true, false},  {true, true, 0x48, false, true},
        {true, false, 0x48, true, false}, {false, true, 0x58, false, true}, {false, false, 0x48, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "apply " << row.apply << " post " << row.post << " speed 0x" << std::hex
                                        << row.speed);
        UseHost(HostSection({}));
        auto camera = Plug(1, {0});
        // The upper half of the register is the number of connections and the lower half the speed
        // code, so one connection at 0x48 is 0x10048.
        camera->SetRegister(kConnectionConfigDefaultReg, 0x10000 | row.speed);
        CXPLinkTimings timings;
        timings.applyMasterConfigDefaultSpeedChange = row.apply;
        timings.postMasterLinkConfigSpeedChange = row.post;
        auto link = Link(0, timings);
        // The machine is entered in the middle, with the speed, state and role that detection
        // would have left. No discovery speed is written on the way, so SpeedsSet holds only the
        // changes under test.
        link->currentSpeed = 0x28;
        link->linkState = LinkState::DETECTED;
        link->linkRole = LinkRole::MASTER;
        link->SetNextState(VNHWMonitorState(&CXPLinkStateMachine::ApplyMasterConfigDefault));

        // Exactly one tick, because it separates the two moments: a speed already recorded after
        // it counts as "now", one that appears during Run below as "later".
        link->ReadInput(clock);
        EXPECT_EQ(0x10000 | row.speed, camera->Register(kConnectionConfigReg));
        EXPECT_EQ(row.now ? 1u : 0u, host->SpeedsSet(0).size());
        ASSERT_TRUE(Run(*link));
        EXPECT_EQ(LinkState::DETECTED, link->linkState);
        // The parentheses pick the count-and-value constructor. The last row gives a count of 2
        // and so expects {0x48, 0x48}; braces would list the count itself as an element.
        EXPECT_EQ(std::vector<uint32_t>((row.now ? 1 : 0) + (row.later ? 1 : 0), row.speed), host->SpeedsSet(0));
    }
}

// The candidates are a std::set, so {0x48, 0x28} is walked as 0x28, 0x48 however it was written.
// The first speed that synchronises ends the search, and an empty set disconnects the link without
// a speed write.
TEST_F(CxpLinkStateMachineTest, ResyncTriesTheCandidateSpeedsInAscendingOrder) {
    struct Row {
        const char* name;
        std::set<uint32_t> candidates;
        uint32_t connection;  // of a single-connection camera: 1 never synchronises
        LinkState state;
        std::vector<uint32_t> speedsTried;
    };
    const Row rows[] = {
        {"no candidate", {}, 0, LinkState::DISCONNECTED, {}},
        {"none synchronises", {0x48, 0x28}, 1, LinkState::DISCONNECTED, {0x28, 0x48}},
        {"first one synchronises", {0x38, 0x28}, 0, LinkState::DETECTED, {0x28}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UseHost(HostSection({}));
        links->Connect(0, std::make_shared<SimCxpCamera>(1), row.connection);
        auto link = Link(0);
        // The role is preset because this test skips detection and begins at the
        // resynchronisation.
        link->linkRole = LinkRole::SLAVE;
        link->StartResync(row.candidates, clock);
        ASSERT_TRUE(Run(*link));
        EXPECT_EQ(row.state, link->linkState) << LinkStateName(link->linkState);
        EXPECT_EQ(row.speedsTried, host->SpeedsSet(0));
    }
}

// ---- the discovery machine, ticked by hand -----------------------------------------------

struct Expected {
    // Role 1 is the master and 2 an extension. A master names its own link as masterHostLink, and
    // an extension names the link of its camera's connection 0.
    uint32_t role, hostLink, masterHostLink, cameraLinkId, speed;
};

// Records are compared by position, so the order of the result is checked too. The size assertion
// leaves this helper before the loop could index past a shorter list.
void ExpectConnections(const std::vector<CXP_CONNECTION_INFO>& found, const std::vector<Expected>& expected) {
    ASSERT_EQ(expected.size(), found.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "record " << i);
        EXPECT_EQ(10u, found[i].state);
        EXPECT_EQ(expected[i].role, found[i].role);
        EXPECT_EQ(expected[i].hostLink, found[i].hostLink);
        EXPECT_EQ(expected[i].masterHostLink, found[i].masterHostLink);
        EXPECT_EQ(expected[i].cameraLinkId, found[i].cameraLinkId);
        EXPECT_EQ(expected[i].speed, found[i].speed);
    }
}

class CxpConnectionDiscoveryTest : public CxpBoardTest {
protected:
    // Bit n of linkMask selects host link n. The machine is local and gone on return; the result
    // is read afterwards from the board's record through Found.
    bool Discover(uint64_t linkMask = 0xFF, uint64_t cxp2SuppressMask = 0) {
        VNHWMonitorStateMachine_CXPLinks machine(board.Record(),
                                                 CXPConnectionsMonitorSettings{linkMask, cxp2SuppressMask});
        return TickUntil([&machine](VNHWMonitorClock::time_point now) { machine.ReadInput(now); },
                         [&machine] { return machine.HasFinished(); });
    }
    const std::vector<CXP_CONNECTION_INFO>& Found() const { return board.Record().cxpConnections; }
};

TEST_F(CxpConnectionDiscoveryTest, CameraWithTwoConnectionsIsMasterAndExtensionAtItsDefaultSpeed) {
    auto camera = Plug(2, {2, 5});
    ASSERT_TRUE(Discover());
    // Host link 2 carries connection 0 and is the master. Host link 5 carries connection 1 and
    // points back to link 2. The camera's default 0x20048 means two connections at speed 0x48.
    ExpectConnections(Found(), {{1, 2, 2, 0, 0x48}, {2, 5, 2, 1, 0x48}});
    EXPECT_EQ(0x20048u, Found()[0].configLinkActual);
    EXPECT_EQ(0x20048u, camera->Register(kConnectionConfigReg));
    // Slot 1 shifted by 16 plus host link 2 gives 0x10002.
    EXPECT_EQ((kSlot << 16) | 2u, camera->Register(0x4008)) << "the master's unique host link id";
}

TEST_F(CxpConnectionDiscoveryTest, ConnectionSetsAreTrimmedToWhatTheCameraCanUse) {
    struct Row {
        const char* name;
        std::vector<int> hostLinks;  // of a three-connection camera
        std::vector<Expected> kept;
        uint32_t connectionConfig;
    };
    // Three plugged connections are cut to two. In the second row two are plugged but connection 1
    // is missing, so only connection 0 stays and the count written drops to 1, giving 0x10048.
    const Row rows[] = {
        {"connections 0, 1 and 2 keep 0 and 1", {0, 1, 2}, {{1, 0, 0, 0, 0x48}, {2, 1, 0, 1, 0x48}}, 0x20048},
        {"connections 0 and 2 keep 0", {0, -1, 2}, {{1, 0, 0, 0, 0x48}}, 0x10048},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this the second row would still find the first row's camera on host link 1.
        for (uint32_t link = 0; link < SimCxpLinks::kLinkCount; ++link) links->Disconnect(link);
        UseHost(HostSection({}));
        auto camera = Plug(3, row.hostLinks);
        ASSERT_TRUE(Discover());
        ExpectConnections(Found(), row.kept);
        EXPECT_EQ(row.connectionConfig, camera->Register(kConnectionConfigReg));
        EXPECT_EQ(row.connectionConfig, Found()[0].configLinkActual);
    }
}

// A camera that keeps more connections running than its configuration
// allows loses the extra links; another camera with the same connection ids
// keeps all of its own.
TEST_F(CxpConnectionDiscoveryTest, ExtraConnectionsAreDroppedFromTheirOwnCameraOnly) {
    auto first = Plug(2, {0, 1});
    auto second = Plug(2, {2, 3});
    // The second camera's default asks for one connection at 1.25 Gbps, and
    // no configuration reaches it: both its connections stay up.
    host->AnswerRead(2, kConnectionConfigDefaultReg, 0x10028);
    // The write is acknowledged, so the machine gets no error and can only learn from the links
    // themselves that both connections are still up.
    host->LoseWrites(2, kConnectionConfigReg);
    ASSERT_TRUE(Discover());
    // Host link 3 is dropped, as the second camera's configuration allows one connection. Host
    // link 1 carries the same connection id 1 but belongs to the first camera, whose configuration
    // allows two.
    ExpectConnections(Found(), {{1, 0, 0, 0, 0x48}, {2, 1, 0, 1, 0x48}, {1, 2, 2, 0, 0x28}});
    EXPECT_EQ(0x20048u, first->Register(kConnectionConfigReg));
}

TEST_F(CxpConnectionDiscoveryTest, DefaultSpeedTheHostCannotRunFallsBackToTheDiscoverySpeed) {
    // The camera's default speed 0x48 is not in this list, so 0x20048 becomes 0x20028: the lower
    // half is replaced and the count in the upper half kept.
    UseHost(HostSection({"0x28", "0x38"}));
    auto camera = Plug(2, {0, 1});
    ASSERT_TRUE(Discover());
    ExpectConnections(Found(), {{1, 0, 0, 0, 0x28}, {2, 1, 0, 1, 0x28}});
    EXPECT_EQ(0x20028u, camera->Register(kConnectionConfigReg)) << "two connections kept, speed replaced";
}

// A host that runs CoaXPress 2.0 switches each capable camera to it after
// the topology is known, unless the camera's master link is suppressed.
TEST_F(CxpConnectionDiscoveryTest, CamerasAreSwitchedToCoaXPress2UnlessSuppressed) {
    struct Row {
        const char* name;
        uint64_t suppressMask;
        uint32_t versionUsed;
        uint32_t hostVersion;
    };
    // The suppress mask is indexed by the host link of connection 0, here link 3. That one bit
    // also keeps the extension on link 4 from being switched.
    const Row rows[] = {
        {"switched", 0, 0x00020000, 4},
        {"suppressed at the master link", 1u << 3, SimCxpCamera::kVersionUsed, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // 0x6 is 2 | 4, the two version values this test expects on the host links.
        UseHost(HostSection({}, "0x6"));
        // Both rows use links 3 and 4, so the new camera takes the place of the previous row's and
        // no unplugging is needed.
        auto camera = Plug(2, {3, 4});
        ASSERT_TRUE(Discover(0xFF, row.suppressMask));
        ASSERT_EQ(2u, Found().size());
        EXPECT_EQ(row.versionUsed, camera->Register(kVersionUsedReg));
        EXPECT_EQ(row.hostVersion, host->Version(3));
        EXPECT_EQ(row.hostVersion, host->Version(4));
        EXPECT_EQ(2u, host->Version(0)) << "a link without camera stays at 1.1";
    }
}

TEST_F(CxpConnectionDiscoveryTest, EmptyLinkMaskFindsNothingAndTouchesNoCamera) {
    Plug(1, {0});
    // An old record is planted so that clearing can be observed; an empty list at the end would
    // otherwise prove nothing.
    board.Record().cxpConnections.push_back(CXP_CONNECTION_INFO{10, 0x48, 1, 0, 0, 0, 0x10048});
    ASSERT_TRUE(Discover(0x100));  // bit 8 is no link of the board
    EXPECT_TRUE(Found().empty()) << "the previous result is cleared";
    EXPECT_EQ(0u, host->Transfers());
}

TEST_F(CxpConnectionDiscoveryTest, BoardWithoutCoaXPressHostIPEndsAtOnceAndKeepsThePreviousResult) {
    // A plain host controller replaces the CoaXPress one. The machine must end within one tick and
    // before it clears the list, unlike with an empty link mask, where the old result is removed.
    board.Record().hostIPController = std::make_shared<HostIPController>(board.Record(), Json::Value());
    board.Record().cxpConnections.push_back(CXP_CONNECTION_INFO{10, 0x48, 1, 0, 0, 0, 0x10048});
    VNHWMonitorStateMachine_CXPLinks machine(board.Record(), CXPConnectionsMonitorSettings{0xFF, 0});
    machine.ReadInput(clock);
    EXPECT_TRUE(machine.HasFinished());
    EXPECT_EQ(1u, Found().size());
}

// ---- the calls, on the monitor thread ----------------------------------------------------

class CxpConnectionsMonitorCallsTest : public CxpBoardTest {
protected:
    // The base SetUp installs the scripted core first. These tests run in real time on the monitor
    // thread, so the waits are shortened before a discovery starts.
    void SetUp() override {
        CxpBoardTest::SetUp();
        VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VNHWMonitorThread.LoopPeriod", 1, "");
        SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.PostResetWait", 0);
        SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.LinkSynchronizedWait", 20);
        SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.LinkResynchronizeWait", 0);
        SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.MagicNumberReadRetryWait", 0);
    }
    // Ends a discovery still running before the board and link table are destroyed with the
    // fixture. The status is ignored, because a test that has already stopped it gets
    // HW_CAMERA_MONITOR_CANNOT_STOP here.
    void TearDown() override { VNHW_StopCXPConnectionsMonitor(board.Handle()); }

    static constexpr uint32_t kGenerousWaitMs = 60000;
    const CXPConnectionsMonitorSettings allLinks{0xFF, 0};
};

TEST_F(CxpConnectionsMonitorCallsTest, StartWaitAndReadFindTheMasterAndTheExtension) {
    Plug(2, {0, 1});
    ASSERT_EQ(HW_OK, VNHW_StartCXPConnectionsMonitor(board.Handle(), allLinks));
    ASSERT_EQ(HW_OK, VNHW_WaitCXPConnectionsMonitor(board.Handle(), kGenerousWaitMs));
    const std::vector<CXP_CONNECTION_INFO>* found = nullptr;
    ASSERT_EQ(HW_OK, VNHW_GetCXPConnectionsInfo(board.Handle(), found));
    ASSERT_NE(nullptr, found);
    ExpectConnections(*found, {{1, 0, 0, 0, 0x48}, {2, 1, 0, 1, 0x48}});

    ASSERT_EQ(HW_OK, VNHW_StopCXPConnectionsMonitor(board.Handle()));
    EXPECT_EQ(2u, found->size()) << "the result outlives the machine";
}

TEST_F(CxpConnectionsMonitorCallsTest, RefusalsTimeOutAndAllDevicesForm) {
    // A link that never synchronises keeps the discovery busy for a minute.
    SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.LinkSynchronizedWait", 60000);
    links->Connect(0, std::make_shared<SimCxpCamera>(1), 1);
    const VNHWHANDLE handle = board.Handle();

    // Waiting and stopping are both refused while nothing has been started, even with a time-out
    // of 0.
    EXPECT_EQ(HW_CAMERA_MONITOR_CANNOT_STOP, VNHW_WaitCXPConnectionsMonitor(handle, 0));
    EXPECT_EQ(HW_CAMERA_MONITOR_CANNOT_STOP, VNHW_StopCXPConnectionsMonitor(handle));
    ASSERT_EQ(HW_OK, VNHW_StartCXPConnectionsMonitor(handle, allLinks));
    EXPECT_EQ(HW_CAMERA_MONITOR_CANNOT_START, VNHW_StartCXPConnectionsMonitor(handle, allLinks));
    // A time-out ends only the wait. The discovery goes on, and the calls for all boards below
    // rely on it still running.
    EXPECT_EQ(HW_CAMERA_MONITOR_TIMEOUT, VNHW_WaitCXPConnectionsMonitor(handle, 1));

    // Handle 0 addresses every board. In this form the refusals of a single board are not passed
    // on, so the next three calls return HW_OK.
    const VNHWHANDLE all(0);
    EXPECT_EQ(HW_OK, VNHW_StartCXPConnectionsMonitor(all, allLinks)) << "refused per board, ignored for all";
    EXPECT_EQ(HW_OK, VNHW_WaitCXPConnectionsMonitor(all, 1)) << "timed out per board, ignored for all";
    EXPECT_EQ(HW_OK, VNHW_StopCXPConnectionsMonitor(all));
    EXPECT_EQ(HW_CAMERA_MONITOR_CANNOT_STOP, VNHW_StopCXPConnectionsMonitor(handle)) << "stopped by the call for all";
    // Still HW_OK with nothing left to stop, while the same call for one board was refused just
    // above.
    EXPECT_EQ(HW_OK, VNHW_StopCXPConnectionsMonitor(all));
}

TEST_F(CxpConnectionsMonitorCallsTest, BadHandles) {
    struct Row {
        unsigned handle;
        VNHWSTATUS status;
    };
    // Handle 0 is not found when reading, since a result belongs to one board, although the start,
    // wait and stop calls accept it.
    const Row rows[] = {{0, HW_NOT_FOUND}, {0x108, HW_NOT_FOUND}, {0x103, HW_DEVICE_NOT_OPEN}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.handle);
        const VNHWHANDLE handle(row.handle);
        // Starts as a valid pointer, so the check below proves that a failed call resets it to
        // null.
        const std::vector<CXP_CONNECTION_INFO>* found = &board.Record().cxpConnections;
        EXPECT_EQ(row.status, VNHW_GetCXPConnectionsInfo(handle, found));
        EXPECT_EQ(nullptr, found);
        if (row.handle == 0) continue;  // the other calls take 0 for every board
        EXPECT_EQ(row.status, VNHW_StartCXPConnectionsMonitor(handle, allLinks));
        EXPECT_EQ(row.status, VNHW_WaitCXPConnectionsMonitor(handle, 0));
        EXPECT_EQ(row.status, VNHW_StopCXPConnectionsMonitor(handle));
    }
}

// ---- the demo board, opened and closed through the layer ----------------------------------

class CxpDiscoveryOnDemoBoardTest : public DemoBoardTest {
protected:
    void SetUp() override {
        DemoBoardTest::SetUp();
        VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VNHWMonitorThread.LoopPeriod", 1, "");
        SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.PostResetWait", 0);
    }
};

TEST_F(CxpDiscoveryOnDemoBoardTest, ClosingTheBoardEndsARunningDiscovery) {
    SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.LinkSynchronizedWait", 60000);
    ASSERT_EQ(HW_OK, Open());
    auto links = SimCxpLinksOf(Sim());
    for (uint32_t link = 0; link < SimCxpLinks::kLinkCount; ++link) links->Disconnect(link);
    links->Connect(0, std::make_shared<SimCxpCamera>(1), 1);  // answers, never synchronises
    // The core is exchanged after opening and before the start, on the demo board's own link
    // table.
    Record().hostIPController = std::make_shared<ScriptedHostIP>(Record(), HostSection({}), links);

    ASSERT_EQ(HW_OK, VNHW_StartCXPConnectionsMonitor(handle, CXPConnectionsMonitorSettings{0xFF, 0}));
    // Proves the discovery is still busy; had it finished by itself, closing the board would show
    // nothing.
    ASSERT_EQ(HW_CAMERA_MONITOR_TIMEOUT, VNHW_WaitCXPConnectionsMonitor(handle, 1)) << "still running";
    EXPECT_EQ(HW_OK, VNHW_Close(handle));
    // The closed board answers HW_DEVICE_NOT_OPEN, not the CANNOT_STOP of an open board without a
    // discovery.
    EXPECT_EQ(HW_DEVICE_NOT_OPEN, VNHW_StopCXPConnectionsMonitor(handle));
    // The discovery's last camera commands connected no interrupt delivery
    // that outlives the board: no board is connected, so the asynchronous
    // logger that connected boards keep running has stopped.
    EXPECT_LT(g_AsyncLoggerPipeFd[0], 0);
}

// ---- the whole road: the board's own host IP core and its simulated cameras ----------------

// The demo board's descriptor loaded on a board that reports a host IP core
// and no software command channel: link control and camera commands go
// through the core's link windows.
class CxpDiscoveryThroughHostIPCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VNHWMonitorThread.LoopPeriod", 1, "");
        SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.PostResetWait", 0);
        SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.LinkSynchronizedWait", 20);
        const uint64_t capabilities =
            SYSTEM_CAPABILITY_DMA | SYSTEM_CAPABILITY_VersionRegisters | SYSTEM_CAPABILITY_HostIPController;
        // The 64-bit capability mask is written as two 32-bit words, the low one first.
        uint32_t words[2] = {static_cast<uint32_t>(capabilities), static_cast<uint32_t>(capabilities >> 32)};
        ASSERT_EQ(HW_OK, VNHW_RegisterWrite_block(board.Handle(), 2, SystemController::SYSTEM_CAPABILITIES_OFFSET,
                                                  words, sizeof words));
        // Built after the capability words are written, so that Init finds them. The descriptor is
        // loaded only once this controller is ready.
        board.Record().systemController = std::make_shared<SystemController>(board.Record());
        ASSERT_EQ(HW_OK, board.Record().systemController->Init());
        ASSERT_EQ(HW_OK, LoadDeviceJSON(board.Record()));
        // A command controller would offer a second way to the camera, and the test would no
        // longer show that the commands pass through the core.
        ASSERT_FALSE(board.Record().commandController);
    }
    // Runs even when an assertion in SetUp failed, so the stop may find nothing to end and its
    // status is ignored.
    void TearDown() override { VNHW_StopCXPConnectionsMonitor(board.Handle()); }

    VNHWTestBoard board{2};
};

TEST_F(CxpDiscoveryThroughHostIPCoreTest, TwoConnectionCameraIsFoundAsMasterAndExtension) {
    auto links = SimCxpLinksOf(*static_cast<WD_Device_Software*>(board.Record().driverDevice));
    // Clears the board's table first, so the two connections below are the only ones a discovery
    // over mask 0xFF can find.
    for (uint32_t link = 0; link < SimCxpLinks::kLinkCount; ++link) links->Disconnect(link);
    auto camera = std::make_shared<SimCxpCamera>(2);
    links->Connect(0, camera, 0);
    links->Connect(1, camera, 1);

    ASSERT_EQ(HW_OK, VNHW_StartCXPConnectionsMonitor(board.Handle(), CXPConnectionsMonitorSettings{0xFF, 0}));
    ASSERT_EQ(HW_OK, VNHW_WaitCXPConnectionsMonitor(board.Handle(), 60000));
    const std::vector<CXP_CONNECTION_INFO>* found = nullptr;
    ASSERT_EQ(HW_OK, VNHW_GetCXPConnectionsInfo(board.Handle(), found));
    // The same two records as with the scripted core, this time produced by the board's own
    // simulated one.
    ExpectConnections(*found, {{1, 0, 0, 0, 0x48}, {2, 1, 0, 1, 0x48}});
    EXPECT_EQ(0x20048u, camera->Register(kConnectionConfigReg));
    EXPECT_EQ(0x00020000u, camera->Register(kVersionUsedReg)) << "the core runs CoaXPress 2.0";
}

}  // namespace
}  // namespace CxpLinkDiscovery_test
