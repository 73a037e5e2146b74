#pragma once

// The register port of a grabber's node map and of the node map of a camera
// behind the grabber; the handle it is built for chooses the role.
//
// Grabber handle: the port decodes the grabber's logical addresses
// (GrabberLogicalAddress.h) and routes each access to BAR 0 of the board, to
// the port's virtual register image or to nothing. On a demo grabber
// (IsDemoGrabberProduct), whose board has no hardware, it simulates the low
// hardware registers in the image.
//
// Camera handle (any bit outside bits 16-23 set): every access goes to the
// camera over its link through the process-wide transfer functions that the
// first grabber open installs (set_transport_interfaces).
//
// Before either, an access passes the one-shot address echo (reads), the
// access rules and the reflectors (VN_GenApi_Transport_Abstract.h). Every
// failure throws (TransportErrors.h).
//
// Registers of the virtual image with behaviour of their own:
//   0x0000-0x000F  the capability record given at construction
//   0x2020/0x2024  speed-control channel and register number
//   0x2028         speed-control data: that register of that channel, through
//                  the hardware layer; nothing is stored here
//   0x3000         a write resets the board's pulse-message controller first
//   page k + 0x54  (k = 1..16; Camera Link HS grabbers only) the image
//                  acquisition filter bit of camera k - 1 at the index stored
//                  at page k + 0x50; nothing is stored here
//
// The image (0x110000 bytes) lies inside the port object: build ports on the
// heap.

#include <cstdint>
#include <mutex>

#include "VNFGLibExport.h"
#include "ports/GrabberLogicalAddress.h"
#include "ports/VN_GenApi_Transport_Abstract.h"

struct FG_HANDLE_INFO;

// A camera register transfer: handle, register address, buffer, length. A
// result that is negative as a 32-bit signed value is a failure (VN_RESULT).
typedef unsigned int (*ReadBootstrapRegsTransport_t)(unsigned int handle, unsigned long address, void* buffer,
                                                     unsigned int length);
typedef unsigned int (*WriteBootstrapRegsTransport_t)(unsigned int handle, unsigned long address, const void* buffer,
                                                      unsigned int length);

// Installs the camera transfer functions of every camera port of the process.
VNFG_API void set_transport_interfaces(ReadBootstrapRegsTransport_t read, WriteBootstrapRegsTransport_t write);

class VNFG_API VN_GenApi_Transport : public VN_GenApi_Transport_Abstract {
public:
    // Virtual image registers.
    static constexpr uint32_t kCapabilitiesOffset = 0x0000;
    static constexpr uint32_t kSpeedControlChannel = 0x2020;
    static constexpr uint32_t kSpeedControlRegister = 0x2024;
    static constexpr uint32_t kSpeedControlData = 0x2028;
    static constexpr uint32_t kPulseMessageReset = 0x3000;
    static constexpr uint32_t kFilterIndexInPage = 0x50;
    static constexpr uint32_t kFilterValueInPage = 0x54;
    // BAR 0 registers.
    static constexpr uint32_t kLineSelectorList = 0x28;  // 8 bytes
    static constexpr uint32_t kIOControllerCapabilities = 0x38;
    static constexpr uint64_t kImageProcessingCapabilities = 0x500070;
    // Boards: this product skips the start-up reads.
    static constexpr uint32_t kNoStartupReadsProductId = 0x240;
    // Demo grabbers: hardware offsets below this are simulated.
    static constexpr uint32_t kDemoSimulatedEnd = 0x200;

    // The grabber record is the one of the handle's grabber index; the
    // capability record (may be null) is copied to image offset 0. A grabber
    // port of a board other than product 0x240 logs the image-processing
    // capabilities and the line-selector list.
    VN_GenApi_Transport(unsigned int handle, FG_GENIAPI_TRANSPORT_CAPABILITIES* capabilities);
    ~VN_GenApi_Transport() override;

    GenApi::EAccessMode GetAccessMode() const override { return GenApi::RW; }
    void Read(void* buffer, int64_t address, int64_t length) override;
    void Write(const void* buffer, int64_t address, int64_t length) override;
    // Read or Write for the hardware layer: HW_OK, or HW_FAILED when they
    // throw.
    uint32_t VNHW_Read(void* buffer, int64_t address, int64_t length) override;
    uint32_t VNHW_Write(const void* buffer, int64_t address, int64_t length) override;
    void SyncHardwareAndLogicalAddresses() override {}

    bool IsCameraPort() const { return (m_handle & 0xFF00FFFF) != 0; }
    unsigned int Handle() const { return m_handle; }
    // The virtual register image, GrabberLogicalAddress::kVirtualImageSize
    // bytes.
    const uint8_t* VirtualImage() const { return m_virtualImage; }

private:
    friend void simulation_io(VN_GenApi_Transport* port, unsigned int address, unsigned int* value, bool write);

    // Read and Write without their trace records: echo, rules, reflectors,
    // then the route.
    void ReadRouted(void* buffer, int64_t address, int64_t length);
    void WriteRouted(const void* buffer, int64_t address, int64_t length);
    // Routes; each throws on failure. The grabber routes take the offset
    // within their space.
    void GenApi_Transport_Read_Camera(void* buffer, int64_t address, int64_t length);
    void GenApi_Transport_Write_Camera(const void* buffer, int64_t address, int64_t length);
    void ReadGrabber(void* buffer, int64_t address, int64_t length);
    // False when the address names nothing (logical address 0).
    bool WriteGrabber(const void* buffer, int64_t address, int64_t length);
    void GenApi_Transport_Read_FG(void* buffer, uint32_t offset, int64_t length);
    void GenApi_Transport_Write_FG(const void* buffer, uint32_t offset, int64_t length);
    void GenApi_Transport_Read_Virtual_FG(void* buffer, uint32_t offset, int64_t length);
    void GenApi_Transport_Write_Virtual_FG(const void* buffer, uint32_t offset, int64_t length);
    void GenApi_Transport_Read_HW_FG(void* buffer, uint32_t offset, int64_t length);
    void GenApi_Transport_Write_HW_FG(const void* buffer, uint32_t offset, int64_t length);
    void GenApi_Transport_Read_External_Port_FG(void* /*buffer*/, uint32_t /*offset*/, int64_t /*length*/) {}
    void GenApi_Transport_Write_External_Port_FG(const void* /*buffer*/, uint32_t /*offset*/, int64_t /*length*/) {}

    void LogStartupRegisters();
    bool IsDemoBoard() const;
    bool IsCameraLinkHS() const;
    uint32_t ImageWord(uint32_t offset) const;
    void SetImageWord(uint32_t offset, uint32_t value);
    // Bytes of the virtual image, copied under its lock: the node map (on the
    // monitor and the application threads) and the direct logical accesses
    // (the frame path on the stream-handler threads, acquisition start and
    // stop) meet on it.
    void CopyFromImage(void* to, uint32_t offset, size_t bytes) const;
    void CopyToImage(uint32_t offset, const void* from, size_t bytes);
    // The camera page whose filter value register `offset` is, 1..16, or 0.
    static uint32_t FilterPageOf(uint32_t offset);

    mutable std::mutex m_imageLock;
    alignas(8) uint8_t m_virtualImage[GrabberLogicalAddress::kVirtualImageSize] = {};
    FG_HANDLE_INFO* m_handleInfo;
    unsigned int m_handle;
};

// The simulated hardware registers of a demo grabber: one 32-bit word kept in
// the virtual image from offset 0x400 on. Hardware addresses 0x18, 0x40-0x58,
// 0x80-0x94, 0xC0-0xDC and 0x100-0x130 are spread by 1 + the image word
// 0x410, 0x404, 0x400, 0x408 and 0x40C respectively (those words are the
// simulated registers 0x10, 0x04, 0x00, 0x08 and 0x0C themselves); word index
// (address / 4) * spread + 0x100 beyond the image is ignored.
VNFG_API void simulation_io(VN_GenApi_Transport* port, unsigned int address, unsigned int* value, bool write);
