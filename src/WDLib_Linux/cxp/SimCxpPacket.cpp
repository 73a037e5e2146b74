/*
 * Converts control packets between raw bytes, 32-bit words and parsed fields. ParseCommand checks
 * a command and splits it up, and BuildAck assembles the answer, ready for a FIFO. Size and
 * address fields are big-endian on the wire, while CRC words and the word conversions keep host
 * memory order.
 */
#include "cxp/SimCxpPacket.h"

namespace SimCxp {

std::vector<uint32_t> ToWords(const uint8_t* bytes, uint32_t length) {
    std::vector<uint32_t> words(RoundUp4(length) / 4, 0);
    if (length > 0) std::memcpy(words.data(), bytes, length);
    return words;
}

std::vector<uint8_t> ToBytes(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    if (!words.empty()) std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

CommandCheck ParseCommand(uint8_t type, const std::vector<uint8_t>& bytes, Command& command) {
    command = Command{};
    command.tagged = type == PKT_CONTROL_COMMAND_ID_TAG;
    const uint32_t header = (command.tagged ? CXP_TAG_WORD_SIZE : 0) + CXP_CMD_DATA_OFFSET;
    if (command.tagged && !bytes.empty()) command.tag = bytes[0];
    // The shortest accepted packet is 12 bytes untagged and 16 tagged.
    if (bytes.size() < header + CXP_CRC_WORD_SIZE) return CommandCheck::Malformed;
    const uint32_t crcAt = static_cast<uint32_t>(bytes.size()) - CXP_CRC_WORD_SIZE;
    if (ReadWord(bytes.data() + crcAt) != CxpCrcWord(bytes.data(), crcAt)) return CommandCheck::CrcError;
    const uint8_t* body = bytes.data() + header - CXP_CMD_DATA_OFFSET;
    command.code = body[CXP_CMD_CODE_OFFSET];
    command.size = uint32_t(body[1]) << 16 | uint32_t(body[2]) << 8 | body[3];
    command.address = ReadBigEndian32(body + CXP_CMD_ADDRESS_OFFSET);
    command.data = bytes.data() + header;
    // Counts the bytes present, not the size field, and the two are not compared here. A tagged
    // packet of 20 bytes has its CRC at 16 and a header of 12, so it carries 4.
    command.carried = crcAt - header;
    return CommandCheck::Ok;
}

SimCxpPacket BuildAck(bool tagged, uint8_t tag, uint8_t code, const uint8_t* data, uint32_t size, bool corruptCrc) {
    std::vector<uint8_t> bytes;
    auto append = [&bytes](uint32_t word) {
        uint8_t raw[4];
        WriteWord(raw, word);
        bytes.insert(bytes.end(), raw, raw + 4);
    };
    if (tagged) append(RepeatByte(tag));
    append(RepeatByte(code));
    if (AckCodeHasData(code)) {
        uint8_t sizeWord[4];
        WriteBigEndian32(sizeWord, size);
        bytes.insert(bytes.end(), sizeWord, sizeWord + 4);
        if (size > 0) bytes.insert(bytes.end(), data, data + size);
        // The size word keeps the unpadded size: 5 data bytes are sent with size 5 and three
        // zeros. The CRC is taken afterwards, so it covers the padding too.
        bytes.resize(bytes.size() + (RoundUp4(size) - size), 0);
        uint32_t crc = CxpCrcWord(bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (corruptCrc) crc = ~crc;
        append(crc);
    }
    SimCxpPacket packet;
    packet.type = tagged ? PKT_CONTROL_ACK_ID_TAG : PKT_CONTROL_ACK_ID_NOTAG;
    packet.words = ToWords(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return packet;
}

}  // namespace SimCxp
