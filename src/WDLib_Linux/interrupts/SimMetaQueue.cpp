#include "interrupts/SimMetaQueue.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kWidthLog2 = 4;  // 16-byte elements

}  // namespace

SimMetaQueue::Element SimMetaQueue::LinkElement(uint32_t link) {
    Element element{};
    if (link < 2 * element.size()) element[link / 2] = 1u << (16 * (link % 2));
    return element;
}

void SimMetaQueue::Push(const Element& element) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_elements.push_back(element);
}

void SimMetaQueue::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_elements.clear();
}

size_t SimMetaQueue::Depth() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_elements.size();
}

void SimMetaQueue::Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) {
    SimCopyAtomically(out, window + offset, bytes);
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t start = offset + m_origin;
    const uint64_t end = start + bytes;
    if (start <= kStatus && kStatus + 4 <= end) {
        const uint32_t depth = static_cast<uint32_t>(m_elements.size());
        const uint32_t status = (depth != 0 ? kPending : 0) | kWidthLog2 << kWidthShift | depth << kDepthShift;
        std::memcpy(out + (kStatus - start), &status, sizeof status);
    }
    // A read that starts at the element register takes one element, whatever
    // part of it the read covers; a read of the rest of an element takes none.
    if (start == kElement) {
        Element element{};
        if (!m_elements.empty()) {
            element = m_elements.front();
            m_elements.pop_front();
        }
        std::memcpy(out, element.data(), std::min<uint64_t>(bytes, kElementBytes));
    }
}
