/*
 * Turns a prepared InfoAnswer into the type, buffer and size values of an information call.
 * WriteInfo turns away unserved answers, hands strings to WriteInfoString and copies numbers
 * itself in the width InfoWidth gives. A null buffer asks only for the size. piSize is written or
 * read on every path, so callers must check it first, as IFGetInfo does.
 */
#include "InfoAnswer.h"

#include <cstring>

#include "ProducerState.h"

size_t InfoWidth(INFO_DATATYPE type) {
    switch (type) {
    case INFO_DATATYPE_BOOL8: return 1;
    case INFO_DATATYPE_INT16:
    case INFO_DATATYPE_UINT16: return 2;
    case INFO_DATATYPE_INT32:
    case INFO_DATATYPE_UINT32: return 4;
    case INFO_DATATYPE_INT64:
    case INFO_DATATYPE_UINT64:
    case INFO_DATATYPE_FLOAT64:
    case INFO_DATATYPE_PTR:
    case INFO_DATATYPE_SIZET:
    case INFO_DATATYPE_PTRDIFF: return 8;
    default: return 0;
    }
}

GC_ERROR WriteInfoString(const char* call, const std::string& text, void* pBuffer, size_t* piSize) {
    const size_t needed = text.size() + 1;
    if (pBuffer == nullptr) {
        *piSize = needed;
        return GC_ERR_SUCCESS;
    }
    if (*piSize >= needed) {
        std::memcpy(pBuffer, text.c_str(), needed);
        *piSize = needed;
        return GC_ERR_SUCCESS;
    }
    // The part that fits is copied without a terminator; the caller's size
    // stays as it was.
    const size_t given = *piSize;
    std::memcpy(pBuffer, text.data(), given);
    // A size equal to the text length lacks only the terminator and gets its own code: for
    // "Device00" (8 characters, 9 needed) a size of 8 gives GC_ERR_INVALID_PARAMETER, a size of 5
    // GC_ERR_BUFFER_TOO_SMALL.
    const bool noRoomForZero = given == text.size() || given == 0;
    std::string message = call;
    message += noRoomForZero ? " - GC_ERR_INVALID_PARAMETER: buffer size too small to contain NULL termination ("
                             : " - GC_ERR_BUFFER_TOO_SMALL: buffer length is too small to hold data (";
    message += std::to_string(given) + "/" + std::to_string(needed) + ")";
    SetErrorMessage(message);
    return noRoomForZero ? GC_ERR_INVALID_PARAMETER : GC_ERR_BUFFER_TOO_SMALL;
}

GC_ERROR WriteInfo(const char* call, const InfoAnswer& answer, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    if (!answer.served) {
        *piSize = 0;
        return GC_ERR_NOT_IMPLEMENTED;
    }
    *piType = answer.type;
    if (answer.type == INFO_DATATYPE_STRING) return WriteInfoString(call, answer.text, pBuffer, piSize);
    const size_t width = InfoWidth(answer.type);
    if (pBuffer == nullptr) {
        *piSize = width;
        return GC_ERR_SUCCESS;
    }
    // Unlike a string, a number is not copied in part: a UINT64 with a size of 4 leaves the buffer
    // untouched and reports 8.
    if (*piSize < width) {
        *piSize = width;
        return GC_ERR_BUFFER_TOO_SMALL;
    }
    // The low `width` bytes of the value, in the machine's (little-endian) order.
    std::memcpy(pBuffer, &answer.number, width);
    *piSize = width;
    return GC_ERR_SUCCESS;
}
