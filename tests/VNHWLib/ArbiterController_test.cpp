// The link arbiter in its two modes, and the small controllers that only
// record where their block lies: decoder, fan and transceiver.

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

#include "ArbiterController.h"
#include "ControllerTestSupport.h"
#include "DecoderController.h"
#include "FanController.h"
#include "RegisterTrace.h"
#include "SystemController.h"
#include "TranscieverReconfigControllerAltera.h"
#include "VNHWBoardInfo.h"
#include "VNHWInfo.h"
#include "VNHWRegisters.h"
#include "VNHW_HANDLE_STRUCT.h"

namespace ArbiterController_test {
namespace {

using ControllerTest::LogRecords;
using ControllerTest::Parse;
using Writes = std::vector<RegisterTrace::Entry>;

class ArbiterControllerTest : public ::testing::Test {
protected:
    VNHWTestBoard board{7};
};

// The flags true, false choose the mode in which all channels share one register block, and a
// Select register says which channel the next access means.
TEST_F(ArbiterControllerTest, SingleBaseSelectsTheChannelFirst) {
    // The trace covers only the block at 0x400000 and records offset and value of each write. That
    // the writes turn up here shows that the first of the two bases is the one in use.
    auto trace = RegisterTrace::Attach(board, 0, 0x400000, 0x100);
    ASSERT_TRUE(trace);
    ArbiterController arbiter(board.Record(), true, false,
                              Parse(R"({ "base": "0x500000", "Mask": "0x10", "LinkOrder": "0x14" })"));
    EXPECT_EQ((std::vector<uint64_t>{0x400000, 0x500000}), arbiter.Bases()) << "the block stays at the default base";
    uint32_t mask = 0xFFFF;
    EXPECT_EQ(HW_OK, arbiter.SetChannelMask(2, 0x3));
    EXPECT_EQ(HW_OK, arbiter.GetChannelMask(1, &mask));
    EXPECT_EQ(HW_OK, arbiter.SetLinkOrder(0, 0x10));
    EXPECT_EQ(HW_OK, arbiter.ResetChannel(3, true));
    // Each operation writes the channel to Select at 0x40 first: mask 3 for channel 2 gives {0x40,
    // 2}, {0x10, 3}. Reading the mask of channel 1 leaves only its Select write, {0x40, 1}. Select
    // and the reset register at 0x50 are not in the descriptor and lie at their defaults.
    EXPECT_EQ((Writes{{0x40, 2}, {0x10, 3}, {0x40, 1}, {0x40, 0}, {0x14, 0x10}, {0x40, 3}, {0x50, 1}}),
              trace->Writes());
}

// With the flags false, true each channel has its own block and Select is not written. Three bases
// allow channels 0 to 2, so channel 3 is refused before a register is touched.
TEST_F(ArbiterControllerTest, PerChannelRefusesAChannelBeyondItsBases) {
    auto trace = RegisterTrace::Attach(board, 0, 0x600000, 0x4000);
    ASSERT_TRUE(trace);
    ArbiterController arbiter(board.Record(), false, true,
                              Parse(R"({ "bases": [ "0x600000", "0x601000", "0x602000" ] })"));
    LogRecords log("ArbiterController");
    EXPECT_EQ(HW_WRONG_CHANNEL, arbiter.SetChannelMask(3, 1));
    EXPECT_EQ(1, log.Count("channel 3 exceeds number of configured channels 3", Poco::Message::PRIO_ERROR));
    EXPECT_EQ(HW_OK, arbiter.SetChannelMask(2, 5));
    // Channel 2 lies 0x602000 - 0x600000 = 0x2000 into the trace, and the default mask offset 0x3C
    // is added to it.
    EXPECT_EQ((Writes{{0x203C, 5}}), trace->Writes());
}

// Reading ends at the number 7 instead of skipping it. The position in the list is the channel
// number, so skipping would hand 0x602000 to channel 1. A "bases" that is not an array leaves the
// default base in place.
TEST_F(ArbiterControllerTest, PerChannelBasesStopAtTheFirstEntryThatIsNoText) {
    ArbiterController arbiter(board.Record(), false, true, Parse(R"({ "bases": [ "0x600000", 7, "0x602000" ] })"));
    EXPECT_EQ((std::vector<uint64_t>{0x600000}), arbiter.Bases());
    ArbiterController keeps(board.Record(), false, true, Parse(R"({ "bases": "0x600000" })"));
    EXPECT_EQ((std::vector<uint64_t>{0x400000}), keeps.Bases());
}

// 5242880 is 0x500000 and 16 is 0x10, so numbers and hexadecimal text mean the same. "0x5G" is
// rejected as a whole, not read as 0x5, and the reset offset stays at 0x50.
TEST_F(ArbiterControllerTest, OffsetsAndBaseMayBeNumbers) {
    auto trace = RegisterTrace::Attach(board, 0, 0x400000, 0x100);
    ASSERT_TRUE(trace);
    ArbiterController arbiter(board.Record(), true, false,
                              Parse(R"({ "base": 5242880, "Mask": 16, "Select": "0x44", "ResetAddr": "0x5G" })"));
    EXPECT_EQ((std::vector<uint64_t>{0x400000, 0x500000}), arbiter.Bases());
    EXPECT_EQ(HW_OK, arbiter.SetChannelMask(1, 0x3));
    EXPECT_EQ(HW_OK, arbiter.ResetChannel(1, false));
    EXPECT_EQ((Writes{{0x44, 1}, {0x10, 3}, {0x44, 1}, {0x50, 0}}), trace->Writes())
        << "a malformed offset keeps its default";
}

// A register access that fails ends the operation with its status; in
// single-base mode the failed Select write stops it before the register.
TEST_F(ArbiterControllerTest, FailedRegisterAccessIsReturned) {
    VNHW_HANDLE_STRUCT closed;  // a slot with no open board
    closed.handle = 0x106;
    LogRecords log("ArbiterController");
    ArbiterController single(closed, true, false, Json::Value(Json::objectValue));
    ArbiterController perChannel(closed, false, true, Parse(R"({ "bases": [ "0x600000" ] })"));
    // Not looked at afterwards; the reads only need somewhere to put a result.
    uint32_t mask = 0xABCD;
    // The single-base calls fail at the Select write, the per-channel calls at the register
    // itself. The status must be the same in both modes.
    const VNHWSTATUS results[] = {single.SetChannelMask(0, 1), single.GetChannelMask(0, &mask),
                                  perChannel.GetChannelMask(0, &mask), perChannel.SetLinkOrder(0, 2),
                                  perChannel.ResetChannel(0, true)};
    for (VNHWSTATUS status : results) {
        EXPECT_NE(HW_OK, status);
        EXPECT_EQ(results[0], status);
    }
    // One error record for each of the five calls. The text searched for stops before the digits
    // of the status.
    EXPECT_EQ(static_cast<int>(std::size(results)),
              log.Count("Exit, Returning error _status (0x", Poco::Message::PRIO_ERROR));
}

// Register addresses and values in a descriptor: unsigned numbers or "0x"
// with hexadecimal digits; anything else keeps the default.
TEST_F(ArbiterControllerTest, DecoderBaseTakesNumbersOrHexadecimalText) {
    // base is pasted into the JSON unchanged, so a text carries its own quotes and a number has
    // none. 4206592 is 0x403000; 0x402000 is the default and marks a refused value. 4294967296 and
    // "0x100000000" are both 2^32, the first value that no longer fits 32 bits, and they are
    // refused rather than cut to 0.
    struct Case {
        const char* base;
        uint32_t expected;
    };
    const Case cases[] = {
        {R"("0x403000")", 0x403000},
        {"4206592", 0x403000},
        {R"("0X403000")", 0x402000},
        {R"("403000")", 0x402000},
        {R"("0x40300G")", 0x402000},
        {R"("0x")", 0x402000},
        {"-1", 0x402000},
        {"1.5", 0x402000},
        {"4294967296", 0x402000},
        {R"("0x100000000")", 0x402000},
        {"null", 0x402000},
    };
    for (const Case& c : cases) {
        const Json::Value section = Parse(std::string(R"({ "base": )") + c.base + " }");
        EXPECT_EQ(c.expected, DecoderController(board.Record(), true, section).BaseAddress()) << c.base;
    }
}

// The flag decides: with false even a well-formed base is ignored.
TEST_F(ArbiterControllerTest, DecoderBaseOnlyWhenConfigured) {
    const Json::Value section = Parse(R"({ "base": "0x403000" })");
    EXPECT_EQ(0x402000u, DecoderController(board.Record(), false, section).BaseAddress());
    EXPECT_EQ(0x403000u, DecoderController(board.Record(), true, section).BaseAddress());
}

// CreateInstance returns an empty pointer when the section is null, the placement is incomplete or
// the formula is unknown, so a caller has to test the result before use.
TEST_F(ArbiterControllerTest, FanNeedsAPlacementAndAKnownFormula) {
    EXPECT_FALSE(FanController::CreateInstance(board.Record(), Json::Value()));
    EXPECT_FALSE(FanController::CreateInstance(
        board.Record(), Parse(R"({ "base_address": "0x10", "capabilities_address": "0x4", "formula_type": 1 })")))
        << "capability address without a valid placement";
    // The formula type must be the number 1 or 2; the text "1" is not converted.
    for (const char* formula : {"0", "3", "\"1\""})
        EXPECT_FALSE(FanController::CreateInstance(
            board.Record(), Parse(std::string(R"({ "bar": 0, "formula_type": )") + formula + "}")))
            << formula;
    // A bar alone is enough as long as no capability address is asked for. Formula type 2 gives
    // flags 1, and type 1 gives 0, as the next test shows.
    auto fan = FanController::CreateInstance(board.Record(), Parse(R"({ "bar": 0, "formula_type": 2 })"));
    ASSERT_TRUE(fan);
    EXPECT_EQ(1u, fan->FormulaFlags());
    EXPECT_EQ(HW_OK, fan->Init());
}

// The device information hands the fan block's capability word, read from
// the board, and the formula flags to the upper layers.
TEST_F(ArbiterControllerTest, DeviceInformationReportsTheFanWords) {
    uint32_t capabilities = 0x00C0FFEE;
    // Base 0x6100 plus capability offset 0x4 of the section below. The word is on the board before
    // the fan controller is created.
    ASSERT_EQ(HW_OK, VNHW_RegisterWrite_block(board.Handle(), 2, 0x6104, &capabilities, 4));
    board.Record().systemController = std::make_shared<SystemController>(board.Record());
    ASSERT_EQ(HW_OK, board.Record().systemController->Init());
    // Without a fan controller both words are 0.
    VNHWINFO info;
    ASSERT_EQ(HW_OK, VNHW_GetInfo(board.Handle(), &info));
    EXPECT_EQ(0u, info.fanCapabilities);
    EXPECT_EQ(0u, info.fanFormula);

    board.Record().fanController = FanController::CreateInstance(
        board.Record(),
        Parse(R"({ "bar": 2, "base_address": "0x6100", "capabilities_address": "0x4", "formula_type": 1 })"));
    ASSERT_TRUE(board.Record().fanController);
    ASSERT_EQ(HW_OK, VNHW_GetInfo(board.Handle(), &info));
    EXPECT_EQ(0x00C0FFEEu, info.fanCapabilities);
    // Formula type 1 also gives 0, so this word alone does not tell a fan of type 1 from no fan at
    // all; here the capability word does.
    EXPECT_EQ(0u, info.fanFormula);
}

// A counter is spread over four registers, one byte in each, 4 apart. The lowest address holds the
// lowest byte, so 0x78, 0x56, 0x34, 0x12 join to 0x12345678.
TEST_F(ArbiterControllerTest, ForwardErrorCountersAreReadMostSignificantByteFirst) {
    TranscieverReconfigControllerAltera transceiver(board.Record(), Parse(R"({ "base": "0x70000", "bar": 2 })"));
    const uint32_t bytes[] = {0x78, 0x56, 0x34, 0x12};  // at 0x370, 0x374, 0x378, 0x37C of channel 1
    for (int i = 0; i < 4; ++i) {
        uint32_t word = bytes[i];
        // Base 0x70000 plus 0x1000 for channel 1 plus 0x370 is 0x71370.
        ASSERT_EQ(HW_OK, VNHW_RegisterWrite_block(board.Handle(), 2, 0x71370 + 4 * i, &word, 4));
    }
    uint32_t value = 0;
    EXPECT_EQ(HW_OK, transceiver.GetFECCounterValue(1, TranscieverReconfigController::Corrected, &value));
    EXPECT_EQ(0x12345678u, value);
    // An unknown counter type is no error: the call succeeds and overwrites the 7 with 0.
    value = 7;
    EXPECT_EQ(HW_OK,
              transceiver.GetFECCounterValue(1, static_cast<TranscieverReconfigController::FECCounterType>(5), &value));
    EXPECT_EQ(0u, value);

    // The default placement, and the corrupted-packets counter.
    TranscieverReconfigControllerAltera placedByDefault(board.Record(), Json::Value(Json::objectValue));
    // An empty section places the block in BAR 0 at 0x60000, so channel 0 has this counter at
    // 0x60380.
    const uint32_t corrupted[] = {0x01, 0x02, 0x03, 0x04};  // at 0x380, 0x384, 0x388, 0x38C of channel 0
    for (int i = 0; i < 4; ++i) {
        uint32_t word = corrupted[i];
        ASSERT_EQ(HW_OK, VNHW_RegisterWrite_block(board.Handle(), 0, 0x60380 + 4 * i, &word, 4));
    }
    EXPECT_EQ(HW_OK, placedByDefault.GetFECCounterValue(0, TranscieverReconfigController::Corrupted, &value));
    EXPECT_EQ(0x04030201u, value);

    // The base class has no counters. It says so by its status and leaves value untouched, in
    // contrast to the unknown type above, which sets 0.
    TranscieverReconfigController plain(board.Record());
    value = 7;
    EXPECT_EQ(HW_NOT_FOUND, plain.GetFECCounterValue(1, TranscieverReconfigController::Corrected, &value));
    EXPECT_EQ(7u, value);
}

}  // namespace
}  // namespace ArbiterController_test
