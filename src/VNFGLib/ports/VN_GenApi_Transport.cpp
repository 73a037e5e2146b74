/*
 * Routes register accesses of a camera or grabber port. Read and Write pass through ReadRouted and
 * WriteRouted, which ask the access rules first, then look for a reflector, and otherwise use the
 * camera transfer functions or decode a grabber logical address. A few offsets of the virtual
 * image stand for hardware calls that take their selectors from other image words, so the
 * selectors must be written before the data register is used. Refused addresses and failed camera
 * transfers end in a GenICam exception, which the VNHW_ pair turns into a status.
 */
#include "ports/VN_GenApi_Transport.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "GCException.h"
#include "VNHWControllerAccess.h"
#include "core/FGLibLogger.h"
#include "device/DemoGrabberProduct.h"
#include "device/VNFG_Device.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"
#include "streams/StreamControlCLHS.h"
#include "ports/TransportErrors.h"

VNFG_BIND_UNIT_LOGGER("GenApi_Transport");

using namespace GrabberLogicalAddress;

namespace {

// One pair serves all camera ports of the process. Until set_transport_interfaces stores a
// function, a camera access in that direction throws with kNoTransferFunction.
std::atomic<ReadBootstrapRegsTransport_t> s_readCamera{nullptr};
std::atomic<WriteBootstrapRegsTransport_t> s_writeCamera{nullptr};

// What a camera transfer reports when no transfer function is installed.
constexpr unsigned int kNoTransferFunction = 0x80000000;

// Runs an access inside its entry and exit records. Kept out of line: the
// record's buffer stays off the stack of the untraced accesses.
template <class Access>
[[gnu::noinline]] void Traced(const char* name, int64_t address, Access access) {
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", name, Poco::Message::PRIO_TRACE,
                                     "address: 0x%lX", static_cast<long>(address));
    access();
}

bool Tracing() { return VNLogEnabled(VNLOG_FILE_LOGGER, Poco::Message::PRIO_TRACE); }

// Registers that hold one 32-bit value move at most 4 bytes of the caller's
// buffer.
size_t WordBytes(int64_t length) { return static_cast<size_t>(std::min<int64_t>(length, 4)); }

// Bytes missing from a short write stay zero, and bytes after the fourth are ignored: on a
// little-endian machine the two bytes 34 12 give 0x1234.
uint32_t PortFirstWord(const void* buffer, int64_t length) {
    uint32_t value = 0;
    std::memcpy(&value, buffer, WordBytes(length));
    return value;
}

}  // namespace

// Each pointer is replaced on its own; the pair is not one atomic step. The release stores pair
// with the acquire loads of the camera route, so a thread that sees a function also sees what was
// set up before it was installed.
void set_transport_interfaces(ReadBootstrapRegsTransport_t read, WriteBootstrapRegsTransport_t write) {
    s_readCamera.store(read, std::memory_order_release);
    s_writeCamera.store(write, std::memory_order_release);
}

VN_GenApi_Transport::VN_GenApi_Transport(unsigned int handle, FG_GENIAPI_TRANSPORT_CAPABILITIES* capabilities)
    : m_handleInfo(&FG_HANDLES[GrabberIndexOfHandle(handle)]), m_handle(handle) {
    // A null record is allowed and leaves these image bytes untouched.
    if (capabilities != nullptr) std::memcpy(m_virtualImage + kCapabilitiesOffset, capabilities, sizeof(*capabilities));
    // A new image: the selector a per-camera access remembers is gone with the old one.
    m_handleInfo->cameraSelectorWrites.fetch_add(1);
    // Stays last because LogStartupRegisters already uses the port's own Read. Camera ports and
    // the one excluded product skip it.
    if (!IsCameraPort() && m_handleInfo->productId != kNoStartupReadsProductId) LogStartupRegisters();
}

VN_GenApi_Transport::~VN_GenApi_Transport() = default;

void VN_GenApi_Transport::LogStartupRegisters() {
    // Starts at 0 because the status of the read is not used: if the call stores nothing, 0 is
    // logged.
    uint32_t imageProcessing = 0;
    VNHW_RegisterRead_blockEx(m_handleInfo->hwHandle, 0, kImageProcessingCapabilities, &imageProcessing,
                              sizeof(imageProcessing));
    if (imageProcessing == 0xDEADFACE) {
        VNLOG(Poco::Message::PRIO_WARNING, "Image Processing Capabilities read from hardware: 0x%X, reseting it to 0",
              imageProcessing);
        imageProcessing = 0;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Image Processing Capabilities: 0x%x", imageProcessing);

    uint64_t lineSelectorList = 0xDEADFACEDEADFACE;
    try {
        // Goes through the normal route, at 0xA0000000 plus the register offset. A failure becomes
        // 0 in the log instead of an exception that would abort the construction of the port.
        Read(&lineSelectorList, Make(SPACE_HARDWARE, kLineSelectorList), sizeof(lineSelectorList));
    } catch (const GenICam::GenericException&) {
        lineSelectorList = 0;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "LineSelectorList: 0x%lX", lineSelectorList);
}

bool VN_GenApi_Transport::IsDemoBoard() const { return IsDemoGrabberProduct(m_handleInfo->productId); }

bool VN_GenApi_Transport::IsCameraLinkHS() const {
    // A record without a device counts as not CameraLink HS, so the filter offsets then act as
    // ordinary image bytes.
    return m_handleInfo->device != nullptr && m_handleInfo->device->LinkType() == 1;
}

uint32_t VN_GenApi_Transport::ImageWord(uint32_t offset) const {
    uint32_t value;
    CopyFromImage(&value, offset, sizeof(value));
    return value;
}

void VN_GenApi_Transport::SetImageWord(uint32_t offset, uint32_t value) {
    CopyToImage(offset, &value, sizeof(value));
    // Noted after the copy and outside the image lock, so whoever reacts to the note finds the new
    // word in place.
    m_handleInfo->NoteVirtualImageWrite(offset, sizeof(value));
}

// Does no range check: the caller must already know that offset + bytes stays within the image, as
// the virtual-space functions do through Fits. The lock keeps a concurrent CopyToImage from mixing
// old and new bytes into one read.
void VN_GenApi_Transport::CopyFromImage(void* to, uint32_t offset, size_t bytes) const {
    const std::lock_guard<std::mutex> guard(m_imageLock);
    std::memcpy(to, m_virtualImage + offset, bytes);
}

void VN_GenApi_Transport::CopyToImage(uint32_t offset, const void* from, size_t bytes) {
    const std::lock_guard<std::mutex> guard(m_imageLock);
    std::memcpy(m_virtualImage + offset, from, bytes);
}

// Gives the camera page, 1 to 16, whose filter value register starts at `offset`, or 0 for other
// offsets. Offset 0x30000 + kFilterValueInPage gives 3, the page of camera index 2; the same
// position in page 0 gives 0, since that page is the grabber's own.
uint32_t VN_GenApi_Transport::FilterPageOf(uint32_t offset) {
    if ((offset & (kPageSize - 1)) != kFilterValueInPage) return 0;
    const uint32_t page = offset / kPageSize;
    return page >= 1 && page <= kCameraPages ? page : 0;
}

// ---- GenApi port ------------------------------------------------------------

void VN_GenApi_Transport::Read(void* buffer, int64_t address, int64_t length) {
    if (Tracing()) return Traced("Read", address, [&] { ReadRouted(buffer, address, length); });
    ReadRouted(buffer, address, length);
}

void VN_GenApi_Transport::Write(const void* buffer, int64_t address, int64_t length) {
    if (Tracing()) return Traced("Write", address, [&] { WriteRouted(buffer, address, length); });
    WriteRouted(buffer, address, length);
}

void VN_GenApi_Transport::ReadRouted(void* buffer, int64_t address, int64_t length) {
    // A one-shot mode: the next read returns its own address, bypassing rules, reflectors and
    // hardware, and clears the flag. At most 8 bytes are written, and a negative length is clamped
    // to 0.
    if (m_addressEcho) {
        const uint64_t echoed = static_cast<uint64_t>(address);
        std::memcpy(buffer, &echoed, static_cast<size_t>(std::clamp<int64_t>(length, 0, sizeof(echoed))));
        m_addressEcho = false;
        return;
    }
    // Rules come before reflectors, so an address that a rule handles reaches neither a reflector
    // nor a register.
    if (RuleHandlesRead(buffer, address, length)) return;
    // On a read the reflector supplies the answer in place of the register.
    if (AbstractAddressReflector* reflector = ReflectorAt(address)) {
        const uint32_t status = reflector->ReflectRead(buffer, address, length);
        if (status != FGSTATUS_OK) GenApi_Transport_ErrorMsg(false, address, status);
        return;
    }
    if (IsCameraPort())
        GenApi_Transport_Read_Camera(buffer, address, length);
    else
        ReadGrabber(buffer, address, length);
}

void VN_GenApi_Transport::WriteRouted(const void* buffer, int64_t address, int64_t length) {
    if (RuleHandlesWrite(buffer, address, length)) return;
    // On a write there are two kinds of reflector: one with ReplacesWrite takes the place of the
    // register write, another is called after it.
    AbstractAddressReflector* reflector = WriteReflectorAt(address);
    if (reflector != nullptr && reflector->ReplacesWrite) {
        const uint32_t status = reflector->ReflectWrite(buffer, address, length);
        if (status != FGSTATUS_OK) GenApi_Transport_ErrorMsg(true, address, status);
        return;
    }
    bool written = true;
    if (IsCameraPort())
        GenApi_Transport_Write_Camera(buffer, address, length);
    else
        written = WriteGrabber(buffer, address, length);
    // WriteGrabber returns false for logical address 0, and a write that throws does not get here,
    // so the reflector hears only of writes that were routed. Its bad status still fails the
    // access, although the write has been carried out.
    if (reflector == nullptr || !written) return;
    const uint32_t status = reflector->ReflectWrite(buffer, address, length);
    if (status != FGSTATUS_OK) GenApi_Transport_ErrorMsg(true, address, status);
}

// For callers that work with statuses: whatever is thrown becomes HW_FAILED, so the detailed
// status survives only in the log, where one was written.
uint32_t VN_GenApi_Transport::VNHW_Read(void* buffer, int64_t address, int64_t length) {
    try {
        Read(buffer, address, length);
        return HW_OK;
    } catch (...) {
        return HW_FAILED;
    }
}

uint32_t VN_GenApi_Transport::VNHW_Write(const void* buffer, int64_t address, int64_t length) {
    try {
        Write(buffer, address, length);
        return HW_OK;
    } catch (...) {
        return HW_FAILED;
    }
}

// ---- camera route -------------------------------------------------------------

void VN_GenApi_Transport::GenApi_Transport_Read_Camera(void* buffer, int64_t address, int64_t length) {
    // Loaded once into a local, so the null test and the call use the same function even if
    // another is installed meanwhile.
    const ReadBootstrapRegsTransport_t read = s_readCamera.load(std::memory_order_acquire);
    const unsigned int result =
        read != nullptr ? read(m_handle, static_cast<unsigned long>(address), buffer, static_cast<unsigned int>(length))
                        : kNoTransferFunction;
    // The top bit marks a failure: 0x83001007 is negative as a signed value and throws, while 0
    // passes. kNoTransferFunction has that bit too, so a missing function takes the same path.
    if (static_cast<int32_t>(result) < 0) GenApi_Transport_ErrorMsgNew(false, address, result);
}

void VN_GenApi_Transport::GenApi_Transport_Write_Camera(const void* buffer, int64_t address, int64_t length) {
    const WriteBootstrapRegsTransport_t write = s_writeCamera.load(std::memory_order_acquire);
    const unsigned int result = write != nullptr ? write(m_handle, static_cast<unsigned long>(address), buffer,
                                                         static_cast<unsigned int>(length))
                                                 : kNoTransferFunction;
    if (static_cast<int32_t>(result) < 0) GenApi_Transport_ErrorMsgNew(true, address, result);
}

// ---- grabber route ------------------------------------------------------------

void VN_GenApi_Transport::ReadGrabber(void* buffer, int64_t address, int64_t length) {
    // Only the low 32 bits count, so 0xA0000028 and its sign-extended form 0xFFFFFFFFA0000028 name
    // the same register: space 2, offset 0x28.
    const uint32_t logical = Low32(address);
    if (logical == 0) return;
    if (!IsValid(logical)) GenApi_Transport_ErrorMsg(false, logical, TRANSPORT_STATUS_BAD_ADDRESS);
    const uint32_t offset = OffsetOf(logical);
    switch (SpaceOf(logical)) {
    case SPACE_DEBUG: GenApi_Transport_Read_FG(buffer, offset, length); return;
    case SPACE_HARDWARE: GenApi_Transport_Read_HW_FG(buffer, offset, length); return;
    case SPACE_VIRTUAL: GenApi_Transport_Read_Virtual_FG(buffer, offset, length); return;
    case SPACE_EXTERNAL: GenApi_Transport_Read_External_Port_FG(buffer, offset, length); return;
    // Spaces 1, 3, 5 and 7 end here. The message carries the address without bit 31: 0x90000010 is
    // reported as 0x10000010.
    default: GenApi_Transport_ErrorMsg(false, logical & ~kValidBit, TRANSPORT_STATUS_BAD_ADDRESS);
    }
}

bool VN_GenApi_Transport::WriteGrabber(const void* buffer, int64_t address, int64_t length) {
    const uint32_t logical = Low32(address);
    // The false result keeps WriteRouted from calling a reflector for a write that did not happen.
    if (logical == 0) return false;
    if (!IsValid(logical)) GenApi_Transport_ErrorMsg(true, logical, TRANSPORT_STATUS_BAD_ADDRESS);
    const uint32_t offset = OffsetOf(logical);
    switch (SpaceOf(logical)) {
    case SPACE_DEBUG: GenApi_Transport_Write_FG(buffer, offset, length); break;
    case SPACE_HARDWARE: GenApi_Transport_Write_HW_FG(buffer, offset, length); break;
    case SPACE_VIRTUAL: GenApi_Transport_Write_Virtual_FG(buffer, offset, length); break;
    case SPACE_EXTERNAL: GenApi_Transport_Write_External_Port_FG(buffer, offset, length); break;
    default: GenApi_Transport_ErrorMsg(true, logical & ~kValidBit, TRANSPORT_STATUS_BAD_ADDRESS);
    }
    // True for the external space as well, so a reflector installed there is still called.
    return true;
}

void VN_GenApi_Transport::GenApi_Transport_Read_FG(void* buffer, uint32_t offset, int64_t length) {
    // Same image as the virtual space with a tighter bound: 4 bytes at 0x10FFFC end at 0x110000
    // and are refused here, yet accepted through the virtual space.
    if (!Fits(offset, length, kDebugSpaceEnd)) GenApi_Transport_ErrorMsg(false, offset, TRANSPORT_STATUS_BAD_ADDRESS);
    GenApi_Transport_Read_Virtual_FG(buffer, offset, length);
}

void VN_GenApi_Transport::GenApi_Transport_Write_FG(const void* buffer, uint32_t offset, int64_t length) {
    if (!Fits(offset, length, kDebugSpaceEnd)) GenApi_Transport_ErrorMsg(true, offset, TRANSPORT_STATUS_BAD_ADDRESS);
    GenApi_Transport_Write_Virtual_FG(buffer, offset, length);
}

void VN_GenApi_Transport::GenApi_Transport_Read_Virtual_FG(void* buffer, uint32_t offset, int64_t length) {
    // The error call does not return, so the code below can rely on a range that lies within the
    // image.
    if (!Fits(offset, length, kVirtualImageSize))
        GenApi_Transport_ErrorMsg(false, offset, TRANSPORT_STATUS_BAD_ADDRESS);
    // An indirect read: channel and register come from image words written earlier. The call's
    // status is not used, so the caller gets 0 if the call leaves `value` alone, and at most 4
    // bytes are copied.
    if (offset == kSpeedControlData) {
        uint32_t value = 0;
        VNHW_SpeedControlReadReg(m_handleInfo->hwHandle, ImageWord(kSpeedControlChannel),
                                 ImageWord(kSpeedControlRegister), &value);
        std::memcpy(buffer, &value, WordBytes(length));
        return;
    }
    // The page less one is the camera index, and the filter index comes from the same page, so
    // each camera has its own selection. On other link types the offset falls through to the plain
    // copy.
    if (const uint32_t page = FilterPageOf(offset); page != 0 && IsCameraLinkHS()) {
        uint32_t value = 0;
        StreamControlCLHS::imageAcquisitionFilterReadValue(m_handleInfo->hwHandle, page - 1,
                                                           ImageWord(page * kPageSize + kFilterIndexInPage), &value);
        std::memcpy(buffer, &value, WordBytes(length));
        return;
    }
    CopyFromImage(buffer, offset, static_cast<size_t>(length));
}

void VN_GenApi_Transport::GenApi_Transport_Write_Virtual_FG(const void* buffer, uint32_t offset, int64_t length) {
    if (!Fits(offset, length, kVirtualImageSize)) GenApi_Transport_ErrorMsg(true, offset, TRANSPORT_STATUS_BAD_ADDRESS);
    // The value goes to the hardware and is not kept in the image; a later read of this offset
    // asks the hardware again.
    if (offset == kSpeedControlData) {
        VNHW_SpeedControlWriteReg(m_handleInfo->hwHandle, ImageWord(kSpeedControlChannel),
                                  ImageWord(kSpeedControlRegister), PortFirstWord(buffer, length));
        return;
    }
    // There is no return here: after the reset the written bytes are also stored in the image. The
    // start offset alone decides, so a longer write that begins lower and covers this register
    // does not reset.
    if (offset == kPulseMessageReset) VNHW_PulseMessageControllerReset(m_handleInfo->hwHandle);
    // As on the read side, the filter index must already be in the camera's page; the value itself
    // bypasses the image.
    if (const uint32_t page = FilterPageOf(offset); page != 0 && IsCameraLinkHS()) {
        StreamControlCLHS::imageAcquisitionFilterWriteValue(m_handleInfo->hwHandle, page - 1,
                                                            ImageWord(page * kPageSize + kFilterIndexInPage),
                                                            PortFirstWord(buffer, length));
        return;
    }
    CopyToImage(offset, buffer, static_cast<size_t>(length));
    // A per-camera access reads the selector again after any write of it.
    m_handleInfo->NoteVirtualImageWrite(offset, length);
}
