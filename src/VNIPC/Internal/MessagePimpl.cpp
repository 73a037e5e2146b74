/*
 * Holds a message as one block: a 4-byte header, with the payload size at offset 0 and the id at
 * offset 2, both 16 bits in the machine's byte order, then the payload. m_header and m_payload
 * point into m_buffer, so a step that gives the buffer new storage must call pointIntoBuffer
 * before the header is used again.
 */
#include "Internal/MessagePimpl.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace VNIPC {

namespace {

constexpr std::size_t SizeOffset = 0;
constexpr std::size_t IdOffset = 2;

uint16_t readField(const uint8_t* header, std::size_t offset) {
    uint16_t value = 0;
    // memcpy reads the field at any alignment.
    std::memcpy(&value, header + offset, sizeof value);
    return value;
}

void writeField(uint8_t* header, std::size_t offset, uint16_t value) {
    std::memcpy(header + offset, &value, sizeof value);
}

}  // namespace

MessagePimpl::MessagePimpl(std::size_t size, uint16_t id) {
    checkSize(size);
    // An 8-byte payload still gets 2048 bytes, one of 3000 gets 3004.
    m_buffer.assign(std::max(size + HEADER_SIZE, MAX_MSG_SIZE), 0);
    pointIntoBuffer();
    writeHeader(size, id);
}

// Copying the pointers too would leave them aimed at the other message's buffer.
MessagePimpl::MessagePimpl(const MessagePimpl& other) : m_buffer(other.m_buffer) { pointIntoBuffer(); }

void MessagePimpl::checkSize(std::size_t size) {
    // The size field has 16 bits; a larger payload would be announced with a
    // wrong size, so it is refused instead.
    if (size > MAX_PAYLOAD_SIZE)
        throw std::length_error("VNIPC::Message: payload of " + std::to_string(size) +
                                " bytes exceeds the largest message payload of " + std::to_string(MAX_PAYLOAD_SIZE) +
                                " bytes");
}

void MessagePimpl::pointIntoBuffer() {
    m_header = m_buffer.data();
    m_payload = m_header + HEADER_SIZE;
}

void MessagePimpl::writeHeader(std::size_t size, uint16_t id) {
    writeField(m_header, SizeOffset, static_cast<uint16_t>(size));
    writeField(m_header, IdOffset, id);
}

uint16_t MessagePimpl::id() const { return readField(m_header, IdOffset); }

void MessagePimpl::id(uint16_t value) { writeField(m_header, IdOffset, value); }

std::size_t MessagePimpl::size() const { return readField(m_header, SizeOffset); }

void MessagePimpl::size(std::size_t size) {
    checkSize(size);
    if (m_buffer.size() < size + HEADER_SIZE) {
        const uint16_t keptId = id();
        // Growing may move the storage, which also invalidates pointers callers took from
        // payload() or header() before. A smaller size never shrinks the buffer.
        m_buffer.resize(size + HEADER_SIZE, 0);
        pointIntoBuffer();
        writeField(m_header, IdOffset, keptId);
    }
    writeField(m_header, SizeOffset, static_cast<uint16_t>(size));
}

std::size_t MessagePimpl::StatedSize(const void* raw) {
    return readField(static_cast<const uint8_t*>(raw), SizeOffset);
}

bool MessagePimpl::StatesItsSize(const void* raw, std::size_t received) {
    // The length is tested first so that no header is read from fewer than 4 bytes. A stated size
    // of 8 matches 12 received bytes, not 11 or 13.
    return received >= HEADER_SIZE && StatedSize(raw) + HEADER_SIZE == received;
}

// A header stating 5000 in a 2048-byte buffer gives 2044. The buffer is never shorter than
// MAX_MSG_SIZE, so the subtraction cannot wrap.
std::size_t MessagePimpl::payloadBytes() const { return std::min(size(), m_buffer.size() - HEADER_SIZE); }

}  // namespace VNIPC
