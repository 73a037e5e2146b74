// The buffer behind a VNIPC::Message.
#ifndef VNIPC_INTERNAL_MESSAGEPIMPL_H
#define VNIPC_INTERNAL_MESSAGEPIMPL_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VNIPC {

class MessagePimpl {
public:
    // The least buffer length: payloads up to MAX_MSG_SIZE - 4 bytes and
    // every receive of that size need no further allocation.
    static constexpr std::size_t MAX_MSG_SIZE = 2048;
    // Payload size of a default message.
    static constexpr std::size_t DEFAULT_SIZE = 8;
    static constexpr uint16_t DEFAULT_ID = 0xFFFF;
    static constexpr std::size_t HEADER_SIZE = 4;
    static constexpr std::size_t MAX_PAYLOAD_SIZE = 0xFFFF;

    // Throws std::length_error when `size` exceeds MAX_PAYLOAD_SIZE.
    MessagePimpl(std::size_t size, uint16_t id);
    MessagePimpl(const MessagePimpl& other);
    MessagePimpl& operator=(const MessagePimpl&) = delete;

    uint16_t id() const;
    void id(uint16_t value);
    // The payload size the header states.
    std::size_t size() const;
    // Sets the payload size, growing the buffer (zero-filled) when it holds
    // fewer than size + 4 bytes; the id is kept. Throws std::length_error
    // when `size` exceeds MAX_PAYLOAD_SIZE.
    void size(std::size_t size);

    // Payload bytes that are really there: the stated size, cut to the
    // buffer when a received header claims more than arrived room for.
    std::size_t payloadBytes() const;

    // Whether `received` bytes that begin with a message header are exactly
    // that header and the payload it states.
    static bool StatesItsSize(const void* raw, std::size_t received);
    // The payload size a header at `raw` states.
    static std::size_t StatedSize(const void* raw);

    uint8_t* header() { return m_header; }
    const uint8_t* header() const { return m_header; }
    uint8_t* payload() { return m_payload; }
    const uint8_t* payload() const { return m_payload; }
    std::size_t bufferLength() const { return m_buffer.size(); }

private:
    static void checkSize(std::size_t size);
    void writeHeader(std::size_t size, uint16_t id);
    void pointIntoBuffer();

    std::vector<uint8_t> m_buffer;
    uint8_t* m_header = nullptr;
    uint8_t* m_payload = nullptr;
};

}  // namespace VNIPC

#endif
