#pragma once

// The 32-bit values of the GenICam Pixel Format Naming Convention (PFNC) for
// every PFNC format the library names. A value is
//   bits 24-31  0x01 mono, 0x02 colour
//   bits 16-23  bits per pixel
//   bits 0-15   the format's id in the convention

#include <cstdint>
#include <string>

#include "VNFGLibExport.h"

struct PfncFormat {
    const char* name;  // as the convention writes it ("Mono10p", "BGRa12", "YCbCr601_422_8")
    int64_t value;
};

// Every format, in the convention's id order.
VNFG_API const PfncFormat* PfncFormats(size_t* count);

// The value of the format whose name equals `name` ignoring case; -1 when
// the library knows no such format.
VNFG_API int64_t PfncValue(const std::string& name);
