// Control commands: building and sending them (grabber side), and receiving,
// executing and acknowledging them (camera side).

#include <algorithm>
#include <cstring>

#include "Internal/CxpControlLogger.h"
#include "Internal/cxp_control_internal.h"
#include "Internal/cxp_control_settings.h"
#include "cxp_commands.h"
#include "cxp_control.h"
#include "cxp_control_dump.h"

// Builds commands into a zeroed packet area, seals them with a CRC and sends them; in the other
// direction it parses a received command, runs it through the memory hooks and answers with an
// acknowledge. A received packet becomes a ReceivedCommand, an AckBuilder collects the answer, and
// SendAck finishes, logs and sends it. The checks run in a fixed order: packet type, length, CRC,
// write size, channel. Two bootstrap addresses change the usual order of execute first, then
// answer. Sizes and addresses stay in host order except in the packet bytes and in the
// control_command given to the command entry point.
CXP_CONTROL_BIND_LOGGER();

namespace {

// Camera bootstrap registers with their own acknowledge rules.
constexpr uint32_t kConnectionResetAddress = 0x00004000;
constexpr uint32_t kConnectionConfigAddress = 0x00004014;

// The size field on the wire has 24 bits, so both masks drop anything above them; the aligned one
// also clears the two lowest bits.
constexpr uint32_t kSizeFieldMask = 0xFFFFFF;
constexpr uint32_t kAlignedSizeFieldMask = 0xFFFFFC;
// Command code and size word, address word, CRC word.
constexpr uint32_t kCommandOverhead = CXP_CMD_DATA_OFFSET + CXP_CRC_WORD_SIZE;
// Size word and CRC word of an acknowledge with data.
constexpr uint32_t kAckDataOverhead = 4 + CXP_CRC_WORD_SIZE;

// One received command, its fields in host order.
struct ReceivedCommand {
    bool tagged;
    uint8_t tag;
    uint8_t code;
    uint32_t size;
    uint32_t address;
    // Points into the received packet, not to a copy, so the packet buffer must outlive this
    // struct.
    const uint8_t* data;  // write data
    uint32_t dataBytes;   // write data present in the packet, padding included
};

// The acknowledge being built, always in the tagged layout; an untagged one
// is sent from its code word on.
class AckBuilder {
public:
    // The code starts as ACK_INVALID, and a command code the entry point does not support leaves
    // it that way, so such a command is still answered, with ACK_INVALID.
    AckBuilder(const ReceivedCommand& command) : m_tagged(command.tagged) {
        if (m_tagged) m_ack.u32Tag = RepeatByte(command.tag);
        SetCode(ACK_INVALID);
    }

    // The code byte fills all four bytes of its word, which is why Code() can take just the low
    // byte back, whatever the byte order.
    void SetCode(uint8_t code) { m_ack.u32AckCode = RepeatByte(code); }
    uint8_t Code() const { return static_cast<uint8_t>(m_ack.u32AckCode); }
    uint8_t* Data() { return m_ack.u8arrData; }
    // Stays 0 until Finish has run, so logging of the data has to come after it.
    uint32_t Size() const { return m_size; }
    ack_message* Message() { return &m_ack; }
    // The most data an acknowledge can carry in one packet area.
    uint32_t Capacity() const { return CXP_PACKET_AREA_SIZE - BaseLength() - kAckDataOverhead; }

    // Length, size word and CRC word; the packet to send.
    AVALON_FIFO_PKT Finish() {
        // The returned packet points into this object, so the builder must stay alive until the
        // packet has been sent. For an untagged acknowledge the pointer skips the tag word.
        uint8_t* bytes = reinterpret_cast<uint8_t*>(&m_ack);
        AVALON_FIFO_PKT packet{static_cast<uint8_t>(m_tagged ? PKT_CONTROL_ACK_ID_TAG : PKT_CONTROL_ACK_ID_NOTAG), 0,
                               BaseLength(), m_tagged ? bytes : bytes + CXP_TAG_WORD_SIZE};
        // The host-order size is saved first because the size word in the message is then written
        // big-endian. A second call would read that converted word, so Finish is called once per
        // acknowledge.
        m_size = m_ack.u32Size;
        if (AckCodeHasData(Code())) {
            WriteBigEndian32(bytes + CXP_ACK_SIZE_OFFSET, m_size);
            // Clears the padding up to the next word: 5 data bytes are followed by 3 zero bytes
            // and count as 8 in the length.
            std::memset(Data() + m_size, 0, RoundUp4(m_size) - m_size);
            packet.length += kAckDataOverhead + RoundUp4(m_size);
            // Must come last, since the CRC covers the size word and padding written above and its
            // place follows from the final packet length.
            calc_packet_crc(&packet);
        }
        return packet;
    }

private:
    uint32_t BaseLength() const {
        return m_tagged ? CXP_ACK_CODE_ONLY_LENGTH_TAGGED : CXP_ACK_CODE_ONLY_LENGTH_UNTAGGED;
    }

    bool m_tagged;
    uint32_t m_size = 0;
    // Room for 2048 bytes of data, the most a memory-read hook may return,
    // although a packet carries at most Capacity().
    ack_message m_ack{};
};

// With alignment on, the size is rounded up to whole words, so 5 is announced as 8; otherwise 5
// stays 5.
uint32_t SizeField(uint32_t size) {
    return cxp_control_settings().remoteTransferAlignSize4 != 0 ? (size + 3) & kAlignedSizeFieldMask
                                                                : size & kSizeFieldMask;
}

void DumpCommandBeingSent(int channel, bool tagged, uint8_t tag, CMD_CODES command, uint32_t size, uint32_t address,
                          const uint8_t* data, uint32_t dataRoom) {
    const int level = static_cast<int>(cxp_control_settings().logLevelCMDs);
    // A read can ask for more bytes than the packet area has behind the header, so the dump is
    // limited to the room there. For a read these bytes are the zeroed area.
    const uint32_t shown = std::min(size, dataRoom);
    CXP_DUMP(level, "Command being sent on channel %d: tag %X%s, %s %u bytes @address 0x%X(%s)", channel, tag,
             tagged ? "" : " (ignored)", CmdCode_2_String(command), size, address, CxpAddressName(address));
    CXP_DUMP(level, "data hex: '%s'", PacketHex(shown, data).c_str());
    CXP_DUMP(level, "data asc: '%s'", PacketText(shown, data).c_str());
}

// Reads the fields of a received command; false for a packet too short for
// its header or a write whose size exceeds the data it carries.
enum class Parse { Ok, TooShort, SizeBeyondData };

// Every field is filled before the write size is judged, so a SizeBeyondData command can still be
// answered under its own tag. After TooShort only `tagged` is set.
Parse ParseCommand(const AVALON_FIFO_PKT& packet, ReceivedCommand& command) {
    command.tagged = packet.type == PKT_CONTROL_COMMAND_ID_TAG;
    const uint32_t offset = command.tagged ? CXP_TAG_WORD_SIZE : 0;
    // Also keeps the unsigned subtraction for dataBytes below from wrapping.
    if (packet.length < offset + kCommandOverhead) return Parse::TooShort;
    const uint8_t* body = packet.data + offset;
    command.tag = command.tagged ? packet.data[0] : 0;
    command.code = body[CXP_CMD_CODE_OFFSET];
    // Three bytes, most significant first: 00 01 00 gives 256.
    command.size = uint32_t(body[1]) << 16 | uint32_t(body[2]) << 8 | body[3];
    command.address = ReadBigEndian32(body + CXP_CMD_ADDRESS_OFFSET);
    command.data = body + CXP_CMD_DATA_OFFSET;
    command.dataBytes = packet.length - offset - kCommandOverhead;
    // Padding counts as data here, so a write of 5 bytes carrying 8 is accepted and one carrying 4
    // is not. Reads carry no data and are not checked.
    if (command.code == CMD_MEM_WR && command.size > command.dataBytes) return Parse::SizeBeyondData;
    return Parse::Ok;
}

void DumpCommandReceived(int channel, const ReceivedCommand& command) {
    const CxpControlSettings& s = cxp_control_settings();
    const int level = static_cast<int>(s.logLevelACKs);
    CXP_DUMP(level, "Command received on channel %d: tag %X%s, %s %u bytes @address 0x%X(%s)", channel, command.tag,
             command.tagged ? "" : " (ignored)", CmdCode_2_String(command.code), command.size, command.address,
             CxpAddressName(command.address));
    if (command.code != CMD_MEM_WR) return;
    const uint32_t shown = std::min(command.size, command.dataBytes);
    if (s.verbosityAcks >= 2) CXP_DUMP(level, "CMD data hex: '%s'", PacketHex(shown, command.data).c_str());
    if (s.verbosityAcks >= 3) CXP_DUMP(level, "CMD data asc: '%s'", PacketText(shown, command.data).c_str());
}

// Logs the acknowledge when the command's address is in the dump range;
// returns the dump level for the FIFO write.
int DumpAckBeingSent(const ReceivedCommand& command, AckBuilder& ack) {
    const CxpControlSettings& s = cxp_control_settings();
    // Level 0 keeps the FIFO write from dumping the packet; only verbosity 3 or more passes the
    // real level on.
    if (!s.DumpsAck(command.address)) return 0;
    const int level = static_cast<int>(s.logLevelACKs);
    const uint32_t shown = std::min(ack.Size(), ack.Capacity());
    CXP_DUMP(level, "%s being sent:", AckCode_2_String(ack.Code()));
    if (s.verbosityAcks >= 2) CXP_DUMP(level, "ACK data hex: '%s'", PacketHex(shown, ack.Data()).c_str());
    if (s.verbosityAcks < 3) return 0;
    CXP_DUMP(level, "ACK data asc: '%s'", PacketText(shown, ack.Data()).c_str());
    return level;
}

void SendAck(VN_HW_DEVICE_REG_SPACE* space, int channel, const ReceivedCommand& command, AckBuilder& ack) {
    // Finish has to run before the dump, because it sets the size the dump goes by.
    AVALON_FIFO_PKT packet = ack.Finish();
    const int level = DumpAckBeingSent(command, ack);
    cxp_control_send_packet(space, channel, &packet, level);
}

// Executes one parsed command through the command entry point. A read that
// the acknowledge of this packet type cannot carry is refused here.
void ExecuteCommand(VN_HW_DEVICE_REG_SPACE* space, const ReceivedCommand& command, AckBuilder& ack, int channel) {
    // Checked before the hook runs, so a refused read never touches the memory behind it.
    if (command.code == CMD_MEM_RD && command.size > ack.Capacity()) {
        VNLOG(Poco::Message::PRIO_ERROR, "CMD_MEM_RD of %u bytes on channel %d exceeds the %u bytes an ACK carries",
              command.size, channel, ack.Capacity());
        ack.SetCode(ACK_SIZE_TOO_LARGE);
        return;
    }
    // The command is rebuilt in wire form because cxp_control_rx_process_command converts size and
    // address back itself. Bytes of the data array that the packet did not fill stay zero.
    control_command wire{};
    wire.u32Tag = RepeatByte(command.tag);
    wire.u8CmdCode = command.code;
    wire.u24Size = conv_cxp_size(static_cast<int>(command.size));
    wire.u32Addr = conv_cxp_addr(command.address);
    if (command.code == CMD_MEM_WR)
        std::memcpy(wire.u8arrData, command.data, std::min<size_t>(command.dataBytes, sizeof wire.u8arrData));
    cxp_control_rx_process_command(space, &wire, ack.Message(), channel);
}

// A write on a channel other than 0 is never executed; it is answered with
// the configured code, or not at all.
void RefuseSlaveChannelWrite(VN_HW_DEVICE_REG_SPACE* space, int channel, const ReceivedCommand& command,
                             AckBuilder& ack) {
    // The setting is itself the acknowledge code to send, and 0 means no answer. The memory-write
    // hook is not called in either case.
    const uint32_t answer = cxp_control_settings().slaveChannelWritingAck;
    CXP_DUMP(static_cast<int>(cxp_control_settings().logLevelACKs), "%sCMD_MEM_WR command on port %d @address 0x%X(%s)",
             answer == 0 ? "Ignoring " : "", channel, command.address, CxpAddressName(command.address));
    if (answer == 0) return;
    ack.SetCode(static_cast<uint8_t>(answer));
    SendAck(space, channel, command, ack);
}

}  // namespace

void cxp_control_rx_process_command(VN_HW_DEVICE_REG_SPACE* space, control_command* command, ack_message* ack,
                                    int channel) {
    // The conversion is its own inverse and is stored back into the command, so the caller finds
    // host order there afterwards. Passing the same command again would turn the fields back to
    // wire order.
    command->u24Size = conv_cxp_size(static_cast<int>(command->u24Size));
    command->u32Addr = conv_cxp_addr(command->u32Addr);
    const uint32_t size = command->u24Size;
    const uint32_t address = command->u32Addr;
    // Writes and refused or unsupported commands leave this 0; only a completed read sets it.
    ack->u32Size = 0;
    switch (command->u8CmdCode) {
    case CMD_MEM_RD: {
        // The data must fit one packet area behind a tagged acknowledge's header.
        const uint32_t capacity = CXP_PACKET_AREA_SIZE - CXP_ACK_CODE_ONLY_LENGTH_TAGGED - kAckDataOverhead;
        if (size > capacity) {
            VNLOG(Poco::Message::PRIO_ERROR, "CMD_MEM_RD of %u bytes on channel %d exceeds the %u bytes an ACK carries",
                  size, channel, capacity);
            ack->u32AckCode = RepeatByte(ACK_SIZE_TOO_LARGE);
            return;
        }
        // Clears the whole array, so bytes the hook leaves unwritten go out as zero and not as
        // leftovers of an earlier answer.
        std::memset(ack->u8arrData, 0, sizeof ack->u8arrData);
        uint32_t bytes = cxp_commands_process_CMD_MEM_RD(space, channel, ack->u8arrData, address, size);
        // A hook that reports 2048 bytes for 16 requested is cut to 16. As the requested size was
        // checked against the capacity, the answer then fits the packet too. A smaller count is
        // sent as it is.
        if (bytes > size) {
            VNLOG(Poco::Message::PRIO_ERROR, "Memory read returned %u bytes for %u requested, %u sent", bytes, size,
                  size);
            bytes = size;
        }
        ack->u32AckCode = RepeatByte(ACK_FINAL_DATA);
        ack->u32Size = bytes;
        return;
    }
    case CMD_MEM_WR:
        cxp_commands_process_CMD_MEM_WR(space, channel, command->u8arrData, address, size);
        ack->u32AckCode = RepeatByte(ACK_FINAL_NO_DATA);
        return;
    // Leaves the acknowledge code as the caller set it.
    default: VNLOG(Poco::Message::PRIO_ERROR, "CXP RX  Unsupported CMD: %x", command->u8CmdCode); return;
    }
}

void CxpSendControlCommand(VN_HW_DEVICE_REG_SPACE* space, int channel, uint8_t packetType, CMD_CODES command,
                           const uint8_t* data, uint32_t address, uint32_t size, uint8_t tag) {
    VNLOG_SCOPE(scope);
    // Zeroed at the start, so the padding behind write data needs no separate clearing.
    uint8_t area[CXP_PACKET_AREA_SIZE] = {};
    const bool tagged = packetType == PKT_CONTROL_COMMAND_ID_TAG;
    const uint32_t offset = tagged ? CXP_TAG_WORD_SIZE : 0;
    uint32_t length = tagged ? CXP_CMD_READ_LENGTH_TAGGED : CXP_CMD_READ_LENGTH_UNTAGGED;
    if (tagged) WriteWord(area, RepeatByte(tag));
    uint8_t* body = area + offset;
    // Only the size field is aligned; the copy and the packet length below work from the size the
    // caller gave.
    const uint32_t sizeField = SizeField(size);
    body[CXP_CMD_CODE_OFFSET] = command;
    body[1] = static_cast<uint8_t>(sizeField >> 16);
    body[2] = static_cast<uint8_t>(sizeField >> 8);
    body[3] = static_cast<uint8_t>(sizeField);
    WriteBigEndian32(body + CXP_CMD_ADDRESS_OFFSET, address);
    uint8_t* payload = body + CXP_CMD_DATA_OFFSET;
    // The length already includes the CRC word, so what remains of the area is room for write data
    // alone.
    const uint32_t dataRoom = CXP_PACKET_AREA_SIZE - length;
    if (command == CMD_MEM_WR) {
        // A write of 0 bytes is allowed without a data pointer. Anything refused here leaves
        // before a CRC injection is used up.
        if (size > dataRoom || (size > 0 && data == nullptr)) {
            VNLOG(Poco::Message::PRIO_ERROR,
                  "CMD_MEM_WR of %u bytes on channel %d does not fit a packet (at most %u bytes) or has no data, "
                  "nothing sent",
                  size, channel, dataRoom);
            return;
        }
        if (size > 0) std::memcpy(payload, data, size);
        length += RoundUp4(size);
    }
    const CxpControlSettings& settings = cxp_control_settings();
    int dumpLevel = 0;
    if (settings.DumpsCommand(address)) {
        DumpCommandBeingSent(channel, tagged, tag, command, size, address, payload, dataRoom);
        dumpLevel = static_cast<int>(settings.logLevelCMDs);
    }
    AVALON_FIFO_PKT packet{packetType, 0, length, area};
    // The CRC goes in once header, payload and length are final; a later change to any of them
    // would make it wrong.
    calc_packet_crc(&packet);
    uint32_t remaining = 0;
    if (cxp_control_cmd_injection().TakeOne(remaining)) {
        VNLOG(Poco::Message::PRIO_WARNING,
              "Injecting CRC error into control_command being sent for debugging, %u more injections", remaining);
        // Changed after the CRC was computed, so the other end sees a mismatch in an otherwise
        // correct command.
        uint8_t* crc = area + length - CXP_CRC_WORD_SIZE;
        WriteWord(crc, ReadWord(crc) + 1);
    }
    cxp_control_send_packet(space, channel, &packet, dumpLevel);
}

void cxp_control_rx_process_PKT_CONTROL_COMMAND(VN_HW_DEVICE_REG_SPACE* space, AVALON_FIFO_PKT* packet, int channel) {
    if (packet->type != PKT_CONTROL_COMMAND_ID_NO_TAG && packet->type != PKT_CONTROL_COMMAND_ID_TAG) {
        VNLOG(Poco::Message::PRIO_ERROR, "Unsupported PKT : %x", packet->type);
        return;
    }
    ReceivedCommand command{};
    const Parse parsed = ParseCommand(*packet, command);
    // Has to come before the CRC check, which needs a CRC word at the end of the packet. No answer
    // is sent, as the header could not be read.
    if (parsed == Parse::TooShort) {
        VNLOG(Poco::Message::PRIO_ERROR, "Command of %u bytes on channel %d is too short, dropped", packet->length,
              channel);
        return;
    }
    AckBuilder ack(command);
    // This call swaps the computed CRC into the packet and returns the word that was there, so the
    // order of these two lines matters.
    const uint32_t received = calc_packet_crc(packet);
    const uint32_t computed = ReadWord(packet->data + packet->length - CXP_CRC_WORD_SIZE);
    if (received != computed) {
        // Answered at once, so that the host retries without waiting for
        // its time-out.
        VNLOG(Poco::Message::PRIO_ERROR,
              "CRC error in received command on channel %d, receivedCRC %x, calculatedCRC %x, not executed", channel,
              received, computed);
        ack.SetCode(ACK_CRC_ERROR);
        SendAck(space, channel, command, ack);
        return;
    }
    // Judged after the CRC, so a size damaged on the way is answered as a CRC error, and
    // ACK_MALFORMED_PACKET is kept for commands that arrived as they were sent.
    if (parsed == Parse::SizeBeyondData) {
        VNLOG(Poco::Message::PRIO_ERROR, "CMD_MEM_WR on channel %d claims %u bytes but carries %u, not executed",
              channel, command.size, command.dataBytes);
        ack.SetCode(ACK_MALFORMED_PACKET);
        SendAck(space, channel, command, ack);
        return;
    }
    // Comes before the bootstrap addresses are looked at, so connection reset and configuration
    // writes take effect on channel 0 only. Reads pass on any channel.
    if (command.code == CMD_MEM_WR && channel != 0) {
        RefuseSlaveChannelWrite(space, channel, command, ack);
        return;
    }
    const bool dumps = cxp_control_settings().DumpsAck(command.address);
    if (dumps) DumpCommandReceived(channel, command);
    // The write is executed, but the acknowledge it fills in is discarded.
    if (command.code == CMD_MEM_WR && command.address == kConnectionResetAddress) {
        ExecuteCommand(space, command, ack, channel);
        if (dumps) CXP_DUMP(static_cast<int>(cxp_control_settings().logLevelACKs), "No ACK will be sent");
        return;
    }
    if (command.code == CMD_MEM_WR && command.address == kConnectionConfigAddress) {
        // The new link configuration takes effect after the answer has left.
        ack.SetCode(ACK_FINAL_NO_DATA);
        // The success code is set before the write has run, so the answer cannot report its
        // outcome. What ExecuteCommand puts into the acknowledge afterwards is not sent.
        SendAck(space, channel, command, ack);
        ExecuteCommand(space, command, ack, channel);
        return;
    }
    ExecuteCommand(space, command, ack, channel);
    SendAck(space, channel, command, ack);
}
