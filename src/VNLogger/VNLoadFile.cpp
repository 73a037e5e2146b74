#include "VNLoadFile.h"

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <new>

uint32_t Load_File_As_String(std::string path, std::string* out) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) return VN_LOADFILE_CANNOT_OPEN;
    // A folder opens too, but its "size" is no byte count.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return VN_LOADFILE_READ_FAILED;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0) return VN_LOADFILE_READ_FAILED;
    file.seekg(0, std::ios::beg);
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<std::size_t>(size) + 1]);
    if (!buffer) return VN_LOADFILE_NO_MEMORY;
    file.read(buffer.get(), size);
    if (file.gcount() != size) return VN_LOADFILE_READ_FAILED;
    if (out != nullptr) out->assign(buffer.get(), static_cast<std::size_t>(size));
    return VN_LOADFILE_SUCCESS;
}
