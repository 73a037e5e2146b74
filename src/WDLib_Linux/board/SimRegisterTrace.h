#pragma once
// A register range of the simulated board that behaves as plain memory and
// records every 32-bit access, in order, so tests can compare the register
// sequence a controller produces with the one it should.

#include "board/SimRegisterModel.h"

#include <cstdint>
#include <mutex>
#include <vector>

class SimRegisterTrace : public SimRegisterModel {
public:
    struct Access {
        bool write;
        uint64_t offset;  // from the start of the range
        uint32_t value;

        bool operator==(const Access& other) const {
            return write == other.write && offset == other.offset && value == other.value;
        }
    };

    std::vector<Access> Accesses() const;
    std::vector<Access> Writes() const;
    void Clear();

    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override;
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override;

protected:
    void Record(bool write, uint64_t offset, uint32_t bytes, const uint8_t* data);

private:
    mutable std::mutex m_mutex;
    std::vector<Access> m_accesses;
};
