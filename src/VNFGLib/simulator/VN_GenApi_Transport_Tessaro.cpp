/*
 * Carries register accesses of the simulated camera's node map either to the board or to a pair of
 * installed callbacks. Read and Write first pick out a few special addresses that stand for
 * hardware settings: two bytes of the link driver register and one value behind the speed-control
 * interface. Other addresses go through Forward, which checks the range and calls the callback.
 * set_transport_interfaces therefore has to run before ordinary accesses can succeed. Link driver
 * writes go to both sides, which keeps the board and the camera's registers in step.
 */
#include "simulator/VN_GenApi_Transport_Tessaro.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "GCException.h"
#include "VNHWControllerAccess.h"
#include "VNHWRegisters.h"
#include "core/FGLibLogger.h"
#include "ports/TransportErrors.h"
#include "simulator/TessaroAddresses.h"

VNFG_BIND_UNIT_LOGGER("VNFG_Device");

using namespace Tessaro;

namespace {

// Both link driver fields are 8 bits wide and share this mask: a register of 0x1A2B holds 0x2B for
// VOD and 0x1A for pre-emphasis.
constexpr uint32_t kVodMask = 0xFF;
constexpr uint32_t kPreEmphasisShift = 8;

[[noreturn]] void SimPortThrow(bool write, int64_t address) {
    char text[64];
    std::snprintf(text, sizeof text, "Error %s address 0x%lx", write ? "writing to" : "reading from",
                  static_cast<unsigned long>(address));
    throw GenICam::GenericException(text, "VN_GenApi_Transport_Tessaro", 0);
}

}  // namespace

// The board handle is only borrowed; the destructor does not close it.
VN_GenApi_Transport_Tessaro::VN_GenApi_Transport_Tessaro(unsigned handle, VNHWHANDLE board)
    : m_handle(handle), m_board(board) {}

VN_GenApi_Transport_Tessaro::~VN_GenApi_Transport_Tessaro() = default;

// Until both callbacks are set, a forwarded access in the missing direction ends in an exception,
// while ReadWord quietly yields 0.
void VN_GenApi_Transport_Tessaro::set_transport_interfaces(ReadFunction read, WriteFunction write) {
    m_read = read;
    m_write = write;
}

void VN_GenApi_Transport_Tessaro::ReadRegs(unsigned base, unsigned offset, unsigned count, unsigned* buffer) {
    // The base is widened first so that the sum cannot wrap at 32 bits. The error names the
    // offset, without the base.
    if (VNHW_RegisterRead(m_board, uint64_t{base} + offset, buffer, count) != HW_OK)
        GenApi_Transport_ErrorMsg(false, offset, TRANSPORT_STATUS_BAD_ADDRESS);
}

void VN_GenApi_Transport_Tessaro::WriteRegs(unsigned base, unsigned offset, unsigned count, const unsigned* buffer) {
    if (VNHW_RegisterWrite(m_board, uint64_t{base} + offset, const_cast<unsigned*>(buffer), count) != HW_OK)
        GenApi_Transport_ErrorMsg(true, offset, TRANSPORT_STATUS_BAD_ADDRESS);
}

// The callback's status is not passed on; with no callback installed the result is 0.
uint32_t VN_GenApi_Transport_Tessaro::ReadWord(unsigned address) {
    uint32_t value = 0;
    if (m_read != nullptr) m_read(m_handle, address, &value, sizeof value);
    return value;
}

// The limits are compared as 64-bit values before the casts: 0x100000010 would otherwise shrink to
// 0x10 and reach a wrong register. A missing callback counts as an unknown handle and, like any
// other failing status, ends in an exception.
void VN_GenApi_Transport_Tessaro::Forward(bool write, void* buffer, int64_t address, int64_t length) {
    // Beyond the simulated camera's space nothing can be reached.
    if (address < 0 || length < 0 || address > LAST_ADDRESS || length > LAST_ADDRESS ||
        !InRange(static_cast<uint32_t>(address), static_cast<uint32_t>(length)))
        GenApi_Transport_ErrorMsg(write, static_cast<unsigned long>(address), TRANSPORT_STATUS_BAD_ADDRESS);
    const uint32_t status =
        write ? (m_write != nullptr
                     ? m_write(m_handle, static_cast<unsigned>(address), buffer, static_cast<unsigned>(length))
                     : FGSTATUS_UNKNOWN_HANDLE)
              : (m_read != nullptr
                     ? m_read(m_handle, static_cast<unsigned>(address), buffer, static_cast<unsigned>(length))
                     : FGSTATUS_UNKNOWN_HANDLE);
    if (status != FGSTATUS_OK) SimPortThrow(write, address);
}

void VN_GenApi_Transport_Tessaro::Read(void* buffer, int64_t address, int64_t length) {
    // These two values come straight from the board's register, not from the camera's stored copy.
    // At most four bytes are filled, even when more were asked for.
    if (address == VOD_ADDRESS || address == PREEMPHASIS_ADDRESS) {
        unsigned driver = 0;
        ReadRegs(SIMULATOR_LINK_DRIVER_ADDR, 0, 1, &driver);
        const uint32_t value = address == VOD_ADDRESS ? driver & kVodMask : (driver >> kPreEmphasisShift) & kVodMask;
        std::memcpy(buffer, &value, static_cast<std::size_t>(std::min<int64_t>(length, 4)));
        return;
    }
    // An indirect access: the register number and chip select must have been written to their own
    // addresses beforehand, and they choose what is read here.
    if (address == TESSAROXML_MACOM_VALUE_ADDRESS) {
        const uint32_t reg = ReadWord(TESSAROXML_MACOM_REG_ADDRESS);
        const uint32_t chip = ReadWord(TESSAROXML_MACOM_CHIP_SELECT_ADDRESS);
        uint32_t value = 0;
        VNHW_SpeedControlReadReg(m_board, chip, reg, &value);
        std::memcpy(buffer, &value, static_cast<std::size_t>(std::min<int64_t>(length, 4)));
        return;
    }
    Forward(false, buffer, address, length);
}

// Changes one field and keeps the other bits. With 0x1A2B in the register, a pre-emphasis of 0x30
// gives 0x302B. Bits of the value beyond the mask are dropped, so they cannot spill into the
// neighbouring field.
void VN_GenApi_Transport_Tessaro::UpdateLinkDriver(uint32_t mask, uint32_t shift, uint32_t value, const char* name) {
    unsigned driver = 0;
    ReadRegs(SIMULATOR_LINK_DRIVER_ADDR, 0, 1, &driver);
    VNLOG(Poco::Message::PRIO_DEBUG, "Updating value at %s, new value - 0x%X, current hw value (vod and pre-emp) 0x%X",
          name, value << shift, driver);
    driver = (driver & ~(mask << shift)) | ((value & mask) << shift);
    VNLOG(Poco::Message::PRIO_DEBUG, "Writing new hw value (vod and pre-emp) 0x%X", driver);
    WriteRegs(SIMULATOR_LINK_DRIVER_ADDR, 0, 1, &driver);
}

void VN_GenApi_Transport_Tessaro::Write(const void* buffer, int64_t address, int64_t length) {
    uint32_t value = 0;
    // Takes at most four bytes; with a shorter buffer the remaining bytes of the value stay 0.
    std::memcpy(&value, buffer, static_cast<std::size_t>(std::min<int64_t>(std::max<int64_t>(length, 0), 4)));
    if (address == VOD_ADDRESS) {
        UpdateLinkDriver(kVodMask, 0, value, "VOD_ADDRESS");
    } else if (address == PREEMPHASIS_ADDRESS) {
        UpdateLinkDriver(kVodMask, kPreEmphasisShift, value, "PREEMPHASIS_ADDRESS");
    } else if (address == TESSAROXML_MACOM_VALUE_ADDRESS) {
        const uint32_t reg = ReadWord(TESSAROXML_MACOM_REG_ADDRESS);
        const uint32_t chip = ReadWord(TESSAROXML_MACOM_CHIP_SELECT_ADDRESS);
        VNHW_SpeedControlWriteReg(m_board, chip, reg, value);
        // Returns without forwarding, so this value goes to the chip only. The two link driver
        // branches fall through to Forward, which also stores their value on the camera side.
        return;
    }
    Forward(true, const_cast<void*>(buffer), address, length);
}

// Brings the camera's stored copies in line with the board. Both fields are taken from one read,
// then sent through Write, which puts the same values back into the hardware and forwards them.
// The write callback must already be installed, or Forward throws.
void VN_GenApi_Transport_Tessaro::SyncHardwareAndLogicalAddresses() {
    unsigned driver = 0;
    ReadRegs(SIMULATOR_LINK_DRIVER_ADDR, 0, 1, &driver);
    const uint32_t vod = driver & kVodMask;
    const uint32_t preEmphasis = (driver >> kPreEmphasisShift) & kVodMask;
    Write(&vod, VOD_ADDRESS, 4);
    Write(&preEmphasis, PREEMPHASIS_ADDRESS, 4);
}
