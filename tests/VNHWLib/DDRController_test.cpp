// The DDR controller: its section, the memory-module flags of the system
// controller and the part number, read through the descriptor's I2C sequence
// in the service or asked of the service by the other processes.

#include <gtest/gtest.h>

#include <deque>
#include <iterator>
#include <memory>
#include <string>

#include "ControllerTestSupport.h"
#include "DDRController.h"
#include "FakeServiceTestSupport.h"
#include "I2CController.h"
#include "buses/SimI2CEeprom.h"
#include "buses/SimI2CMasterModel.h"
#include "SystemController.h"
#include "VNHWControllerAccess.h"
#include "VNHWRegisters.h"
#include "StartedProcessTestSupport.h"
#include "VNHWTestBoard.h"
#include "VNSettings.h"
#include "WD_Device_Software.h"

namespace DDRController_test {
namespace {

using ControllerTest::LogRecords;
using ControllerTest::Parse;

constexpr uint8_t kSpd = 0xA0;
// An SPD part-number field: 18 bytes from 0x80, blank-padded.
const std::string kPartNumber = "M4D1G64CB8-CTD    ";

const char* const kSection = R"({
    "I2CController": { "base": "0x300100", "clock_source_speed": 100000000 },
    "Sequence": [
        { "slave": "0xA0", "operation": "write", "data": "0x80" },
        { "slave": "0xA0", "operation": "read", "start": "0x80", "end": "0x91" } ],
    "sodimm_required": true,
    "sodimm_check_address": "0x7000" })";

// A section with the sequence steps `steps` and nothing else to check.
std::string SequenceSection(const std::string& steps) {
    return R"({ "I2CController": { "base": "0x300100", "clock_source_speed": 100000000 }, "Sequence": [ )" + steps +
           " ] }";
}

class DDRControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* sim = static_cast<WD_Device_Software*>(board.Record().driverDevice);
        ASSERT_TRUE(sim->AttachRegisterModel(0, 0x300100, SimI2CMasterModel::kLength, master));
        master->AttachTarget(kSpd >> 1, spd);
        spd->Preset(0x80, std::vector<uint8_t>(kPartNumber.begin(), kPartNumber.end()));
        board.Record().systemController = std::make_shared<SystemController>(board.Record());
        ASSERT_EQ(HW_OK, board.Record().systemController->Init());
    }
    void TearDown() override {
        board.Record().ServiceProcess = 0;
        board.Record().InterruptSharing = 0;
    }

    uint64_t MemoryModule() { return board.Record().systemController->DeviceInfo().memoryModule; }
    void SetPresence(uint64_t address, uint32_t value) {
        ASSERT_EQ(HW_OK, VNHW_RegisterWrite_block(board.Handle(), 2, address, &value, 4));
    }

    VNHWTestBoard board{3};
    std::shared_ptr<SimI2CMasterModel> master = std::make_shared<SimI2CMasterModel>();
    std::shared_ptr<SimI2CEeprom> spd = std::make_shared<SimI2CEeprom>(256, 1);
};

struct RefusedCase {
    const char* name;
    const char* section;
    size_t i2cControllers;  // appended before the refusal
    const char* message;    // logged by the refusal
};

const RefusedCase kRefused[] = {
    {"null section", "null", 0, "null json object passed, no instance will be created"},
    {"no I2C master", R"({ "Sequence": [] })", 0, "Returning error nullptr (0x"},
    {"I2C master no object", R"({ "I2CController": 5, "Sequence": [] })", 0, "Returning error nullptr (0x"},
    {"no sequence", R"({ "I2CController": {} })", 1, "\"sequence\" not specified or invalid"},
    {"sequence no array", R"({ "I2CController": {}, "Sequence": { "slave": "0xA0" } })", 1,
     "\"sequence\" not specified or invalid"},
    {"step no object", R"({ "I2CController": {}, "Sequence": [ 1 ] })", 1, "an entry in 'sequence' is not object"},
    {"null step", R"({ "I2CController": {}, "Sequence": [ { "slave": "0xA0", "operation": "read" }, null ] })", 1,
     "an entry in 'sequence' is not object"},
    {"slave no text", R"({ "I2CController": {}, "Sequence": [ { "slave": 160, "operation": "read" } ] })", 1,
     "an entry in 'slave' is not string"},
    {"operation no text", R"({ "I2CController": {}, "Sequence": [ { "slave": "0xA0", "operation": 1 } ] })", 1,
     "an entry in 'operation' is not string"},
    {"unknown operation", R"({ "I2CController": {}, "Sequence": [ { "slave": "0xA0", "operation": "peek" } ] })", 1,
     "an entry in 'operation' is not 'read' or 'write'"},
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class DDRRefusedTest : public DDRControllerTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(DDRRefusedTest, BuildsNoController) {
    LogRecords log("DDRController");
    EXPECT_FALSE(DDRController::CreateInstance(board.Record(), Parse(GetParam().section)));
    EXPECT_EQ(GetParam().i2cControllers, board.Record().i2cControllers.size());
    // A board without the section is no fault.
    const bool noSection = std::string(GetParam().section) == "null";
    EXPECT_EQ(1, log.Count(GetParam().message, noSection ? Poco::Message::PRIO_TRACE : Poco::Message::PRIO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Sections, DDRRefusedTest, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& tested) {
                             std::string name = tested.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST_F(DDRControllerTest, SequenceStepsTakeTheirRegisterRange) {
    auto ddr = DDRController::CreateInstance(board.Record(), Parse(kSection));
    ASSERT_TRUE(ddr);
    ASSERT_EQ(1u, board.Record().i2cControllers.size());
    ASSERT_EQ(2u, ddr->Sequence().size());
    const DDRController::Step& write = ddr->Sequence()[0];
    EXPECT_TRUE(write.write);
    EXPECT_EQ(DDRController::kNotGiven, write.start);
    EXPECT_EQ((std::vector<uint8_t>{0x80}), write.data);
    EXPECT_EQ(0x80u, ddr->Sequence()[1].start);
    EXPECT_EQ(0x91u, ddr->Sequence()[1].end);
}

TEST_F(DDRControllerTest, ServiceSetsTheModuleFlagsItself) {
    uint32_t present = 1;
    ASSERT_EQ(HW_OK, VNHW_RegisterWrite_block(board.Handle(), 2, 0x7004, &present, 4));
    board.Record().ServiceProcess = 1;

    auto ddr = DDRController::CreateInstance(board.Record(), Parse(kSection));
    ASSERT_TRUE(ddr);
    EXPECT_EQ(HW_OK, ddr->Init()) << "the service asks nobody for the part number";
    EXPECT_EQ(VNHW_MEMORY_MODULE_REQUIRED | VNHW_MEMORY_MODULE_INSTALLED, MemoryModule());
}

TEST_F(DDRControllerTest, RequiredModuleWithoutCheckAddressIsNotLookedFor) {
    uint32_t present = 1;
    ASSERT_EQ(HW_OK, VNHW_RegisterWrite_block(board.Handle(), 2, 0x7108, &present, 4));
    board.Record().ServiceProcess = 1;
    auto ddr = DDRController::CreateInstance(
        board.Record(), Parse(R"({ "I2CController": {}, "Sequence": [], "sodimm_required": true })"));
    ASSERT_TRUE(ddr);
    EXPECT_EQ(HW_OK, ddr->Init());
    EXPECT_EQ(VNHW_MEMORY_MODULE_REQUIRED, MemoryModule());
    EXPECT_TRUE(ddr->IsSodimmInstalled(0x7104)) << "the default check address";
}

// The service runs the sequence on the simulated SPD chip: the write step
// without a range has no bytes to send (the I2C layer refuses a transfer
// without data), the read step reads its 18 bytes into a zeroed buffer one
// byte longer, so the part number ends within it.
TEST_F(DDRControllerTest, ServiceReadsThePartNumberThroughTheSequence) {
    board.Record().ServiceProcess = 1;
    board.Record().ddrController = DDRController::CreateInstance(board.Record(), Parse(kSection));
    ASSERT_TRUE(board.Record().ddrController);
    EXPECT_EQ(HW_OK, board.Record().ddrController->Init());

    std::string partNumber;
    board.Record().ddrController->GetPartNumber(partNumber);
    EXPECT_EQ(kPartNumber, partNumber);
    EXPECT_EQ(HW_OK, VNHW_GetDDRPartNumber(board.Handle(), partNumber));
    EXPECT_EQ(kPartNumber, partNumber);
    const std::string bus = master->Trace();
    EXPECT_EQ(0u, bus.find("S W:A0/A W:80/A Sr W:A1/A R:")) << bus;
    size_t bytesRead = 0;
    for (size_t at = bus.find("R:"); at != std::string::npos; at = bus.find("R:", at + 1)) ++bytesRead;
    EXPECT_EQ(18u, bytesRead) << bus;
}

// What one write step puts on the bus: its register (the low byte of
// "start") and as many data bytes as both its range and its data allow;
// nothing when that is none, as the I2C layer refuses empty transfers.
TEST_F(DDRControllerTest, WriteStepsSendTheBytesOfTheirRange) {
    struct Case {
        const char* step;
        const char* bus;
    };
    const Case cases[] = {
        {R"("start": "0x10", "end": "0x11", "data": "0x01 0x02 0x03")", "S W:A0/A W:10/A W:01/A W:02/A P"},
        {R"("start": "0x10", "end": "0x13", "data": "0x01 0x02")", "S W:A0/A W:10/A W:01/A W:02/A P"},
        {R"("data": "0x80 0x81")", ""},
        {R"("start": "0x30", "end": "0x30")", ""},
        {R"("start": "0x140", "end": "0x140", "data": "0x1A5")", "S W:A0/A W:40/A W:A5/A P"},
        {R"("start": 64, "end": 64, "data": "0x07")", "S W:A0/A W:40/A W:07/A P"},
        {R"("start": "0x20", "end": "0x1F", "data": "0x07")", ""},
    };
    board.Record().ServiceProcess = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        auto ddr = DDRController::CreateInstance(
            board.Record(),
            Parse(SequenceSection(std::string(R"({ "slave": "0xA0", "operation": "write", )") + c.step + " }")));
        ASSERT_TRUE(ddr);
        master->ClearTrace();
        EXPECT_EQ(HW_OK, ddr->Init());
        EXPECT_EQ(c.bus, master->Trace());
    }
}

// Each read step replaces the part number; a read whose range ends before
// it starts, or is longer than one transfer carries, reads nothing and
// leaves an empty part number.
TEST_F(DDRControllerTest, LastReadStepGivesThePartNumber) {
    board.Record().ServiceProcess = 1;
    spd->Preset(0x10, {'A', 'B', 0, 'C'});
    auto ddr = DDRController::CreateInstance(board.Record(), Parse(SequenceSection(R"(
        { "slave": "0xA0", "operation": "read", "start": "0x80", "end": "0x91" },
        { "slave": "0xA0", "operation": "read", "start": "0x10", "end": "0x13" })")));
    ASSERT_TRUE(ddr);
    EXPECT_EQ(HW_OK, ddr->Init());
    std::string partNumber;
    ddr->GetPartNumber(partNumber);
    EXPECT_EQ("AB", partNumber) << "up to the first zero byte";

    for (const char* range : {R"("start": "0x91", "end": "0x80")", R"("start": "0x0", "end": "0xFFFFFFFE")"}) {
        SCOPED_TRACE(range);
        LogRecords log("DDRController");
        master->ClearTrace();
        auto malformed = DDRController::CreateInstance(
            board.Record(),
            Parse(SequenceSection(std::string(R"({ "slave": "0xA0", "operation": "read", )") + range + " }")));
        ASSERT_TRUE(malformed);
        EXPECT_EQ(HW_OK, malformed->Init());
        malformed->GetPartNumber(partNumber);
        EXPECT_EQ("", partNumber);
        EXPECT_EQ("", master->Trace());
        EXPECT_EQ(1, log.Count("register range", Poco::Message::PRIO_WARNING));
    }
}

// The memory-module flags from "sodimm_required", the presence register at
// the check address + 4 of BAR 2 and the capability that suppresses the
// presence check.
TEST_F(DDRControllerTest, ModuleFlagsFollowRequirementPresenceAndSuppression) {
    struct Case {
        const char* name;
        const char* members;
        uint32_t presence;  // at 0x7004
        bool suppressed;    // capability bit 15
        uint64_t flags;
        bool warning;
    };
    constexpr uint64_t kRequired = VNHW_MEMORY_MODULE_REQUIRED;
    constexpr uint64_t kInstalled = VNHW_MEMORY_MODULE_INSTALLED;
    const Case cases[] = {
        {"required, present", R"("sodimm_required": true, "sodimm_check_address": "0x7000")", 1, false,
         kRequired | kInstalled, false},
        {"required, absent", R"("sodimm_required": true, "sodimm_check_address": "0x7000")", 0xFFFFFFFE, false,
         kRequired, false},
        {"optional, present", R"("sodimm_required": false, "sodimm_check_address": "0x7000")", 1, false, kInstalled,
         false},
        {"check suppressed", R"("sodimm_required": true, "sodimm_check_address": "0x7000")", 1, true, kRequired, false},
        {"address as number", R"("sodimm_required": true, "sodimm_check_address": 28672)", 1, false,
         kRequired | kInstalled, false},
        {"address without prefix", R"("sodimm_required": true, "sodimm_check_address": "7000")", 1, false, kRequired,
         true},
        {"requirement not boolean", R"("sodimm_required": 1, "sodimm_check_address": "0x7000")", 1, false, 0, true},
    };
    board.Record().ServiceProcess = 1;
    SystemController& system = *board.Record().systemController;
    SetPresence(0x7108, 1);  // at the default check address: never looked at here
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogRecords log("DDRController");
        system.DeviceInfo().memoryModule = 0;
        if (c.suppressed)
            system.OverrideSytemCapabilities(SYSTEM_CAPABILITY_Minimal);
        else
            system.ClearSytemCapabilities(SYSTEM_CAPABILITY_Minimal);
        SetPresence(0x7004, c.presence);
        auto ddr = DDRController::CreateInstance(
            board.Record(), Parse(std::string(R"({ "I2CController": {}, "Sequence": [], )") + c.members + "}"));
        ASSERT_TRUE(ddr);
        EXPECT_EQ(HW_OK, ddr->Init());
        EXPECT_EQ(c.flags, MemoryModule());
        EXPECT_EQ(c.warning ? 1 : 0, log.Count("Failed to find SODIMM requirments", Poco::Message::PRIO_WARNING));
        EXPECT_EQ(c.suppressed ? 0 : 1, log.Count("OnBoardMemory:", Poco::Message::PRIO_INFORMATION));
    }
}

// A process that shares the board with the service asks the service for the
// part number and leaves the I2C bus alone; only "T:ACK:" is an answer. The
// module flags are set before the request, so a refusal keeps them.
TEST_F(DDRControllerTest, ClientAsksTheServiceForThePartNumber) {
    struct Case {
        const char* reply;
        VNHWSTATUS status;
        const char* partNumber;
    };
    const Case cases[] = {
        {"T:ACK:M4D1G64CB8-CTD", HW_OK, "M4D1G64CB8-CTD"},
        {"T:ACK:", HW_OK, ""},
        {"T:NACK:VNHW_GetDDRPartNumber() failed", HW_FAILED, ""},
        {"T:AC", HW_FAILED, ""},
        {"", HW_FAILED, ""},
    };
    std::deque<std::string> replies;
    for (const Case& c : cases) replies.push_back(c.reply);
    ServiceTest::FakeService service(replies);
    SetPresence(0x7004, 1);
    board.Record().InterruptSharing = 1;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        board.Record().systemController->DeviceInfo().memoryModule = 0;
        auto ddr = DDRController::CreateInstance(board.Record(), Parse(kSection));
        ASSERT_TRUE(ddr);
        EXPECT_EQ(c.status, ddr->Init());
        std::string partNumber = "unchanged";
        ddr->GetPartNumber(partNumber);
        EXPECT_EQ(c.partNumber, partNumber);
        EXPECT_EQ(VNHW_MEMORY_MODULE_REQUIRED | VNHW_MEMORY_MODULE_INSTALLED, MemoryModule());
    }
    EXPECT_EQ(std::vector<std::string>(std::size(cases), "T:DDR_PN_READ:HWHANDLE:103"), service.Requests());
    EXPECT_EQ("", master->Trace());
}

// A process that opened the board for itself has no service to ask.
TEST_F(DDRControllerTest, ExclusiveOwnerReadsThePartNumberItself) {
    ServiceTest::FakeService service({"T:ACK:from the service"});
    auto ddr = DDRController::CreateInstance(board.Record(), Parse(kSection));
    ASSERT_TRUE(ddr);
    EXPECT_EQ(HW_OK, ddr->Init());
    std::string partNumber;
    ddr->GetPartNumber(partNumber);
    EXPECT_EQ(kPartNumber, partNumber);
    EXPECT_TRUE(service.Requests().empty());
}

// The setting is read when the library loads: a process started with it on
// in its settings file reads the part number itself, even after the setting
// was turned off in memory.
TEST_F(DDRControllerTest, ForcedLocalAccessReadsInASharingClient) {
    StartedProcess::RunWithSettings("DDRControllerTest.DISABLED_ForcedLocalAccessInStartedProcess",
                                    {"_debug.VNHWLib.DDR.ForcePerProcessI2CAccess=true"});
}

// Runs only in the process that the test above starts.
TEST_F(DDRControllerTest, DISABLED_ForcedLocalAccessInStartedProcess) {
    ASSERT_EQ(0u, VNSettings::Set<bool>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG,
                                        "VNHWLib.DDR.ForcePerProcessI2CAccess", false, nullptr));
    ServiceTest::FakeService service({"T:ACK:from the service"});
    board.Record().InterruptSharing = 1;
    // The service has programmed the shared I2C core.
    for (const auto& reg : {std::make_pair(0x300100u, 0x40u), std::make_pair(0x300108u, 0x80u)}) {
        uint32_t value = reg.second;
        ASSERT_EQ(HW_OK, VNHW_RegisterWrite_block(board.Handle(), 0, reg.first, &value, 4));
    }
    auto ddr = DDRController::CreateInstance(board.Record(), Parse(kSection));
    ASSERT_TRUE(ddr);
    EXPECT_EQ(HW_OK, ddr->Init());
    std::string partNumber;
    ddr->GetPartNumber(partNumber);
    EXPECT_EQ(kPartNumber, partNumber);
    EXPECT_TRUE(service.Requests().empty());
}

}  // namespace
}  // namespace DDRController_test
