#pragma once

// How the string calls hand a text to their caller.

#include <cstdint>
#include <string>

#include "FGStatus.h"

// A pointer argument that may be used: neither null nor all ones.
template <class T>
bool IsUsablePointer(T* pointer) {
    return pointer != nullptr && reinterpret_cast<uintptr_t>(pointer) != ~uintptr_t{0};
}

// A copy of the text with its terminator in a block of the C allocator that
// the caller frees; FGSTATUS_MEMORY_ERROR when it cannot be allocated.
FGSTATUS AllocateText(const std::string& text, char** out);

// The copy rule of the copied strings, with L the text's length + 1: no
// buffer stores L in *size (the size query); a buffer of at least L bytes
// gets the text and its terminator, *size = L; a smaller one gets nothing,
// *size = L and FGSTATUS_BUFFER_TOO_SMALL.
FGSTATUS CopyText(const std::string& text, char* buffer, uint32_t* size);
