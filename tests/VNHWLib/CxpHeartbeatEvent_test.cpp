// Heartbeats and events from the camera side to a grabber, and the event
// acknowledge that answers an event.

#include <gtest/gtest.h>

#include <chrono>

#include "CxpLinkTestSupport.h"

namespace CxpHeartbeatEvent_test {

using namespace CxpTest;

namespace {

// Drives traffic from the camera to the grabber and looks at it in two places: as raw bytes in the
// FIFO and as messages at the grabber's receive hook. To test damaged packets, an event is sent
// normally, taken out of the FIFO, altered and written back, after which the grabber receives it.
// Events cause an acknowledge in the other direction, heartbeats do not. The heartbeat time is
// checked against the steady clock read here, so both must use the same clock and unit.
uint64_t NowNs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

class CxpHeartbeatEvent : public Link {
protected:
    // A heartbeat takes its content from the device and the clock, so data, address, size and tag
    // are passed as null and zero.
    void SendHeartbeat() { cxp_control_tx_handler(&camera, 0, PKT_HEARTBEAT, CMD_MEM_WR, nullptr, 0, 0, 0); }
    void SendEvent(std::vector<uint8_t> data, uint8_t tag) {
        cxp_control_tx_handler(&camera, 0, PKT_EVENT, CMD_MEM_WR, data.data(), 0, static_cast<uint32_t>(data.size()),
                               tag);
    }
    // The event as it travels, read from the grabber's receive FIFO.
    std::vector<uint8_t> TakeEvent() {
        // Taking the event removes it, so the grabber sees it only if the test writes it back with
        // Resend.
        std::vector<uint8_t> bytes;
        uint8_t type = 0;
        EXPECT_EQ(0, ReadPacket(grabber, bytes, type));
        EXPECT_EQ(PKT_EVENT, type);
        return bytes;
    }
    void Resend(std::vector<uint8_t> bytes, uint8_t type = PKT_EVENT) {
        // Written to the camera's transmit FIFO without passing the builder, so altered bytes and
        // odd lengths arrive unchanged.
        AVALON_FIFO_PKT packet{type, 0, static_cast<uint32_t>(bytes.size()), bytes.data()};
        ASSERT_EQ(0, avalon_fifo_write_packet(&camera, kTxBase, &packet, 0));
    }
};

TEST_F(CxpHeartbeatEvent, HeartbeatCarriesConnectionIdAndTime) {
    camera.masterHostConnectionID = 0xA1B2C3D4;
    heartbeat_command heartbeat;
    // The two clock readings enclose the build, which bounds the time stamp without fixing an
    // exact value.
    const uint64_t before = NowNs();
    cxp_control_build_heartbeat_command(&camera, 0, &heartbeat);
    const uint64_t after = NowNs();

    const uint8_t* id = heartbeat.u8arrMasterHostConnectionID_Bytes;
    // Each byte of the connection ID, highest first, fills the first place of a group of four, and
    // the other three are zero.
    const uint8_t expectedId[16] = {0xA1, 0, 0, 0, 0xB2, 0, 0, 0, 0xC3, 0, 0, 0, 0xD4, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expectedId, id, 16));
    uint64_t time = 0;
    for (int group = 0; group < 8; ++group) {
        const uint8_t* bytes = heartbeat.u8arrNanoseconds_Bytes + group * 4;
        // Unlike the ID, each byte of the time is repeated over its whole group. Eight groups,
        // highest byte first, give back the 64-bit number.
        EXPECT_TRUE(bytes[0] == bytes[1] && bytes[1] == bytes[2] && bytes[2] == bytes[3]) << "group " << group;
        time = time << 8 | bytes[0];
    }
    EXPECT_LE(before, time);
    EXPECT_GE(after, time);
}

TEST_F(CxpHeartbeatEvent, HeartbeatRoundTrips) {
    camera.masterHostConnectionID = 0x01020304;
    SendHeartbeat();
    // Twelve entries of four bytes are the 48 bytes of a heartbeat: 16 for the ID and 32 for the
    // time.
    EXPECT_EQ(12u, up->Entries().size());
    ASSERT_EQ(0, GrabberReceives());
    ASSERT_EQ(1u, State().received.size());
    const Received& got = State().received[0];
    EXPECT_EQ(uint32_t(VN_RX_HEARTBEAT), got.type);
    EXPECT_EQ(0u, got.value);
    ASSERT_EQ(CXP_HEARTBEAT_LENGTH, got.message.size());
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}),
              (std::vector<uint8_t>{got.message[0], got.message[4], got.message[8], got.message[12]}));
    EXPECT_TRUE(down->Entries().empty());  // heartbeats are not answered
}

TEST_F(CxpHeartbeatEvent, HeartbeatShorterThanItsLayoutIsDroppedWithAnError) {
    struct Case {
        uint32_t length;
        bool handedOn;
    };
    // One word short, one byte short, and the exact length. The content is all zeros, so only the
    // length decides.
    for (const Case c : {Case{44, false}, Case{47, false}, Case{CXP_HEARTBEAT_LENGTH, true}}) {
        State().received.clear();
        Resend(std::vector<uint8_t>(c.length, 0), PKT_HEARTBEAT);
        LoggerRecords log("cxp_control");
        // A dropped packet still counts as handled: the return code is 0, and the log line is the
        // only trace.
        ASSERT_EQ(0, GrabberReceives());
        EXPECT_EQ(c.handedOn ? 1u : 0u, State().received.size()) << c.length << " bytes";
        EXPECT_EQ(c.handedOn ? 0 : 1, log.Count("is too short, dropped")) << c.length << " bytes";
    }
}

TEST_F(CxpHeartbeatEvent, EventOfThreeWordsHasItsLayout) {
    camera.masterHostConnectionID = 0x0A0B0C0D;
    SendEvent({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0x5A);
    const std::vector<uint8_t> event = TakeEvent();
    // 16 bytes of connection ID, 4 of tag, 8 of size, 12 of data and 4 of CRC make 44.
    ASSERT_EQ(44u, event.size());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(0x0A, event[i]);
        EXPECT_EQ(0x0D, event[12 + i]);
        EXPECT_EQ(0x5A, event[16 + i]);
    }
    // The size counts words, not bytes: 12 bytes are 3 words. Its high byte and then its low byte
    // are each repeated four times.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 3, 3, 3, 3}),
              std::vector<uint8_t>(event.begin() + 20, event.begin() + 28));
    // The CRC covers the data only, from offset 28, so a changed ID, tag or size would not show in
    // it.
    EXPECT_EQ(ReferenceCrcWord(event.data() + 28, 12), WordAt(event, 40));
}

TEST_F(CxpHeartbeatEvent, EventRoundTripsAndIsAcknowledgedWithItsTag) {
    SendEvent({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0x5A);
    ASSERT_EQ(0, GrabberReceives());
    ASSERT_EQ(1u, State().received.size());
    EXPECT_EQ(uint32_t(VN_RX_EVENT), State().received[0].type);
    EXPECT_EQ(44u, State().received[0].message.size());

    std::vector<uint8_t> ack;
    uint8_t type = 0;
    // The acknowledge was sent by the grabber's receive handler itself. It is the bare tag word,
    // without code or CRC.
    ASSERT_EQ(0, ReadPacket(camera, ack, type));
    EXPECT_EQ(PKT_EVENT_ACK, type);
    EXPECT_EQ((std::vector<uint8_t>{0x5A, 0x5A, 0x5A, 0x5A}), ack);
}

TEST_F(CxpHeartbeatEvent, EventWithBadCrcIsStillHandedOnAndAcknowledged) {
    struct Case {
        uint32_t verbosity;
        int errorLines;
    };
    // The verbosity decides only whether the mismatch is logged; handing on and acknowledging are
    // the same in both cases.
    for (const Case c : {Case{0, 0}, Case{1, 1}}) {
        cxp_control_settings().verbosityEvents = c.verbosity;
        State().received.clear();
        SendEvent({1, 2, 3, 4}, 0x33);
        std::vector<uint8_t> event = TakeEvent();
        // The last byte belongs to the CRC word, so the data and the size stay valid.
        event.back() ^= 0xFF;
        Resend(event);
        LoggerRecords log("cxp_control");
        ASSERT_EQ(0, GrabberReceives());
        EXPECT_EQ(c.errorLines, log.Count("size match: yes, CRC match: NO")) << "verbosity " << c.verbosity;
        EXPECT_EQ(1u, State().received.size());
        std::vector<uint8_t> ack;
        uint8_t type = 0;
        // Reading the acknowledge in each pass also empties the FIFO for the next one.
        EXPECT_EQ(0, ReadPacket(camera, ack, type));
        EXPECT_EQ(PKT_EVENT_ACK, type);
    }
}

TEST_F(CxpHeartbeatEvent, EventWhoseSizeDisagreesIsReported) {
    cxp_control_settings().verbosityEvents = 1;
    SendEvent({1, 2, 3, 4, 5, 6, 7, 8}, 0x34);
    std::vector<uint8_t> event = TakeEvent();
    // These four bytes are the low byte of the size, so the event claims 800 bytes of data and
    // carries 8.
    event[24] = event[25] = event[26] = event[27] = 200;  // 200 words claimed
    Resend(event);
    LoggerRecords log("cxp_control");
    ASSERT_EQ(0, GrabberReceives());
    // With a wrong size the place of the CRC word is unknown, so the CRC is reported as undecided
    // and not as a mismatch.
    EXPECT_EQ(1, log.Count("size match: NO, CRC match: ?"));
    EXPECT_EQ(1u, State().received.size());
}

TEST_F(CxpHeartbeatEvent, ReceivedEventAcknowledgeDoesNothingMore) {
    // An acknowledge ends the exchange: it reaches no hook, logs nothing and is not answered in
    // turn.
    Resend({7, 7, 7, 7}, PKT_EVENT_ACK);
    LoggerRecords log("cxp_control");
    ASSERT_EQ(0, GrabberReceives());
    EXPECT_TRUE(State().received.empty());
    EXPECT_TRUE(down->Entries().empty());
    EXPECT_EQ(0, log.Count("PKT_EVENT_ACK"));
}

// An event of more than 2048 bytes, or without data, is refused; one of 2048
// bytes travels whole.
TEST_F(CxpHeartbeatEvent, EventTooLargeOrWithoutDataIsNotSent) {
    // Four bytes larger than the limit, so that the oversized case also points at real memory of
    // its full size.
    std::vector<uint8_t> data(CXP_EVENT_MAX_DATA + 4, 1);
    struct Case {
        const uint8_t* data;
        uint32_t size;
        bool sent;
    };
    // One word too many, a null pointer with a size that would fit, and exactly the limit.
    for (const Case c : {Case{data.data(), CXP_EVENT_MAX_DATA + 4, false}, Case{nullptr, 4, false},
                         Case{data.data(), CXP_EVENT_MAX_DATA, true}}) {
        LoggerRecords log("cxp_control");
        cxp_control_tx_handler(&camera, 0, PKT_EVENT, CMD_MEM_WR, c.data, 0, c.size, 7);
        EXPECT_EQ(c.sent ? 0 : 1, log.Count("or has no data, nothing sent")) << c.size << " bytes";
        if (!c.sent) {
            EXPECT_TRUE(up->Entries().empty()) << c.size << " bytes";
            continue;
        }
        // The largest event reaches the grabber whole.
        State().received.clear();
        ASSERT_EQ(0, GrabberReceives());
        ASSERT_EQ(1u, State().received.size());
        const std::vector<uint8_t>& event = State().received[0].message;
        // 28 bytes in front of the data, 2048 of data and 4 of CRC make 2080.
        ASSERT_EQ(CXP_EVENT_DATA_OFFSET + CXP_EVENT_MAX_DATA + CXP_CRC_WORD_SIZE, event.size());
        EXPECT_EQ(std::vector<uint8_t>(CXP_EVENT_MAX_DATA, 1),
                  std::vector<uint8_t>(event.begin() + CXP_EVENT_DATA_OFFSET, event.end() - CXP_CRC_WORD_SIZE));
        EXPECT_EQ(ReferenceCrcWord(event.data() + CXP_EVENT_DATA_OFFSET, CXP_EVENT_MAX_DATA),
                  WordAt(event, CXP_EVENT_DATA_OFFSET + CXP_EVENT_MAX_DATA));
    }
}

}  // namespace
}  // namespace CxpHeartbeatEvent_test
