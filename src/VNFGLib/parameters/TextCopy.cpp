/*
 * Hands a string to a C caller, either in a newly allocated block or in the caller's own buffer.
 */
#include "parameters/TextCopy.h"

#include <cstdlib>
#include <cstring>

FGSTATUS AllocateText(const std::string& text, char** out) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) return FGSTATUS_MEMORY_ERROR;
    std::memcpy(copy, text.c_str(), text.size() + 1);
    *out = copy;
    return FGSTATUS_OK;
}

FGSTATUS CopyText(const std::string& text, char* buffer, uint32_t* size) {
    const uint32_t needed = static_cast<uint32_t>(text.size() + 1);
    if (buffer == nullptr) {
        *size = needed;
        return FGSTATUS_OK;
    }
    if (!IsUsablePointer(buffer)) return FGSTATUS_INVALID_VALUE;
    // Read before *size is overwritten: the same variable brings the capacity in and takes the
    // needed length out.
    const uint32_t capacity = *size;
    *size = needed;
    if (capacity < needed) return FGSTATUS_BUFFER_TOO_SMALL;
    std::memcpy(buffer, text.c_str(), needed);
    return FGSTATUS_OK;
}
