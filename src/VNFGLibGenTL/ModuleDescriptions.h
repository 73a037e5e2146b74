#pragma once

// The producer's own GenICam descriptions of its system and buffer modules,
// served through a read-only register window of each module's port.

#include <cstdint>
#include <string>

#include "GenTL.h"

// The address at which a description window begins.
constexpr uint64_t kDescriptionWindowAddress = 0x88888888;

// One description: its bytes and the file name its URL gives.
struct DescriptionWindow {
    const std::string& data;
    const char* fileName;

    uint64_t getXmlAddress() const { return kDescriptionWindowAddress; }
    uint64_t getXmlSize() const { return data.size(); }
    // "Local:<file>;<address>;<size>", hexadecimal in lower case.
    std::string getXmlUrl() const;
    // Copies from the window; an address outside gives GC_ERR_INVALID_ADDRESS.
    GC_ERROR ReadPort(uint64_t address, void* buffer, size_t* size) const;
};

// The system description, a GenICam XML text.
const std::string& SystemDescriptionXml();
// The buffer description, a ZIP archive with the one entry "VN_TLBufferGenTL.xml".
const std::string& BufferDescriptionZip();

DescriptionWindow SystemDescription();
DescriptionWindow BufferDescription();
