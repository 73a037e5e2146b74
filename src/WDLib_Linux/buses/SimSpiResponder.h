#pragma once
// An SPI device that answers every selection with the same reply: the n-th
// byte clocked after the select gets the reply's n-th byte, bytes beyond it
// get 0. Tests set the reply.

#include "buses/SimSpiTarget.h"

#include <cstdint>
#include <mutex>
#include <vector>

class SimSpiResponder : public SimSpiTarget {
public:
    void SetReply(const std::vector<uint8_t>& reply);

    void Select() override;
    uint8_t Exchange(uint8_t mosi) override;

private:
    std::mutex m_mutex;
    std::vector<uint8_t> m_reply;
    size_t m_position = 0;
};
