// The camera-simulator board's command controller on a joined link: a host
// grabber's packet layer in slot 0, the simulator board in slot 1 with its
// controller built by the descriptor load. The simulator answers memory
// commands from its bootstrap memory, sends heartbeats from its own thread
// and events that the host acknowledges. Waits poll with generous limits
// and assert counts only.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "CommandControllerTessaro.h"
#include "ControllerTestSupport.h"
#include "CxpLinkTestSupport.h"
#include "DescriptorSections.h"
#include "SystemController.h"
#include "VNHWControllerAccess.h"
#include "VNHWMessageDispatch.h"
#include "VNHWMessages.h"
#include "VNHWRegisters.h"
#include "VN_CXPEVENT_PACK.h"
#include "VNSettings.h"
#include "VNTestWait.h"

namespace CommandControllerTessaro_test {
namespace {

using ControllerTest::LogRecords;
using ControllerTest::Parse;
using CxpTest::State;

constexpr const char* kLogger = "CommandControllerTessaro";
constexpr uint32_t kInterrupt = 3;
constexpr uint32_t kChannelCountRegister = 0x2C;  // in the window of channel 0's transmit FIFO
constexpr uint32_t kHostConnectionIdAddress = 0x4008;

// The simulator's bootstrap memory, served through the board's virtual
// registers.
using BootstrapMemory = std::map<uint64_t, uint8_t>;

// Reading an address that was not written yields 0 and also adds an entry for it to the map, which
// a comparison of the whole memory would show.
uint32_t BootstrapRead(VNHWHANDLE, int, uint64_t address, void* buffer, uint32_t* size, void* context) {
    auto& memory = *static_cast<BootstrapMemory*>(context);
    for (uint32_t i = 0; i < *size; ++i) static_cast<uint8_t*>(buffer)[i] = memory[address + i];
    return 0;
}

// Stores one map entry per byte, so a write of four bytes at 0x4008 fills 0x4008 to 0x400B in the
// order of the buffer.
uint32_t BootstrapWrite(VNHWHANDLE, int, uint64_t address, const void* buffer, uint32_t* size, void* context) {
    auto& memory = *static_cast<BootstrapMemory*>(context);
    for (uint32_t i = 0; i < *size; ++i) memory[address + i] = static_cast<const uint8_t*>(buffer)[i];
    return 0;
}

// Four bytes, one per group of four, most significant first.
uint32_t GroupedValue(const std::vector<uint8_t>& bytes, size_t offset) {
    // Bytes 00, 12, 34 and 56 (hex) at offset, offset + 4, offset + 8 and offset + 12 give
    // 0x00123456. The vector must therefore hold at least 13 bytes from the offset on.
    uint32_t value = 0;
    for (size_t g = 0; g < 4; ++g) value = value << 8 | bytes[offset + 4 * g];
    return value;
}

// Both ends of the link live in this process. The FIFO "up" carries packets from the simulator to
// the host and "down" carries those of the host. The tests drive delivery themselves:
// SimulatorServes lets the simulator take what is in "down", GrabberReceives lets the host take a
// packet from "up". Only the heartbeats are written from another thread.
class SimulatorLink : public CxpTest::Link {
protected:
    void SetUp() override {
        CxpTest::Link::SetUp();
        VNHW_HANDLE_STRUCT& record = cameraBoard.Record();
        // The system controller, its classification and the software command capability have to be
        // in place before the descriptor load below builds the command controller.
        record.systemController = std::make_shared<SystemController>(record);
        ASSERT_EQ(HW_OK, record.systemController->Init());
        ASSERT_EQ(HW_OK, record.systemController->LoadDeviceJSON(Parse(R"({ "classification": "Slave" })")));
        record.systemController->OverrideSytemCapabilities(SYSTEM_CAPABILITY_SoftwareCommandController);
        ASSERT_EQ(HW_OK, VNHW_SetSoftwareVirtualRegsInterfaces(Simulator(), BootstrapRead, BootstrapWrite, &memory));
        // Set before the controller is built. With the count register marked as not implemented,
        // the first test expects the controller to report kSimulatorChannels.
        up->WriteRegister(kChannelCountRegister, CommandController::kNotImplemented);
        ASSERT_EQ(HW_OK, LoadDeviceJSON_CommandInterrupts(record, Parse(R"([
            { "interrupt": 3, "interrupt_base": "0x8000", "command_base": "0x30000" } ])")));
        // The record keeps ownership; this pointer is borrowed. The cast gives null, and the
        // set-up fails, if the load built no controller or one of another class.
        controller = dynamic_cast<CommandControllerTessaro*>(record.commandController.get());
        ASSERT_NE(nullptr, controller);
    }

    // The heartbeat thread goes before the boards do.
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, when the pointer may still
        // be null.
        if (controller != nullptr) controller->Uninit();
        CxpTest::Link::TearDown();
    }

    VNHWHANDLE Simulator() const { return cameraBoard.Handle(); }

    // The board announces a packet on channel 0: the hardware message that
    // the interrupt path hands to the board's message callbacks.
    void SimulatorServes() {
        VNHWMSG_DETAILS message{};
        message.interruptNumber = kInterrupt;
        // Bit 16 of a little-endian word is bit 0 of its upper two bytes, so the mask reads
        // 0x0001: channel 0 alone.
        message.element[0] = 1u << 16;  // channel mask, bytes 14-15 of the record
        VNHW_CallHwMessageCallbacks(cameraBoard.Record().hwMessageCallbacks, message);
    }

    // Packets that the simulator has completely written towards the host.
    size_t CompletePacketsUp() const {
        size_t n = 0;
        // Bit 1 of otherInfo marks the last word of a packet. A packet that the heartbeat thread
        // is still writing is therefore not counted, and the host is not asked to read half of it.
        for (const SimAvalonFifo::Entry& entry : up->Entries()) n += (entry.otherInfo & 2u) != 0;
        return n;
    }

    // Hands every complete packet to the host; the heartbeats the host
    // received so far.
    size_t HostHeartbeats() {
        // The number of packets is taken once, before the loop; those that the heartbeat thread
        // completes meanwhile wait for the next call.
        for (size_t n = CompletePacketsUp(); n > 0; --n) GrabberReceives();
        size_t heartbeats = 0;
        for (const CxpTest::Received& r : State().received) heartbeats += r.type == VN_RX_HEARTBEAT;
        return heartbeats;
    }

    // The count is a total since the received list was last cleared, not a number of new
    // heartbeats. To wait for further ones, add them to what HostHeartbeats returns. Each poll
    // also empties "up" of its complete packets.
    bool WaitForHeartbeats(size_t count) {
        return VNTest::WaitUntil([&] { return HostHeartbeats() >= count; });
    }

    // The host writes (tagged) or reads (untagged) bootstrap memory; the
    // simulator answers; the acknowledge the host received.
    CxpTest::Received HostCommand(CMD_CODES command, uint32_t address, std::vector<uint8_t> data, uint32_t size) {
        const uint8_t type = command == CMD_MEM_WR ? PKT_CONTROL_COMMAND_ID_TAG : PKT_CONTROL_COMMAND_ID_NO_TAG;
        // The last argument is the tag, which the acknowledge of a tagged command returns as its
        // first byte.
        cxp_control_tx_handler(&grabber, 0, type, command, data.data(), address, size, 0x5A);
        // The order matters: the simulator has to take the command and queue its answer before the
        // host looks for one.
        SimulatorServes();
        EXPECT_EQ(0, GrabberReceives());
        // Without an answer the caller gets an empty message, which is why the tests check the
        // size before they index into it.
        if (State().received.empty()) return {};
        CxpTest::Received ack = State().received.back();
        // Clearing keeps an old answer from being taken for the next one, and lets the heartbeat
        // tests start from an empty list.
        State().received.clear();
        return ack;
    }

    // Lives beyond TearDown, so that no heartbeat thread logs while the
    // logger's channel is swapped.
    LogRecords log{kLogger};
    BootstrapMemory memory;
    CommandControllerTessaro* controller = nullptr;
};

// One write and one read, each checked at both ends: in the acknowledge that the host received and
// in the memory behind the simulator's virtual registers.
TEST_F(SimulatorLink, AnswersHostMemoryCommandsFromItsBootstrapMemory) {
    EXPECT_EQ(CommandControllerTessaro::kSimulatorChannels, controller->ChannelCount());
    memory[0x2000] = 0x11;
    memory[0x2001] = 0x22;
    memory[0x2002] = 0x33;
    memory[0x2003] = 0x44;

    CxpTest::Received ack = HostCommand(CMD_MEM_WR, kHostConnectionIdAddress, {0xC0, 0xFF, 0xEE, 0x42}, 4);
    EXPECT_EQ(uint32_t{VN_RX_ACK}, ack.type);
    ASSERT_GE(ack.message.size(), 8u);
    EXPECT_EQ(0x5A, ack.message[0]) << "the tag of the command";
    EXPECT_EQ(ACK_FINAL_NO_DATA, ack.message[CXP_ACK_CODE_OFFSET]);
    // The whole map is compared, so a byte written or read at any other address would show as an
    // extra entry.
    EXPECT_EQ((BootstrapMemory{{0x2000, 0x11},
                               {0x2001, 0x22},
                               {0x2002, 0x33},
                               {0x2003, 0x44},
                               {0x4008, 0xC0},
                               {0x4009, 0xFF},
                               {0x400A, 0xEE},
                               {0x400B, 0x42}}),
              memory);
    // The write reaches the controller's register space as well as the memory, most significant
    // byte first. Heartbeats and events take the connection ID from there.
    EXPECT_EQ(0xC0FFEE42u, controller->RegisterSpace().masterHostConnectionID);

    ack = HostCommand(CMD_MEM_RD, 0x2000, {}, 4);
    ASSERT_GE(ack.message.size(), size_t{CXP_ACK_DATA_OFFSET + 4});
    EXPECT_EQ(ACK_FINAL_DATA, ack.message[CXP_ACK_CODE_OFFSET]);
    EXPECT_EQ(4u, ReadBigEndian32(ack.message.data() + CXP_ACK_SIZE_OFFSET));
    EXPECT_EQ(
        (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}),
        std::vector<uint8_t>(ack.message.begin() + CXP_ACK_DATA_OFFSET, ack.message.begin() + CXP_ACK_DATA_OFFSET + 4));
    // The simulator took both commands out of the FIFO, and the host sent nothing in reply to the
    // acknowledges.
    EXPECT_TRUE(down->Entries().empty());
}

// Covers the life of the heartbeat thread: start, change of period, stop, second stop and new
// start. The thread logs one "threadID:" record when it starts and one "Heartbeat thread ends"
// record when it ends, so counting these tells how many threads there were.
TEST_F(SimulatorLink, HeartbeatsCarryTheHostConnectionIdUntilStopped) {
    HostCommand(CMD_MEM_WR, kHostConnectionIdAddress, {0x00, 0x12, 0x34, 0x56}, 4);

    ASSERT_EQ(HW_OK, VNHW_SetHeartbeatPeriod(Simulator(), 1000.0));
    ASSERT_TRUE(WaitForHeartbeats(3));
    ASSERT_EQ(HW_OK, VNHW_SetHeartbeatPeriod(Simulator(), 500.0));
    // Six in total, that is at least three more after the change of period.
    ASSERT_TRUE(WaitForHeartbeats(6));
    EXPECT_EQ(1, log.Count("threadID:", Poco::Message::PRIO_INFORMATION)) << "a new period keeps the thread";

    for (const CxpTest::Received& r : State().received) {
        ASSERT_EQ(uint32_t{VN_RX_HEARTBEAT}, r.type);
        EXPECT_EQ(0u, r.channel);
        ASSERT_EQ(CXP_HEARTBEAT_LENGTH, r.message.size());
        EXPECT_EQ(0x123456u, GroupedValue(r.message, 0));
    }

    // A period of zero stops the thread. The call returns after the thread has ended, so its last
    // record can be checked without waiting.
    ASSERT_EQ(HW_OK, VNHW_SetHeartbeatPeriod(Simulator(), 0.0));
    EXPECT_EQ(1, log.Count("Heartbeat thread ends", Poco::Message::PRIO_INFORMATION)) << "joined before returning";
    EXPECT_EQ(HW_OK, VNHW_SetHeartbeatPeriod(Simulator(), 0.0)) << "a second stop is harmless";

    // Collects what the first thread left in the FIFO. With no thread running this number is
    // final, and one more heartbeat can only come from the new thread.
    const size_t sent = HostHeartbeats();
    ASSERT_EQ(HW_OK, VNHW_SetHeartbeatPeriod(Simulator(), 1000.0));
    EXPECT_TRUE(WaitForHeartbeats(sent + 1)) << "a new thread after a stop";
    EXPECT_EQ(2, log.Count("threadID:", Poco::Message::PRIO_INFORMATION));
}

TEST_F(SimulatorLink, PausedHeartbeatThreadKeepsItsPaceAndSendsNothing) {
    ASSERT_EQ(HW_OK, VNHW_SetHeartbeatPeriod(Simulator(), 1000.0));
    ASSERT_TRUE(WaitForHeartbeats(1));

    ASSERT_EQ(HW_OK, VNHW_SetHeartbeatPaused(Simulator(), true));
    // The thread logs this record on every pass, paused or not, so passes can be counted while no
    // heartbeat goes out.
    auto passes = [&] { return log.Count("Heartbeat ...", Poco::Message::PRIO_TRACE); };
    const int pausedAt = passes();
    // The pass under way when the pause came may still send; the passes
    // that begin after it see the pause.
    ASSERT_TRUE(VNTest::WaitUntil([&] { return passes() > pausedAt; }));
    const size_t held = HostHeartbeats();
    // Further passes show that the thread still runs; the unchanged number of heartbeats then
    // proves the pause and not a thread that has stopped.
    ASSERT_TRUE(VNTest::WaitUntil([&] { return passes() > pausedAt + 3; }));
    EXPECT_EQ(held, HostHeartbeats());

    ASSERT_EQ(HW_OK, VNHW_SetHeartbeatPaused(Simulator(), false));
    EXPECT_TRUE(WaitForHeartbeats(held + 1));
    EXPECT_EQ(1, log.Count("threadID:", Poco::Message::PRIO_INFORMATION));
}

// Each case starts a thread of its own, because the setting is read when the thread starts.
// Setting 6 is the number of Poco's information priority and gives records at that priority;
// setting 5 gives no records at all.
TEST_F(SimulatorLink, HeartbeatLogPriorityComesFromTheSettingAtThreadStart) {
    struct Case {
        uint32_t setting;
        Poco::Message::Priority logged;  // PRIO_FATAL stands for none
    };
    for (const Case c : {Case{6, Poco::Message::PRIO_INFORMATION}, Case{5, Poco::Message::PRIO_FATAL}}) {
        SCOPED_TRACE(c.setting);
        ASSERT_EQ(0u, VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF,
                                                "LogLevel.Messages.Heartbeat", c.setting, nullptr));
        auto passes = [&](Poco::Message::Priority priority) { return log.Count("Heartbeat ...", priority); };
        // Sums over all Poco priorities, so that a record at an unexpected priority is noticed
        // too.
        auto allPasses = [&] {
            int n = 0;
            for (int p = Poco::Message::PRIO_FATAL; p <= Poco::Message::PRIO_TRACE; ++p)
                n += passes(static_cast<Poco::Message::Priority>(p));
            return n;
        };
        // The captured records pile up over the cases, so each case compares differences against
        // its own starting counts.
        const int before = allPasses();
        const int beforeAtPriority = passes(c.logged);
        ASSERT_EQ(HW_OK, VNHW_SetHeartbeatPeriod(Simulator(), 1000.0));
        ASSERT_TRUE(WaitForHeartbeats(HostHeartbeats() + 2));
        // Stopping the thread first keeps the counts below from changing between two calls.
        ASSERT_EQ(HW_OK, VNHW_SetHeartbeatPeriod(Simulator(), 0.0));
        if (c.logged == Poco::Message::PRIO_FATAL) {
            EXPECT_EQ(before, allPasses());
        } else {
            EXPECT_GE(passes(c.logged) - beforeAtPriority, 2);
            // Equal differences mean that every new pass was logged at the expected priority and
            // none at another.
            EXPECT_EQ(allPasses() - before, passes(c.logged) - beforeAtPriority);
        }
    }
}

TEST_F(SimulatorLink, HeartbeatThreadEndsWithUninitAndWithDestruction) {
    ASSERT_EQ(HW_OK, controller->SetHeartbeatPeriod(1000.0));
    ASSERT_TRUE(WaitForHeartbeats(1));
    // Uninit joins the thread, so the record of its end is there on return. TearDown calls Uninit
    // once more.
    EXPECT_EQ(HW_OK, controller->Uninit());
    EXPECT_EQ(1, log.Count("Heartbeat thread ends", Poco::Message::PRIO_INFORMATION));

    // A controller of its own, outside the device record, destroyed while
    // its thread sends.
    auto standalone = std::make_unique<CommandControllerTessaro>(
        cameraBoard.Record(), Parse(R"({ "interrupt": 3, "command_base": "0x30000" })"));
    // This controller works on the same board record and so sends into the same FIFO. The
    // fixture's own thread has already ended, so the next heartbeat comes from this one.
    ASSERT_EQ(HW_OK, standalone->SetHeartbeatPeriod(1000.0));
    ASSERT_TRUE(WaitForHeartbeats(HostHeartbeats() + 1));
    // The destructor has to join the thread; otherwise the thread would go on using a destroyed
    // controller. The second end record shows that it did.
    standalone.reset();
    EXPECT_EQ(2, log.Count("Heartbeat thread ends", Poco::Message::PRIO_INFORMATION));
}

TEST_F(SimulatorLink, EventGoesOutTaggedAndTheHostsAcknowledgeComesBack) {
    controller->RegisterSpace().masterHostConnectionID = 0xA1B2C3D4;
    struct Case {
        uint8_t counter;
        uint8_t tag;
    };
    // The event's tag is the channel's counter plus one, modulo 256: 41 gives 42, and 255 wraps to
    // 0.
    for (const Case c : {Case{41, 42}, Case{255, 0}}) {
        SCOPED_TRACE(int{c.counter});
        State().received.clear();
        controller->RegisterSpace().channels[0].tag = c.counter;
        _VN_CXPEVENT_PACK event{};
        // The count is in words of four bytes, so two words cover the eight data bytes filled
        // below.
        event.wordCount = 2;
        for (uint8_t i = 0; i < 8; ++i) event.data[i] = static_cast<uint8_t>(0xE0 + i);
        ASSERT_EQ(HW_OK, VNHW_GenerateCxpEvent(Simulator(), &event));

        // In this one call the host takes the event and queues its acknowledge in "down", where
        // the checks below find it.
        ASSERT_EQ(0, GrabberReceives());
        ASSERT_EQ(1u, State().received.size());
        const CxpTest::Received& received = State().received[0];
        EXPECT_EQ(uint32_t{VN_RX_EVENT}, received.type);
        ASSERT_EQ(size_t{CXP_EVENT_DATA_OFFSET + 8 + CXP_CRC_WORD_SIZE}, received.message.size());
        EXPECT_EQ(0xA1B2C3D4u, GroupedValue(received.message, 0));
        EXPECT_EQ(c.tag, received.message[CXP_EVENT_TAG_OFFSET]);
        EXPECT_EQ(0, received.message[CXP_EVENT_COUNT_HIGH_OFFSET]);
        EXPECT_EQ(2, received.message[CXP_EVENT_COUNT_LOW_OFFSET]);
        EXPECT_EQ(std::vector<uint8_t>(event.data, event.data + 8),
                  std::vector<uint8_t>(received.message.begin() + CXP_EVENT_DATA_OFFSET,
                                       received.message.begin() + CXP_EVENT_DATA_OFFSET + 8));

        const std::vector<SimAvalonFifo::Entry> ack = down->Entries();
        ASSERT_EQ(1u, ack.size());
        // Bits 8 to 15 of otherInfo hold the packet type. The whole acknowledge is a single FIFO
        // entry.
        EXPECT_EQ(uint32_t{PKT_EVENT_ACK}, (ack[0].otherInfo >> 8) & 0xFF);
        EXPECT_EQ(RepeatByte(c.tag), ack[0].word);
        SimulatorServes();
        EXPECT_TRUE(down->Entries().empty()) << "the simulator took the acknowledge";
        EXPECT_TRUE(up->Entries().empty()) << "and answered nothing";
    }
}

TEST_F(SimulatorLink, RemotePortTransferSendsOneUntaggedCommandAndWaitsForNothing) {
    struct Case {
        HostTransferDirection direction;
        uint8_t code;
        size_t length;
    };
    // A read command has 12 bytes here, a write command 16, because only the write carries the
    // four data bytes.
    for (const Case c : {Case{HostToDevice, CMD_MEM_WR, 16}, Case{DeviceToHost, CMD_MEM_RD, 12}}) {
        SCOPED_TRACE(int{c.code});
        uint8_t data[4] = {1, 2, 3, 4};
        // Returns HW_OK although nobody has taken the command or answered it yet.
        ASSERT_EQ(HW_OK, VNHW_RemotePortTransfer(Simulator(), 0, 0x6010, data, sizeof data, 0, ~0u, c.direction, true,
                                                 nullptr));
        std::vector<uint8_t> bytes;
        uint8_t type = 0;
        // Reads the raw packet instead of calling GrabberReceives, so that the command's own bytes
        // can be checked.
        ASSERT_EQ(0, ReadPacket(grabber, bytes, type));
        EXPECT_EQ(PKT_CONTROL_COMMAND_ID_NO_TAG, type);
        ASSERT_EQ(c.length, bytes.size());
        EXPECT_EQ(c.code, bytes[0]);
        // The size is a 24-bit field, most significant byte first: bytes 0, 0, 4 give 4.
        EXPECT_EQ(4u, uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3]);
        EXPECT_EQ(0x6010u, ReadBigEndian32(bytes.data() + CXP_CMD_ADDRESS_OFFSET));
        if (c.direction == HostToDevice) {
            EXPECT_EQ(
                (std::vector<uint8_t>{1, 2, 3, 4}),
                std::vector<uint8_t>(bytes.begin() + CXP_CMD_DATA_OFFSET, bytes.begin() + CXP_CMD_DATA_OFFSET + 4));
        }
        EXPECT_TRUE(up->Entries().empty());
    }
}

// Every request must fail with HW_WRONG_PARAMETER and one error record, before it touches a FIFO,
// a tag or a thread.
TEST_F(SimulatorLink, RefusedRequestsSendNothingAndChangeNothing) {
    uint8_t data[4] = {};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The buffer passed in holds four bytes whatever size a case names, so a refusal has to come
    // before any data is copied.
    auto transfer = [&](uint32_t channel, uint64_t address, void* buffer, uint64_t size, HostTransferDirection d) {
        return [=](CommandControllerTessaro& c) {
            return c.RemotePortTransfer(channel, address, buffer, size, 0, 0, d, false, nullptr);
        };
    };
    auto period = [](double us) { return [=](CommandControllerTessaro& c) { return c.SetHeartbeatPeriod(us); }; };
    auto event = [](uint16_t words, bool present) {
        return [=](CommandControllerTessaro& c) {
            _VN_CXPEVENT_PACK pack{};
            pack.wordCount = words;
            return c.GenerateCxpEvent(present ? &pack : nullptr);
        };
    };
    struct Case {
        const char* name;
        std::function<VNHWSTATUS(CommandControllerTessaro&)> call;
    };
    // Most limits are exceeded by the least possible amount: 0x1000000 is one more than 24 bits
    // hold, and the event is one word too long. The low 32 bits of 0x100000000 are zero, so a
    // check made after narrowing would miss it.
    const Case cases[] = {
        {"address beyond 32 bits", transfer(0, 0x100000000ull, data, 4, DeviceToHost)},
        {"size beyond 32 bits", transfer(0, 0x6000, data, 0x100000000ull, DeviceToHost)},
        {"size beyond the 24-bit field", transfer(0, 0x6000, data, 0x1000000, DeviceToHost)},
        {"write without data", transfer(0, 0x6000, nullptr, 4, HostToDevice)},
        {"write larger than a packet", transfer(0, 0x6000, data, CXP_PACKET_AREA_SIZE, HostToDevice)},
        {"no such channel", transfer(VN_HW_CXP_CHANNELS, 0x6000, data, 4, DeviceToHost)},
        {"no event", event(1, false)},
        {"event larger than its record", event(VN_CXPEVENT_MAX_DATA / 4 + 1, true)},
        {"negative period", period(-1.0)},
        {"period not a number", period(nan)},
        {"infinite period", period(infinity)},
    };
    auto errors = [&] { return log.Count("Returning error HW_WRONG_PARAMETER", Poco::Message::PRIO_ERROR); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = errors();
        EXPECT_EQ(HW_WRONG_PARAMETER, c.call(*controller));
        EXPECT_EQ(before + 1, errors());
    }
    EXPECT_TRUE(up->Entries().empty());
    // The counter may advance only once an event has passed its checks; otherwise a refused event
    // would leave a gap in the tags.
    EXPECT_EQ(0, controller->RegisterSpace().channels[0].tag.load()) << "refused events take no tag";
    EXPECT_EQ(0, log.Count("threadID:", Poco::Message::PRIO_INFORMATION)) << "refused periods start no thread";
}

}  // namespace
}  // namespace CommandControllerTessaro_test
