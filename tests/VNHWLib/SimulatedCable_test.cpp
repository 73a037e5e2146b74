// A simulated grabber and a camera-simulator board open in one process and joined by cables: the
// grabber's control-channel reads and writes reach the simulator's software registers on the
// connection the cable ends at and come back; the simulator's heartbeats and events reach the
// grabber's callbacks; the link synchronises at the simulator's speed; a simulator without a
// software command controller answers from its own registers; and what cannot be cabled is refused.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "CabledBoardsTestSupport.h"
#include "CommandControllerTessaro.h"
#include "camerasimulator/SimCameraRegisterSpace.h"
#include "camerasimulator/SimCameraSimulatorControl.h"
#include "SystemController.h"
#include "VNHWBoardInfo.h"
#include "VNHWControllerAccess.h"
#include "VNHWRegisters.h"
#include "VNTestWait.h"
#include "VN_CXPEVENT_PACK.h"

namespace SimulatedCable_test {
namespace {

constexpr uint32_t kUnknown = 0xFFFFFFFF;  // burst count and time-out: the defaults
// The tests' wait limit as a transfer time-out, in ticks of 8 ns (below kUnknown, which means the default).
constexpr int64_t kAnswerWaitTicks = std::chrono::nanoseconds(VNTest::kWaitLimit).count() / 8;
static_assert(kAnswerWaitTicks < kUnknown, "the wait limit fits a transfer time-out");
constexpr uint32_t kAnswerWait8ns = static_cast<uint32_t>(kAnswerWaitTicks);
constexpr uint64_t kSimulatorControl = 0x180000;
constexpr uint64_t kSimulatorStatus = 0x180004;
constexpr uint64_t kChangedAddresses = 0x180008;
// Registers of the grabber's host core, per link.
constexpr uint32_t kHostLinkSpeed = 4;
constexpr uint32_t kHostLinkStatus = 8;
constexpr uint32_t kHostLinkRestart = 28;
constexpr uint32_t kHostLinkSynchronised = 3;

// The simulated camera's registers as the simulator device serves them: a byte map, and the
// requests it saw.
struct SoftwareRegisters {
    struct Request {
        bool write;
        int link;
        uint64_t address;
        uint32_t size;
    };
    std::mutex mutex;
    std::map<uint64_t, uint8_t> bytes;
    std::vector<Request> requests;
};

uint32_t SoftwareRead(VNHWHANDLE, int link, uint64_t address, void* buffer, uint32_t* size, void* context) {
    auto& registers = *static_cast<SoftwareRegisters*>(context);
    std::lock_guard<std::mutex> lock(registers.mutex);
    registers.requests.push_back({false, link, address, *size});
    for (uint32_t i = 0; i < *size; ++i) static_cast<uint8_t*>(buffer)[i] = registers.bytes[address + i];
    return 0;
}

uint32_t SoftwareWrite(VNHWHANDLE, int link, uint64_t address, const void* buffer, uint32_t* size, void* context) {
    auto& registers = *static_cast<SoftwareRegisters*>(context);
    std::lock_guard<std::mutex> lock(registers.mutex);
    registers.requests.push_back({true, link, address, *size});
    for (uint32_t i = 0; i < *size; ++i) registers.bytes[address + i] = static_cast<const uint8_t*>(buffer)[i];
    return 0;
}

// What the grabber's command-channel callbacks received, by message type.
struct Messages {
    std::mutex mutex;
    std::condition_variable arrived;
    std::multimap<unsigned char, std::vector<uint8_t>> received;

    // The first message of `type`, waiting for it within the tests' wait limit; empty when none came.
    std::vector<uint8_t> First(unsigned char type) {
        std::unique_lock<std::mutex> lock(mutex);
        arrived.wait_for(lock, VNTest::kWaitLimit, [&] { return received.count(type) > 0; });
        const auto found = received.find(type);
        return found != received.end() ? found->second : std::vector<uint8_t>();
    }
};

int Collect(unsigned char type, void* message, void* context) {
    auto& messages = *static_cast<Messages*>(context);
    const auto* bytes = static_cast<const uint8_t*>(message);
    const size_t length = type == 9 ? 12 : 7 + 4 * (bytes[5] | bytes[6] << 8);
    std::lock_guard<std::mutex> lock(messages.mutex);
    messages.received.emplace(type, std::vector<uint8_t>(bytes, bytes + length));
    messages.arrived.notify_all();
    return 0;
}

uint32_t HostOrder32(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

class SimulatedCableTest : public CabledBoardsTest {
protected:
    // A transfer that the other end answers (also with a refusal). The grabber waits for the answer as
    // long as the tests wait for anything: with the boards' short default a loaded machine that carries
    // the command more slowly makes the grabber send it again, and the simulator, which cannot tell an
    // untagged repeat from a new command, carries out a repeated write twice.
    VNHWSTATUS Transfer(uint32_t link, uint64_t address, void* buffer, uint64_t size, HostTransferDirection direction) {
        return VNHW_RemotePortTransfer(grabber, link, address, buffer, size, kUnknown, kAnswerWait8ns, direction, true,
                                       nullptr);
    }

    // A transfer that nothing answers: it ends at the boards' short default time-out.
    VNHWSTATUS UnansweredTransfer(uint32_t link, uint64_t address, void* buffer, uint64_t size,
                                  HostTransferDirection direction) {
        return VNHW_RemotePortTransfer(grabber, link, address, buffer, size, kUnknown, kUnknown, direction, true,
                                       nullptr);
    }

    uint32_t HostLinkStatus(uint32_t link) {
        uint32_t status = 0;
        EXPECT_EQ(HW_OK, VNHW_ChannelControlRead(grabber, link, kHostLinkStatus, &status));
        return status & kHostLinkSynchronised;
    }

    void RestartHostLink(uint32_t link, uint32_t speed) {
        ASSERT_EQ(HW_OK, VNHW_ChannelControlWrite(grabber, link, kHostLinkSpeed, speed));
        ASSERT_EQ(HW_OK, VNHW_ChannelControlWrite(grabber, link, kHostLinkRestart, 1));
    }

    uint32_t SimulatorRegister(uint64_t address) {
        uint32_t value = 0;
        EXPECT_EQ(HW_OK, VNHW_RegisterRead(simulator, address, &value, 1));
        return value;
    }

    SoftwareRegisters software;
    // Callbacks stay registered until the boards close, after the test body.
    Messages messages;
};

TEST_F(SimulatedCableTest, SimulatorOpensAsABoardOfClassOneWithItsCommandController) {
    VNHWINFO info{};
    ASSERT_EQ(HW_OK, VNHW_GetInfo(simulator, &info));
    EXPECT_EQ(1u, info.deviceClassification);
    const SystemController& system = *Record(kSimulatorSlot).systemController;
    EXPECT_TRUE(system.HasCapability(SYSTEM_CAPABILITY_NewSequencer));
    EXPECT_TRUE(system.HasCapability(SYSTEM_CAPABILITY_SoftwareCommandController));
    auto* controller = dynamic_cast<CommandControllerTessaro*>(Record(kSimulatorSlot).commandController.get());
    ASSERT_NE(nullptr, controller);
    EXPECT_EQ(SimCameraSimulator::kConnections, controller->ChannelCount());
    ASSERT_EQ(HW_OK, VNHW_GetInfo(grabber, &info));
    EXPECT_EQ(0u, info.deviceClassification);
}

TEST_F(SimulatedCableTest, ControlChannelReachesTheSimulatorsRegistersOnTheCabledConnection) {
    ASSERT_EQ(HW_OK, VNHW_SetSoftwareVirtualRegsInterfaces(simulator, SoftwareRead, SoftwareWrite, &software));
    ASSERT_EQ(HW_OK, VNHW_ConnectSimulatedCable(grabber, 2, simulator, 0));
    ASSERT_EQ(HW_OK, VNHW_ConnectSimulatedCable(grabber, 5, simulator, 1));

    uint8_t written[8] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
    ASSERT_EQ(HW_OK, Transfer(2, 0x6010, written, sizeof written, HostToDevice));
    uint8_t read[8] = {};
    ASSERT_EQ(HW_OK, Transfer(5, 0x6010, read, sizeof read, DeviceToHost));
    EXPECT_EQ(0, std::memcmp(written, read, sizeof read));
    EXPECT_EQ(static_cast<VNHWSTATUS>(0x1443), Transfer(5, 0x6010, written, 4, HostToDevice))
        << "the camera takes writes on its master connection only";

    std::lock_guard<std::mutex> lock(software.mutex);
    ASSERT_EQ(2u, software.requests.size());
    const SoftwareRegisters::Request& write = software.requests[0];
    const SoftwareRegisters::Request& readBack = software.requests[1];
    EXPECT_TRUE(write.write);
    EXPECT_EQ(0, write.link) << "the connection the cable of link 2 ends at";
    EXPECT_FALSE(readBack.write);
    EXPECT_EQ(1, readBack.link);
    for (const SoftwareRegisters::Request& r : software.requests) {
        EXPECT_EQ(0x6010u, r.address);
        EXPECT_EQ(8u, r.size);
    }
}

TEST_F(SimulatedCableTest, HeartbeatsAndEventsReachTheGrabbersCallbacks) {
    ASSERT_EQ(HW_OK, VNHW_SetSoftwareVirtualRegsInterfaces(simulator, SoftwareRead, SoftwareWrite, &software));
    ASSERT_EQ(HW_OK, VNHW_ConnectSimulatedCable(grabber, 0, simulator, 0));
    ASSERT_EQ(HW_OK, VNHW_HWCxpCmdCallbackRegister(grabber, Collect, &messages));
    uint8_t hostId[4] = {0x00, 0xC0, 0xFF, 0xEE};
    ASSERT_EQ(HW_OK, Transfer(0, 0x4008, hostId, sizeof hostId, HostToDevice));

    ASSERT_EQ(HW_OK, VNHW_SetHeartbeatPeriod(simulator, 1000.0));
    const std::vector<uint8_t> heartbeat = messages.First(9);
    ASSERT_EQ(HW_OK, VNHW_SetHeartbeatPeriod(simulator, 0.0));
    ASSERT_EQ(12u, heartbeat.size());
    EXPECT_EQ(0xC0FFEEu, HostOrder32(heartbeat, 0));

    _VN_CXPEVENT_PACK event{};
    event.wordCount = 2;
    for (uint8_t i = 0; i < 8; ++i) event.data[i] = static_cast<uint8_t>(0xE0 + i);
    ASSERT_EQ(HW_OK, VNHW_GenerateCxpEvent(simulator, &event));
    const std::vector<uint8_t> received = messages.First(7);
    ASSERT_EQ(7u + 8u, received.size());
    EXPECT_EQ(0xC0FFEEu, HostOrder32(received, 0));
    EXPECT_EQ(std::vector<uint8_t>(event.data, event.data + 8),
              std::vector<uint8_t>(received.begin() + 7, received.end()));
}

TEST_F(SimulatedCableTest, LinkSynchronisesAtTheSpeedTheSimulatorRuns) {
    ASSERT_EQ(HW_OK, VNHW_ConnectSimulatedCable(grabber, 3, simulator, 0));
    EXPECT_EQ(kHostLinkSynchronised, HostLinkStatus(3)) << "discovery speed 0x28 before any configuration";
    EXPECT_EQ(0u, SimulatorRegister(kSimulatorStatus) & SimCameraSimulatorControl::kStatusHighSpeedLink);

    // One connection at code 0x58: the host follows, and the high-speed link comes up.
    uint32_t control = (1u << 24) | (0x58u << 16) | 0x97;
    ASSERT_EQ(HW_OK, VNHW_RegisterWrite(simulator, kSimulatorControl, &control, 1));
    EXPECT_EQ(0u, HostLinkStatus(3));
    RestartHostLink(3, 0x58);
    EXPECT_EQ(kHostLinkSynchronised, HostLinkStatus(3));
    EXPECT_NE(0u, SimulatorRegister(kSimulatorStatus) & SimCameraSimulatorControl::kStatusHighSpeedLink);

    ASSERT_EQ(HW_OK, VNHW_DisconnectSimulatedCable(grabber, 3));
    EXPECT_EQ(0u, HostLinkStatus(3));
    EXPECT_EQ(0u, SimulatorRegister(kSimulatorStatus) & SimCameraSimulatorControl::kStatusHighSpeedLink);
}

TEST_F(SimulatedCableTest, SimulatorWithoutSoftwareCommandControllerAnswersFromItsOwnRegisters) {
    Model().SetSoftwareCommandController(false);
    ASSERT_EQ(HW_OK, VNHW_ConnectSimulatedCable(grabber, 1, simulator, 0));
    ASSERT_EQ(HW_OK, VNHW_ConnectSimulatedCable(grabber, 6, simulator, 2));

    uint8_t user[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(HW_OK, Transfer(1, 0x6000, user, sizeof user, HostToDevice));
    uint8_t hostId[4] = {0x00, 0x00, 0x12, 0x34};
    ASSERT_EQ(HW_OK, Transfer(1, 0x4008, hostId, sizeof hostId, HostToDevice));
    EXPECT_EQ(static_cast<VNHWSTATUS>(0x1443), Transfer(6, 0x6000, hostId, 4, HostToDevice))
        << "writes on the master connection only";

    uint8_t read[8] = {};
    ASSERT_EQ(HW_OK, Transfer(6, 0x6000, read, sizeof read, DeviceToHost));
    EXPECT_EQ(0, std::memcmp(user, read, sizeof read));
    uint8_t connectionId[4] = {};
    ASSERT_EQ(HW_OK, Transfer(6, 0x4004, connectionId, 4, DeviceToHost));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 2}), std::vector<uint8_t>(connectionId, connectionId + 4));
    EXPECT_EQ(static_cast<VNHWSTATUS>(0x1440), Transfer(1, 0x1FFFFFFC, read, 8, DeviceToHost))
        << "beyond the camera's space: invalid address";

    EXPECT_EQ(0x34120000u, SimulatorRegister(SimCameraRegisterSpace::kMirrorBase + 0x4008)) << "bootstrap mirror";
    for (uint32_t address : {0x6000u, 0x6004u, 0x4008u}) EXPECT_EQ(address, SimulatorRegister(kChangedAddresses));
    EXPECT_EQ(SimCameraSimulatorControl::kNoChangedAddress, SimulatorRegister(kChangedAddresses));
}

TEST_F(SimulatedCableTest, ReplacedOrUnpluggedCablesCarryNothing) {
    ASSERT_EQ(HW_OK, VNHW_SetSoftwareVirtualRegsInterfaces(simulator, SoftwareRead, SoftwareWrite, &software));
    ASSERT_EQ(HW_OK, VNHW_ConnectSimulatedCable(grabber, 0, simulator, 0));
    ASSERT_EQ(HW_OK, VNHW_ConnectSimulatedCable(grabber, 4, simulator, 0)) << "replaces the cable of link 0";
    uint8_t bytes[4] = {};
    EXPECT_EQ(HW_TIMEOUT, UnansweredTransfer(0, 0x6000, bytes, 4, DeviceToHost));
    EXPECT_EQ(0u, HostLinkStatus(0));
    EXPECT_EQ(HW_OK, Transfer(4, 0x6000, bytes, 4, DeviceToHost));

    ASSERT_EQ(HW_OK, VNHW_DisconnectSimulatedCable(grabber, 4));
    EXPECT_EQ(HW_TIMEOUT, UnansweredTransfer(4, 0x6000, bytes, 4, DeviceToHost));
    std::lock_guard<std::mutex> lock(software.mutex);
    EXPECT_EQ(1u, software.requests.size());
}

TEST_F(SimulatedCableTest, WhatIsNoGrabberAndSimulatorPairIsRefused) {
    struct Case {
        const char* what;
        VNHWHANDLE from;
        uint32_t link;
        VNHWHANDLE to;
        uint32_t connection;
        VNHWSTATUS status;
    };
    const Case cases[] = {
        {"handle beyond the slots", VNHWHANDLE(0x108), 0, simulator, 0, HW_NOT_FOUND},
        {"slot without a board", VNHW_HandleOfSlot(2), 0, simulator, 0, HW_DEVICE_NOT_OPEN},
        {"two grabbers", grabber, 0, grabber, 0, HW_WRONG_PARAMETER},
        {"roles swapped", simulator, 0, grabber, 0, HW_WRONG_PARAMETER},
        {"no link 8", grabber, 8, simulator, 0, HW_WRONG_PARAMETER},
        {"no connection 4", grabber, 0, simulator, 4, HW_WRONG_PARAMETER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status, VNHW_ConnectSimulatedCable(c.from, c.link, c.to, c.connection)) << c.what;
    EXPECT_EQ(HW_WRONG_PARAMETER, VNHW_DisconnectSimulatedCable(grabber, 0)) << "nothing plugged in";
    EXPECT_EQ(HW_WRONG_PARAMETER, VNHW_DisconnectSimulatedCable(simulator, 0)) << "not a grabber";
}

}  // namespace
}  // namespace SimulatedCable_test
