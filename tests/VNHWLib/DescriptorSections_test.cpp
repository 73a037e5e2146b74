// Section loaders of the device descriptor: the index maps of DMA channels,
// interrupts and command channels, speed-configuration channels, and the
// single-slot sections with their defaults.

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <vector>

#include "ControllerTestSupport.h"
#include "CommandController.h"
#include "DMAController.h"
#include "DescriptorSections.h"
#include "PulseMessageController.h"
#include "SpeedConfigChannel.h"
#include "SpeedConfigController.h"
#include "SystemController.h"
#include "TemperatureController.h"
#include "VNHWRegisters.h"
#include "VNHWTestBoard.h"

namespace DescriptorSections_test {
namespace {

using ControllerTest::Parse;

// A command controller that only stands for its interrupts.
class TestCommandController : public CommandController {
public:
    using CommandController::CommandController;
    // Reports success without moving any data, since these tests look only at how the controller
    // is registered.
    VNHWSTATUS RemotePortTransfer(uint32_t, uint64_t, void*, uint64_t, uint64_t, uint32_t, HostTransferDirection, bool,
                                  void*) override {
        return HW_OK;
    }
};

// Gives each test a simulated board with a freshly initialised system controller, and guards the
// command controller factory, which is shared by the whole process. Sections are loaded straight
// into the board's record, so a test sees only what it loaded itself.
class DescriptorSectionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process's factory, put back after the test whatever it changed.
        m_previousFactory = SetCommandControllerFactory(nullptr);
        // The setter is also the way to read the current factory: it returns the previous one, so
        // a null is swapped in first and the old factory goes straight back.
        SetCommandControllerFactory(m_previousFactory);
        Record().systemController = std::make_shared<SystemController>(Record());
        ASSERT_EQ(HW_OK, Record().systemController->Init());
    }
    void TearDown() override { SetCommandControllerFactory(m_previousFactory); }

    VNHW_HANDLE_STRUCT& Record() { return board.Record(); }

    void AddCapabilities(uint64_t bits) { Record().systemController->OverrideSytemCapabilities(bits); }

    void InstallTestCommandControllers() {
        // The variant argument is ignored: whatever kind the loader asks for, the stub is built.
        SetCommandControllerFactory([](VNHW_HANDLE_STRUCT& record, const Json::Value& element, CommandControllerVariant) {
            return std::make_shared<TestCommandController>(record, element);
        });
    }

    // The ASSERT returns from this helper only. A failed write marks the test as failed, but the
    // caller continues.
    void WriteBar2(uint64_t offset, uint32_t value) {
        ASSERT_EQ(HW_OK, VNHW_RegisterWrite_block(board.Handle(), 2, offset, &value, 4));
    }

    VNHWTestBoard board{5};
    CommandControllerFactory m_previousFactory;
};

// Both loaders append to interruptControllers, and interruptMap leads from an interrupt number to
// a position in it. The DMA channels are loaded first and take positions 0 and 1, so the separate
// interrupt gets position 2.
TEST_F(DescriptorSectionsTest, DmaChannelsAndInterruptsShareTheInterruptMap) {
    ASSERT_EQ(HW_OK, LoadDeviceJSON_DmaChannels(Record(), Parse(R"([
        { "base_address": "0x10000", "interrupt": 0, "ChannelDirection": 1, "isVirtual": true,
          "deviceModelName": "Model" },
        { "base_address": "0x10200", "interrupt": 1 } ])")));
    ASSERT_EQ(HW_OK, LoadDeviceJSON_Interrupts(Record(), Parse(R"([ { "aux_base": "0x6000", "interrupt": 5 } ])")));

    const VNHW_HANDLE_STRUCT& r = Record();
    EXPECT_EQ(2u, r.dmaControllers.size());
    EXPECT_EQ(3u, r.interruptControllers.size());
    EXPECT_EQ((std::vector<int32_t>{0, 1}), r.dmaChannelMap);
    // Indexed by interrupt number, with -1 for numbers nobody uses: interrupt 5 leads to position
    // 2, and 2 to 4 are gaps.
    EXPECT_EQ((std::vector<int32_t>{0, 1, -1, -1, -1, 2}), r.interruptMap);

    const DMAController& first = *r.dmaControllers[0];
    EXPECT_EQ(StreamHardwareChannel::DIRECTION_BOARD_WRITES_HOST, first.channel.direction);
    EXPECT_EQ(1u, first.channel.isVirtual);
    EXPECT_EQ("Model", first.channel.deviceModelName);
    // Derived from base_address, 0x10000 + 0x40. The plain interrupt below uses its aux_base of
    // 0x6000 unchanged.
    EXPECT_EQ(0x10040u, first.enableRegister);
    // The second element names no ChannelDirection, so this is the default.
    EXPECT_EQ(StreamHardwareChannel::DIRECTION_BOARD_READS_HOST, r.dmaControllers[1]->channel.direction);
    EXPECT_EQ(1u, r.dmaControllers[1]->channel.channelIndex);
    EXPECT_EQ(0x6000u, r.interruptControllers[2]->enableRegister);
    EXPECT_EQ(5u, r.interruptControllers[2]->interruptNumber);
}

struct BadListCase {
    const char* name;
    const char* dmaChannels;
    VNHWSTATUS expected;
    // Channels ahead of the bad element, which stay loaded although the call fails.
    size_t kept;
};

// In the rows that keep 1, a good channel precedes the bad element, which shows that loading stops
// there without undoing earlier work. Interrupt 32 is refused because a 32-bit mask only has bits
// 0 to 31.
const BadListCase kBadLists[] = {
    {"no array", R"({ "interrupt": 0 })", HW_NO_PARAMETERS_SECTION, 0},
    {"element no object", R"([ { "interrupt": 0 }, 7 ])", HW_INVALID_JSON_FILE, 1},
    {"interrupt missing", R"([ { "base_address": "0x10000" } ])", HW_INVALID_JSON_FILE, 0},
    {"interrupt as text", R"([ { "interrupt": "3" } ])", HW_INVALID_JSON_FILE, 0},
    {"interrupt beyond the mask", R"([ { "interrupt": 0 }, { "interrupt": 32 } ])", HW_INVALID_JSON_FILE, 1},
    {"negative interrupt", R"([ { "interrupt": -1 } ])", HW_INVALID_JSON_FILE, 0},
};

void PrintTo(const BadListCase& c, std::ostream* os) { *os << c.name; }

// Uses WithParamInterface instead of TestWithParam, because the latter derives from Test as well
// and the class would then have two Test bases.
class DmaChannelListTest : public DescriptorSectionsTest, public ::testing::WithParamInterface<BadListCase> {};

TEST_P(DmaChannelListTest, RefusesAndKeepsEarlierChannels) {
    const BadListCase& c = GetParam();
    EXPECT_EQ(c.expected, LoadDeviceJSON_DmaChannels(Record(), Parse(c.dmaChannels)));
    EXPECT_EQ(c.kept, Record().dmaControllers.size());
    EXPECT_EQ(c.kept, Record().interruptControllers.size());
    // A refused channel must not leave a map entry pointing past the end of interruptControllers.
    // The cast keeps the comparison signed; otherwise the -1 of an unused number would turn into a
    // huge unsigned value and fail.
    for (int32_t position : Record().interruptMap) EXPECT_LT(position, static_cast<int32_t>(c.kept));
}

INSTANTIATE_TEST_SUITE_P(Lists, DmaChannelListTest, ::testing::ValuesIn(kBadLists),
                         [](const ::testing::TestParamInfo<BadListCase>& tested) {
                             // Spaces are not allowed in test names, so "no array" becomes
                             // "no_array".
                             std::string name = tested.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Several interrupts share one command controller: it is stored once in interruptControllers, and
// each of its interrupt numbers maps to that same position.
TEST_F(DescriptorSectionsTest, EveryCommandChannelInterruptReachesTheCommandController) {
    AddCapabilities(SYSTEM_CAPABILITY_SoftwareCommandController);
    InstallTestCommandControllers();
    // The address is the command_base of the section below. The write comes before the section is
    // loaded, so the flag is in place when the controller is created.
    WriteBar2(0x20000 + CommandController::kCapabilitiesOffset, CommandController::kChannelsFromDescriptor);
    // Occupies position 0, so the command controller must land at 1 and a map wrongly filled with
    // zeros would show.
    ASSERT_EQ(HW_OK, LoadDeviceJSON_DmaChannels(Record(), Parse(R"([ { "interrupt": 0 } ])")));

    const Json::Value section = Parse(R"([
        { "interrupt_base": "0x20400", "interrupt": 7, "command_base": "0x20000",
          "command_base_tx": "0x20000", "command_base_rx": "0x20040" },
        { "interrupt": 8, "command_base_tx": "0x20080", "command_base_rx": "0x200C0" },
        { "interrupt": 9, "command_base_tx": "0x20100", "command_base_rx": "0x20140" } ])");
    EXPECT_EQ(HW_OK, LoadDeviceJSON_CommandInterrupts(Record(), section));

    const VNHW_HANDLE_STRUCT& r = Record();
    ASSERT_TRUE(r.commandController);
    ASSERT_EQ(2u, r.interruptControllers.size());
    EXPECT_EQ(r.commandController, r.interruptControllers[1]);
    // Interrupts 7, 8 and 9 all lead to position 1, the one command controller.
    EXPECT_EQ((std::vector<int32_t>{0, -1, -1, -1, -1, -1, -1, 1, 1, 1}), r.interruptMap);
    // Interrupt 9 belongs to the third element, hence channel 2 counted from 0.
    EXPECT_EQ(2, r.commandController->ChannelOfInterrupt(9));
    EXPECT_EQ(HW_READ_BOOTSTRAP_REGS_IMPL, r.commandController->RegisterSpace().memoryRead);
    EXPECT_EQ(1u, r.hwMessageCallbacks.size());

    // A second load registers the message dispatch only once.
    EXPECT_EQ(HW_OK, LoadDeviceJSON_CommandInterrupts(Record(), section));
    EXPECT_EQ(1u, r.hwMessageCallbacks.size());
}

// Walks through the refusals in turn: no capability, wrong shape, bad element, no factory. None of
// them may leave a controller behind.
TEST_F(DescriptorSectionsTest, CommandInterruptsNeedTheCapabilityAndAWellFormedList) {
    InstallTestCommandControllers();
    // The simulated board reports the capability: start without it.
    Record().systemController->ClearSytemCapabilities(SYSTEM_CAPABILITY_SoftwareCommandController);
    // The list is well formed, so the status comes from the missing capability alone. Once that is
    // added, the same status below comes from the shape of the section.
    EXPECT_EQ(HW_NO_PARAMETERS_SECTION, LoadDeviceJSON_CommandInterrupts(Record(), Parse(R"([ { "interrupt": 7 } ])")));
    AddCapabilities(SYSTEM_CAPABILITY_SoftwareCommandController);
    EXPECT_EQ(HW_NO_PARAMETERS_SECTION, LoadDeviceJSON_CommandInterrupts(Record(), Parse("{}")));
    EXPECT_EQ(HW_NO_PARAMETERS_SECTION, LoadDeviceJSON_CommandInterrupts(Record(), Parse("[]")));
    // Unlike the DMA loader, which keeps earlier channels, this one keeps nothing when a later
    // element is bad, even though the first is valid.
    EXPECT_EQ(HW_INVALID_JSON_FILE,
              LoadDeviceJSON_CommandInterrupts(Record(), Parse(R"([ { "interrupt": 7 }, "channel" ])")));
    EXPECT_EQ(HW_INVALID_JSON_FILE,
              LoadDeviceJSON_CommandInterrupts(Record(), Parse(R"([ { "interrupt": 7 }, { "interrupt": 99 } ])")));
    EXPECT_FALSE(Record().commandController);
    // No DMA channels were loaded here, so any entry would come from a refused command section.
    EXPECT_TRUE(Record().interruptMap.empty());

    SetCommandControllerFactory(nullptr);
    // The same list as in the first check, now with the capability but without a factory to build
    // the controller.
    EXPECT_EQ(HW_OPERATION_NOTIMPLEMENTED,
              LoadDeviceJSON_CommandInterrupts(Record(), Parse(R"([ { "interrupt": 7 } ])")));
    EXPECT_FALSE(Record().commandController);
}

TEST_F(DescriptorSectionsTest, SpeedChannelOfAMissingControllerIsSkipped) {
    // The last argument decides how an absent section counts: with false it is fine, with true it
    // is an error.
    EXPECT_EQ(HW_OK, LoadDeviceJSON_SpeedConfig_controller(Record(), Json::Value(), false)) << "no capability";
    EXPECT_EQ(HW_INVALID_JSON_FILE, LoadDeviceJSON_SpeedConfig_controller(Record(), Json::Value(), true));

    // Two controllers give the valid indexes 0 and 1. The channels naming 5 and -1 are dropped
    // while the load still succeeds, leaving only the one with channel_select_id 3.
    EXPECT_EQ(HW_OK, LoadDeviceJSON_SpeedConfig_controller(Record(), Parse(R"({
        "SpeedConfigController": [
            { "type": "Plain", "base_address": "0x300300", "bar": 0, "csr_speed": 1 },
            { "type": "Plain", "base_address": "0x300400", "bar": 0, "csr_speed": 1 } ],
        "SpeedConfigChannels": [
            { "controller_index": 1, "channel_select_id": 3 },
            { "controller_index": 5, "channel_select_id": 4 },
            { "controller_index": -1, "channel_select_id": 6 } ] })"),
                                                           true));
    ASSERT_EQ(2u, Record().speedConfigControllers.size());
    ASSERT_EQ(1u, Record().speedConfigChannels.size());
    EXPECT_EQ(3u, Record().speedConfigChannels[0]->Channel());
    EXPECT_EQ(Record().speedConfigControllers[1], Record().speedConfigChannels[0]->Controller());

    EXPECT_EQ(HW_INVALID_JSON_FILE, LoadDeviceJSON_SpeedConfig_controller(Record(), Parse(R"({
        "SpeedConfigController": [ { "type": "Plain", "base_address": "0x300300", "bar": "0", "csr_speed": 1 } ],
        "SpeedConfigChannels": [] })"),
                                                                          true));
    // The bar given as text fails the load, and the two controllers of the earlier load are still
    // there.
    EXPECT_EQ(2u, Record().speedConfigControllers.size());
}

TEST_F(DescriptorSectionsTest, TemperatureAndPulseMessageSections) {
    // A null section is not an error for this loader: it creates the controller with the default
    // bar and address checked below.
    EXPECT_EQ(HW_OK, LoadDeviceJSON_Temperature_controller(Record(), Json::Value()));
    ASSERT_TRUE(Record().temperatureController);
    EXPECT_EQ(2u, Record().temperatureController->Bar());
    EXPECT_EQ(0x5008u, Record().temperatureController->BaseAddress());

    // Held to compare identity: a refused section must leave this very object in place, not a new
    // one with equal values.
    const auto kept = Record().temperatureController;
    // An unsupported formula_type and a missing one are told apart by their status.
    EXPECT_EQ(HW_INVALID_VALUE, LoadDeviceJSON_Temperature_controller(
                                    Record(), Parse(R"({ "base_address": "0x10", "bar": 2, "formula_type": 3 })")));
    EXPECT_EQ(HW_INVALID_JSON_FILE,
              LoadDeviceJSON_Temperature_controller(Record(), Parse(R"({ "base_address": "0x10", "bar": 2 })")));
    EXPECT_EQ(kept, Record().temperatureController);

    EXPECT_EQ(HW_INVALID_JSON_FILE, LoadDeviceJSON_PulseMessage_controller(
                                        Record(), Parse(R"({ "base_address": "0x100", "bar": "2" })"), true));
    ASSERT_TRUE(Record().pulseMessageController);
    // The bad section still leaves a controller, but not the fiber kind, so the pointer is set
    // while the cast yields null. The valid section that follows replaces it with a fiber
    // controller.
    EXPECT_EQ(nullptr, dynamic_cast<PulseMessageFiberController*>(Record().pulseMessageController.get()));
    EXPECT_EQ(HW_OK, LoadDeviceJSON_PulseMessage_controller(Record(), Parse(R"({ "base_address": "0x100", "bar": 2 })"),
                                                            true));
    EXPECT_NE(nullptr, dynamic_cast<PulseMessageFiberController*>(Record().pulseMessageController.get()));
}

TEST_F(DescriptorSectionsTest, PowerMonitoringChannels) {
    // An object instead of an array is refused, and the channel count stays 0.
    EXPECT_EQ(HW_INVALID_JSON_FILE, LoadDeviceJSON_I2CChannels(Record(), Parse(R"({ "slave": "0x90" })")));
    EXPECT_EQ(0u, Record().pocxpChannelCount);
    EXPECT_EQ(HW_OK, LoadDeviceJSON_I2CChannels(Record(),
                                                Parse(R"([ { "slave": "0x94", "volt": "0x11", "curr": "0x122" } ])")));
    EXPECT_EQ(1u, Record().pocxpChannelCount);
    EXPECT_EQ(0x94, Record().pocxpChannelSlaves[0]);
    EXPECT_EQ(0x11, Record().pocxpChannelRegisters[0].volt);
    // Registers are 8 bits wide in the table: 0x122 & 0xFF = 0x22.
    EXPECT_EQ(0x22, Record().pocxpChannelRegisters[0].curr) << "low 8 bits";

    // Ten elements for a table of eight: the surplus is ignored and the load still reports
    // success. The elements also show that volt and curr may be absent.
    Json::Value many(Json::arrayValue);
    for (int i = 0; i < 10; ++i) many.append(Parse(R"({ "slave": "0x90" })"));
    EXPECT_EQ(HW_OK, LoadDeviceJSON_I2CChannels(Record(), many));
    EXPECT_EQ(8u, Record().pocxpChannelCount) << "the table holds eight channels";
}

}  // namespace
}  // namespace DescriptorSections_test
