// The interrupt path on a scripted board: the pending word, the served
// mask, acknowledges, routing to the asynchronous thread, and the meta-queue
// reader turning queue elements into frame messages.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <ostream>
#include <string>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include <unistd.h>

#include "DEVICE_INFO_DATA.h"
#include "DMAController.h"
#include "GlobalInterruptsController.h"
#include "StreamFrameSectionChecker.h"
#include "StreamThreadHandler.h"
#include "VNFrameMemoryDescriptor.h"
#include "VNHWDmaStream.h"
#include "VNHWInterruptPath.h"
#include "VNHWMessages.h"
#include "VNHW_DMA_STATE.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "WD_Library.h"

namespace InterruptPath_test {
namespace {

constexpr uint64_t kPendingWord = 0x40;
constexpr uint64_t kBridgeEnable = 0x50;
constexpr uint32_t kControllerBase = 0x1000;
constexpr uint32_t kDispatcher = 0x8000;

// BAR 2 of the scripted board: plain memory, except the pending word (its
// writes are acknowledges), the bridge enable mask (its writes are kept), the
// dispatcher's meta status and its element register, which pops one element
// per read.
struct ScriptedRegisters {
    std::map<uint64_t, uint32_t> memory;
    // Stays set until a test changes it: a write to the pending word is counted but clears
    // nothing, so a second call of the handler sees the same interrupts again.
    uint32_t pending = 0;
    int acknowledges = 0;
    // Kept in the order written, so that a test can tell masking from unmasking.
    std::vector<uint32_t> bridgeEnables;
    std::vector<uint32_t> controllerEnables;
    uint32_t metaStatus = 0;
    std::deque<std::array<uint32_t, 4>> elements;
    // Counts reads of an empty queue too, which is how the overflow case gets to 256 without any
    // scripted elements.
    int elementReads = 0;
};
// Read and Write are plain functions in the driver table and ignore their device argument, so they
// find the current board here. It must be set before the first register access, as neither checks
// it for null.
ScriptedRegisters* g_registers = nullptr;

// Stands in for the driver's block read and reports success (0) each time.
uint32_t Read(WDC_DEVICE_HANDLE, uint32_t bar, uint64_t offset, uint32_t bytes, void* buffer, WDC_ADDR_MODE,
              WDC_ADDR_RW_OPTIONS) {
    ScriptedRegisters& r = *g_registers;
    // Clears the whole buffer first, so that bytes beyond the scripted value, other BARs and an
    // empty element queue read as 0.
    std::memset(buffer, 0, bytes);
    if (bar != 2) return 0;
    if (offset == kPendingWord) {
        std::memcpy(buffer, &r.pending, 4);
    } else if (offset == kDispatcher + META_STATUS_OFFSET) {
        std::memcpy(buffer, &r.metaStatus, 4);
    } else if (offset == kDispatcher + META_ELEMENT_OFFSET) {
        ++r.elementReads;
        if (!r.elements.empty()) {
            std::memcpy(buffer, r.elements.front().data(), std::min<uint32_t>(bytes, 16));
            r.elements.pop_front();
        }
    } else {
        // An offset that was never written is created here with the value 0.
        const uint32_t value = r.memory[offset];
        std::memcpy(buffer, &value, std::min<uint32_t>(bytes, 4));
    }
    return 0;
}

// Keeps the first four bytes of a block at most. Writes to the three special offsets are logged
// and not stored, so reading the bridge or controller enable back gives 0.
uint32_t Write(WDC_DEVICE_HANDLE, uint32_t bar, uint64_t offset, uint32_t bytes, const void* buffer, WDC_ADDR_MODE,
               WDC_ADDR_RW_OPTIONS) {
    ScriptedRegisters& r = *g_registers;
    uint32_t value = 0;
    std::memcpy(&value, buffer, std::min<uint32_t>(bytes, 4));
    if (bar != 2) return 0;
    if (offset == kPendingWord)
        ++r.acknowledges;
    else if (offset == kBridgeEnable)
        r.bridgeEnables.push_back(value);
    else if (offset == kControllerBase)
        r.controllerEnables.push_back(value);
    else
        r.memory[offset] = value;
    return 0;
}

// Replaces the processing of an interrupt by a note of its number, which shows that the handler
// served it itself rather than passing it on.
class CountingController : public InterruptController {
public:
    using InterruptController::InterruptController;
    void ProcessInterrupt(int n) override { served.push_back(n); }
    std::vector<int> served;
};

// Builds the configuration section a controller is constructed from. BAR 2 is the one that Read
// and Write script, and the base goes in as hexadecimal text, 0x1000 as "0x1000".
Json::Value Placement(uint32_t base) {
    Json::Value section;
    section["bar"] = 2;
    char text[16];
    std::snprintf(text, sizeof(text), "0x%X", base);
    section["base_address"] = text;
    return section;
}

// Frame messages posted to a handler, collected by a thread of its own,
// with the time stamp of the record each carries (kNoRecord for none).
constexpr uint64_t kNoRecord = ~uint64_t{0};
// The collector thread fills both vectors without a lock. A test may look at them only after
// Messages() has stopped that thread.
std::vector<uint64_t>* g_messages = nullptr;
std::vector<uint64_t>* g_recordTimestamps = nullptr;
// Thread body in place of the real stream handler. It signals that it is ready, then takes
// messages until one is not a frame message or a read comes up short.
uint32_t CollectMessages(void* argument) {
    StreamThreadHandler& handler = *static_cast<StreamThreadHandler*>(argument);
    handler.SignalReady();
    StreamThreadHandler::Message message{};
    while (read(handler.ReadEnd(), &message, sizeof(message)) == static_cast<ssize_t>(sizeof(message)) &&
           message.kind == StreamThreadHandler::KIND_FRAME) {
        g_messages->push_back(message.value);
        VNHWMSG_DETAILS details{};
        // The time stamp is split over two words, low half in element[1] and high half in
        // element[2]: {1, 200, 1, 0} gives (1 << 32) | 200. Both vectors grow by one entry per
        // message, so equal indexes belong together.
        g_recordTimestamps->push_back(
            message.DetachDetails(details) ? uint64_t{details.element[2]} << 32 | details.element[1] : kNoRecord);
    }
    return 0;
}

// Builds a board record by hand, with its register access going to the script: a counting
// controller on interrupt 5 and a DMA controller on interrupt 0, which is channel 0. Tests call
// the handlers directly, adding the pipe or the stream when they need it.
class ScriptedBoard : public ::testing::Test {
protected:
    void SetUp() override {
        g_registers = &registers;
        g_messages = &messages;
        g_recordTimestamps = &recordTimestamps;
        WD_Library* table = new WD_Library("");
        table->WDC_ReadAddrBlock = Read;
        table->WDC_WriteAddrBlock = Write;
        entry.driverTable = table;
        record.boardEntry = &entry;
        record.driverDevice = &registers;
        record.globalInterruptsController = std::make_shared<GlobalInterruptsController>(record, false, Json::Value());
        // The maps translate an interrupt number into an index of the matching controller list; -1
        // means no controller. Below, number 5 gets entry 0 of the interrupt controllers and
        // number 0 entry 0 of the DMA controllers.
        record.dmaChannelMap.assign(32, -1);
        record.interruptMap.assign(32, -1);

        controller = std::make_shared<CountingController>(record, Placement(kControllerBase));
        controller->enableRegister = kControllerBase;
        controller->meta = false;
        controller->SetInterrupt(5);
        record.interruptControllers.push_back(controller);
        record.interruptMap[5] = 0;

        dma = std::make_shared<DMAController>(record, Placement(kDispatcher));
        dma->channel.direction = StreamHardwareChannel::DIRECTION_BOARD_WRITES_HOST;
        dma->SetInterrupt(0);
        record.dmaControllers.push_back(dma);
        record.dmaChannelMap[0] = 0;
    }

    void TearDown() override {
        // The thread goes first because it writes to members of this fixture. This also runs when
        // no thread was started or Messages() has already stopped it, so threadDelete has to
        // accept both.
        record.dma.handlers[0]->threadDelete();
        ClosePipe();
        // The stream is declared after the record and so is destroyed before it; the record must
        // not keep a pointer to it.
        VNHW_AtomicStore(record.dmaStreams[0], static_cast<VNHWDMA_STREAM*>(nullptr));
        record.boardEntry = nullptr;
        g_registers = nullptr;
    }

    // The asynchronous pipe without its thread, so that requests stay in it.
    void OpenPipe() {
        ASSERT_EQ(pipe(asyncPipe), 0);
        VNHW_AtomicStore(record.asyncPipeRead, asyncPipe[0]);
        VNHW_AtomicStore(record.asyncPipeWrite, asyncPipe[1]);
    }
    void ClosePipe() {
        if (asyncPipe[0] < 0) return;
        // The record loses the descriptors before they are closed, so that nobody picks up a
        // number that is no longer valid.
        VNHW_AtomicStore(record.asyncPipeRead, -1);
        VNHW_AtomicStore(record.asyncPipeWrite, -1);
        close(asyncPipe[0]);
        close(asyncPipe[1]);
        asyncPipe[0] = asyncPipe[1] = -1;
    }
    // Returns the interrupt numbers waiting in the pipe, in the order sent, or nothing if no pipe
    // was opened. It uses the pipe up, so call it after the handler has run.
    std::vector<uint32_t> PipeRequests() {
        std::vector<uint32_t> numbers;
        if (asyncPipe[1] < 0) return numbers;
        // With the write end closed, the read loop gets the queued requests and then end of file;
        // otherwise the last read would block forever.
        close(asyncPipe[1]);
        VNHW_AtomicStore(record.asyncPipeWrite, -1);
        asyncPipe[1] = dup(asyncPipe[0]);  // keeps ClosePipe simple
        InterruptAsyncRequest request{};
        while (read(asyncPipe[0], &request, sizeof(request)) == static_cast<ssize_t>(sizeof(request))) {
            // The request for an empty pending word names no board; each other one has to point to
            // this record.
            EXPECT_TRUE(request.interruptNumber == kEmptyPendingWord ? request.record == nullptr
                                                                     : request.record == &record);
            numbers.push_back(request.interruptNumber);
        }
        return numbers;
    }

    // A running stream on channel 0 with buffers 0 and 1; its frame messages
    // are collected.
    void AttachStream() {
        stream.dmaChannel = 0;
        stream.channelList = {0};
        // Only sequence numbers 0 and 1 have a buffer, which makes the 7 in the meta-queue table
        // an unknown one.
        for (uint64_t id : {0, 1})
            stream.buffers.emplace(id,
                                   std::make_shared<VNFrameMemoryDescriptor>(*entry.driverTable, record.driverDevice));
        stream.state.store(VNHWDMA_STREAM::STATE_RUNNING);
        // Published after the buffers and the state are set, since the handlers reach the stream
        // through this slot.
        VNHW_AtomicStore(record.dmaStreams[0], &stream);
        record.metaSequenceErrors = 0;
        record.dma.handlers[0]->threadCreate(0, CollectMessages);
    }
    // Stops the collector before copying. Messages leave its pipe in the order they were posted,
    // so frames sent earlier are collected first.
    std::vector<uint64_t> Messages() {
        record.dma.handlers[0]->threadDelete();
        return messages;
    }

    ScriptedRegisters registers;
    std::vector<uint64_t> messages;
    std::vector<uint64_t> recordTimestamps;
    DEVICE_INFO_DATA entry;
    VNHW_HANDLE_STRUCT record;
    std::shared_ptr<CountingController> controller;
    std::shared_ptr<DMAController> dma;
    VNHWDMA_STREAM stream;
    // -1 marks a pipe that is not open; ClosePipe and PipeRequests check for it.
    int asyncPipe[2] = {-1, -1};
};

// ---- interrupt entry -----------------------------------------------------------

struct EntryCase {
    // Also becomes part of the test's name, where GoogleTest accepts no spaces or punctuation.
    const char* name;
    uint32_t pending;
    // One bit per interrupt number, as in the pending word: 0x20 is number 5.
    uint32_t served;
    bool pipe;
    // Goes to the thread only if this flag is set and the pipe is open; with either one missing
    // the handler serves number 5 itself.
    bool async5;
    int acknowledges;
    size_t bridgeWrites;  // mask and unmask
    std::vector<int> servedInHandler;
    std::vector<uint32_t> requests;
    std::vector<uint32_t> controllerEnables;
    uint64_t emptyWords;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class InterruptEntry : public ScriptedBoard, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(InterruptEntry, ServesWhatIsPendingAndServed) {
    const EntryCase& c = GetParam();
    if (c.pipe) OpenPipe();
    record.asyncHandling[5] = c.async5;
    record.servedInterruptMask = c.served;
    registers.pending = c.pending;

    VNHW_InterruptHandler(&record);

    EXPECT_EQ(registers.acknowledges, c.acknowledges);
    EXPECT_EQ(registers.bridgeEnables.size(), c.bridgeWrites);
    // An empty pending word returns before the bridge is touched. Otherwise everything is masked
    // with 0 first and 0xFFFF enables it again at the end.
    if (c.bridgeWrites == 2) {
        EXPECT_EQ(registers.bridgeEnables, (std::vector<uint32_t>{0, 0xFFFF}));
    }
    EXPECT_EQ(controller->served, c.servedInHandler);
    EXPECT_EQ(PipeRequests(), c.requests);
    EXPECT_EQ(registers.controllerEnables, c.controllerEnables);
    EXPECT_EQ(record.emptyPendingInterrupts.load(), c.emptyWords);
}

// The acknowledge follows the served mask, not the pending bit: with pending 0x1 and served 0x20,
// number 5 is acknowledged but not processed, and number 0 is ignored. Number 6 has no controller,
// so it is skipped without an acknowledge. Handing number 5 to the thread also writes 0 to its
// controller's enable register.
INSTANTIATE_TEST_SUITE_P(
    Table, InterruptEntry,
    ::testing::Values(EntryCase{"EmptyWordWithoutPipe", 0, 0x20, false, true, 0, 0, {}, {}, {}, 1},
                      EntryCase{"EmptyWordWithPipe", 0, 0x20, true, true, 0, 0, {}, {kEmptyPendingWord}, {}, 1},
                      EntryCase{"ServedButNotPendingIsAcknowledged", 0x1, 0x20, false, true, 1, 2, {}, {}, {}, 0},
                      EntryCase{"NotServedIsLeftAlone", 0x20, 0x0, false, true, 0, 2, {}, {}, {}, 0},
                      EntryCase{"ControllerServedInTheHandler", 0x20, 0x20, false, true, 1, 2, {5}, {}, {}, 0},
                      EntryCase{"ControllerToTheAsynchronousThread", 0x20, 0x20, true, true, 1, 2, {}, {5}, {0}, 0},
                      EntryCase{"AsynchronousFlagOffStaysInTheHandler", 0x20, 0x20, true, false, 1, 2, {5}, {}, {}, 0},
                      EntryCase{"NumberWithoutControllerIsSkipped", 0x40, 0x40, false, true, 0, 2, {}, {}, {}, 0}),
    [](const ::testing::TestParamInfo<EntryCase>& tested) { return tested.param.name; });

TEST_F(ScriptedBoard, DmaInterruptPostsTheSequenceToTheChannelThread) {
    AttachStream();
    registers.memory[kDispatcher + 0x10] = 1u << 16;  // write sequence number 1
    record.servedInterruptMask = 1;
    registers.pending = 1;
    VNHW_InterruptHandler(&record);
    stream.descriptorOptions.fetch_or(VNHWDMA_STREAM::OPTION_DISCARD_INTERRUPTS);
    // The pending bit is still set, so the interrupt arrives again. It is acknowledged and counted
    // like the first one, hence the 2 in both counters below, but posts nothing.
    VNHW_InterruptHandler(&record);  // discarded: no message
    EXPECT_EQ(Messages(), (std::vector<uint64_t>{(1u << 16) | 0}));
    EXPECT_EQ(registers.acknowledges, 2);
    EXPECT_EQ(record.interruptCounters[0], 2u);
}

// ---- meta queue ------------------------------------------------------------------

struct MetaCase {
    const char* name;
    uint32_t status;
    // Word 0 is the sequence number, words 1 and 2 the time stamp, and word 3 the flags, 0 for an
    // ordinary frame.
    std::vector<std::array<uint32_t, 4>> elements;
    int elementReads;
    std::vector<uint64_t> messages;
    int32_t sequenceErrors;
    bool sectionCheck = false;  // the stream checks sections on channel 0, as a Camera Link HS stream does
};

void PrintTo(const MetaCase& c, std::ostream* os) { *os << c.name; }

// Composes a meta status: the element width as a power of two (4 for 16 bytes, 5 for 32) and the
// number of elements waiting, with further bits such as the overflow bit in extra.
constexpr uint32_t Status(uint32_t widthLog2, uint32_t depth, uint32_t extra = 0) {
    return STATUS_BIT_IF | (widthLog2 << STATUS_WIDTH_SHIFT) | (depth << STATUS_DEPTH_SHIFT) | extra;
}

class MetaQueue : public ScriptedBoard, public ::testing::WithParamInterface<MetaCase> {};

TEST_P(MetaQueue, ReadsElementsIntoFrameMessages) {
    const MetaCase& c = GetParam();
    AttachStream();
    // Has to be in place before the handler runs, as the elements are checked while they are read.
    if (c.sectionCheck) stream.sectionChecker.reset(new StreamFrameSectionChecker(stream.channelList));
    registers.metaStatus = c.status;
    for (const auto& element : c.elements) registers.elements.push_back(element);
    MetaInterruptHandler(0, &record);
    EXPECT_EQ(registers.elementReads, c.elementReads);
    const std::vector<uint64_t> got = Messages();
    // On overflow the depth of 3 is ignored and 256 elements are read. The empty script supplies
    // zeros, so each counts as sequence 0 and posts a message; the table leaves the list out and
    // only the number is compared.
    if (c.name == std::string("OverflowReads256")) {
        EXPECT_EQ(got.size(), 256u);
    } else {
        EXPECT_EQ(got, c.messages);
    }
    EXPECT_EQ(record.metaSequenceErrors, c.sequenceErrors);
    EXPECT_EQ(dma->StatusHistory().back(), c.status);
}

// A refused width leaves the queue unread, whereas an unknown sequence number is taken out,
// dropped and counted as an error. Expected messages carry the sequence number from bit 16 up, so
// sequence 1 is 1 << 16.
INSTANTIATE_TEST_SUITE_P(
    Table, MetaQueue,
    ::testing::Values(MetaCase{"NothingPending", 0, {}, 0, {}, 0},
                      MetaCase{
                          "TwoElementsOfSixteenBytes", Status(4, 2), {{1, 0, 0, 0}, {0, 0, 0, 0}}, 2, {1u << 16, 0}, 0},
                      MetaCase{"NonDefaultFlagIsPostedWithItsFlags", Status(4, 1), {{1, 0, 0, 7}}, 1, {1u << 16}, 0},
                      MetaCase{"OverflowReads256", Status(4, 3, STATUS_BIT_OVERFLOW), {}, 256, {}, 0},
                      MetaCase{"WidthOf32BytesIsRefused", Status(5, 1), {{1, 0, 0, 0}}, 0, {}, 0},
                      MetaCase{"UnknownSequenceIsDropped", Status(4, 1), {{7, 0, 0, 0}}, 1, {}, 1},
                      // The section check takes ordinary frames only: a
                      // flagged element goes on its own.
                      MetaCase{"FlaggedElementPassesTheSectionCheck",
                               Status(4, 2),
                               {{1, 0, 0, 7}, {0, 0, 0, 0}},
                               2,
                               {1u << 16, 0},
                               0,
                               true}),
    [](const ::testing::TestParamInfo<MetaCase>& tested) { return tested.param.name; });

// The board completes buffer 1 twice before the stream-handler thread has
// delivered the first frame: each message carries its own element's record
// (a flagged element none), and the descriptor keeps its record until the
// handler thread delivers the frame.
TEST_F(ScriptedBoard, EachFrameMessageCarriesItsOwnRecord) {
    AttachStream();
    registers.metaStatus = Status(4, 3);
    registers.elements.push_back({1, 100, 0, 0});
    registers.elements.push_back({1, 7, 0, 3});
    registers.elements.push_back({1, 200, 1, 0});
    MetaInterruptHandler(0, &record);
    // Messages() comes first because it stops the thread that fills recordTimestamps, checked
    // next.
    EXPECT_EQ(Messages(), (std::vector<uint64_t>{1u << 16, 1u << 16, 1u << 16}));
    EXPECT_EQ(recordTimestamps, (std::vector<uint64_t>{100, kNoRecord, (uint64_t{1} << 32) | 200}));
    EXPECT_EQ(stream.buffers.at(1)->GetTimestamp(), 0u);
}

TEST_F(ScriptedBoard, MetaElementsOfAStoppedStreamAreDiscarded) {
    AttachStream();
    // The stream's state is still running here; the option alone is enough to suppress the
    // message.
    stream.descriptorOptions.fetch_or(VNHWDMA_STREAM::OPTION_DISCARD_INTERRUPTS);
    registers.metaStatus = Status(4, 1);
    registers.elements.push_back({1, 0, 0, 0});
    MetaInterruptHandler(0, &record);
    EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace InterruptPath_test
