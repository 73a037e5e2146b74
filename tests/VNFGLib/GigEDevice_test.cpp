// The 10GigE grabber device: address texts, GVCP images, the UDP core driver
// on the simulated board, discovery that stays on the loopback network, and
// the control channel against a real GigE Vision camera (the fake camera of
// aravis-tools on 127.0.0.1).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FakeGigECamera.h"
#include "LinkDeviceTestSupport.h"
#include "VNHWRegisters.h"
#include "VNTestWait.h"
#include "device/DeviceFactory.h"
#include "device/GigE_Device.h"
#include "device/GvcpMessage.h"
#include "parameters/ParameterAccess.h"
#include "records/FG_HANDLE_INFO.h"
#include "streams/StreamControlGIGE.h"

namespace GigEDevice_test {
namespace {

using namespace FGLibTest;

// The tests climb three levels. Plain function tests check address parsing and the bytes of GVCP
// images without a board. GigEDeviceTest opens the simulated board, and its tests read registers
// back or feed the device hand-made discovery acknowledges. GigEPeer adds a fake camera on the
// loopback address, so that the device's own discovery, register access and control hand-over run
// against a live peer. Settings are global to the tests and have to be written before the device
// starts, and teardown puts them back. Where a test lends the device to a grabber record, it takes
// it back before teardown closes it.
constexpr uint32_t kGigEProduct = 0xFACE0222;

// Copies the words as they lie in memory, without swapping, so that the big-endian reads in the
// tests see the order in which the bytes would go out.
std::vector<uint8_t> BytesOf(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

TEST(GigEText, AddressesParseAsDecimalParts) {
    struct IpCase {
        const char* text;
        uint32_t status;
        uint32_t ip;
    };
    // The first part becomes the highest byte: 192, 168, 1, 10 gives C0 A8 01 0A. One trailing dot
    // is accepted, but a missing part, a fifth part, a letter or a part above 255 yields 0x300C.
    const IpCase ips[] = {{"192.168.1.10", 0, 0xC0A8010A}, {"1.2.3.4.", 0, 0x01020304}, {"1.2.3", 0x300C, 0},
                          {"1.2.3.4.5", 0x300C, 0},        {"1.2.3.256", 0x300C, 0},    {"1.a.3.4", 0x300C, 0}};
    for (const IpCase& c : ips) {
        uint32_t ip = 0;
        EXPECT_EQ(c.status, str_2_ip(c.text, ip)) << c.text;
        if (c.status == 0) {
            EXPECT_EQ(c.ip, ip) << c.text;
        }
    }
    struct MacCase {
        const char* text;
        uint32_t status;
        uint32_t high;
        uint32_t low;
    };
    // MAC parts are decimal as well, not the usual hexadecimal. 17, 34, 51, 68, 85 are 0x11, 0x22,
    // 0x33, 0x44, 0x55; the first two parts fill the high word (0x0011) and the last four the low
    // word (0x22334455). This is why "1A" is refused.
    const MacCase macs[] = {{"0:17:34:51:68:85", 0, 0x0011, 0x22334455},
                            {"1A:17:34:51:68:85", 0x300C, 0, 0},
                            {"0:17:34:51:68:256", 0x300C, 0, 0},
                            {"0:17:34:51:68", 0x300C, 0, 0}};
    for (const MacCase& c : macs) {
        uint32_t high = 0;
        uint32_t low = 0;
        EXPECT_EQ(c.status, str_2_mac(c.text, high, low)) << c.text;
        if (c.status == 0) {
            EXPECT_EQ(c.high, high);
            EXPECT_EQ(c.low, low);
        }
    }
}

TEST(GigEText, ChannelWindowsAndDeviceKind) {
    EXPECT_EQ(0xC00000u, GigE_Device::GetChannelAddr(0));
    // Channel windows lie 0x80000 apart: 0xC00000 + 3 * 0x80000 = 0xD80000. For channel 8 the
    // result is all ones instead of an address.
    EXPECT_EQ(0xD80000u, GigE_Device::GetChannelAddr(3));
    EXPECT_EQ(0xFFFFFFFFu, GigE_Device::GetChannelAddr(8));
    auto device = CreateDevice(BOARD_CLASS_GRABBER, LINK_TYPE_10GIGE, kGigEProduct);
    // The cast also gives null when the factory returned no device, so this one check covers both
    // a missing device and one of the wrong kind.
    EXPECT_NE(nullptr, dynamic_cast<GigE_Device*>(device.get()));
}

TEST(GvcpMessage, ImagesCarryTheHeaderAndPayloadOfEachCode) {
    _udp_packet_config config{0x7F000001, 3956, 7590, -1};
    struct Case {
        uint16_t code;
        uint32_t size;
        uint16_t payload;
        uint32_t field;  // the payload's first word
    };
    const uint8_t value[8] = {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4};
    // Payload lengths follow from the command: a register read carries only its address (4), a
    // memory read an address and a count (8), a register write an address and a value (8). The
    // 6-byte memory write needs 4 + 6 = 10 bytes and is padded to 12, the next multiple of four.
    // The pending acknowledge starts with 0x012C, which is 300, and discovery has no payload.
    const Case cases[] = {{GVCP::READREG_CMD, 4, 4, 0x934},  {GVCP::READMEM_CMD, 8, 8, 0x934},
                          {GVCP::WRITEREG_CMD, 4, 8, 0x934}, {GVCP::WRITEMEM_CMD, 6, 12, 0x934},
                          {GVCP::PENDING_ACK, 0, 4, 0x012C}, {GVCP::DISCOVERY_CMD, 0, 0, 0}};
    for (const Case& c : cases) {
        GVCP::Image image;
        ASSERT_TRUE(GVCP::Build(c.code, config, 5, 0x934, value, c.size, 0, 0, image));
        EXPECT_EQ(0x7F000001u, image.words[0]);
        // The low half is the GVCP length, 8 header bytes plus payload, and the upper half is the
        // port 7590 (0x1DA6). For WRITEREG this makes 0x1DA60010.
        EXPECT_EQ((8u + c.payload) | 7590u << 16, image.words[1]) << std::hex << c.code;
        const std::vector<uint8_t> bytes = BytesOf(image.words);
        // Two leading words (8 bytes) and the GVCP header (8 bytes) come before the payload. The
        // header therefore starts at byte 8, which puts the code at 10, the payload length at 12,
        // the request id at 14 and the payload at 16.
        EXPECT_EQ(16u + c.payload, bytes.size());
        EXPECT_EQ(c.code, GVCP::ReadBig16(bytes.data() + 10));
        EXPECT_EQ(c.payload, GVCP::ReadBig16(bytes.data() + 12));
        EXPECT_EQ(5, GVCP::ReadBig16(bytes.data() + 14));
        // A discovery image ends at byte 16, so reading a payload word from it would run past the
        // buffer.
        if (c.payload >= 4) {
            EXPECT_EQ(c.field, GVCP::ReadBig32(bytes.data() + 16)) << std::hex << c.code;
        }
    }
    GVCP::Image image;
    ASSERT_TRUE(GVCP::Build(GVCP::WRITEREG_CMD, config, 5, 0x934, value, 4, 0, 0, image));
    // The value follows the 4-byte address, at 16 + 4 = 20. Its bytes DE AD BE EF keep their
    // order: Build does not swap them, so a caller has to supply them in wire order.
    EXPECT_EQ(0xDEADBEEFu, GVCP::ReadBig32(BytesOf(image.words).data() + 20)) << "the value as the caller lays it";
    // A code that Build does not know is refused with false rather than sent as a bare header.
    EXPECT_FALSE(GVCP::Build(0x0099, config, 5, 0, nullptr, 0, 0, 0, image));
}

class GigEDeviceTest : public LinkBoardFixture {
protected:
    void SetUp() override { OpenBoard(kGigEProduct); }
    // The device is null when a test drove the UDP core directly or when setup stopped early. A
    // test may also have closed the device itself, in which case Close runs a second time here.
    void TearDown() override {
        // The board goes before the device: its hardware-message callback stays registered.
        if (device) device->Close();
        CloseBoard();
        device.reset();
        // Written back after each test, so that a camera address or a short discovery time chosen
        // by one test does not carry over into the next.
        SetSetting<uint32_t>(VNSettings::FT_CONF, "GigE.GvcpDestinationIP-Overwrite", 0xFFFFFFFF);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "GigE.LinkSynchronizationTimeoutTotal", 1000);
    }
    // The time-out is written before the device is created and initialised, so that it is in place
    // whichever step reads it.
    void StartDevice(uint32_t discoveryMs) {
        SetSetting<uint32_t>(VNSettings::FT_CONF, "GigE.LinkSynchronizationTimeoutTotal", discoveryMs);
        device.reset(new GigE_Device);
        ASSERT_EQ(0u, device->Init(0, handle, 0));
    }
    // Uses EXPECT because gtest's fatal assertions only work in functions that return void.
    uint32_t Register(uint64_t address) {
        uint32_t value = 0;
        EXPECT_EQ(HW_OK, VNHW_RegisterRead(handle, address, &value, 1));
        return value;
    }
    void SetRegister(uint64_t address, uint32_t value) { VNHW_RegisterWrite(handle, address, &value, 1); }

    // Some tests move this pointer into a grabber record. They have to release it back here before
    // they end, or teardown would neither close the device nor keep its order of board first,
    // device last.
    std::unique_ptr<GigE_Device> device;
};

TEST_F(GigEDeviceTest, UdpCoreIsReprogrammedOnlyForChangedValues) {
    const uint32_t base = GigE_Device::GetChannelAddr(1);
    // Only the base, handle, address and mask are filled in. The MAC words stay zero, which the
    // last step of this test relies on.
    _vn_udp_driver_runtime_ udp{};
    udp.base = base;
    udp.hw_handle = handle;
    udp.ip = 0xA9FEBE1B;
    udp.subnet_mask = 0xFFFF0000;
    vn_udp_init(&udp);
    EXPECT_EQ(0xA9FEBE1Bu, Register(base + 0x50024));
    // The MAC address is split over two registers, the top two bytes here and the lower four in
    // the next: 0x0256 and 0x4E000000 make 02:56:4E:00:00:00.
    EXPECT_EQ(0x0256u, Register(base + 0x50008)) << "the default MAC address";
    EXPECT_EQ(0x4E000000u, Register(base + 0x5000C));
    // A marker planted behind the driver's back. The driver compares with the address in its
    // runtime, not with the register, so the marker survives an update to the same address and any
    // write would erase it.
    SetRegister(base + 0x5001C, 0x5A5A5A5A);
    vn_udp_update_ip(&udp, 0xA9FEBE1B);
    EXPECT_EQ(0x5A5A5A5Au, Register(base + 0x5001C)) << "the same address writes nothing";
    vn_udp_update_ip(&udp, 0x7F000002);
    // A changed address goes into all four registers, including the one that held the marker.
    for (uint32_t offset : {0x50018u, 0x5001Cu, 0x50020u, 0x50024u}) EXPECT_EQ(0x7F000002u, Register(base + offset));
    // Init already left 0x0256 here. Clearing it first proves that the update really writes, since
    // otherwise the old value would satisfy the check.
    SetRegister(base + 0x50008, 0);
    vn_udp_update_mac(&udp, 0x0256, 0x4E000000);
    EXPECT_EQ(0x0256u, Register(base + 0x50008)) << "init leaves the runtime's MAC words unset";
}

TEST_F(GigEDeviceTest, InitBringsTheCoresUpAndBroadcastDiscoveryStaysLocal) {
    StartDevice(100);
    GigE_Device::GIGE_CH_CONNECTION_INFO details{};
    ASSERT_EQ(0u, device->VNGIGE_GetConnectionDetails(2, &details));
    EXPECT_EQ(0xA9FEBE1Bu, details.hostIp);
    EXPECT_EQ(0xFFFF0000u, details.hostSubnetMask);
    EXPECT_EQ(7591u, details.hostGvcpPort);
    EXPECT_EQ(64606u, details.streamPort);
    EXPECT_EQ(0xFFFFFFFFu, details.cameraIp);
    EXPECT_EQ(0x0256u, details.macHigh);
    EXPECT_EQ(0x80000000u, device->VNGIGE_GetConnectionDetails(2, nullptr));
    GigE_Device::GIGE_CAMERA_INFO camera{};
    EXPECT_EQ(0x80000000u, device->VNGIGE_GetCameraDetails(2, &camera)) << "no camera yet";

    // The mask has one bit per channel, so 0xF asks on channels 0 to 3. Finding no camera is not
    // an error: the call returns 0 and the list is empty.
    EXPECT_EQ(0u, device->StartConnectionsDiscovery(0xF));
    EXPECT_TRUE(device->GetCXPConnectionsInfo()->empty()) << "the broadcast never leaves the loopback bridge";

    // Channel 4 is the first one past the end. The calls that return a status give 0x80000000,
    // while the yes-or-no query just answers false.
    EXPECT_EQ(0x80000000u, device->SetUdpConfigChannel(4));
    EXPECT_EQ(0x80000000u, device->RegisterEventCallback(4, nullptr, nullptr));
    EXPECT_FALSE(device->IsLinkSynchronized(4));
}

TEST_F(GigEDeviceTest, DiscoveryAcknowledgeMovesTheChannelIntoTheCamerasSubnet) {
    StartDevice(100);
    struct Case {
        uint32_t ownIp;
        uint32_t cameraIp;
        uint32_t cameraMask;
        uint32_t expectedIp;
    };
    const Case cases[] = {
        {0xA9FEBE1B, 0xC0A80114, 0xFFFFFF00, 0xC0A80115},  // 169.254.190.27 meets 192.168.1.20/24: .21
        {0xA9FEBE1B, 0xC0A801FF, 0xFFFFFF00, 0xC0A801FE},  // a camera at .255: .254
        {0xC0A80132, 0xC0A80114, 0xFFFFFF00, 0xC0A80132},  // already in the subnet: stays
        {0xC0A80114, 0xC0A80114, 0xFFFFFF00, 0xC0A80115},  // the camera's own address: moves
    };
    for (const Case& c : cases) {
        // SetIPAddress takes no channel and works on the one selected here, so the selection has
        // to come first.
        ASSERT_EQ(0u, device->SetUdpConfigChannel(1));
        device->SetIPAddress(c.ownIp);
        // The buffer holds the payload without the GVCP header. Offsets 36, 52 and 104 (0x24,
        // 0x34, 0x68) are those of the current address, the subnet mask and the model name in the
        // GigE Vision bootstrap registers.
        std::vector<uint8_t> ack(GVCP::kDiscoveryAckLength, 0);
        for (int i = 0; i < 4; ++i) {
            // Highest byte first, as on the wire: 0xC0A80114 is stored as C0 A8 01 14.
            ack[36 + i] = static_cast<uint8_t>(c.cameraIp >> (24 - 8 * i));
            ack[52 + i] = static_cast<uint8_t>(c.cameraMask >> (24 - 8 * i));
        }
        // Copied without a terminator; the zero-filled buffer ends the string.
        std::memcpy(ack.data() + 104, "Model", 5);
        ASSERT_EQ(0u, device->_ReceiveLinkDiscoveryAck(1, ack.data()));
        EXPECT_EQ(c.expectedIp, device->OwnIp(1)) << std::hex << c.ownIp << " " << c.cameraIp;
        EXPECT_EQ(c.cameraMask, device->OwnSubnetMask(1));
        EXPECT_TRUE(device->_IsLinkSynchronizedDiscovery(1));
    }
    GigE_Device::GIGE_CAMERA_INFO camera{};
    ASSERT_EQ(0u, device->VNGIGE_GetCameraDetails(1, &camera));
    EXPECT_STREQ("Model", camera.modelName);
    // Every byte is 0xFF, so the camera address reads 255.255.255.255. The acknowledge is refused
    // and the channel does not count as answered.
    std::vector<uint8_t> broadcast(GVCP::kDiscoveryAckLength, 0xFF);
    EXPECT_EQ(0x80000000u, device->_ReceiveLinkDiscoveryAck(2, broadcast.data())) << "no camera at a broadcast address";
    EXPECT_FALSE(device->_IsLinkSynchronizedDiscovery(2));
}

// The receive path takes a discovery acknowledge as it comes: the channel
// counts as answered at once, and the board's address, moved into the
// camera's network, is left to settle before the next command to the camera
// (the address and the mask changed: two settling times).
TEST_F(GigEDeviceTest, ADiscoveryAcknowledgeIsTakenAtOnceAndTheAddressSettlesBeforeTheNextCommand) {
    StartDevice(100);
    ASSERT_EQ(0u, device->SetUdpConfigChannel(1));
    device->SetIPAddress(0xA9FEBE1B);
    std::vector<uint8_t> ack(GVCP::kDiscoveryAckLength, 0);
    const uint32_t cameraIp = 0xC0A80114;
    const uint32_t cameraMask = 0xFFFFFF00;
    for (int i = 0; i < 4; ++i) {
        ack[36 + i] = static_cast<uint8_t>(cameraIp >> (24 - 8 * i));
        ack[52 + i] = static_cast<uint8_t>(cameraMask >> (24 - 8 * i));
    }
    // The device's settling deadline is compared directly with these values, so both have to be
    // milliseconds of the steady clock.
    const auto nowMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    const int64_t before = nowMs();
    ASSERT_EQ(0u, device->_ReceiveLinkDiscoveryAck(1, ack.data()));
    const int64_t after = nowMs();
    EXPECT_TRUE(device->_IsLinkSynchronizedDiscovery(1));
    // The two clock readings bracket the call. The deadline is set after the first one, so it lies
    // at least 200 ms beyond it. Had the call slept until the address settled, the second reading
    // would have reached the deadline and the next check would fail.
    EXPECT_GE(device->AddressSettledMs(1), before + 200);
    EXPECT_LT(after, device->AddressSettledMs(1)) << "the receive path waited for the address";
}

TEST_F(GigEDeviceTest, GrabberInterfaceParametersReachTheSelectedChannel) {
    StartDevice(100);
    // TrackEthernetChanges is given only a grabber index, not a device, so the device has to sit
    // in that grabber's record during the writes.
    grabber->record().device = std::move(device);
    struct Write {
        const char* name;
        uint64_t value;
        FGSTATUS status;
    };
    // The order matters: the selector is written first, and the address, mask and port that follow
    // go to channel 2. Selector 4 is out of range and is refused, while "Width", which is no
    // interface parameter, passes with OK.
    const Write writes[] = {
        {"GevInterfaceSelector", 2, FGSTATUS_OK},
        {"GevCurrentIPAddress", 0x7F000005, FGSTATUS_OK},
        {"GevCurrentSubnetMask", 0xFF000000, FGSTATUS_OK},
        {"GevGVCPPort", 7700, FGSTATUS_OK},
        {"GevInterfaceSelector", 4, FGSTATUS_INVALID_VALUE},
        {"Width", 12, FGSTATUS_OK},
    };
    for (const Write& w : writes) EXPECT_EQ(w.status, TrackEthernetChanges(0, w.name, &w.value)) << w.name;
    // A boolean feature's write hands over a single byte, which is not read
    // as a word (the monitor thread clears "BlockMonitorSystemState" so).
    const uint8_t flag = 0;
    EXPECT_EQ(FGSTATUS_OK, TrackEthernetChanges(0, "BlockMonitorSystemState", &flag));
    // The record holds the device by its base type, hence the cast. Releasing it hands ownership
    // back to the fixture for the checks below and for teardown.
    device.reset(static_cast<GigE_Device*>(grabber->record().device.release()));
    EXPECT_EQ(0x7F000005u, device->OwnIp(2));
    EXPECT_EQ(0xFF000000u, device->OwnSubnetMask(2));
    EXPECT_EQ(0xA9FEBE1Bu, device->OwnIp(0)) << "the selector chose channel 2";
    GigE_Device::GIGE_CH_CONNECTION_INFO details{};
    ASSERT_EQ(0u, device->VNGIGE_GetConnectionDetails(2, &details));
    EXPECT_EQ(7700u, details.hostGvcpPort);
}

// The fake GigE Vision camera of aravis-tools on 127.0.0.1 (FakeGigECamera.h).
class GigEPeer : public GigEDeviceTest {
protected:
    // The camera comes before the board, so a held port skips the test before anything is opened
    // on the board; gtest still runs TearDown after a skip. A started camera may not be listening
    // yet, so the last step polls until it answers a register read.
    void SetUp() override {
        fakeCamera = std::make_unique<FakeGigECamera>();
        ASSERT_TRUE(fakeCamera->HasTurn()) << "another process kept the fake camera's turn";
        if (fakeCamera->PortHeld()) GTEST_SKIP() << "another program holds 127.0.0.1:" << FakeGigECamera::kPort;
        ASSERT_TRUE(fakeCamera->Started());
        GigEDeviceTest::SetUp();
        ASSERT_TRUE(VNTest::WaitUntil([] { return CameraAnswers(); })) << "the fake camera did not come up";
    }
    // The device closes first, while the camera is still running, so that its last commands still
    // find a peer.
    void TearDown() override {
        GigEDeviceTest::TearDown();
        fakeCamera.reset();
    }

    // One GVCP command of a controller of its own (a socket of the test's)
    // and the camera's acknowledge; empty when none came.
    static std::vector<uint8_t> Command(uint16_t code, const std::vector<uint32_t>& words) {
        const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Waits at most 100 ms for the answer, so a lost datagram or an absent camera gives an
        // empty result instead of a hang.
        const timeval limit{0, 100000};
        setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in camera{};
        camera.sin_family = AF_INET;
        camera.sin_addr.s_addr = htonl(0x7F000001);
        camera.sin_port = htons(GVCP::kCameraPort);
        const uint16_t length = static_cast<uint16_t>(4 * words.size());
        // The GVCP header: the key 0x42, a flag asking for an acknowledge, the command code, the
        // payload length and request id 1, each 16-bit field high byte first. Two words, for
        // instance, give a length of 8.
        std::vector<uint8_t> command = {0x42, 1, uint8_t(code >> 8), uint8_t(code), uint8_t(length >> 8),
                                        uint8_t(length), 0, 1};
        for (const uint32_t word : words)
            for (int shift = 24; shift >= 0; shift -= 8) command.push_back(uint8_t(word >> shift));
        sendto(sock, command.data(), command.size(), 0, reinterpret_cast<const sockaddr*>(&camera), sizeof camera);
        std::vector<uint8_t> answer(64);
        const ssize_t received = recv(sock, answer.data(), answer.size(), 0);
        close(sock);
        // recv returns -1 on a time-out, which becomes an empty vector; otherwise the buffer
        // shrinks to what arrived.
        answer.resize(received > 0 ? static_cast<size_t>(received) : 0);
        return answer;
    }
    // A READREG of the camera's version register answers.
    static bool CameraAnswers() { return Command(GVCP::READREG_CMD, {0}).size() >= 8; }
    // The status of another controller's WRITEREG; -1 when unanswered.
    static int OtherControllerWrites(uint32_t address, uint32_t value) {
        const std::vector<uint8_t> ack = Command(GVCP::WRITEREG_CMD, {address, value});
        // The status is the first 16 bits of the 8-byte header, and 0 means success. As a status
        // lies between 0 and 65535, -1 cannot be mistaken for one.
        return ack.size() >= 8 ? GVCP::ReadBig16(ack.data()) : -1;
    }
    // Another controller's READREG; -1 when unanswered.
    static int64_t OtherControllerReads(uint32_t address) {
        const std::vector<uint8_t> ack = Command(GVCP::READREG_CMD, {address});
        // The value follows the 8-byte header, hence at least 12 bytes. The 64-bit result keeps a
        // register of all ones distinct from -1, which also stands for a refused read.
        return ack.size() >= 12 && GVCP::ReadBig16(ack.data()) == 0 ? int64_t{GVCP::ReadBig32(ack.data() + 8)} : -1;
    }

    // RemotePortRead delivers the bytes in the camera's big-endian order, so a register holding 2
    // arrives as 00 00 00 02 and reads 0x02000000 on a little-endian host until it is swapped.
    uint32_t ReadCameraRegister(uint64_t address) {
        uint32_t wire = 0;
        EXPECT_EQ(0u, device->RemotePortRead(0, address, &wire, 4, true, 0xFFFFFFFF, 0xFFFFFFFF));
        return __builtin_bswap32(wire);
    }

    std::unique_ptr<FakeGigECamera> fakeCamera;
};

TEST_F(GigEPeer, DiscoveryFindsTheCameraAndConfiguresItsControlChannel) {
    // Directs discovery at the fake camera's address; it is set before the device starts.
    SetSetting<uint32_t>(VNSettings::FT_CONF, "GigE.GvcpDestinationIP-Overwrite", 0x7F000001);
    StartDevice(300);
    ASSERT_TRUE(DiscoverUntilFound(*device, 0x1, 1)) << "the fake camera was never discovered";
    ASSERT_EQ(1u, device->GetCXPConnectionsInfo()->size());
    const CXP_CONNECTION_INFO& connection = device->GetCXPConnectionsInfo()->front();
    EXPECT_EQ(10u, connection.state);
    EXPECT_EQ(0x10050u, connection.configLinkActual);
    GigE_Device::GIGE_CAMERA_INFO camera{};
    ASSERT_EQ(0u, device->VNGIGE_GetCameraDetails(0, &camera));
    EXPECT_STREQ("Aravis", camera.manufacturerName);
    EXPECT_STREQ("Fake", camera.modelName);

    EXPECT_EQ(0x1u, ReadCameraRegister(0x0954)) << "heartbeat disable only: the camera reports no option";
    // 65535 is 0x0000FFFF, so a write in the wrong byte order would show up here as 0xFFFF0000.
    EXPECT_EQ(65535u, ReadCameraRegister(0x0938)) << "the heartbeat time-out is written big-endian";
    // One GVCP memory read returns at most 536 bytes, so 1000 bytes need more than one. The block
    // starts at camera address 0, which makes an offset in it equal to a register address.
    std::vector<uint8_t> block(1000);
    ASSERT_EQ(0u, device->RemotePortRead(0, 0, block.data(), block.size(), true, 0xFFFFFFFF, 0xFFFFFFFF));
    EXPECT_EQ(0, std::memcmp(block.data() + 0x48, "Aravis", 6)) << "the manufacturer name of the bootstrap block";
    const ChannelStatistics statistics = device->StatisticsOf(0);
    // No command up to here went unanswered, the split block read included.
    EXPECT_EQ(0u, statistics.TransferAckTimeout);
    EXPECT_TRUE(device->IsLinkSynchronized(0));
}

// With the override every channel's discovery reaches the one camera, which
// answers on all four: it is one camera, listed once on the first channel,
// with its serial number.
TEST_F(GigEPeer, ACameraThatAnswersOnEveryChannelIsListedOnce) {
    SetSetting<uint32_t>(VNSettings::FT_CONF, "GigE.GvcpDestinationIP-Overwrite", 0x7F000001);
    StartDevice(300);
    ASSERT_TRUE(DiscoverUntilFound(*device, 0xF, 1)) << "the fake camera was never discovered";
    // The camera is up: this discovery round hears it on every channel.
    ASSERT_EQ(0u, device->StartConnectionsDiscovery(0xF));
    ASSERT_EQ(1u, device->GetCXPConnectionsInfo()->size());
    EXPECT_EQ(0u, device->GetCXPConnectionsInfo()->front().hostLink);
    GigE_Device::GIGE_CAMERA_INFO camera{};
    ASSERT_EQ(0u, device->VNGIGE_GetCameraDetails(0, &camera));
    EXPECT_STREQ("GV01", camera.serialNumber);
}

// The device takes control of the camera it discovers and gives it back when
// it closes: another controller then gets control at once instead of after
// the heartbeat time-out.
TEST_F(GigEPeer, CloseGivesTheCameraItsControlBack) {
    constexpr uint32_t kPrivilege = 0x0A00;
    SetSetting<uint32_t>(VNSettings::FT_CONF, "GigE.GvcpDestinationIP-Overwrite", 0x7F000001);
    StartDevice(300);
    ASSERT_TRUE(DiscoverUntilFound(*device, 0x1, 1)) << "the fake camera was never discovered";
    EXPECT_EQ(2u, ReadCameraRegister(kPrivilege)) << "control access";
    // Accepts a refusal from the camera as well as no answer (-1); only a granted write would
    // fail.
    EXPECT_NE(OtherControllerWrites(kPrivilege, 2), 0) << "no other controller while the device holds it";
    // Closed here rather than in teardown, because the camera has to be asked afterwards while it
    // is still running.
    device->Close();
    // Read before the next write, to show that the device itself cleared the privilege and the
    // other controller did not simply take it over.
    EXPECT_EQ(OtherControllerReads(kPrivilege), 0) << "released";
    EXPECT_EQ(OtherControllerWrites(kPrivilege, 2), 0) << "the next controller gets control at once";
}

// The master link's stream channel registers are written over GVCP when the
// camera's stream decoder is configured: the camera then sends its stream to
// the grabber's port and address.
TEST_F(GigEPeer, ConfiguringTheStreamDecoderWritesTheCamerasStreamChannel) {
    SetSetting<uint32_t>(VNSettings::FT_CONF, "GigE.GvcpDestinationIP-Overwrite", 0x7F000001);
    StartDevice(300);
    ASSERT_TRUE(DiscoverUntilFound(*device, 0x1, 1)) << "the fake camera was never discovered";
    ScopedGrabberRecord scoped;
    scoped.record().hwHandle = handle;
    scoped.record().cameras[0].cameraHandle = 0x10100;
    // The stream controller is not handed a device, only the board handle and the camera handle
    // 0x10100, so the record has to hold the device while the decoder is configured.
    scoped.record().device = std::move(device);
    GigEStreamConnection connection;
    connection.hostIpAddress = 0x7F000002;
    connection.cameraIpAddress = 0x7F000001;
    connection.streamPort = 20202;
    const uint8_t link = 0;
    {
        // The inner block destroys the controller before the device is taken out of the record.
        StreamControlGIGE control(handle, 0x10100, &link, 1, false, connection);
        EXPECT_EQ(control.configure_stream_decoder(0, 0, 1), FGSTATUS_OK);
    }
    // ReadCameraRegister and teardown both use the fixture's pointer, so the device has to come
    // back before the checks.
    device.reset(static_cast<GigE_Device*>(scoped.record().device.release()));
    EXPECT_EQ(20202u, ReadCameraRegister(StreamControlGIGE::kSCP0) & 0xFFFF) << "SCP0: the host port";
    // Only the low 16 bits hold the size, 0x1FD4 or 8148 bytes; the upper half is masked off here
    // as it is for the port above.
    EXPECT_EQ(0x1FD4u, ReadCameraRegister(StreamControlGIGE::kSCPS0) & 0xFFFF) << "SCPS0: the packet size";
    EXPECT_EQ(0x7F000002u, ReadCameraRegister(StreamControlGIGE::kSCDA0)) << "SCDA0: the host address";
    EXPECT_EQ(0u, ReadCameraRegister(StreamControlGIGE::kSCPD0)) << "SCPD0: no packet delay";
}

}  // namespace
}  // namespace GigEDevice_test

namespace GigEDevice_test {
namespace {

// A 10GigE device as the grabber open leaves it (link type 2), without a
// board.
class OpenedGigEDevice : public GigE_Device {
public:
    // Fills in the board class and link type directly, in place of Init, which the fixture tests
    // call with a board handle.
    OpenedGigEDevice() {
        m_hwInfo.deviceClassification = BOARD_CLASS_GRABBER;
        m_hwInfo.communicationProtocol = LINK_TYPE_10GIGE;
    }
};

// A 10GigE camera gets the board kind's stream controller on its link.
TEST(GigEStreamControl, ACameraOfA10GigEGrabberGetsTheGigEController) {
    FGLibTest::ScopedGrabberRecord grabber(0, 4);
    grabber.record().device.reset(new OpenedGigEDevice);
    FG_CAMERA_INTERNAL_INFO& camera = grabber.record().cameras[0];
    camera.cameraHandle = 0x10100;
    // Link index and mask have to agree: link 2 is bit 2, 0x4. With a single link in the mask, one
    // stream channel is expected below.
    camera.info.masterLink = 2;
    camera.info.linkMask = 0x4;
    ASSERT_EQ(CreateStreamControl(0x10100), FGSTATUS_OK);
    // The factory stores the controller in the camera's entry as a more general type, so the cast
    // shows which kind was chosen.
    auto* control = dynamic_cast<StreamControlGIGE*>(camera.streamControl.get());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->getStreamChannelCount(), 1u);
    // Destroys the controller while the record and its device still exist, instead of leaving the
    // order to the record's own cleanup.
    camera.streamControl.reset();
}

}  // namespace
}  // namespace GigEDevice_test
