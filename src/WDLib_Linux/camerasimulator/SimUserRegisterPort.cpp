/*
 * Turns accesses to an address word and a data word into four-byte transfers with the camera's
 * register space. The mutex is held over a transfer and its address step, so two threads cannot
 * use the same step.
 */
#include "camerasimulator/SimUserRegisterPort.h"

#include <cstring>

#include "camerasimulator/SimCameraRegisterSpace.h"

namespace {

bool CoversWord(uint64_t offset, uint32_t bytes, uint64_t word) { return offset <= word && word + 4 <= offset + bytes; }

}  // namespace

SimUserRegisterPort::SimUserRegisterPort(std::shared_ptr<SimCameraRegisterSpace> space) : m_space(std::move(space)) {}

void SimUserRegisterPort::Read(uint64_t offset, uint32_t bytes, const uint8_t*, uint8_t* out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    uint8_t registers[kLength] = {};
    // Copied before the step, so an 8-byte read returns the address its data came from.
    std::memcpy(registers + kAddressRegister, &m_address, sizeof m_address);
    if (CoversWord(offset, bytes, kDataRegister)) {
        if (!m_space->ReadBytes(m_address, registers + kDataRegister, 4)) std::memset(registers + kDataRegister, 0, 4);
        m_address += 4;
    }
    std::memcpy(out, registers + offset, bytes);
}

void SimUserRegisterPort::Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t*) {
    std::lock_guard<std::mutex> lock(m_mutex);
    uint8_t registers[kLength] = {};
    std::memcpy(registers + kAddressRegister, &m_address, sizeof m_address);
    std::memcpy(registers + offset, data, bytes);
    // The address is taken first, so one 8-byte write at offset 0 stores its data at the address
    // it brings.
    std::memcpy(&m_address, registers + kAddressRegister, sizeof m_address);
    if (CoversWord(offset, bytes, kDataRegister)) {
        m_space->WriteBytes(m_address, registers + kDataRegister, 4);
        m_address += 4;
    }
}
