#pragma once

// The flash controller of an open device. Its Init makes the device's flash
// record usable (the service identifies the flash and shares the result in
// the board's "_FlashData" object; the other processes of a shared board copy
// it from there), finds where the FPGA image at flash address 0 ends, and
// reads the chain of data records stored behind it. Data records are stored
// with the bit order of every byte reversed; after reversal each is:
//
//   0        "NFDF"
//   4        reserved word
//   8        type (7: the embedded device descriptor, JSON text)
//   12       data length L
//   16       L data bytes
//   16 + L   CRC-32 of the data
//
// A record whose length does not fit in the flash, or whose CRC differs, ends
// the chain.

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AbstractHWController.h"

class FlashControllerPimpl;

// One data record read from flash.
struct FlashDataRecord {
    static constexpr uint32_t kEmbeddedDescriptor = 7;

    uint8_t header[16] = {};
    std::vector<uint8_t> data;
    uint32_t crc = 0;

    uint32_t Type() const;
};

class FlashController : public AbstractHWController {
public:
    // The device open passes a null section.
    FlashController(VNHW_HANDLE_STRUCT& device, const Json::Value& section);
    ~FlashController() override;

    // Always HW_OK; failures are logged and leave the record list short.
    VNHWSTATUS Init() override;
    void Reset() override {}
    void DeviceEnable() override {}
    void DeviceDisable() override {}

    // Reads through VNHW_ReadFlash (through the service on a shared board in
    // a client process) and, when the read succeeded and `reverse` is set,
    // reverses the bit order of every byte. A failed read leaves the buffer.
    void ReadBytesFromFlash(unsigned long address, unsigned long size, void* buffer, bool reverse);
    // The data of the first embedded-descriptor record; `text` is left as it
    // is when there is none.
    void GetEmbeddedJsonFromFlash(std::string& text) const;

    // The records read by the last Init, in flash order.
    const std::vector<FlashDataRecord>& Records() const;
    // Where the FPGA image at flash address 0 ends, as found by Init.
    uint32_t ImageSize() const;

private:
    std::unique_ptr<FlashControllerPimpl> m_pimpl;
};
