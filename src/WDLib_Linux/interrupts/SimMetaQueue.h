#pragma once
// A meta queue through which the interrupt path learns what an interrupt
// announces: the status word at kStatus (bit 0 elements pending, bits 4-7 the
// log2 of the element width, bits 8-31 the number of elements) and the element
// register at kElement, where one read of the element's width takes the oldest
// element. Other words of the window are plain memory.
//
// Link blocks announce which links have something to be served with an
// element of eight 16-bit words, word i for link i, whose bit 0 is set.
//
// A window may start inside the queue's register map (`origin`, the offset
// of the window's first byte): a DMA dispatcher's meta queue shares its
// first word with the dispatcher's own status register, so its window starts
// at the status word.

#include "board/SimRegisterModel.h"

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>

class SimMetaQueue : public SimRegisterModel {
public:
    static constexpr uint64_t kStatus = 0x04;
    static constexpr uint64_t kElement = 0x20;
    static constexpr uint64_t kLength = 0x40;
    static constexpr uint32_t kPending = 1u << 0;
    static constexpr unsigned kWidthShift = 4;
    static constexpr unsigned kDepthShift = 8;
    static constexpr uint32_t kElementBytes = 16;

    using Element = std::array<uint32_t, kElementBytes / 4>;

    explicit SimMetaQueue(uint64_t origin = 0) : m_origin(origin) {}

    // The element that marks link `link` (0 to 7).
    static Element LinkElement(uint32_t link);

    void Push(const Element& element);
    // Drops every element (the queue's reset).
    void Clear();
    size_t Depth() const;

    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override;

private:
    const uint64_t m_origin;
    mutable std::mutex m_mutex;
    std::deque<Element> m_elements;
};
