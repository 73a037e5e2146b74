// Filling a stream's buffers from files: one image file, one raw file cut
// into frames, or the files of one extension in a folder. Paths are used as
// given (a relative one joined to the project folder); nothing is expanded
// or run.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <strings.h>

#include "VNFGLibFrameSources.h"
#include "VNFrameMemoryDescriptor.h"
#include "VNRegularFile.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "framesources/FrameSources.h"
#include "records/FG_HANDLE_INFO.h"
#include "simulator/SimulatorImageFile.h"
#include "streams/FGSTREAM.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// Logs the status under its name and hands it back, so that a failing check can log and leave in
// one return statement.
FGSTATUS Refused(const char* name, FGSTATUS status) {
    VNFG_LOG_EXIT_ERROR(name, status);
    return status;
}

// Logs a failed check itself, so callers just return the status. They touch `resolved` only after
// FGSTATUS_OK.
FGSTATUS CheckStream(STREAM_HANDLE handle, ResolvedStream* resolved) {
    const FGSTATUS check = ResolveStream(handle, true, resolved);
    if (check != FGSTATUS_OK) VNFG_LOG_EXIT_ERROR(StreamCheckName(check), check);
    return check;
}

// The text after the last '.' of a name; false when it has none.
bool ExtensionOf(const std::string& path, std::string* extension) {
    // A dot before the last slash belongs to a folder name: "/data.v2/frame" has no extension,
    // while "/data.v2/frame.raw" gives "raw". A name ending in a dot returns true with an empty
    // extension.
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    *extension = path.substr(dot + 1);
    return true;
}

// Case is ignored here, so "A.RAW" takes the raw path; the extension filter of LoadDirectory
// compares exactly.
bool IsRawFile(const std::string& path) {
    std::string extension;
    return ExtensionOf(path, &extension) && strcasecmp(extension.c_str(), "raw") == 0;
}

// The folder of the values file the grabber last loaded; empty when none.
std::string ProjectDirectory(const FG_HANDLE_INFO& grabber) {
    if (grabber.configurationFilePath.empty()) return {};
    return std::filesystem::path(grabber.configurationFilePath).parent_path().string();
}

struct FrameFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The raw file at `path` for reading, when it is a regular file; null with
// errno set (EINVAL for anything else, which is not waited on).
std::FILE* OpenFrameFile(const char* path) {
    const int fd = VORN::OpenRegularFile(path, O_RDONLY);
    if (fd < 0) return nullptr;
    // From here on the FILE owns the descriptor and fclose closes both. Only when fdopen fails
    // must the descriptor be closed by hand, and errno is saved because close may overwrite it.
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

}  // namespace

bool IsDirectory(const std::string& path) {
    struct stat status {};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    if (stat(path.c_str(), &status) != 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Couldn't stat path '%s'", path.c_str());
        return false;
    }
    return S_ISDIR(status.st_mode);
}

void GetFilesInDirectory(std::vector<std::string>& files, const std::string& folder) {
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) return;
    std::vector<std::string> found;
    while (const dirent* entry = readdir(directory)) {
        // Skipping names with a leading dot also drops "." and "..", which readdir may return.
        if (entry->d_name[0] == '.') continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat status {};
        // Entries whose status cannot be read are left out silently. Anything that is not a folder
        // passes, even a pipe; a raw one is turned down later by OpenFrameFile.
        if (stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) found.push_back(path);
    }
    closedir(directory);
    // readdir promises no order, so the new paths are sorted to make the fill order repeatable.
    // Paths already in `files` keep their places in front.
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
}

// `count` only reaches the log: filling goes on until the buffers or the file end. A caller asking
// for one frame can therefore get several, and must advance by `framesFilled` rather than by one.
FGSTATUS LoadSingleRawFile(STREAM_HANDLE handle, const char* path, uint32_t /*frameSize*/, int32_t firstFrame,
                           int32_t count, int* framesFilled) {
    *framesFilled = 0;
    ResolvedStream resolved;
    const FGSTATUS check = CheckStream(handle, &resolved);
    if (check != FGSTATUS_OK) return check;
    FGSTREAM& stream = *resolved.stream;
    std::unique_ptr<std::FILE, FrameFileCloser> file(OpenFrameFile(path));
    if (!file) {
        const int error = errno;
        VNLOG(Poco::Message::PRIO_ERROR, "Cannot read '%s': %s", path, VORN::RegularFileErrorText(error));
        // EINVAL means the path exists but is no regular file. Every other open error, a denied
        // permission included, is reported as not found.
        return error == EINVAL ? Refused("FGSTATUS_FILE_READ_ERROR", FGSTATUS_FILE_READ_ERROR)
                               : Refused("FGSTATUS_FILE_NOT_FOUND", FGSTATUS_FILE_NOT_FOUND);
    }
    std::fseek(file.get(), 0, SEEK_END);
    const long length = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    // A failed ftell gives -1, which is treated like an empty file: the loop does not run and the
    // call succeeds with no frame filled.
    uint64_t remaining = length > 0 ? static_cast<uint64_t>(length) : 0;
    const auto& buffers = stream.dmaStream.buffers;
    VNLOG(Poco::Message::PRIO_INFORMATION,
          "%d frames total in the stream, %d frames starting from %d will now be filled",
          static_cast<int>(buffers.size()), count, firstFrame);
    // A negative start counts as 0, and the cap at the map's size below keeps std::advance from
    // passing the end. A start beyond the last buffer thus fills nothing and still returns
    // FGSTATUS_OK.
    if (firstFrame < 0) firstFrame = 0;
    auto buffer = buffers.begin();
    std::advance(buffer, std::min<std::size_t>(static_cast<std::size_t>(firstFrame), buffers.size()));
    int written = 0;
    // With a frame size of 0 each pass would take no bytes and yet count a buffer as filled, hence
    // the last condition.
    for (; buffer != buffers.end() && remaining > 0 && stream.frameSize > 0; ++buffer) {
        // A frame of the file is the stream's frame size; what does not fit
        // the buffer is skipped, a shorter last piece leaves the rest as it was.
        const uint64_t piece = std::min<uint64_t>(remaining, stream.frameSize);
        // A missing buffer stores nothing, but its piece of the file is still skipped and counted,
        // so later buffers keep their own frames.
        uint8_t* data = buffer->second ? static_cast<uint8_t*>(buffer->second->GetBufferPtr()) : nullptr;
        const uint64_t stored = data == nullptr ? 0 : std::min<uint64_t>(piece, buffer->second->GetBufferSize());
        const std::size_t read = stored == 0 ? 0 : std::fread(data, 1, stored, file.get());
        // With 1000-byte frames and an 800-byte buffer, 800 bytes are read and the seek skips 200.
        // After a short read the || keeps fseek from running, which would clear the end-of-file
        // flag tested next. A file that ended early finishes the loop as a success; other failures
        // report the frames written so far.
        if (read != stored || std::fseek(file.get(), static_cast<long>(piece - stored), SEEK_CUR) != 0) {
            if (std::feof(file.get())) break;
            *framesFilled = written;
            return Refused("retStatus", FGSTATUS_FILE_READ_ERROR);
        }
        // The whole piece is taken off, not just the stored part, as the file position has moved
        // by that much. A 2500-byte file with 1000-byte frames gives pieces of 1000, 1000 and 500,
        // so three frames.
        remaining -= piece;
        ++written;
    }
    *framesFilled = written;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit, Returning success retStatus (0x%X)", FGSTATUS_OK);
    return FGSTATUS_OK;
}

FGSTATUS LoadSingleFile(STREAM_HANDLE handle, const char* path, uint64_t frameSize, int32_t firstFrame, int32_t count,
                        int* framesFilled) {
    *framesFilled = 0;
    const FGSTATUS status =
        IsRawFile(path)
            ? LoadSingleRawFile(handle, path, static_cast<uint32_t>(frameSize), firstFrame, count, framesFilled)
            : LoadSingleImageFile(handle, path, frameSize, firstFrame, count, framesFilled);
    if (status == FGSTATUS_OK)
        VNLOG(Poco::Message::PRIO_INFORMATION, "Exit, Returning success retStatus (0x%X)", status);
    else
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error retStatus (0x%X)", static_cast<unsigned>(status));
    return status;
}

FGSTATUS LoadDirectory(STREAM_HANDLE handle, const char* folder, const char* extension, uint32_t frameSize,
                       int32_t /*count*/, int* framesFilled) {
    *framesFilled = 0;
    ResolvedStream resolved;
    const FGSTATUS check = CheckStream(handle, &resolved);
    if (check != FGSTATUS_OK) return check;
    const int total = static_cast<int>(resolved.stream->dmaStream.buffers.size());
    VNLOG(Poco::Message::PRIO_INFORMATION, "%d frames will be now filled with '.%s' files from directory '%s'", total,
          extension, folder);
    std::vector<std::string> files;
    GetFilesInDirectory(files, folder);
    // The list holds files of every extension, so a folder with files but no matching one passes
    // this check and is refused after the first round below.
    if (files.empty()) {
        VNLOG(Poco::Message::PRIO_ERROR, "Directory '%s' is empty", folder);
        return Refused("FGSTATUS_FILE_READ_ERROR", FGSTATUS_FILE_READ_ERROR);
    }
    if (total < 1) return FGSTATUS_OK;
    FGSTATUS status = FGSTATUS_OK;
    int position = 0;
    int remaining = total;
    // Round after round through the list; a round that fills nothing ends
    // the walk, as no further round would.
    while (remaining > 0) {
        bool filledAny = false;
        for (const std::string& file : files) {
            std::string fileExtension;
            // The extension is given without its dot and compared case-sensitively: "raw" selects
            // "a.raw" but not "a.RAW".
            if (IsDirectory(file) || !ExtensionOf(file, &fileExtension) || fileExtension != extension) continue;
            int filled = 0;
            // A raw file may fill several buffers at once. With 5 buffers and one file of 3
            // frames, the first round fills positions 0 to 2 and the second fills 3 and 4.
            status = LoadSingleFile(handle, file.c_str(), frameSize, position, 1, &filled);
            // A file that fails is skipped, so one bad file does not stop the others.
            if (status != FGSTATUS_OK) {
                VNLOG(Poco::Message::PRIO_WARNING, "Couldn't load file '%s'", file.c_str());
                continue;
            }
            filledAny = filledAny || filled > 0;
            position += filled;
            remaining -= filled;
            if (remaining < 1) break;
        }
        if (!filledAny) {
            VNLOG(Poco::Message::PRIO_ERROR, "No '.%s' file of '%s' filled a frame", extension, folder);
            *framesFilled = position;
            return Refused("FGSTATUS_FILE_READ_ERROR", FGSTATUS_FILE_READ_ERROR);
        }
    }
    *framesFilled = position;
    // The outer loop is left only straight after a successful load has used up `remaining`, so the
    // status is FGSTATUS_OK here even if earlier files failed.
    return status;
}

FGSTATUS VNFG_LoadFileData(STREAM_HANDLE handle, const char* path, const char* extension, uint32_t frameCount) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    ResolvedStream resolved;
    const FGSTATUS check = CheckStream(handle, &resolved);
    if (check != FGSTATUS_OK) return check;
    FGSTREAM& stream = *resolved.stream;
    if (stream.frameSize == 0) return Refused("FGSTATUS_MEMORY_ERROR", FGSTATUS_MEMORY_ERROR);
    if (path == nullptr || *path == '\0') return Refused("FGSTATUS_FILE_NOT_FOUND", FGSTATUS_FILE_NOT_FOUND);
    std::string file = path;
    if (!std::filesystem::path(file).has_root_directory()) {
        // Without a loaded values file the project folder is empty, and joining to it leaves the
        // path relative to the process's working directory.
        const std::string project = ProjectDirectory(*resolved.grabber);
        VNLOG(Poco::Message::PRIO_WARNING, "Given path '%s' is not absolute, project's directory '%s' will be used",
              path, project.c_str());
        file = (std::filesystem::path(project) / file).string();
    }
    int filled = 0;
    if (IsDirectory(file)) {
        // A null extension becomes an empty one, which matches only names that end in a dot.
        const char* wanted = extension != nullptr ? extension : "";
        VNLOG(Poco::Message::PRIO_INFORMATION, "%d frames will be now filled with '.%s' files from folder '%s'",
              static_cast<int>(frameCount), wanted, file.c_str());
        return LoadDirectory(handle, file.c_str(), wanted, static_cast<uint32_t>(stream.frameSize),
                             static_cast<int32_t>(frameCount), &filled);
    }
    const int total = static_cast<int>(stream.dmaStream.buffers.size());
    VNLOG(Poco::Message::PRIO_INFORMATION, "%d frames will be now filled with file '%s'", total, file.c_str());
    int position = 0;
    // The same file is loaded again from its start until every buffer is filled: a raw file of 3
    // frames and 8 buffers gives loads at positions 0, 3 and 6 that fill 3, 3 and 2.
    for (int remaining = total; remaining > 0;) {
        const FGSTATUS status = LoadSingleFile(handle, file.c_str(), stream.frameSize, position, 1, &filled);
        if (status != FGSTATUS_OK) return status;
        // An empty raw file loads successfully but fills nothing; without this check `remaining`
        // would never fall and the loop would not end.
        if (filled < 1) {
            VNLOG(Poco::Message::PRIO_ERROR, "File '%s' filled no frame", file.c_str());
            return Refused("FGSTATUS_FILE_READ_ERROR", FGSTATUS_FILE_READ_ERROR);
        }
        remaining -= filled;
        position += filled;
    }
    return FGSTATUS_OK;
}
