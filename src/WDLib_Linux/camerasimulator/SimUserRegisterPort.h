#pragma once
// The user-register port of a simulated camera-simulator board (BAR 0): software reaches the camera's
// register space (SimCameraRegisterSpace) one 32-bit word at a time.
//
//     +0x0  address: the camera address of the next data word (read back as written)
//     +0x4  data: reading gives, writing stores, the four bytes at the address, as they lie in the
//           camera's memory; each whole-word access then advances the address by 4
//
// A data word outside the camera's space reads 0 and is not stored. An access that does not cover
// the whole data word moves nothing and leaves the address as it is.

#include <cstdint>
#include <memory>
#include <mutex>

#include "board/SimRegisterModel.h"

class SimCameraRegisterSpace;

class SimUserRegisterPort : public SimRegisterModel {
public:
    static constexpr uint64_t kBase = 0x2000;
    static constexpr uint64_t kAddressRegister = 0x0;
    static constexpr uint64_t kDataRegister = 0x4;
    static constexpr uint64_t kLength = 0x8;

    explicit SimUserRegisterPort(std::shared_ptr<SimCameraRegisterSpace> space);

    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override;
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override;

private:
    const std::shared_ptr<SimCameraRegisterSpace> m_space;
    std::mutex m_mutex;
    uint32_t m_address = 0;
};
