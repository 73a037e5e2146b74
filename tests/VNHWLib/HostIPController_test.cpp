// Host-IP controllers: the plain one refuses every camera operation; the
// CoaXPress one takes its link windows, speeds and versions from the
// descriptor, programs the command time-out of every window and carries
// camera register transfers through the core: chunks, attempts, the status
// of each acknowledge code, and the way from VNHW_RemotePortTransfer on a
// board that reports a host IP core.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "ControllerTestSupport.h"
#include "DeviceDescriptor.h"
#include "HostIPControllerCXP.h"
#include "cxp/SimCxpCamera.h"
#include "cxp/SimCxpLinks.h"
#include "cxp/SimHostIPCore.h"
#include "SystemController.h"
#include "VNHWControllerAccess.h"
#include "VNHWRegisters.h"
#include "VNHWTestBoard.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNSettings.h"
#include "WD_Device_Software.h"

namespace HostIPController_test {
namespace {

using ControllerTest::Parse;

constexpr uint32_t kDefault = 0xFFFFFFFF;  // burst count unknown, default time-out

// Sets a configuration value for the whole process. The transfer tests call it before they make a
// controller, so that the controller is built with the values of the case.
void SetConf(const char* name, uint32_t value) {
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, name, value, nullptr);
}

// Each byte is widened before the shift, because a byte of 0x80 or more shifted left by 24 as an
// int would reach the sign bit. The bytes CA FE F0 0D give 0xCAFEF00D.
uint32_t BigEndianAt(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// Read and WriteWord use the board handle and go round the controller under test, so a wrong
// address inside the controller can't hide behind a matching wrong address in the check.
class HostIPControllerTest : public ::testing::Test {
protected:
    uint32_t Read(uint64_t address) {
        uint32_t value = 0;
        // EXPECT is used because the fatal ASSERT macros work only in functions that return void,
        // as WriteWord does.
        EXPECT_EQ(HW_OK, VNHW_RegisterReadEx(board.Handle(), address, &value, 1));
        return value;
    }
    void WriteWord(uint64_t address, uint32_t value) {
        ASSERT_EQ(HW_OK, VNHW_RegisterWriteEx(board.Handle(), address, &value, 1));
    }
    VNHWTestBoard board{2};
};

// Init succeeds although nothing can be done with a camera afterwards, so HW_OK from Init doesn't
// tell a caller that transfers are possible. No speed is supported either, whereas the CoaXPress
// controller without a speed list accepts the speed it is asked for.
TEST_F(HostIPControllerTest, PlainControllerRefusesCameraOperations) {
    HostIPController plain(board.Record(), Json::Value());
    uint32_t value = 0;
    EXPECT_EQ(HW_OK, plain.Init());
    EXPECT_EQ(HW_OPERATION_BLOCKED, plain.ChannelControlRead(0, 0, &value));
    EXPECT_EQ(HW_OPERATION_BLOCKED, plain.ChannelControlWrite(0, 0, 1));
    EXPECT_EQ(HW_OPERATION_BLOCKED,
              plain.RemotePortTransfer(0, 0, &value, 4, 0xFFFFFFFF, 0xFFFFFFFF, DeviceToHost, true));
    EXPECT_FALSE(plain.IsSpeedSupported(0x28));
}

TEST_F(HostIPControllerTest, OnlyAGrabberGetsTheCoaXPressController) {
    board.Record().systemController = std::make_shared<SystemController>(board.Record());
    auto grabber = HostIPControllerCXP::CreateInstance(board.Record(), false, Json::Value());
    EXPECT_NE(nullptr, dynamic_cast<HostIPControllerCXP*>(grabber.get()));
    // The same board changes its role here, so the classification loaded into the system
    // controller is the one difference between the two CreateInstance calls.
    ASSERT_EQ(HW_OK, board.Record().systemController->LoadDeviceJSON(Parse(R"({ "classification": "Slave" })")));
    auto simulator = HostIPControllerCXP::CreateInstance(board.Record(), false, Json::Value());
    // The cast gives null for an object of another type and for an empty pointer alike, so this
    // check says only that no CoaXPress controller was made.
    EXPECT_EQ(nullptr, dynamic_cast<HostIPControllerCXP*>(simulator.get()));
}

TEST_F(HostIPControllerTest, SharedWindowWithoutCapabilityRegister) {
    // The flag is false, so the base in the section is ignored and the window stays at 0x400000.
    // All eight links share that window, which is why LinkBase(5) is the same address.
    HostIPControllerCXP cxp(board.Record(), false, Parse(R"({ "host_ip_bases": [ "0x410000" ] })"));
    EXPECT_FALSE(cxp.ControlPerLink());
    EXPECT_EQ(8u, cxp.LinkCount());
    EXPECT_EQ(0x400000u, cxp.LinkBase(5));
    EXPECT_EQ(HostIPControllerCXP::kDefaultCommandTimeout, Read(0x400000 + HostIPControllerCXP::kCommandTimeout));
    EXPECT_TRUE(cxp.IsSpeedSupported(0x58)) << "no speed list";
    EXPECT_EQ(2u, cxp.CxpVersionsSupported());

    // In a shared window the link number has to reach kLinkSelect as well as the value reaching
    // offset 0x30. Links run from 0 to 7, so 8 is refused as a wrong channel.
    EXPECT_EQ(HW_OK, cxp.ChannelControlWrite(3, 0x30, 0xABCD));
    EXPECT_EQ(3u, Read(0x400000 + HostIPControllerCXP::kLinkSelect)) << "the link is selected first";
    EXPECT_EQ(0xABCDu, Read(0x400030));
    EXPECT_EQ(HW_WRONG_CHANNEL, cxp.ChannelControlWrite(8, 0x30, 1));
}

TEST_F(HostIPControllerTest, WindowPerLinkFromTheDescriptor) {
    // The capability word sits at the default base 0x400000, although the link windows of this
    // descriptor lie elsewhere. It is written before the controller is made, so that the
    // controller finds it there.
    WriteWord(0x400000 + HostIPControllerCXP::kCapabilities, HostIPControllerCXP::kControlPerLink);
    HostIPControllerCXP cxp(board.Record(), true, Parse(R"({
        "bases": [ "0x420000", "0x421000" ],
        "supported_speeds": [ "0x28", "0x30" ],
        "COAXPRESS_VERSIONS_SUPPORTED": "0x6" })"));
    EXPECT_TRUE(cxp.ControlPerLink());
    // The number of links follows the number of listed bases here, two instead of the eight of the
    // shared window. Link 0 gets 0x420000, which is also the base address, and link 1 gets
    // 0x421000.
    EXPECT_EQ(2u, cxp.LinkCount());
    EXPECT_EQ(0x420000u, cxp.BaseAddress());
    // The second window is the one to look at: a controller that programmed the time-out of the
    // first window alone would fail here.
    EXPECT_EQ(HostIPControllerCXP::kDefaultCommandTimeout, Read(0x421000 + HostIPControllerCXP::kCommandTimeout));
    EXPECT_TRUE(cxp.IsSpeedSupported(0x30));
    EXPECT_FALSE(cxp.IsSpeedSupported(0x50));
    EXPECT_EQ(6u, cxp.CxpVersionsSupported());

    EXPECT_EQ(HW_OK, cxp.ChannelControlWrite(1, 0x8, 0x77));
    uint32_t value = 0;
    EXPECT_EQ(HW_OK, cxp.ChannelControlRead(1, 0x8, &value));
    EXPECT_EQ(0x77u, value);
}

// A register window that can't be accessed has to be told apart from a camera that doesn't answer,
// which gives HW_TIMEOUT. Without that difference a wrong descriptor would look like a missing
// camera.
TEST_F(HostIPControllerTest, UnreachableWindowIsAnErrorNotATimeout) {
    WriteWord(0x400000 + HostIPControllerCXP::kCapabilities, HostIPControllerCXP::kControlPerLink);
    HostIPControllerCXP cxp(board.Record(), true, Parse(R"({ "host_ip_bases": [ "0x7FFFF0" ] })"));
    uint8_t bytes[4] = {};
    EXPECT_EQ(HW_UNKNOWN_ERROR, cxp.RemotePortTransfer(0, 0, bytes, 4, kDefault, kDefault, DeviceToHost, true));
}

TEST(HostIPChunkLimit, FollowsTheBurstCount) {
    // An unknown burst count gives 96 bytes. Counts of 4 and 32 stand as they are, while above 32
    // the limit is the count less 32, capped at 1024: 33 gives 1, 1055 gives 1023, 1056 gives
    // 1024, and 5000 would give 4968 but is capped.
    const uint64_t cases[][2] = {{0xFFFFFFFF, 96}, {32, 32}, {4, 4}, {33, 1}, {1055, 1023}, {1056, 1024}, {5000, 1024}};
    for (const auto& c : cases) EXPECT_EQ(c[1], HostIPControllerCXP::ChunkLimit(c[0])) << "burst count " << c[0];
}

// The core in one shared window at the default base, with a camera on
// link 0. It records each command (word, address, and the link's command
// time-out when it ran) and can be told to stay busy.
class RecordingCore : public SimHostIPCore {
public:
    // The time-out is kept with each command because the controller puts the register back at the
    // end of a transfer, so reading it afterwards couldn't show what was in force while the
    // command ran.
    struct Command {
        uint32_t word;
        uint32_t address;
        uint32_t timeout;
    };

    explicit RecordingCore(std::shared_ptr<SimCxpLinks> links)
        : SimHostIPCore(std::move(links), Layout::SharedWindow) {}

    // Only a four-byte write exactly at kCommand counts as a command. It is recorded before the
    // base class handles it, so address and time-out are taken as they stood when the command word
    // arrived; a controller that wrote them later would be caught by the checks.
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override {
        if (offset == kCommand && bytes == 4) {
            Command command{};
            std::memcpy(&command.word, data, 4);
            command.address = Word(kCommandAddress, window);
            command.timeout = Word(kCommandTimeout, window);
            commands.push_back(command);
        }
        SimHostIPCore::Write(offset, bytes, data, window);
    }
    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override {
        SimHostIPCore::Read(offset, bytes, window, out);
        // The busy bit is forced only when the read spans the whole command word, and it goes into
        // that word's first byte. A read of 8 bytes that starts 4 before kCommand has this byte at
        // out[4].
        if (stuckBusy && offset <= kCommand && offset + bytes >= kCommand + 4) out[kCommand - offset] |= kCommandBusy;
    }

    std::vector<Command> commands;
    // Raised after a controller has been made and lowered again after the case, so that it affects
    // the transfer under test and nothing else.
    bool stuckBusy = false;

private:
    uint32_t Word(uint64_t offset, const uint8_t* window) {
        uint8_t bytes[4];
        // The base class is named explicitly so that this internal read goes past the override
        // above and never picks up the forced busy bit.
        SimHostIPCore::Read(offset, 4, window, bytes);
        uint32_t value;
        std::memcpy(&value, bytes, 4);
        return value;
    }
};

class HostIPTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* sim = static_cast<WD_Device_Software*>(board.Record().driverDevice);
        // The model has to be in place before a controller is made, since a controller already
        // talks to its window at the default base. Only link 0 gets a camera; the other links stay
        // empty.
        ASSERT_TRUE(sim->AttachRegisterModel(0, HostIPControllerCXP::kDefaultBase, core->Length(), core));
        links->Connect(0, camera, 0);
    }
    // A controller made after the settings of the case are in place.
    std::unique_ptr<HostIPControllerCXP> Controller() {
        auto controller = std::make_unique<HostIPControllerCXP>(board.Record(), false, Json::Value());
        // Drops whatever was recorded while the controller was being made, so that a test counts
        // only the commands of its own transfers.
        core->commands.clear();
        return controller;
    }

    VNHWTestBoard board{2};
    // The order of these members matters: the core is built from links, so links must be declared
    // first.
    std::shared_ptr<SimCxpLinks> links = std::make_shared<SimCxpLinks>();
    std::shared_ptr<SimCxpCamera> camera = std::make_shared<SimCxpCamera>();
    std::shared_ptr<RecordingCore> core = std::make_shared<RecordingCore>(links);
};

// Codes 2, 4, 0x80 and 0xFF are tried again until the three attempts are used up; the other codes
// settle the transfer with one command. Codes 0x40, 0x47 and 0x80 come back added to 0x1400, so
// 0x47 gives 0x1447, while 0x48 gives HW_OPERATION_BLOCKED. With the status unchecked there is one
// command and HW_OK, whatever the camera says.
TEST_F(HostIPTransferTest, AcknowledgeCodeDecidesTheStatus) {
    struct Case {
        const char* name;
        // Empty means that the camera answers by itself; a value replaces its acknowledge code.
        std::optional<uint8_t> answer;
        HostTransferDirection direction;
        bool checkStatus;
        uint32_t expected;
        size_t commands;
    };
    const Case cases[] = {
        {"read answered", std::nullopt, DeviceToHost, true, HW_OK, 1},
        {"write answered", std::nullopt, HostToDevice, true, HW_OK, 1},
        {"no data for a read", 1, DeviceToHost, true, HW_OPERATION_BLOCKED, 1},
        {"channel reset", 3, DeviceToHost, true, HW_OPERATION_BLOCKED, 1},
        {"tentative every time", 2, DeviceToHost, true, HW_TIMEOUT, 3},
        {"wait every time", 4, HostToDevice, true, HW_TIMEOUT, 3},
        {"invalid address", 0x40, DeviceToHost, true, 0x1440, 1},
        {"malformed packet", 0x47, HostToDevice, true, 0x1447, 1},
        {"beyond the refusals", 0x48, DeviceToHost, true, HW_OPERATION_BLOCKED, 1},
        {"CRC error every time", 0x80, HostToDevice, true, 0x1480, 3},
        {"no answer", 0xFF, DeviceToHost, true, HW_TIMEOUT, 3},
        {"refusal, status not checked", 0x40, HostToDevice, false, HW_OK, 1},
        {"no answer, status not checked", 0xFF, DeviceToHost, false, HW_OK, 1},
    };
    // Set before the controller is made. Three attempts make a retried code, with 3 commands,
    // differ from a final one, with 1.
    SetConf("VNHWLib.HostIPControllerCXP.TransferRetries", 3);
    auto cxp = Controller();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera->SetAnswerCode(c.answer);
        // Loaded again for every case, because a successful write leaves 0x01020304 in the
        // register.
        camera->SetRegister(0x100, 0xCAFEF00D);
        core->commands.clear();
        // The same four bytes are the payload of a write and the marker that shows whether a read
        // touched the buffer.
        uint8_t bytes[4] = {1, 2, 3, 4};
        EXPECT_EQ(c.expected,
                  cxp->RemotePortTransfer(0, 0x100, bytes, 4, kDefault, kDefault, c.direction, c.checkStatus));
        EXPECT_EQ(c.commands, core->commands.size());
        // With the status unchecked, HW_OK doesn't mean that data arrived: the read without an
        // answer returns HW_OK and still leaves 1, 2, 3, 4 in the buffer. Such cases therefore
        // take this branch together with the failed ones.
        if (c.expected != HW_OK || !c.checkStatus)
            EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), std::vector<uint8_t>(bytes, bytes + 4))
                << "a failed read leaves the buffer alone";
        else if (c.direction == DeviceToHost)
            EXPECT_EQ(0xCAFEF00Du, BigEndianAt(bytes));
        else
            EXPECT_EQ(0x01020304u, camera->Register(0x100));
    }
}

// The retry setting is the total number of attempts, not the number of extra ones: 5 gives five
// commands, and 0 still gives one. A camera that is silent once costs one attempt, so the transfer
// succeeds with the second command.
TEST_F(HostIPTransferTest, AttemptsPerChunk) {
    struct Case {
        const char* name;
        uint32_t retries;
        // Only the case with the busy command sets this to 1 ms, so that it gives up quickly. The
        // others keep 10 seconds, so that the software limit doesn't end them before the cause
        // they test.
        uint32_t softwareTimeoutMs;
        // A plain function pointer is enough because the lambdas capture nothing; what they change
        // is handed to them.
        void (*prepare)(SimCxpLinks&, SimCxpCamera&, RecordingCore&);
        uint32_t expected;
        size_t commands;
    };
    const Case cases[] = {
        {"no camera", 3, 10000, [](SimCxpLinks& l, SimCxpCamera&, RecordingCore&) { l.Disconnect(0); }, HW_TIMEOUT, 3},
        {"silent once", 3, 10000, [](SimCxpLinks&, SimCxpCamera& c, RecordingCore&) { c.SetSilent(1); }, HW_OK, 2},
        {"wait once", 3, 10000, [](SimCxpLinks&, SimCxpCamera& c, RecordingCore&) { c.SetAckWait(1); }, HW_OK, 2},
        {"five retries", 5, 10000, [](SimCxpLinks&, SimCxpCamera& c, RecordingCore&) { c.SetSilent(UINT32_MAX); },
         HW_TIMEOUT, 5},
        {"no retries is one attempt", 0, 10000,
         [](SimCxpLinks&, SimCxpCamera& c, RecordingCore&) { c.SetSilent(UINT32_MAX); }, HW_TIMEOUT, 1},
        {"command stays busy", 2, 1, [](SimCxpLinks&, SimCxpCamera&, RecordingCore& r) { r.stuckBusy = true; },
         HW_TIMEOUT, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetConf("VNHWLib.HostIPControllerCXP.TransferRetries", c.retries);
        SetConf("VNHWLib.HostIPControllerCXP.SoftwareCommandTransportTimeout", c.softwareTimeoutMs);
        // A new controller for each case, built after both settings have been changed.
        auto cxp = Controller();
        // Runs after the controller is made, so the disturbance meets the transfer and not the
        // set-up of the controller.
        c.prepare(*links, *camera, *core);
        uint8_t bytes[4] = {};
        EXPECT_EQ(c.expected, cxp->RemotePortTransfer(0, 0, bytes, 4, kDefault, kDefault, DeviceToHost, true));
        EXPECT_EQ(c.commands, core->commands.size());
        // Undoes each kind of disturbance before the next case. A silent count of UINT32_MAX would
        // otherwise keep the camera mute for the rest of the table, and the first case leaves link
        // 0 without a camera.
        camera->SetSilent(0);
        core->stuckBusy = false;
        links->Connect(0, camera, 0);
    }
}

TEST_F(HostIPTransferTest, ChunksFollowTheBurstCountAndKeepTheData) {
    struct Case {
        uint64_t burstCount;
        uint32_t size;
        std::vector<uint32_t> chunks;  // bytes per command
    };
    // A chunk is the smaller of the limit and what is left, cut down to whole words once it is
    // longer than 3 bytes. Burst count 1055 allows 1023 bytes, so 1030 bytes go as 1020, then 8 of
    // the remaining 10, then 2. Burst count 33 allows a single byte, so 3 bytes take three
    // commands.
    const Case cases[] = {
        {kDefault, 200, {96, 96, 8}}, {32, 64, {32, 32}}, {33, 3, {1, 1, 1}}, {1056, 2048, {1024, 1024}},
        {1055, 1030, {1020, 8, 2}},   {2000, 6, {4, 2}},  {2000, 2, {2}},
    };
    auto cxp = Controller();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "burst count " << c.burstCount << ", size " << c.size);
        std::vector<uint8_t> data(c.size);
        // Since 7 is odd, any 256 successive bytes differ from each other, so a byte that lands a
        // little off its place shows up in the comparison.
        for (uint32_t i = 0; i < c.size; ++i) data[i] = static_cast<uint8_t>(i * 7 + c.size);
        core->commands.clear();
        ASSERT_EQ(HW_OK,
                  cxp->RemotePortTransfer(0, 0x3000, data.data(), c.size, c.burstCount, kDefault, HostToDevice, true));
        // Fatal, because the loop below indexes the recorded commands by the expected chunks.
        ASSERT_EQ(c.chunks.size(), core->commands.size());
        uint32_t address = 0x3000;
        for (size_t k = 0; k < c.chunks.size(); ++k) {
            // The upper 16 bits of the command word count 32-bit words, and a chunk of 1 to 3
            // bytes still takes one. A chunk of 1020 bytes gives 255, and the tail of 2 bytes
            // gives 1.
            const uint32_t words = c.chunks[k] > 3 ? c.chunks[k] / 4 : 1;
            EXPECT_EQ(words << 16 | 0x0F00 | HostIPControllerCXP::kCommandWrite, core->commands[k].word);
            EXPECT_EQ(address, core->commands[k].address);
            // The address moves on by bytes, not by words: chunks of 1020, 8 and 2 go to 0x3000,
            // 0x33FC and 0x3404.
            address += c.chunks[k];
        }
        // Four guard bytes follow the data. A tail of 2 bytes is fetched as a whole word, so
        // copying that word out in full would overwrite two of them.
        std::vector<uint8_t> back(c.size + 4, 0xEE);
        ASSERT_EQ(HW_OK,
                  cxp->RemotePortTransfer(0, 0x3000, back.data(), c.size, c.burstCount, kDefault, DeviceToHost, true));
        EXPECT_EQ(data, std::vector<uint8_t>(back.begin(), back.begin() + c.size));
        EXPECT_EQ(std::vector<uint8_t>(4, 0xEE), std::vector<uint8_t>(back.begin() + c.size, back.end()))
            << "nothing written past the transfer";
    }
}

TEST_F(HostIPTransferTest, CommandTimeoutHeldForTheTransferOnly) {
    struct Case {
        const char* name;
        std::optional<uint8_t> answer;
        uint32_t timeout8ns;
        uint32_t expected;
    };
    const Case cases[] = {
        {"default time-out", std::nullopt, kDefault, HW_OK},
        {"answered", std::nullopt, 777, HW_OK},
        {"refused", 0x40, 777, 0x1440},
        {"no answer", 0xFF, 777, HW_TIMEOUT},
    };
    auto cxp = Controller();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera->SetAnswerCode(c.answer);
        core->commands.clear();
        uint8_t bytes[8] = {};
        // A burst count of 36 gives a limit of 4 bytes, so an answered transfer of 8 bytes takes
        // two commands and the time-out is checked on both.
        EXPECT_EQ(c.expected, cxp->RemotePortTransfer(0, 0, bytes, 8, 4 + 32, c.timeout8ns, DeviceToHost, true));
        // The default marker leaves the register at kDefaultCommandTimeout; the marker itself is
        // never written as a time-out.
        const uint32_t during = c.timeout8ns == kDefault ? HostIPControllerCXP::kDefaultCommandTimeout : c.timeout8ns;
        for (const RecordingCore::Command& command : core->commands) EXPECT_EQ(during, command.timeout);
        uint32_t after = 0;
        ASSERT_EQ(HW_OK, cxp->ChannelControlRead(0, HostIPControllerCXP::kCommandTimeout, &after));
        // The register has to be back at the default on the failing paths too, after a refusal as
        // well as after the last unanswered attempt, or a later transfer would run with the
        // time-out of this one.
        EXPECT_EQ(HostIPControllerCXP::kDefaultCommandTimeout, after);
    }
}

// A burst count of 0 is an error and not another way to say unknown, which is 0xFFFFFFFF. A size
// of 0 is a valid request that has nothing to send. The empty command list at the end covers all
// four calls.
TEST_F(HostIPTransferTest, BadRequestsSendNothing) {
    auto cxp = Controller();
    uint8_t bytes[4] = {};
    EXPECT_EQ(HW_WRONG_CHANNEL, cxp->RemotePortTransfer(8, 0, bytes, 4, kDefault, kDefault, DeviceToHost, true));
    EXPECT_EQ(HW_WRONG_PARAMETER, cxp->RemotePortTransfer(0, 0, nullptr, 4, kDefault, kDefault, DeviceToHost, true));
    EXPECT_EQ(HW_WRONG_PARAMETER, cxp->RemotePortTransfer(0, 0, bytes, 4, 0, kDefault, DeviceToHost, true));
    EXPECT_EQ(HW_OK, cxp->RemotePortTransfer(0, 0, bytes, 0, kDefault, kDefault, DeviceToHost, true));
    EXPECT_TRUE(core->commands.empty());
}

// The demo board's descriptor on a board that reports a host IP core and no
// software command channel: the loader gives it the CoaXPress controller
// over the core's windows, and camera transfers take that way.
class HostIPDemoBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        const uint64_t capabilities =
            SYSTEM_CAPABILITY_DMA | SYSTEM_CAPABILITY_VersionRegisters | SYSTEM_CAPABILITY_HostIPController;
        // The 64-bit capability mask is stored as two 32-bit words, the low half first.
        uint32_t words[2] = {static_cast<uint32_t>(capabilities), static_cast<uint32_t>(capabilities >> 32)};
        ASSERT_EQ(HW_OK, VNHW_RegisterWrite_block(board.Handle(), 2, SystemController::SYSTEM_CAPABILITIES_OFFSET,
                                                  words, sizeof words));
        // The system controller is made anew once the capability words are written, and the
        // descriptor is loaded last, because the choice of the host IP controller depends on what
        // the board reports by then.
        Record().systemController = std::make_shared<SystemController>(Record());
        ASSERT_EQ(HW_OK, Record().systemController->Init());
        ASSERT_EQ(HW_OK, LoadDeviceJSON(Record()));
        // With a command controller present, transfers could go through the software channel and
        // the tests below would say nothing about the core.
        ASSERT_FALSE(Record().commandController) << "the board must not run the channel in software";
    }
    VNHW_HANDLE_STRUCT& Record() { return board.Record(); }
    VNHWSTATUS Transfer(uint32_t link, uint64_t address, uint8_t* bytes, HostTransferDirection direction) {
        // Each transfer is one register of 4 bytes with a checked status, so a failure of the
        // camera reaches the caller as a status.
        return VNHW_RemotePortTransfer(board.Handle(), link, address, bytes, 4, 4, kDefault, direction, true, nullptr);
    }
    bool Synchronised(uint32_t link) {
        uint32_t status = 0;
        EXPECT_EQ(HW_OK, VNHW_ChannelControlRead(board.Handle(), link, 8, &status));
        // Both low bits of the word at offset 8 have to be set; one alone doesn't count as
        // synchronised.
        return (status & 3) == 3;
    }

    VNHWTestBoard board{5};
    // Declared after the board because its initialiser asks the board's device for the camera on
    // link 0. Holding the camera lets a test look at its registers without using the path under
    // test.
    std::shared_ptr<SimCxpCamera> camera =
        SimCxpLinksOf(*static_cast<WD_Device_Software*>(board.Record().driverDevice))->At(0).camera;
};

TEST_F(HostIPDemoBoardTest, CameraRegistersThroughTheLinkWindow) {
    auto* cxp = dynamic_cast<HostIPControllerCXP*>(Record().hostIPController.get());
    // Fatal, because the following lines use the pointer.
    ASSERT_NE(nullptr, cxp);
    EXPECT_TRUE(cxp->ControlPerLink());
    EXPECT_EQ(8u, cxp->LinkCount());
    EXPECT_EQ(6u, cxp->CxpVersionsSupported());
    EXPECT_EQ(SimHostIPCore::kDemoBase, VNHW_HostIPAddress(board.Handle()));
    EXPECT_TRUE(VNHW_HostIPIsSpeedSupported(board.Handle(), 0x58));
    EXPECT_FALSE(VNHW_HostIPIsSpeedSupported(board.Handle(), 0x60));

    uint8_t bytes[4] = {};
    ASSERT_EQ(HW_OK, Transfer(0, 0x0000, bytes, DeviceToHost));
    EXPECT_EQ(SimCxpCamera::kStandardMagic, BigEndianAt(bytes));

    const uint8_t value[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    std::memcpy(bytes, value, 4);
    ASSERT_EQ(HW_OK, Transfer(0, 0x1000, bytes, HostToDevice));
    // The first byte of the buffer is the highest one of the camera register.
    EXPECT_EQ(0xA1B2C3D4u, camera->Register(0x1000));

    // Link 1 exists but nobody answers there, so the attempts run out; link 8 doesn't exist and is
    // refused outright.
    EXPECT_EQ(HW_TIMEOUT, Transfer(1, 0x0000, bytes, DeviceToHost)) << "no camera on link 1";
    EXPECT_EQ(HW_WRONG_CHANNEL, Transfer(8, 0x0000, bytes, DeviceToHost));
}

// What a link state machine does: configure the camera's connection, set
// the host speed, restart, wait for the status.
TEST_F(HostIPDemoBoardTest, ChannelControlBringsALinkUpAtANewSpeed) {
    EXPECT_TRUE(Synchronised(0)) << "discovery speed after power-up";
    // Read as a big-endian word this is 0x00010048; its last byte is the speed code 0x48 that the
    // host is given below.
    uint8_t config[4] = {0x00, 0x01, 0x00, 0x48};
    // The time-out counts units of 8 ns, so 125000 * 10 is 10 ms. The status isn't checked, so a
    // missing answer wouldn't fail the call, and the link is out of step right after this write
    // because camera and host now run at different speeds.
    EXPECT_EQ(HW_OK, VNHW_RemotePortTransfer(board.Handle(), 0, SimCxpCamera::kConnectionConfigRegister, config, 4, 4,
                                             125000 * 10, HostToDevice, false, nullptr));
    EXPECT_FALSE(Synchronised(0));

    ASSERT_EQ(HW_OK, VNHW_ChannelControlWrite(board.Handle(), 0, 4, 0x48));
    EXPECT_FALSE(Synchronised(0)) << "the speed applies at the restart";
    // Offset 4 only stores the host speed; this write to offset 28 makes it take effect.
    // Restarting before the speed is stored would bring the host back at the old one.
    ASSERT_EQ(HW_OK, VNHW_ChannelControlWrite(board.Handle(), 0, 28, 1));
    EXPECT_TRUE(Synchronised(0));
    uint8_t bytes[4] = {};
    // A full register read shows that the link carries data at the new speed and doesn't merely
    // report that it is synchronised.
    ASSERT_EQ(HW_OK, Transfer(0, 0x0000, bytes, DeviceToHost));
    EXPECT_EQ(SimCxpCamera::kStandardMagic, BigEndianAt(bytes));

    uint32_t status = 0;
    EXPECT_EQ(HW_WRONG_CHANNEL, VNHW_ChannelControlRead(board.Handle(), 8, 8, &status));
}

}  // namespace
}  // namespace HostIPController_test
