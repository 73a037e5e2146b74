/*
 * Gives access to a message's header and payload, both held by one MessagePimpl. Copying builds a
 * new MessagePimpl from the other one, and moving hands it over. The payload is reached through
 * data, Set and Get, while the raw functions start at the header, so that header and payload can
 * be handled as one block.
 */
#include "VNIPCMessage.h"

#include <algorithm>
#include <cstring>

#include "Internal/MessagePimpl.h"
#include "VNLogger.h"

// This file's logger ("Message"); messages themselves log nothing.
[[maybe_unused]] static VNPocoLogger* const s_messageLogger = InitLogger(nullptr, __FILE__, VNLOG_LEVEL_INHERIT);

namespace VNIPC {

Message::Message() : m_pimpl(new MessagePimpl(MessagePimpl::DEFAULT_SIZE, MessagePimpl::DEFAULT_ID)) {}

Message::Message(std::size_t size, uint16_t id) : m_pimpl(new MessagePimpl(size, id)) {}

Message::Message(const Message& other) : m_pimpl(new MessagePimpl(*other.m_pimpl)) {}

Message& Message::operator=(const Message& other) {
    // The copy is built before reset drops the old object, so a failed allocation leaves this
    // message as it was.
    if (this != &other) m_pimpl.reset(new MessagePimpl(*other.m_pimpl));
    return *this;
}

Message::Message(Message&& other) noexcept = default;
Message& Message::operator=(Message&& other) noexcept = default;
Message::~Message() = default;

uint16_t Message::getId() const { return m_pimpl->id(); }

std::size_t Message::size() const { return m_pimpl->size(); }

uint8_t* Message::data() { return m_pimpl->payload(); }

const uint8_t* Message::data() const { return m_pimpl->payload(); }

void Message::Set(const void* source, std::size_t length) {
    if (source == nullptr) return;
    // A longer source is cut without notice and a shorter one leaves the rest as it was: 4 bytes
    // set into a payload of 10 leave the last 6 unchanged.
    std::memcpy(m_pimpl->payload(), source, std::min(length, m_pimpl->payloadBytes()));
}

// On entry *length is the room in destination, on return the bytes copied: with a payload of 10, a
// room of 4 gives 4 and a room of 64 gives 10.
void* Message::Get(void* destination, std::size_t* length) const {
    if (length == nullptr) return nullptr;
    if (destination == nullptr) {
        *length = 0;
        return nullptr;
    }
    *length = std::min(m_pimpl->payloadBytes(), *length);
    std::memcpy(destination, m_pimpl->payload(), *length);
    return destination;
}

void* Message::getRawDataPtr() { return m_pimpl->header(); }

const void* Message::getRawDataPtr() const { return m_pimpl->header(); }

std::size_t Message::getRawDataSize() const { return m_pimpl->payloadBytes() + MessagePimpl::HEADER_SIZE; }

std::size_t Message::getRawMaxSize() const { return m_pimpl->bufferLength(); }

std::size_t Message::getHeaderSize() const { return MessagePimpl::HEADER_SIZE; }

}  // namespace VNIPC
