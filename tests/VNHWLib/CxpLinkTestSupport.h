#pragma once

// A CoaXPress link for the packet-layer tests: a grabber board and a camera
// board (simulated boards in slots 0 and 1) joined by two FIFOs, "down"
// (grabber transmit, camera receive) and "up" (camera transmit, grabber
// receive), both at channel 0's FIFO bases of each board. The camera serves
// memory reads and writes from a byte map; the grabber keeps what its
// receive hook gets; both count their send hooks.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "../VNLogger/VNLogCapture.h"
#include "Internal/cxp_control_settings.h"
#include "blocks/SimAvalonFifo.h"
#include "VNHWTestBoard.h"
#include "WD_Device_Software.h"
#include "cxp_control.h"

namespace CxpTest {

constexpr uint32_t kTxBase = 0x30000;  // clear of the simulated board's DMA dispatchers
constexpr uint32_t kRxBase = kTxBase + 0x40;
constexpr uint32_t kFifoBar = 2;
constexpr uint32_t kFifoDepth = 1024;

// The standard CRC-32, bit by bit: an independent reference.
inline uint32_t ReferenceCrc32(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The CRC word a packet carries over `length` bytes.
inline uint32_t ReferenceCrcWord(const uint8_t* data, size_t length) { return ~ReferenceCrc32(data, length); }

inline uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t word;
    std::memcpy(&word, bytes.data() + offset, sizeof word);
    return word;
}

using VNTest::LoggerRecords;

// What a hook saw.
struct Received {
    uint32_t type;
    uint32_t channel;
    uint32_t value;
    std::vector<uint8_t> message;
};

struct LinkState {
    std::map<uint64_t, uint8_t> cameraMemory;
    std::vector<uint64_t> writes;        // addresses written, in order
    std::vector<size_t> upLevelAtWrite;  // up FIFO fill level when each write ran
    std::vector<Received> received;      // grabber receive hook
    int beforeSend = 0;
    int afterSend = 0;
    SimAvalonFifo* up = nullptr;
};

inline LinkState& State() {
    static LinkState state;
    return state;
}

inline uint32_t CameraRead(VNHWHANDLE, int, uint64_t address, void* data, uint32_t* size) {
    auto* bytes = static_cast<uint8_t*>(data);
    for (uint32_t i = 0; i < *size; ++i) bytes[i] = State().cameraMemory[address + i];
    return 0;
}

inline uint32_t CameraWrite(VNHWHANDLE, int, uint64_t address, const void* data, uint32_t* size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < *size; ++i) State().cameraMemory[address + i] = bytes[i];
    State().writes.push_back(address);
    State().upLevelAtWrite.push_back(State().up->Entries().size());
    return 0;
}

inline int GrabberReceive(VN_RX_DATA* rx) {
    State().received.push_back(
        {rx->packetType, rx->channel, rx->value, std::vector<uint8_t>(rx->message, rx->message + rx->length)});
    return 0;
}

inline int BeforeSend(VNHWHANDLE*, unsigned, AVALON_FIFO_PKT*, int) {
    ++State().beforeSend;
    return 0;
}

inline int AfterSend(VNHWHANDLE*, unsigned) {
    ++State().afterSend;
    return 0;
}

class Link : public ::testing::Test {
protected:
    void SetUp() override {
        State() = LinkState{};
        State().up = up.get();
        savedSettings = cxp_control_settings();
        Join(grabberBoard, down, up);
        Join(cameraBoard, up, down);
        Prepare(grabber, grabberBoard);
        Prepare(camera, cameraBoard);
        grabber.receive = GrabberReceive;
        camera.memoryRead = CameraRead;
        camera.memoryWrite = CameraWrite;
    }

    void TearDown() override {
        cxp_control_settings() = savedSettings;
        cxp_control_SetInjectAckCrcErrors(nullptr, 0, 0);
        cxp_control_SetInjectCmdCrcErrors(nullptr, 0, 0);
    }

    // Serves one packet on the camera, then one on the grabber.
    int CameraServes() { return cxp_control_rx_handler(&camera, kRxBase, 0); }
    int GrabberReceives() { return cxp_control_rx_handler(&grabber, kRxBase, 0); }

    // The next packet in a FIFO, read through the camera's space (the FIFO
    // keeps its words until then).
    int ReadPacket(VN_HW_DEVICE_REG_SPACE& space, std::vector<uint8_t>& bytes, uint8_t& type) {
        bytes.assign(CXP_PACKET_AREA_SIZE, 0);
        AVALON_FIFO_PKT packet{0, 0, 0, bytes.data()};
        const int status = avalon_fifo_read_packet(&space, kRxBase, &packet, CXP_PACKET_AREA_SIZE, 0, 0);
        bytes.resize(packet.length);
        type = packet.type;
        return status;
    }

    VNHWTestBoard grabberBoard{0};
    VNHWTestBoard cameraBoard{1};
    std::shared_ptr<SimAvalonFifo> down = std::make_shared<SimAvalonFifo>(kFifoDepth);
    std::shared_ptr<SimAvalonFifo> up = std::make_shared<SimAvalonFifo>(kFifoDepth);
    VN_HW_DEVICE_REG_SPACE grabber;
    VN_HW_DEVICE_REG_SPACE camera;
    CxpControlSettings savedSettings;

private:
    static void Join(VNHWTestBoard& board, std::shared_ptr<SimAvalonFifo> transmit,
                     std::shared_ptr<SimAvalonFifo> receive) {
        auto* sim = static_cast<WD_Device_Software*>(board.Record().driverDevice);
        ASSERT_TRUE(sim->AttachRegisterModel(kFifoBar, kTxBase, SimAvalonFifo::kWindowLength, transmit));
        ASSERT_TRUE(sim->AttachRegisterModel(kFifoBar, kRxBase, SimAvalonFifo::kWindowLength, receive));
    }

    static void Prepare(VN_HW_DEVICE_REG_SPACE& space, VNHWTestBoard& board) {
        space.deviceHandle = board.Handle().value();
        space.bar = kFifoBar;
        for (VN_HW_DEVICE_CHANNEL& channel : space.channels) {
            channel.command_base_tx = kTxBase;
            channel.command_base_rx = kRxBase;
        }
        space.beforeSend = BeforeSend;
        space.afterSend = AfterSend;
    }
};

}  // namespace CxpTest
