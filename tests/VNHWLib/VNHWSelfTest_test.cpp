// The DMA test, the memory test and the register dump on the simulated board:
// their main paths, the faults they report (a lost frame, a stuck bit, an
// engine that does not finish) and the arguments they refuse.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

#include "ControllerTestSupport.h"
#include "DmaTestBoard.h"
#include "dma/SimDispatcherFetch.h"
#include "blocks/SimMemoryTestEngine.h"
#include "VNHWRegisters.h"
#include "VNHWSelfTest.h"
#include "WD_Device_Software.h"
#include "WD_SofwareStreamChannel.h"
#include "sgdma_dispatcher.h"
#include "VNTestWait.h"

namespace VNHWSelfTest_test {

using namespace DmaTest;
using ControllerTest::LogRecords;

namespace {

// A handle that belongs to no slot, so calls answer HW_NOT_FOUND. A slot that exists but is closed
// gives HW_DEVICE_NOT_OPEN.
constexpr VNHWHANDLE kUnknownHandle{0x108};

// The cast is not checked at run time. It holds because the board of these tests runs on the
// simulated device.
WD_Device_Software& Sim(DmaBoard& board) { return *static_cast<WD_Device_Software*>(board.Record().driverDevice); }

// ---- memory test ------------------------------------------------------------

struct MemoryCase {
    const char* name;
    uint8_t mode;
    uint32_t count;
    // Index of the memory word with the fault; stuckBits is the mask of its bits that misbehave. A
    // mask of 0 means sound memory.
    size_t stuckWord;
    uint32_t stuckBits;
    uint32_t statusReads;  // status reads the engine takes to finish
    bool keepWords;        // the caller passes VNHW_MemoryTestNoWords()
    VNHWSTATUS status;
    std::vector<uint32_t> words;
};

// GoogleTest finds this function by its argument type and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class MemoryTest : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryTest, RunsTheEngineAndReportsFailingWords) {
    const MemoryCase& c = GetParam();
    DmaBoard board;
    // Mode 2 runs the second engine. The unknown mode 3 falls to the first one here, which must
    // then show no start at all.
    auto engine = SimMemoryTestEngineOf(Sim(board), c.mode == 2 ? 2 : 1);
    auto other = SimMemoryTestEngineOf(Sim(board), c.mode == 2 ? 1 : 2);
    ASSERT_TRUE(engine && other);
    engine->StickBits(c.stuckWord, c.stuckBits);
    engine->FinishAfterStatusReads(c.statusReads);

    // The guard word must survive, which shows that no more than count words are written. It also
    // gives the case with count 0 a valid buffer.
    std::vector<uint32_t> words(c.count + 1, 0xA5A5A5A5);  // one guard word behind
    // Starts as the opposite of the expected result, so the call has to write it in every case,
    // failures included.
    bool passed = !(c.status == HW_OK);
    uint32_t count = c.count;
    const VNHWSTATUS status =
        VNHW_MemoryTest(board.Handle(), c.keepWords ? VNHW_MemoryTestNoWords() : words.data(), &passed, c.mode, &count);

    EXPECT_EQ(status, c.status);
    EXPECT_EQ(passed, c.status == HW_OK);
    if (!c.keepWords) {
        std::vector<uint32_t> expected = c.words;
        expected.push_back(0xA5A5A5A5);
        EXPECT_EQ(words, expected);
    }
    const bool known = c.mode == 1 || c.mode == 2;
    EXPECT_EQ(engine->Starts(), known ? 1u : 0u);
    EXPECT_FALSE(engine->Running()) << "the engine is stopped again";
    EXPECT_EQ(other->Starts(), 0u);
}

// A failing word is reported as the mask of its wrong bits: with bit 0x10 stuck in word 2 and a
// count of 4 the result is {0, 0, 0x10, 0}. With a count of 2 only words 0 and 1 are read, so the
// same fault goes unseen and the test passes. The unknown mode still clears the caller's words,
// hence {0, 0}.
INSTANTIATE_TEST_SUITE_P(
    Table, MemoryTest,
    ::testing::Values(
        MemoryCase{"SoundMemoryPasses", 1, 4, 0, 0, 1, false, HW_OK, {0, 0, 0, 0}},
        MemoryCase{"SecondEngine", 2, 2, 0, 0, 3, false, HW_OK, {0, 0}},
        MemoryCase{"StuckBitFails", 1, 4, 2, 0x10, 2, false, HW_INCOMPATIBLE_BUFFER, {0, 0, 0x10, 0}},
        MemoryCase{"StuckBitOnTheSecondEngine", 2, 1, 0, 0x80000000, 1, false, HW_INCOMPATIBLE_BUFFER, {0x80000000}},
        MemoryCase{"StuckBitBeyondTheCountIsNotRead", 1, 2, 2, 0x10, 1, false, HW_OK, {0, 0}},
        MemoryCase{"CountZeroReadsNothingAndPasses", 1, 0, 0, 0x1, 1, false, HW_OK, {}},
        MemoryCase{"FailingWordsNotWanted", 1, 4, 0, 0x1, 1, true, HW_INCOMPATIBLE_BUFFER, {}},
        MemoryCase{"UnknownModeTouchesNoEngine", 3, 2, 0, 0, 1, false, HW_ALLOCATION_FAILED, {0, 0}}),
    [](const ::testing::TestParamInfo<MemoryCase>& tested) { return tested.param.name; });

// The hundredth status read ends the wait whatever it shows: about ten seconds.
TEST(MemoryTestTimeout, AnEngineFinishingOnlyAtTheHundredthReadTimesOut) {
    DmaBoard board;
    auto engine = SimMemoryTestEngineOf(Sim(board), 1);
    ASSERT_TRUE(engine);
    // The engine would be done at read 100, the very read that ends the wait, so this is the
    // smallest number that times out.
    engine->FinishAfterStatusReads(100);
    uint32_t words[2] = {7, 7};
    bool passed = true;
    uint32_t count = 2;
    EXPECT_EQ(VNHW_MemoryTest(board.Handle(), words, &passed, 1, &count), HW_TIMEOUT);
    EXPECT_FALSE(passed);
    EXPECT_FALSE(engine->Running());
    // The caller's words are cleared even when no result was read, so the 7 set above must be
    // gone.
    EXPECT_EQ(words[0], 0u);
}

TEST(MemoryTestArguments, AreRefused) {
    DmaBoard board;
    uint32_t words[1] = {};
    bool passed = false;
    uint32_t count = 1;
    EXPECT_EQ(VNHW_MemoryTest(board.Handle(), nullptr, &passed, 1, &count), HW_INVALID_VALUE);
    EXPECT_EQ(VNHW_MemoryTest(board.Handle(), words, nullptr, 1, &count), HW_INVALID_VALUE);
    EXPECT_EQ(VNHW_MemoryTest(board.Handle(), words, &passed, 1, nullptr), HW_INVALID_VALUE);
    EXPECT_EQ(VNHW_MemoryTest(kUnknownHandle, words, &passed, 1, &count), HW_NOT_FOUND);
    // Slot 3 is within the table but was not opened by this test, so the answer differs from that
    // for the unknown handle.
    EXPECT_EQ(VNHW_MemoryTest(VNHW_HandleOfSlot(3), words, &passed, 1, &count), HW_DEVICE_NOT_OPEN);
    // The refusals come before the hardware is touched: the engine has no start on record.
    EXPECT_EQ(SimMemoryTestEngineOf(Sim(board), 1)->Starts(), 0u);
}

// ---- register dump ------------------------------------------------------------

TEST(CameraDebug, DumpsTheDispatchersAndClearsTheFirstSixteenCounters) {
    DmaBoard board(2);
    // The two dispatchers lie 0x100 apart, with status at +0, control at +4 and the sequence at
    // +0x10. The dump takes the sequence from the upper 16 bits, so 0x00050003 is logged as 5 and
    // 0x00090000 as 9.
    const struct {
        uint64_t offset;
        uint32_t value;
    } registers[] = {{0x8000, 0x11}, {0x8004, 0x22}, {0x8010, 0x00050003}, {0x8100, 0x33}, {0x8110, 0x00090000}};
    for (const auto& r : registers) {
        uint32_t value = r.value;
        ASSERT_EQ(VNHW_RegisterWrite_block(board.Handle(), 2, r.offset, &value, 4), HW_OK);
    }
    // Every counter starts at a nonzero value of its own, so a cleared one and an untouched one
    // can be told apart below.
    for (size_t n = 0; n < 32; ++n) board.Record().interruptCounters[n] = n + 1;

    LogRecords log("VNHWSelfTest");
    EXPECT_EQ(VNHW_CameraDebug(board.Handle(), nullptr), HW_OK);
    // The second call shows the effect of the first: the registers are logged again unchanged,
    // while the counters now read 0. Register lines are thus expected twice, and each counter line
    // once.
    EXPECT_EQ(VNHW_CameraDebug(board.Handle(), nullptr), HW_OK);

    const auto debug = Poco::Message::PRIO_DEBUG;
    for (const char* text : {"DMA status = 0x11", "DMA control = 0x22", "DMA sequence = 0x5", "DMA status = 0x33",
                             "DMA sequence = 0x9", "============= CRA ===============", "Interrupt Enable Mask = 0x"})
        EXPECT_EQ(log.Count(text, debug), 2) << text;
    EXPECT_EQ(log.Count("Interrupt counter0=1, counter1=2, counter2=3, counter3=4...", debug), 1);
    EXPECT_EQ(log.Count("Interrupt counter0=0, counter1=0, counter2=0, counter3=0...", debug), 1);
    for (size_t n = 0; n < 32; ++n) EXPECT_EQ(board.Record().interruptCounters[n], n < 16 ? 0u : n + 1) << n;
    EXPECT_EQ(VNHW_CameraDebug(kUnknownHandle, nullptr), HW_NOT_FOUND);
}

// ---- DMA test -------------------------------------------------------------------

constexpr uint64_t kControlRegister = 0x402000;
constexpr uint32_t kControlPreset = 0x1;  // another bit of the register, kept

// The completion function gets no context besides the test data, so what it sees is kept in static
// members. They are atomic because the test polls them while the completion may run on another
// thread.
struct Completions {
    static std::atomic<int> count;
    static std::atomic<DMA_TEST_DATA_HW*> last;
    static void Completion(DMA_TEST_DATA_HW* data) {
        // Stored before the count goes up, so a waiter that sees the count at 1 also sees the
        // right pointer.
        last.store(data);
        count.fetch_add(1);
    }
};
std::atomic<int> Completions::count{0};
std::atomic<DMA_TEST_DATA_HW*> Completions::last{nullptr};

// Does nothing. Its address serves as a mark by which a test can tell whether the DMA test has
// replaced the frame callback.
void IgnoreFrame(const DmaCallbackPapams&) {}

// A board with a test stream on channel 0, its buffers queued to the
// dispatcher, the way the acceptance test leaves it before the DMA test.
class DmaSelfTest : public ::testing::Test {
protected:
    void Prepare(size_t buffers, uint32_t framePeriodUs) {
        // The frame period is set before the stream is allocated and started, so that the run uses
        // it.
        SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", framePeriodUs);
        // The static members outlive a test, so the counts of the one before are dropped here.
        Completions::count.store(0);
        Completions::last.store(nullptr);
        // Sets a bit that the DMA test does not own, so that the tests can check that it changes
        // the register without losing other bits.
        uint32_t control = kControlPreset;
        ASSERT_EQ(VNHW_RegisterWrite(board.Handle(), kControlRegister, &control, 1), HW_OK);
        stream.dmaChannel = 0;
        stream.channelList = {0};
        ASSERT_EQ(VNHW_DMAStreamAlloc(board.Handle(), &stream), HW_OK);
        // The library's own frame callback; the DMA test replaces it.
        ASSERT_EQ(VNHW_DMACallbackRegister(board.Handle(), &IgnoreFrame, nullptr, nullptr), HW_OK);
        board.Announce(stream, buffers);
        board.QueueAll(stream);
        ASSERT_EQ(VNHW_DMAStreamStart(board.Handle(), &stream), HW_OK);
        ASSERT_EQ(VNHW_DMAReset(board.Handle(), 0), HW_OK);
        ASSERT_EQ(VNHW_DMAStreamFrameFlush(&stream), HW_OK);
        data.stream = &stream;
    }

    // The DMA is stopped before the buffers are freed, as frames could otherwise still be written
    // to them. The statuses are ignored because a test may have stopped the stream already.
    void TearDown() override {
        VNHW_DMAStop(board.Handle(), 0);
        VNHW_DMAStreamStop(board.Handle(), &stream);
        VNHW_DMAFreeBuffer(board.Handle(), &stream);
    }

    uint32_t Control() {
        uint32_t control = 0;
        VNHW_RegisterRead(board.Handle(), kControlRegister, &control, 1);
        return control;
    }

    SimDispatcherFetch& Fetch() { return *Sim(board).Channel(0)->Fetch(); }

    DmaBoard board;
    VNHWDMA_STREAM stream;
    DMA_TEST_DATA_HW data{};
};

TEST_F(DmaSelfTest, FillsTheQueuedBuffersAndCompletesOnceFetchDoneHolds) {
    Prepare(4, 1000);
    ASSERT_EQ(Fetch().Queued(), 4u);
    // Milliseconds of the steady clock, to compare with startTimeMs, which has to be on the same
    // clock for the check to mean anything.
    const uint64_t before = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    ASSERT_EQ(VNHW_DmaTest(board.Handle(), &data, kControlRegister, 0x20000, &Completions::Completion), HW_OK);
    EXPECT_EQ(board.Record().dma.frameCallback.load(), &HW_DMA_Test_Callback);

    // The completion arrives after VNHW_DmaTest has returned, so the test has to wait for it.
    ASSERT_TRUE(VNTest::WaitUntil([] { return Completions::count.load() >= 1; }));
    EXPECT_EQ(Completions::last.load(), &data);
    EXPECT_GE(data.startTimeMs, before);
    EXPECT_GE(data.endTimeMs, data.startTimeMs);
    EXPECT_EQ(Control(), kControlPreset) << "the test source is off, the other bits kept";
    EXPECT_FALSE(stream.IsRunning());
    EXPECT_FALSE(Sim(board).Channel(0)->IsRunning()) << "the DMA was stopped";
    EXPECT_TRUE(Fetch().FetchDone());
    // Frames still on their way find the test over.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The completion must run once only, even though frames may still arrive after the stop.
    EXPECT_EQ(Completions::count.load(), 1);
}

TEST_F(DmaSelfTest, ALostFrameLeavesTheTestRunning) {
    // With a period of 10,000,000 microseconds no second frame can come to the rescue while the
    // test looks at the state.
    Prepare(1, 10 * 1000 * 1000);  // one frame at the start, the next after ten seconds
    Fetch().LoseFrames(1);
    ASSERT_EQ(VNHW_DmaTest(board.Handle(), &data, kControlRegister, 0x20000, &Completions::Completion), HW_OK);
    // Once the only frame got lost, nothing can end the test: the dispatcher
    // still holds the descriptor it was for.
    ASSERT_TRUE(VNTest::WaitUntil([this] { return Fetch().FramesToLose() == 0; }));
    EXPECT_FALSE(read_fetch_done(board.Board().Driver(), board.Record().driverDevice, DispatcherBase(0)));
    EXPECT_EQ(Fetch().Queued(), 1u);
    EXPECT_EQ(Completions::count.load(), 0);
    // Bit 0x4 switches the test source on. Together with the preset 0x1 the register reads 0x5,
    // and completion would bring it back to 0x1.
    EXPECT_EQ(Control(), kControlPreset | 0x4) << "the test source still runs";
    EXPECT_TRUE(stream.IsRunning());
}

TEST_F(DmaSelfTest, RefusesWhatItCannotRunAndPassesOnAFailedStart) {
    Prepare(1, 1000);
    // Zeroed, so its stream pointer is null, which is refused like null data.
    DMA_TEST_DATA_HW noStream{};
    EXPECT_EQ(VNHW_DmaTest(board.Handle(), nullptr, kControlRegister, 0, &Completions::Completion), HW_INVALID_VALUE);
    EXPECT_EQ(VNHW_DmaTest(board.Handle(), &noStream, kControlRegister, 0, &Completions::Completion), HW_INVALID_VALUE);
    EXPECT_EQ(VNHW_DmaTest(board.Handle(), &data, kControlRegister, 0, nullptr), HW_INVALID_VALUE);
    EXPECT_EQ(VNHW_DmaTest(kUnknownHandle, &data, kControlRegister, 0, &Completions::Completion), HW_NOT_FOUND);
    EXPECT_EQ(board.Record().dma.frameCallback.load(), &IgnoreFrame) << "refused calls change nothing";

    // This stream passes the argument checks and fails only when the DMA is started. The status of
    // that start is returned as it is, and the source bit 0x4 must not have been set by then.
    VNHWDMA_STREAM empty;  // no buffers: the DMA cannot start
    empty.dmaChannel = 0;
    empty.channelList = {0};
    DMA_TEST_DATA_HW emptyData{};
    emptyData.stream = &empty;
    EXPECT_EQ(VNHW_DmaTest(board.Handle(), &emptyData, kControlRegister, 0, &Completions::Completion),
              HW_WRONG_PARAMETER);
    EXPECT_EQ(Control(), kControlPreset) << "the test source is not started";
    // The fixture's own stream is not running either: the preparation alone does not set it going,
    // only a DMA test that starts does.
    EXPECT_FALSE(stream.IsRunning());
}

}  // namespace
}  // namespace VNHWSelfTest_test
