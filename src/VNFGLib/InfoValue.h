#pragma once

// The holder through which an information query hands a typed value to a
// caller's buffer, and the type codes of information values (codes 1 to 13
// follow the GenTL standard's information data types).

#include <cstdint>

#include "VNFGLibExport.h"
#include "VNResult.h"

typedef enum _VN_DATA_TYPE : int32_t {
    VN_DATA_TYPE_UNKNOWN = 0,
    VN_DATA_TYPE_STRING = 1,      // 256 bytes
    VN_DATA_TYPE_STRINGLIST = 2,  // 256 bytes
    VN_DATA_TYPE_INT16 = 3,       // 2
    VN_DATA_TYPE_UINT16 = 4,      // 2
    VN_DATA_TYPE_INT32 = 5,       // 4
    VN_DATA_TYPE_UINT32 = 6,      // 4
    VN_DATA_TYPE_INT64 = 7,       // 8
    VN_DATA_TYPE_UINT64 = 8,      // 8
    VN_DATA_TYPE_FLOAT64 = 9,     // 8
    VN_DATA_TYPE_PTR = 10,        // 8
    VN_DATA_TYPE_BOOL8 = 11,      // 1
    VN_DATA_TYPE_SIZET = 12,      // 8
    VN_DATA_TYPE_BUFFER = 13,     // 256
    VN_DATA_TYPE_STREAM_HANDLE = 1001,
    VN_DATA_TYPE_CAMERA_HANDLE = 1002,
} VN_DATA_TYPE;

// Size argument meaning "the type's default size".
constexpr unsigned long VN_DATA_DEFAULT_SIZE = ~0UL;

// Three caller-owned pointers: the value's storage, the caller's size
// variable (in: capacity, out: size needed) and type variable (out). Any may
// be null.
//
//     int64_t value = 0;
//     unsigned long size = sizeof value;
//     VN_DATA_TYPE type;
//     InfoValue holder(&value, &size, &type);
//     holder.setValue(&source, VN_DATA_TYPE_INT64, VN_DATA_DEFAULT_SIZE);
class VNFG_API InfoValue {
public:
    InfoValue(void* value, unsigned long* size, VN_DATA_TYPE* type) : m_value(value), m_size(size), m_type(type) {}

    // Copies the held value out to `destination`. 0; 0x83003007 for a type
    // outside 1 to 13; 0x83003017 when the caller's capacity is below the
    // size needed (which is stored in the size variable). The type is stored
    // in the type variable in every case.
    VN_RESULT getValue(void* destination, VN_DATA_TYPE type, unsigned long size);
    // Copies a value from `source` into the held storage; results as above.
    VN_RESULT setValue(const void* source, VN_DATA_TYPE type, unsigned long size);

private:
    VN_RESULT Resolve(VN_DATA_TYPE type, unsigned long size, unsigned long& needed);

    void* m_value;
    unsigned long* m_size;
    VN_DATA_TYPE* m_type;
};
