#include "FrameIdSequence.h"

namespace {

constexpr uint32_t kImageIds = 0x10000;     // 0 to 65535
constexpr uint32_t kGvspBlockIds = 0xFFFF;  // 1 to 65535

}  // namespace

void FrameIdSequence::Restart() {
    m_source = m_given;
    m_started = false;
    m_last = 0;
    m_lastImageId = 0;
}

uint32_t FrameIdSequence::RingSize() const { return m_source == Source::GvspBlockId ? kGvspBlockIds : kImageIds; }

uint32_t FrameIdSequence::Place(uint16_t imageId) const {
    return m_source == Source::GvspBlockId ? imageId - 1u : imageId;
}

uint64_t FrameIdSequence::Next(uint16_t imageId) {
    if (m_source == Source::FrameCount) {
        m_last = m_started ? m_last + 1 : 0;
        m_started = true;
        return m_last;
    }
    if (m_source == Source::GvspBlockId && imageId == 0) m_source = Source::ImageId;
    if (!m_started) {
        m_started = true;
        m_last = imageId;
    } else {
        // The step from the last id within the ring; the ids between are
        // frames the board dropped, which its own count of dropped frames holds.
        const uint32_t ring = RingSize();
        m_last += (Place(imageId) + ring - Place(m_lastImageId)) % ring;
    }
    m_lastImageId = imageId;
    return m_last;
}
