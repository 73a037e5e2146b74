// A binary message: a 4-byte header (16-bit payload size, 16-bit id, both in
// host byte order) followed by the payload, in a buffer of at least 2048
// bytes that a receive can fill directly.
#ifndef VNIPC_VNIPCMESSAGE_H
#define VNIPC_VNIPCMESSAGE_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace VNIPC {

class MessagePimpl;

class Message {
public:
    static constexpr std::size_t HEADER_SIZE = 4;
    // The largest payload the 16-bit size field can describe.
    static constexpr std::size_t MAX_PAYLOAD_SIZE = 0xFFFF;

    // Payload of 8 zero bytes, id 0xFFFF.
    Message();
    // Payload of `size` zero bytes. A size above MAX_PAYLOAD_SIZE is refused
    // with std::length_error (it would not fit the size field).
    Message(std::size_t size, uint16_t id);
    // Deep copy: the copy's header and payload lie in its own buffer.
    Message(const Message& other);
    Message& operator=(const Message& other);
    // Takes over the other message's buffer; the moved-from message may only
    // be assigned to or destroyed.
    Message(Message&& other) noexcept;
    Message& operator=(Message&& other) noexcept;
    ~Message();

    uint16_t getId() const;
    // The payload size the header states.
    std::size_t size() const;
    uint8_t* data();
    const uint8_t* data() const;

    // Copies min(length, size()) bytes into the payload.
    void Set(const void* source, std::size_t length);
    // Copies min(size(), *length) payload bytes to `destination`, stores the
    // count in *length and returns `destination`. A null destination stores
    // 0 (when `length` is given) and returns null; a null `length` copies
    // nothing and returns null.
    void* Get(void* destination, std::size_t* length) const;

    // The buffer from its header on: what a send passes (getRawDataSize()
    // bytes) and what a receive fills (at most getRawMaxSize() bytes).
    void* getRawDataPtr();
    const void* getRawDataPtr() const;
    std::size_t getRawDataSize() const;
    std::size_t getRawMaxSize() const;
    std::size_t getHeaderSize() const;

private:
    std::unique_ptr<MessagePimpl> m_pimpl;
};

}  // namespace VNIPC

#endif
