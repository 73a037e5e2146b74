#pragma once

// A register range of the simulated board that records every 32-bit write,
// for tests that check the order of register writes.

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "board/SimRegisterModel.h"
#include "VNHWTestBoard.h"
#include "WD_Device_Software.h"

class RegisterTrace : public SimRegisterModel {
public:
    // (offset from the range start, value) of each write, in order.
    using Entry = std::pair<uint64_t, uint32_t>;

    // Attaches a trace over [offset, offset + length) of `bar`.
    static std::shared_ptr<RegisterTrace> Attach(VNHWTestBoard& board, uint32_t bar, uint64_t offset, uint64_t length) {
        auto trace = std::make_shared<RegisterTrace>();
        auto* sim = static_cast<WD_Device_Software*>(board.Record().driverDevice);
        if (!sim->AttachRegisterModel(bar, offset, length, trace)) return nullptr;
        return trace;
    }

    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override {
        std::memcpy(window + offset, data, bytes);
        std::lock_guard<std::mutex> lock(m_mutex);
        for (uint32_t i = 0; i + 4 <= bytes; i += 4) {
            uint32_t value = 0;
            std::memcpy(&value, data + i, 4);
            m_writes.emplace_back(offset + i, value);
        }
    }

    std::vector<Entry> Writes() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_writes;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Entry> m_writes;
};
