#pragma once
// The port face: the transport through which register nodes reach the device.

#include "IBase.h"

namespace GenApi {

struct IPort : virtual IBase {
    virtual void Read(void* pBuffer, int64_t Address, int64_t Length) = 0;
    virtual void Write(const void* pBuffer, int64_t Address, int64_t Length) = 0;
};

}  // namespace GenApi
