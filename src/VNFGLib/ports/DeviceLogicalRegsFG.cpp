/*
 * Routes each access to the grabber's register space by its logical address: the address is
 * checked, its space selects a routine, the routine works on the offset within that space, and the
 * reflector is called last with the full address. Hardware accesses go to the board, while virtual
 * and debug accesses share one in-memory image. A few offsets in that image are windows to
 * hardware, and they take their channel, register or index from words stored earlier in the image,
 * so those selector words must be written before the data register is used.
 */
#include "ports/DeviceLogicalRegsFG.h"

#include <cstring>

#include "VNHWControllerAccess.h"
#include "VNHWRegisters.h"
#include "core/FGLibLogger.h"
#include "device/VNFG_Device.h"
#include "ports/AddressRange.h"
#include "ports/GrabberLogicalAddress.h"
#include "records/FG_HANDLE_INFO.h"
#include "streams/StreamControlCLHS.h"
#include "device/DeviceFactory.h"

VNFG_BIND_UNIT_LOGGER("GenApi_Transport");

namespace {

using namespace GrabberLogicalAddress;

// Virtual-space registers with an action.
constexpr long kSpeedControlChannel = 0x2020;
constexpr long kSpeedControlRegister = 0x2024;
constexpr long kSpeedControlData = 0x2028;
constexpr long kFilterIndexInPage = 0x50;
constexpr long kFilterValueInPage = 0x54;
// The pulse-message reset register of a Camera Link HS board.
constexpr long kPulseMessageResetRegister = 0x40400C;

// The callers check the range first, because a negative length would become a huge copy size here.
// A length below four leaves the remaining bytes of the word zero.
uint32_t GrabberRegsFirstWord(const void* buffer, long length) {
    uint32_t value = 0;
    std::memcpy(&value, buffer, length < 4 ? static_cast<std::size_t>(length) : sizeof value);
    return value;
}

// Writes four bytes at most, so with a length of 8 the last four bytes of the caller's buffer keep
// their old content.
void PutWord(void* buffer, long length, uint32_t value) {
    std::memcpy(buffer, &value, length < 4 ? static_cast<std::size_t>(length) : sizeof value);
}

// The camera page k (1 to 16) whose filter register `offset` is, else 0.
uint32_t FilterPageOf(long offset) {
    // With pages of 0x10000, offset 0x30054 gives page 3, which the callers turn into camera index
    // 2. Offset 0x54 lies in page 0 and gives 0, the value for "not a filter register".
    const long page = offset / kPageSize;
    return page >= 1 && page <= static_cast<long>(kCameraPages) && offset % kPageSize == kFilterValueInPage
               ? static_cast<uint32_t>(page)
               : 0;
}

}  // namespace

DeviceLogicalRegsFG::DeviceLogicalRegsFG(unsigned int handle, FG_HANDLE_INFO& info, unsigned long size)
    : DeviceLogicalRegs_Abstract(handle, info, size) {
    // A new image: the selector a per-camera access remembers is gone with the old one.
    info.cameraSelectorWrites.fetch_add(1);
}

// A handle without a device object counts as not Camera Link HS, so its filter offsets behave as
// plain memory.
bool DeviceLogicalRegsFG::IsCameraLinkHS() const {
    return m_handleInfo->device && m_handleInfo->device->LinkType() == LINK_TYPE_CLHS;
}

// Reads the image directly and not through ReadRegsVirtual, so fetching a selector never starts a
// hardware access. A word that does not fit in the image reads as 0.
uint32_t DeviceLogicalRegsFG::StoredWord(long offset) const {
    uint32_t value = 0;
    if (AddressRangeFits(offset, sizeof value, static_cast<int64_t>(m_size)))
        std::memcpy(&value, m_virtualSpace.data() + offset, sizeof value);
    return value;
}

template <typename Buffer>
FGSTATUS DeviceLogicalRegsFG::Access(Buffer buffer, long address, long length, const SpaceRoutines<Buffer>& routines) {
    const uint32_t logical = Low32(address);
    if (logical == 0) return FGSTATUS_OK;
    if (!IsValid(logical)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Address 0x%u is not valid, validity mask check was not passed", logical);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_OUT_OF_RANGE_ADDRESS", FGSTATUS_OUT_OF_RANGE_ADDRESS);
        return FGSTATUS_OUT_OF_RANGE_ADDRESS;
    }
    // Each case sets the routine and the default returns, so the pointer is not null when it is
    // called.
    typename SpaceRoutines<Buffer>::Routine routine = nullptr;
    switch (SpaceOf(logical)) {
    case SPACE_DEBUG: routine = routines.debug; break;
    case SPACE_HARDWARE: routine = routines.hardware; break;
    case SPACE_VIRTUAL: routine = routines.virtualImage; break;
    case SPACE_EXTERNAL: routine = routines.external; break;
    default:
        VNLOG(Poco::Message::PRIO_ERROR, "Address 0x%u is not valid, section validation mask doesn't exist",
              logical & ~kValidBit);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_OUT_OF_RANGE_ADDRESS", FGSTATUS_OUT_OF_RANGE_ADDRESS);
        return FGSTATUS_OUT_OF_RANGE_ADDRESS;
    }
    // The routine gets the offset within its space, but reflectors are keyed by the full address.
    // The reflector runs even when the routine failed, and then the routine's status takes
    // precedence.
    const FGSTATUS status = (this->*routine)(buffer, static_cast<long>(OffsetOf(logical)), length);
    // A reflector that fails fails the access.
    const FGSTATUS reflected = Reflect(buffer, address, length);
    return status != FGSTATUS_OK ? status : reflected;
}

FGSTATUS DeviceLogicalRegsFG::Read(void* buffer, long address, long length) {
    return Access<void*>(buffer, address, length,
                         {&DeviceLogicalRegsFG::ReadRegsDebug, &DeviceLogicalRegsFG::ReadRegsHw,
                          &DeviceLogicalRegsFG::ReadRegsVirtual, &DeviceLogicalRegsFG::ReadRegsExternalPort});
}

FGSTATUS DeviceLogicalRegsFG::Write(const void* buffer, long address, long length) {
    return Access<const void*>(buffer, address, length,
                               {&DeviceLogicalRegsFG::WriteRegsDebug, &DeviceLogicalRegsFG::WriteRegsHw,
                                &DeviceLogicalRegsFG::WriteRegsVirtual, &DeviceLogicalRegsFG::WriteRegsExternalPort});
}

FGSTATUS DeviceLogicalRegsFG::ReadRegsHw(void* buffer, long offset, long length) {
    // The offset is not compared with m_size, which bounds only the virtual image; the hardware
    // call decides whether it is acceptable.
    return VNHW_RegisterReadByteEx(m_handleInfo->hwHandle, static_cast<uint64_t>(offset), buffer, length) == HW_OK
               ? FGSTATUS_OK
               : FGSTATUS_UNKNOWN_ERROR;
}

FGSTATUS DeviceLogicalRegsFG::WriteRegsHw(const void* buffer, long offset, long length) {
    // The controller reset is an addition: the register write still follows, and its outcome alone
    // sets the status.
    if (IsCameraLinkHS() && offset == kPulseMessageResetRegister)
        VNHW_PulseMessageControllerReset(m_handleInfo->hwHandle);
    return VNHW_RegisterWriteByteEx(m_handleInfo->hwHandle, static_cast<uint64_t>(offset), const_cast<void*>(buffer),
                                    length) == HW_OK
               ? FGSTATUS_OK
               : FGSTATUS_UNKNOWN_ERROR;
}

FGSTATUS DeviceLogicalRegsFG::ReadRegsVirtual(void* buffer, long offset, long length) {
    // The range check comes before the special registers too, so an image too small to hold them
    // refuses them.
    if (!AddressRangeFits(offset, length, static_cast<int64_t>(m_size))) return FGSTATUS_MEMORY_ERROR;
    // Only an access that starts exactly here reaches the hardware. An 8-byte read at 0x2024 also
    // covers 0x2028 but returns the stored bytes.
    if (offset == kSpeedControlData) {
        uint32_t value = 0;
        VNHW_SpeedControlReadReg(m_handleInfo->hwHandle, StoredWord(kSpeedControlChannel),
                                 StoredWord(kSpeedControlRegister), &value);
        PutWord(buffer, length, value);
        return FGSTATUS_OK;
    }
    // For offset 0x30054 the filter index comes from the word at 0x30050 and the camera index is
    // 2. On other link types the read continues to the plain copy.
    if (const uint32_t page = FilterPageOf(offset); page != 0 && IsCameraLinkHS()) {
        uint32_t value = 0;
        StreamControlCLHS::imageAcquisitionFilterReadValue(m_handleInfo->hwHandle, page - 1,
                                                           StoredWord(page * kPageSize + kFilterIndexInPage), &value);
        PutWord(buffer, length, value);
        return FGSTATUS_OK;
    }
    std::memcpy(buffer, m_virtualSpace.data() + offset, static_cast<std::size_t>(length));
    return FGSTATUS_OK;
}

FGSTATUS DeviceLogicalRegsFG::WriteRegsVirtual(const void* buffer, long offset, long length) {
    if (!AddressRangeFits(offset, length, static_cast<int64_t>(m_size))) return FGSTATUS_MEMORY_ERROR;
    // The value goes to the hardware and the function returns before the copy, so the image bytes
    // at this offset stay as they were.
    if (offset == kSpeedControlData) {
        VNHW_SpeedControlWriteReg(m_handleInfo->hwHandle, StoredWord(kSpeedControlChannel),
                                  StoredWord(kSpeedControlRegister), GrabberRegsFirstWord(buffer, length));
        return FGSTATUS_OK;
    }
    if (const uint32_t page = FilterPageOf(offset); page != 0 && IsCameraLinkHS()) {
        StreamControlCLHS::imageAcquisitionFilterWriteValue(m_handleInfo->hwHandle, page - 1,
                                                            StoredWord(page * kPageSize + kFilterIndexInPage),
                                                            GrabberRegsFirstWord(buffer, length));
        return FGSTATUS_OK;
    }
    std::memcpy(m_virtualSpace.data() + offset, buffer, static_cast<std::size_t>(length));
    // A per-camera access reads the selector again after any write of it.
    m_handleInfo->NoteVirtualImageWrite(offset, length);
    return FGSTATUS_OK;
}

// The debug space has no storage of its own, so the special offsets reach the hardware from here
// as well.
FGSTATUS DeviceLogicalRegsFG::ReadRegsDebug(void* buffer, long offset, long length) {
    return ReadRegsVirtual(buffer, offset, length);
}

FGSTATUS DeviceLogicalRegsFG::WriteRegsDebug(const void* buffer, long offset, long length) {
    return WriteRegsVirtual(buffer, offset, length);
}

// Access still calls a reflector installed at such an address, but this error remains the result.
FGSTATUS DeviceLogicalRegsFG::ReadRegsExternalPort(void*, long, long) { return FGSTATUS_UNKNOWN_ERROR; }

FGSTATUS DeviceLogicalRegsFG::WriteRegsExternalPort(const void*, long, long) { return FGSTATUS_UNKNOWN_ERROR; }
