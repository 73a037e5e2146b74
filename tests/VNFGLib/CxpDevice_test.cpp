// The CoaXPress grabber device without a board: events sent in chunks of the
// transmit interface, heartbeats and camera events dispatched to the device
// events and the channel callbacks, and the transfer result.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FGLibTestSupport.h"
#include "core/StatusCodes.h"
#include "device/DeviceFactory.h"
#include "device/VNFG_CXP_Device.h"
#include "records/FG_HANDLE_INFO.h"

namespace CxpDevice_test {
namespace {

using namespace FGLibTest;

// Records the transfers instead of sending them, and binds to a grabber
// record without a board.
class RecordingCxpDevice : public VNFG_CXP_Device {
public:
    // The send tests need no cameras and pass no record. The heartbeat and event tests pass one,
    // because the device looks up the sender in its camera table.
    explicit RecordingCxpDevice(FG_HANDLE_INFO* record = nullptr) {
        m_grabberRecord = record;
        m_grabberIndex = 0;
    }
    // Copies the bytes, so a recorded write stays valid after the caller's buffer is reused for
    // the next chunk. Returning 0 reports success, which lets SendEvent go on to the following
    // chunk.
    uint32_t _RemotePortWrite(unsigned channel, unsigned long address, const void* data, unsigned long size, bool,
                              unsigned long, unsigned) override {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        writes.push_back({channel, address, std::vector<uint8_t>(bytes, bytes + size)});
        return 0;
    }
    struct Write {
        unsigned channel;
        unsigned long address;
        std::vector<uint8_t> bytes;
    };
    std::vector<Write> writes;
};

// Needs at least four bytes. The first byte is widened before the shift because a plain int would
// overflow into its sign bit. For example, 03 E8 82 34 gives 0x03E88234.
uint32_t BigEndianWord(const std::vector<uint8_t>& bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

TEST(CxpDevice, IsTheDeviceOfCoaXPressGrabbersButTheDemo) {
    auto device = CreateDevice(BOARD_CLASS_GRABBER, LINK_TYPE_COAXPRESS, 0x12345678);
    EXPECT_NE(dynamic_cast<VNFG_CXP_Device*>(device.get()), nullptr);
    // Same board class and link type as above, so the device id alone makes the factory choose
    // another device.
    EXPECT_EQ(dynamic_cast<VNFG_CXP_Device*>(CreateDevice(BOARD_CLASS_GRABBER, LINK_TYPE_COAXPRESS, 0xFACE0200).get()),
              nullptr);
    ASSERT_EQ(device->CameraDescriptors().size(), 1u);
    EXPECT_FALSE(device->CameraDescriptors()[0].builtIn) << "its cameras are found by detection";
}

// The alpha setting "FGSTREAM.ImageStitchingImplemented-Overwrite" gives the
// device its image-stitching capability, read when the device is made.
TEST(CxpDevice, TheImageStitchingSettingGivesTheCapability) {
    // The device is made inside the loop, after the setting is stored. Trying both values rules
    // out a capability that is fixed either way.
    for (uint32_t stitching : {1u, 0u}) {
        SetSetting<uint32_t>(VNSettings::FT_ALPHA, "FGSTREAM.ImageStitchingImplemented-Overwrite", stitching);
        VNFG_CXP_Device device;
        EXPECT_EQ(device.SoftwareCapable(), stitching != 0) << stitching;
    }
}

TEST(CxpDevice, SendEventSplitsTheDataIntoChunksOfTheTransmitInterface) {
    RecordingCxpDevice device;
    // A transmit size of 1012 leaves 1000 bytes of data for each chunk after the 12-byte header,
    // so 2500 bytes go out as 1000, 1000 and 500.
    ASSERT_EQ(device.RegisterEventTxInterafce(2, 0x7000, 1012), 0u);
    std::vector<uint8_t> data(2500);
    // The pattern repeats every 256 bytes and 1000 is no multiple of that, so a chunk taken from
    // the wrong offset does not compare equal.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(device.SendEvent(0x1234, 2, data.data(), data.size()), 0u);
    ASSERT_EQ(device.writes.size(), 3u);
    const uint32_t chunks[] = {1000, 1000, 500};
    std::size_t offset = 0;
    for (int i = 0; i < 3; ++i) {
        const auto& write = device.writes[i];
        EXPECT_EQ(write.channel, 2u);
        // Successive chunks go to the same address; it does not advance with the data.
        EXPECT_EQ(write.address, 0x7000u);
        ASSERT_EQ(write.bytes.size(), chunks[i] + 12);
        // The first chunk's word is 0x03E88234: 1000 in the upper half, the flag 0x8000, and the
        // event id cut to its low 12 bits, so 0x1234 is sent as 0x234.
        EXPECT_EQ(BigEndianWord(write.bytes), chunks[i] << 16 | 0x8000 | 0x234) << "length, flag and event id";
        EXPECT_EQ(std::vector<uint8_t>(write.bytes.begin() + 4, write.bytes.begin() + 12), std::vector<uint8_t>(8, 0));
        EXPECT_EQ(std::memcmp(write.bytes.data() + 12, data.data() + offset, chunks[i]), 0);
        offset += chunks[i];
    }
}

TEST(CxpDevice, TransmitSizesOutsideTheChunkBufferAndBadChannels) {
    RecordingCxpDevice device;
    const uint8_t data[2000] = {};
    // A size of 12 is used up by the header and leaves no room for data, so it acts like 0:
    // SendEvent reports success and writes nothing.
    for (unsigned long size : {0ul, 12ul}) {
        device.RegisterEventTxInterafce(0, 0x7000, size);
        EXPECT_EQ(device.SendEvent(1, 0, data, sizeof data), 0u);
        EXPECT_TRUE(device.writes.empty()) << "a size of " << size << " leaves no transmit interface";
    }
    EXPECT_EQ(device.SendEvent(1, 1, data, sizeof data), 0u) << "never registered";
    EXPECT_TRUE(device.writes.empty());

    // Limited to 1024, the interface takes 1012 data bytes per chunk. The 2000 bytes then need two
    // writes, the second with the remaining 988 bytes and its header, 1000 in all.
    device.RegisterEventTxInterafce(0, 0x7000, 5000);
    EXPECT_EQ(device.SendEvent(1, 0, data, sizeof data), 0u);
    ASSERT_EQ(device.writes.size(), 2u);
    EXPECT_EQ(device.writes[0].bytes.size(), 1024u) << "a size above 1024 counts as 1024";
    EXPECT_EQ(device.writes[1].bytes.size(), 2000u - 1012u + 12u);

    // A channel number outside the table is an error in all three calls, unlike a valid channel
    // without a transmit interface, for which SendEvent returns 0.
    EXPECT_EQ(device.RegisterEventTxInterafce(8, 0x7000, 100), 0x80000000u);
    EXPECT_EQ(device.RegisterEventCallback(8, nullptr, nullptr), 0x80000000u);
    EXPECT_EQ(device.SendEvent(1, 8, data, 1), 0x80000000u);
}

TEST(CxpDevice, TransferFailuresCarryTheHardwareStatus) {
    EXPECT_EQ(VNFG_CXP_Device::TransferResult(HW_OK), 0u);
    // The hardware status stays readable in the low half of the result, 0x1007 in 0x83001007, and
    // the status derived from it below still tells failures apart. Success carries no marker bits
    // and stays 0.
    EXPECT_EQ(VNFG_CXP_Device::TransferResult(static_cast<VNHWSTATUS>(0x1007)), 0x83001007u);
    EXPECT_EQ(VN_RESULT2FGSTATUS(VNFG_CXP_Device::TransferResult(static_cast<VNHWSTATUS>(0x1007))), 0x3007u);
}

// Collects device events by value, so the checks do not depend on the pointer handed to the
// callback. The context must point to a Fired that outlives the registration.
struct Fired {
    std::vector<_VNDEVICE_EVENT> events;
    static void Callback(void* context, _VNDEVICE_EVENT* event) {
        static_cast<Fired*>(context)->events.push_back(*event);
    }
};

// The event record the hardware layer hands over: the camera's connection id,
// the tag, the data words announced and 1024 bytes of data, which start with
// the message header (length, flag and event id 0x42, then 8 bytes).
constexpr std::size_t kEventRecord = 1031;
// The 1031 bytes are 4 of connection id, 1 of tag, 2 of word count and 1024 of data. The id and
// the word count are in host byte order, while the message's own length is big-endian. Bytes not
// set here are zero, and the text, at most 1012 bytes, starts at offset 19.
std::vector<uint8_t> EventRecord(uint32_t connectionId, uint16_t words, uint16_t announced, const std::string& text) {
    std::vector<uint8_t> record(kEventRecord);
    std::memcpy(record.data(), &connectionId, 4);
    std::memcpy(record.data() + 5, &words, 2);
    // An announced length of 5 gives 00 05 80 42: the length, the flag and event id 0x42.
    const uint8_t word0[4] = {static_cast<uint8_t>(announced >> 8), static_cast<uint8_t>(announced), 0x80, 0x42};
    std::memcpy(record.data() + 7, word0, 4);
    std::memcpy(record.data() + 7 + 12, text.data(), text.size());
    return record;
}

// Channel 99 is never registered, so finding it after a dispatch means that the callback did not
// run.
struct ChannelEvent {
    unsigned channel = 99;
    uint16_t id = 0;
    std::string data;
    static int Callback(uint32_t channel, uint16_t id, void* data, uint32_t size, void* context) {
        ChannelEvent& self = *static_cast<ChannelEvent*>(context);
        self.channel = channel;
        self.id = id;
        self.data.assign(static_cast<const char*>(data), size);
        return 0;
    }
};

TEST(CxpDevice, HeartbeatsAndEventsReachTheirCamera) {
    // The period is read when a device is made, so the order here matters: the first device keeps
    // 1000000 although the setting is changed to 0 before the second one is created.
    SetSetting<int64_t>(VNSettings::FT_CONF, "VNFGLib.Heartbeats.MinHeartbeatPeriod", 1000000);
    ScopedGrabberRecord grabber;
    grabber.record().cameras[1].cameraHandle = 0x10200;
    grabber.record().cameras[1].hostConnectionId = 0x10200;
    grabber.record().cameras[1].info.masterLink = 3;
    grabber.record().cameras[2].cameraHandle = 0x10300;
    grabber.record().cameras[2].hostConnectionId = 0x10300;
    RecordingCxpDevice device(&grabber.record());
    SetSetting<int64_t>(VNSettings::FT_CONF, "VNFGLib.Heartbeats.MinHeartbeatPeriod", 0);
    RecordingCxpDevice unthrottled(&grabber.record());
    Fired fired;
    // Both devices report to the same list, so the counts below are sums over the two.
    device.EventCallBackRegister(Fired::Callback, &fired);
    unthrottled.EventCallBackRegister(Fired::Callback, &fired);

    // Only the connection id in the first four bytes is filled in; the rest of the packet is zero.
    const auto heartbeat = [](uint32_t id) {
        std::vector<uint8_t> packet(12);
        std::memcpy(packet.data(), &id, 4);
        return packet;
    };
    const uint32_t id = 0x10200;
    device.CxpCmdHandler(VNFG_CXP_Device::kPacketHeartbeat, heartbeat(id).data());
    device.CxpCmdHandler(VNFG_CXP_Device::kPacketHeartbeat, heartbeat(0x10300).data());
    ASSERT_EQ(fired.events.size(), 1u) << "one throttle for all cameras: the second came within the period";
    EXPECT_EQ(fired.events[0].eventId, VNDEVICE_EVENT_CXP2_HEARTBEAT);

    unthrottled.CxpCmdHandler(VNFG_CXP_Device::kPacketHeartbeat, heartbeat(0x10300).data());
    ASSERT_EQ(fired.events.size(), 2u) << "without a minimum period every heartbeat passes";
    uint32_t camera = 0;
    // The event record carries the camera at byte 4. Handle and connection id are the same number
    // in this test, so either would match.
    std::memcpy(&camera, reinterpret_cast<const uint8_t*>(&fired.events[1]) + 4, 4);
    EXPECT_EQ(camera, 0x10300u);
    // Sent through the device without a minimum period, so a missing event can only be due to the
    // unknown id and not to the throttle.
    for (uint32_t unknownId : {0u, 0x55u})
        unthrottled.CxpCmdHandler(VNFG_CXP_Device::kPacketHeartbeat, heartbeat(unknownId).data());
    EXPECT_EQ(fired.events.size(), 2u) << "no camera has those connection ids";
    unthrottled.EventCallBackUnregister(Fired::Callback);
    // Drops the second device's event, so that the list again holds just the one from the first
    // device and the next event lands at index 1.
    fired.events.resize(1);

    uint8_t unknown[kEventRecord] = {0x55};
    device.CxpCmdHandler(VNFG_CXP_Device::kPacketEvent, unknown);
    EXPECT_EQ(fired.events.size(), 1u) << "no camera has that connection id";

    ChannelEvent received;
    // Channel 3 is the master link given to the camera with this connection id, and events are
    // delivered to the callback of that channel.
    ASSERT_EQ(device.RegisterEventCallback(3, ChannelEvent::Callback, &received), 0u);
    // Five words are 20 bytes: the 12-byte header and 8 more, enough for the 5 bytes announced.
    // One packet raises both the device event and the channel callback.
    device.CxpCmdHandler(VNFG_CXP_Device::kPacketEvent, EventRecord(id, 5, 0x0005, "hello").data());
    ASSERT_EQ(fired.events.size(), 2u);
    EXPECT_EQ(fired.events[1].eventId, VNDEVICE_EVENT_CXP2_EVENT);
    EXPECT_EQ(received.channel, 3u);
    EXPECT_EQ(received.id, 0x42);
    EXPECT_EQ(received.data, "hello");
    // The list is declared after the devices and so destroyed before them; unregistering leaves no
    // device with a pointer to it.
    device.EventCallBackUnregister(Fired::Callback);
}

// The message's length comes from the camera: the channel gets no more than
// the received record holds, and a record shorter than the message header
// reaches no channel.
TEST(CxpDevice, AnEventMessageIsBoundByTheReceivedRecord) {
    ScopedGrabberRecord grabber;
    grabber.record().cameras[1].cameraHandle = 0x10200;
    grabber.record().cameras[1].hostConnectionId = 0x10200;
    grabber.record().cameras[1].info.masterLink = 3;
    RecordingCxpDevice device(&grabber.record());
    ChannelEvent received;
    ASSERT_EQ(device.RegisterEventCallback(3, ChannelEvent::Callback, &received), 0u);
    // The delivered size is the smaller of the announced length and what the record holds after
    // the header, which is four bytes per word, at most 1024, less 12. Five words give 20 - 12 =
    // 8, and 0xFFFF words are cut to 1024 - 12 = 1012. With three words the callback still runs,
    // with no data.
    const struct {
        uint16_t words;
        uint16_t announced;
        std::size_t delivered;
    } cases[] = {
        {5, 5, 5},              // as announced
        {5, 0xFFFF, 8},         // five words hold 8 bytes after the header
        {0xFFFF, 0xFFFF, 1012}, // the record keeps 1024 bytes of what the camera sent
        {3, 4, 0},              // the header alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.words << " words, " << c.announced << " bytes announced");
        // Without the reset, channel 3 left over from the previous case would hide a callback that
        // did not run.
        received = ChannelEvent{};
        device.CxpCmdHandler(VNFG_CXP_Device::kPacketEvent, EventRecord(0x10200, c.words, c.announced, "data").data());
        EXPECT_EQ(received.channel, 3u);
        EXPECT_EQ(received.data.size(), c.delivered);
    }
    // Zero and two words are 0 and 8 bytes, less than the 12 of the header, so the channel stays
    // at 99.
    for (uint16_t words : {0, 2}) {
        received = ChannelEvent{};
        device.CxpCmdHandler(VNFG_CXP_Device::kPacketEvent, EventRecord(0x10200, words, 4, "data").data());
        EXPECT_EQ(received.channel, 99u) << words << " words hold no message header";
    }
}

}  // namespace
}  // namespace CxpDevice_test
