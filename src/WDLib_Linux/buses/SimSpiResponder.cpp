/*
 * Steps through the reply with a position that each selection or new reply resets, ignoring what
 * the master sends.
 */
#include "buses/SimSpiResponder.h"

void SimSpiResponder::SetReply(const std::vector<uint8_t>& reply) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reply = reply;
    m_position = 0;
}

void SimSpiResponder::Select() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_position = 0;
}

uint8_t SimSpiResponder::Exchange(uint8_t mosi) {
    (void)mosi;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_position < m_reply.size() ? m_reply[m_position++] : 0;
}
