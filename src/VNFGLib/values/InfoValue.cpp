/*
 * Copies one typed value out of or into the memory behind m_value. Both calls first let Resolve
 * report the type and settle the size, and copy only when it succeeds.
 */
#include "InfoValue.h"

#include <cstring>

#include "core/StatusCodes.h"

namespace {

unsigned long DefaultSize(VN_DATA_TYPE type) {
    switch (type) {
    case VN_DATA_TYPE_INT16:
    case VN_DATA_TYPE_UINT16: return 2;
    case VN_DATA_TYPE_INT32:
    case VN_DATA_TYPE_UINT32: return 4;
    case VN_DATA_TYPE_INT64:
    case VN_DATA_TYPE_UINT64:
    case VN_DATA_TYPE_FLOAT64:
    case VN_DATA_TYPE_PTR:
    case VN_DATA_TYPE_SIZET: return 8;
    case VN_DATA_TYPE_BOOL8: return 1;
    default: return 256;  // strings, string lists and buffers
    }
}

}  // namespace

VN_RESULT InfoValue::Resolve(VN_DATA_TYPE type, unsigned long size, unsigned long& needed) {
    if (m_type != nullptr) *m_type = type;
    // Relies on the enum's order, with STRING first and BUFFER last among the accepted types.
    if (type < VN_DATA_TYPE_STRING || type > VN_DATA_TYPE_BUFFER) return VN_RESULT_INVALID_DATA_TYPE;
    needed = size == VN_DATA_DEFAULT_SIZE ? DefaultSize(type) : size;
    if (m_size != nullptr) {
        const unsigned long capacity = *m_size;
        *m_size = needed;
        // Compares the capacity saved before the overwrite: an INT32 with capacity 2 fails and
        // leaves 4 in *m_size.
        if (capacity < needed) return VN_RESULT_BUFFER_TOO_SMALL;
    }
    return VN_RESULT_OK;
}

VN_RESULT InfoValue::getValue(void* destination, VN_DATA_TYPE type, unsigned long size) {
    unsigned long needed = 0;
    const VN_RESULT result = Resolve(type, size, needed);
    if (result != VN_RESULT_OK) return result;
    // A null on either side skips the copy but still returns OK, which serves as a size query.
    if (destination != nullptr && m_value != nullptr) std::memcpy(destination, m_value, needed);
    return VN_RESULT_OK;
}

VN_RESULT InfoValue::setValue(const void* source, VN_DATA_TYPE type, unsigned long size) {
    unsigned long needed = 0;
    const VN_RESULT result = Resolve(type, size, needed);
    if (result != VN_RESULT_OK) return result;
    if (source != nullptr && m_value != nullptr) std::memcpy(m_value, source, needed);
    return VN_RESULT_OK;
}
