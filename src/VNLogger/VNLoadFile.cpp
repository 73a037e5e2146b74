#include "VNLoadFile.h"

#include <cerrno>
#include <new>

#include "VNRegularFile.h"

uint32_t Load_File_As_String(std::string path, std::string* out) {
    // Only a regular file is read: a folder's "size" is no byte count, and a
    // FIFO or device would block the reader.
    std::string text;
    try {
        if (!VORN::ReadRegularFile(path, &text))
            return errno == EINVAL ? VN_LOADFILE_READ_FAILED
                                   : (errno == ENOMEM ? VN_LOADFILE_NO_MEMORY : VN_LOADFILE_CANNOT_OPEN);
    } catch (const std::bad_alloc&) {
        return VN_LOADFILE_NO_MEMORY;
    }
    if (out != nullptr) out->swap(text);
    return VN_LOADFILE_SUCCESS;
}
