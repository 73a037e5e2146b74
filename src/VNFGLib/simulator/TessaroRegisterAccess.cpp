// The read path of the simulated camera's address space, the user-register
// transfer, the hardware layer's virtual-register callbacks and the board's
// I/O, stream-state, event and image-header registers.

#include <algorithm>
#include <cstring>
#include <mutex>

#include "VNHWControllerAccess.h"
#include "VNHWRegisters.h"
#include "core/FGLibLogger.h"
#include "simulator/SoftwareBootstrapRegisters.h"
#include "simulator/TessaroAddresses.h"
#include "simulator/VNFG_Tessaro_Device.h"
#include "streams/VNFG_regs_interface.h"

VNFG_BIND_UNIT_LOGGER("VNFG_Device");

using namespace Tessaro;

namespace {

// Failure value of the two stream reset calls, which return 0 on success. stream_read_active
// reports a failed read as 0xFFFFFFFF instead.
constexpr uint32_t VN_SIMREGISTER_FAIL = 0x80000000;
// What the hardware layer's virtual-register callbacks return.
constexpr uint32_t kCallbackSuccess = 0x06002000;
constexpr uint32_t kCallbackFailure = 0x83002000;
// Returned when the callback gets a null context or a null length pointer, before either is
// dereferenced.
constexpr uint32_t kCallbackNoDevice = 0x83002002;
// A multiple of 4, so a size rounded up to whole words still fits an array of this many bytes.
constexpr uint32_t kImageHeaderMax = 32;

// Only the low 12 bits of a failing status survive: 0x80001005 becomes 0x83002005. Status codes
// that differ only in higher bits therefore look the same to the hardware layer.
uint32_t CallbackResult(uint32_t status) {
    return status == FGSTATUS_OK ? kCallbackSuccess : kCallbackFailure | (status & 0xFFF);
}

}  // namespace

// Tries the sources in a fixed order: above the bootstrap area a reflector, then the user
// registers, and after that the software registers or the board's mirror. Addresses below
// BOOTSTRAP_AREA_END go straight to the last two.
uint32_t VNFG_Tessaro_Device::ReadBootstrapRegs(int port, unsigned address, void* buffer, unsigned length) {
    if (!InRange(address, length)) return CSSTATUS_OUT_OF_RANGE_ADDRESS;
    if (address >= BOOTSTRAP_AREA_END) {
        // Only the start address selects the reflector, which is then handed the whole length.
        if (const std::shared_ptr<AbstractAddressReflector> reflector = ReflectorAt(address)) {
            reflector->ReflectRead(buffer, static_cast<long>(address), static_cast<long>(length));
            return FGSTATUS_OK;
        }
        const uint32_t status = ReadUserRegisters(address, buffer, static_cast<int>(length));
        // This one status means "try the next source". Success and every other error are final and
        // go back to the caller.
        if (status != CSSTATUS_NOT_SUPPORTED) return status;
    }
    if (HasSoftwareCommandController() && m_softwareRegisters)
        return m_softwareRegisters->Read(port, address, buffer, length);
    // The sum is formed in 64 bits, so adding the mirror offset cannot wrap a high 32-bit address.
    return VNHW_RegisterReadByte(m_hwHandle, uint64_t{address} + BOOTSTRAP_MIRROR_OFFSET, buffer, length) == HW_OK
               ? FGSTATUS_OK
               : FGSTATUS_CONFIG_NOT_LOADED;
}

// The context must be the VNFG_Tessaro_Device itself, since the cast from void pointer checks
// nothing. The length is read through its pointer and is not updated with a transferred count.
uint32_t HW_READ_BOOTSTRAP_REGS_TessaroImpl(VNHWHANDLE /*hwHandle*/, int port, uint64_t address, void* buffer,
                                            uint32_t* length, void* context) {
    auto* device = static_cast<VNFG_Tessaro_Device*>(context);
    if (device == nullptr || length == nullptr) return kCallbackNoDevice;
    // Tested while the address is still 64 bits wide; narrowing first would turn 0x100000010 into
    // 0x10 and read the wrong register.
    if (address > LAST_ADDRESS) return CallbackResult(CSSTATUS_OUT_OF_RANGE_ADDRESS);
    return CallbackResult(device->ReadBootstrapRegs(port, static_cast<unsigned>(address), buffer, *length));
}

// Applies the same checks in the same order as the read callback, so both directions reject a bad
// context, length or address with the same codes.
uint32_t HW_WRITE_BOOTSTRAP_REGS_TessaroImpl(VNHWHANDLE /*hwHandle*/, int port, uint64_t address, const void* data,
                                             uint32_t* length, void* context) {
    auto* device = static_cast<VNFG_Tessaro_Device*>(context);
    if (device == nullptr || length == nullptr) return kCallbackNoDevice;
    if (address > LAST_ADDRESS) return CallbackResult(CSSTATUS_OUT_OF_RANGE_ADDRESS);
    return CallbackResult(device->WriteBootstrapRegs(port, static_cast<unsigned>(address), data, *length));
}

// Writes the start address to one port, then draws successive words from the data port, relying on
// the board to step the address. A length of zero or less reads no data but still sets the address
// on the board path. If a word fails, the words before it are already in the buffer.
uint32_t VNFG_Tessaro_Device::ReadUserRegisters(unsigned address, void* buffer, int length) {
    if ((m_csrCapabilities & CSR_USER_REGISTERS) == 0) return CSSTATUS_NOT_SUPPORTED;
    if (HasSoftwareCommandController() && m_softwareRegisters)
        return m_softwareRegisters->Read(0, address, buffer, length > 0 ? static_cast<unsigned>(length) : 0);
    // The address and data ports form one shared pair. A second transfer that set its own address
    // between these steps would redirect the remaining words, so reads and writes take the same
    // lock.
    std::lock_guard<VN_FlexMutex> guard(m_userRegisterLock);
    if (WriteRegister(USER_REGISTER_ADDRESS_PORT, address) != FGSTATUS_OK) return CSSTATUS_CANNOT_WRITE_USER_ADDRESS;
    auto* bytes = static_cast<uint8_t*>(buffer);
    // Whole words move through the port; a last partial word fills only the
    // caller's remaining bytes.
    for (int offset = 0; offset < length; offset += 4) {
        uint32_t word = 0;
        if (ReadRegister(USER_REGISTER_DATA_PORT, word) != FGSTATUS_OK) return CSSTATUS_CANNOT_READ_USER_DATA;
        // With length 6, the first pass copies 4 bytes and the second min(4, 2) = 2, so nothing is
        // written past the caller's buffer.
        std::memcpy(bytes + offset, &word, static_cast<std::size_t>(std::min(4, length - offset)));
    }
    return FGSTATUS_OK;
}

// Counterpart of ReadUserRegisters with the same port sequence and lock. A failure part way leaves
// the earlier words written; nothing is rolled back.
uint32_t VNFG_Tessaro_Device::WriteUserRegisters(unsigned address, const void* data, int length) {
    if ((m_csrCapabilities & CSR_USER_REGISTERS) == 0) return CSSTATUS_NOT_SUPPORTED;
    if (HasSoftwareCommandController() && m_softwareRegisters)
        return m_softwareRegisters->Write(0, address, data, length > 0 ? static_cast<unsigned>(length) : 0);
    std::lock_guard<VN_FlexMutex> guard(m_userRegisterLock);
    if (WriteRegister(USER_REGISTER_ADDRESS_PORT, address) != FGSTATUS_OK) return CSSTATUS_CANNOT_WRITE_USER_ADDRESS;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (int offset = 0; offset < length; offset += 4) {
        // Starts from zero because a short last word is sent whole: with length 6, the second word
        // carries 2 data bytes and 2 zero bytes.
        uint32_t word = 0;
        std::memcpy(&word, bytes + offset, static_cast<std::size_t>(std::min(4, length - offset)));
        if (WriteRegister(USER_REGISTER_DATA_PORT, word) != FGSTATUS_OK) return CSSTATUS_CANNOT_WRITE_USER_DATA;
    }
    return FGSTATUS_OK;
}

// 0xFFFFFFFF stands for a failed read, so on the board path it cannot be told from a register that
// holds that value.
unsigned VNFG_Tessaro_Device::get_bootstrap_changed_addr() {
    if (HasSoftwareCommandController() && m_softwareRegisters) return m_softwareRegisters->ReadHistory();
    uint32_t address = 0xFFFFFFFF;
    if (ReadRegs(static_cast<uint32_t>(m_grabberIndex), SIMULATOR_CHANGED_ADDR, 0, 1, &address) != FGSTATUS_OK)
        return 0xFFFFFFFF;
    return address;
}

// Reads the state word first so that only STREAM_ACTIVE is cleared and the other bits are written
// back as found. The grabber index chooses the stream; the camera argument has no effect.
uint32_t VNFG_Tessaro_Device::stream_reset_active(unsigned /*camera*/) {
    const uint32_t index = static_cast<uint32_t>(m_grabberIndex);
    uint32_t state = 0;
    if (ReadRegs(index, STREAM_STATE_ADDR, 0, 1, &state) != FGSTATUS_OK) return VN_SIMREGISTER_FAIL;
    state &= ~STREAM_ACTIVE;
    return WriteRegs(index, STREAM_STATE_ADDR, 0, 1, &state) == FGSTATUS_OK ? 0 : VN_SIMREGISTER_FAIL;
}

// Has three results: 1 for active, 0 for inactive and 0xFFFFFFFF for a failed read. A plain
// nonzero test would take the failure for an active stream.
uint32_t VNFG_Tessaro_Device::stream_read_active(unsigned /*camera*/) {
    uint32_t state = 0;
    if (ReadRegs(static_cast<uint32_t>(m_grabberIndex), STREAM_STATE_ADDR, 0, 1, &state) != FGSTATUS_OK)
        return 0xFFFFFFFF;
    return (state & STREAM_ACTIVE) != 0 ? 1 : 0;
}

uint32_t VNFG_Tessaro_Device::stream_reset_frame_counter(unsigned /*camera*/) {
    uint32_t zero = 0;
    return WriteRegs(static_cast<uint32_t>(m_grabberIndex), STREAM_FRAME_COUNTER_ADDR, 0, 1, &zero) == FGSTATUS_OK
               ? 0
               : VN_SIMREGISTER_FAIL;
}

// Can only switch a bit on; the word is read first so that outputs enabled earlier stay enabled.
uint32_t VNFG_Tessaro_Device::SetOutputEnable(_io_source source) {
    const uint32_t index = static_cast<uint32_t>(m_grabberIndex);
    uint32_t word = 0;
    const FGSTATUS read = ReadRegs(index, IO_OUTPUT_ENABLE_REG, 0, 1, &word);
    if (read != FGSTATUS_OK) return read;
    word |= 1u << (source % 32);
    return WriteRegs(index, IO_OUTPUT_ENABLE_REG, 0, 1, &word);
}

// Routes the source before touching the enable bit, so an output being switched on already has its
// new source. If the enable step fails, the new routing stays in place.
uint32_t VNFG_Tessaro_Device::ConfigureIO(_io_source source, _io_source destination, unsigned char enable) {
    const uint32_t index = static_cast<uint32_t>(m_grabberIndex);
    uint32_t routed = source;
    // Each destination has its own 4-byte source register, so destination 5 uses the base plus 20.
    const FGSTATUS written = WriteRegs(index, IO_LINE_SOURCE_BASE + 4 * destination, 0, 1, &routed);
    if (written != FGSTATUS_OK) return written;
    const uint32_t enableRegister = destination < 32 ? IO_OUTPUT_ENABLE_LOW_REG : IO_OUTPUT_ENABLE_HIGH_REG;
    uint32_t word = 0;
    const FGSTATUS read = ReadRegs(index, enableRegister, 0, 1, &word);
    if (read != FGSTATUS_OK) return read;
    // The output-enable words are big-endian.
    uint32_t bits = Swap32(word);
    // Destination 40 takes the high register and bit 40 % 32 = 8. That is 0x00000100 in host order
    // and 0x00010000 once swapped back for the board.
    const uint32_t bit = 1u << (destination % 32);
    bits = enable != 0 ? (bits | bit) : (bits & ~bit);
    word = Swap32(bits);
    return WriteRegs(index, enableRegister, 0, 1, &word);
}

// Every failure of the hardware call is reported as not supported; its own code is lost.
uint32_t VNFG_Tessaro_Device::GenerateCxpEvent(_VN_CXPEVENT_PACK* event) {
    return VNHW_GenerateCxpEvent(m_hwHandle, event) == HW_OK ? CSSTATUS_OK : CSSTATUS_NOT_SUPPORTED;
}

// Writes the header bytes before the count register. A negative count or a zero size skips the
// header and updates the count alone, while a null header with a nonzero size sends zeros.
uint32_t VNFG_Tessaro_Device::InjectImageHeader(const unsigned char* header, unsigned size, int count) {
    if ((m_csrCapabilities & CSR_USER_REGISTERS) == 0) return CSSTATUS_NOT_SUPPORTED;
    if (size > kImageHeaderMax) return CSSTATUS_BUFFER_TOO_LARGE;
    if (count >= 0 && size > 0) {
        // Whole words reach the board; the header is padded with zeros.
        uint8_t words[kImageHeaderMax] = {};
        if (header != nullptr) std::memcpy(words, header, size);
        // Rounds the size up to whole words: 5 becomes 8, and 32 stays 32.
        if (VNHW_RegisterWriteByte(m_hwHandle, IMAGE_HEADER_INJECTION_ADDR, words, (size + 3) & ~3u) != HW_OK)
            return CSSTATUS_CANNOT_WRITE_REGISTER;
    }
    // The register takes one less than the count: 5 is stored as 4, and 0 as 0xFFFFFFFF.
    return WriteRegister(IMAGE_HEADER_COUNT_ADDR, static_cast<uint32_t>(count - 1)) == FGSTATUS_OK
               ? CSSTATUS_OK
               : CSSTATUS_CANNOT_WRITE_REGISTER;
}

uint32_t VNFG_Tessaro_Device::GetImageHeader(unsigned char* header, unsigned size) {
    if ((m_csrCapabilities & CSR_USER_REGISTERS) == 0) return CSSTATUS_NOT_SUPPORTED;
    if (size > kImageHeaderMax) return CSSTATUS_BUFFER_TOO_LARGE;
    uint8_t words[kImageHeaderMax] = {};
    // Reads into the local array because the rounded length can exceed the caller's buffer: for
    // size 6, 8 bytes are read and 6 copied. With a null header the read still runs and only its
    // status is returned.
    if (VNHW_RegisterReadByte(m_hwHandle, IMAGE_HEADER_READ_ADDR, words, (size + 3) & ~3u) != HW_OK)
        return CSSTATUS_CANNOT_WRITE_REGISTER;
    if (header != nullptr) std::memcpy(header, words, size);
    return CSSTATUS_OK;
}
