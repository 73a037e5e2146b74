#pragma once

// Helpers of the grabber library's tests.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "VNFGLibTypes.h"
#include "VNSettings.h"
#include "records/GrabberTable.h"

namespace FGLibTest {

// The handle of grabber 0, the first one opened.
inline constexpr FGHANDLE kGrabber = 0x10000;

template <class T>
void SetSetting(VNSettings::FeatureType type, const char* key, T value) {
    VNSettings::Set<T>(VNSettings::SCOPE_GLOBAL, type, key, value, nullptr);
}

inline void SetTextSetting(VNSettings::FeatureType type, const char* key, const std::string& value) {
    VNSettings::Set<VORN::kcstring>(VNSettings::SCOPE_GLOBAL, type, key, VORN::kcstring(value.c_str()), nullptr);
}

// The content of the newest dump of a refused description ending in
// `ending` (".xml" or ".zip") in this process's log folder; every dump there
// is removed, so that the next call sees only newer ones.
inline std::string TakeCorruptedXmlDump(const std::string& ending) {
    const char* logs = std::getenv("VORN_ZANDREL_LOGS");
    const std::string folder = logs != nullptr ? logs : ".";
    const std::string prefix = "CorruptedXmlFile_";
    std::string newest;
    timespec newestTime{};
    if (DIR* dir = opendir(folder.c_str())) {
        std::vector<std::string> dumps;
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.compare(0, prefix.size(), prefix) == 0) dumps.push_back(folder + "/" + name);
        }
        closedir(dir);
        for (const std::string& path : dumps) {
            struct stat info {};
            const bool matches = path.size() >= ending.size() &&
                                 path.compare(path.size() - ending.size(), ending.size(), ending) == 0;
            if (matches && lstat(path.c_str(), &info) == 0 &&
                (newest.empty() || info.st_mtim.tv_sec > newestTime.tv_sec ||
                 (info.st_mtim.tv_sec == newestTime.tv_sec && info.st_mtim.tv_nsec > newestTime.tv_nsec))) {
                newest = path;
                newestTime = info.st_mtim;
            }
        }
        std::string content;
        if (!newest.empty()) {
            std::ifstream file(newest, std::ios::binary);
            content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        for (const std::string& path : dumps) unlink(path.c_str());
        return content;
    }
    return std::string();
}

// A name of this test process alone, for endpoints and lock files.
inline std::string UniqueName(const std::string& prefix) {
    const char* unique = std::getenv("VN_TEST_UNIQUE");
    return prefix + "_" + (unique != nullptr ? unique : "local");
}

// Points the library's service client at `endpoint`, with a request time-out
// short enough for the tests that expect no reply. Read when the client (and
// its first request socket) is built, so call it before the first request.
inline void UseServiceEndpoint(const std::string& endpoint, uint32_t timeoutMs = 1000) {
    SetTextSetting(VNSettings::FT_CONF, "VNServiceIpcAddress", endpoint);
    SetSetting<uint32_t>(VNSettings::FT_CONF, "VNIPC.Timeouts.Socket_REQ", timeoutMs);
}

// An open-looking grabber record in the table (no board behind it): the
// handle decoders accept it. Removed again on destruction.
class ScopedGrabberRecord {
public:
    explicit ScopedGrabberRecord(unsigned index = 0, unsigned maxCameras = 16) : m_index(index) {
        FG_HANDLE_PTRS[index].reset(new FG_HANDLE_INFO);
        record().hwHandle = VNHWHANDLE(0x100 + index);
        record().info.maxCameras = maxCameras;
    }
    ~ScopedGrabberRecord() { FG_HANDLE_PTRS[m_index].reset(); }
    ScopedGrabberRecord(const ScopedGrabberRecord&) = delete;
    ScopedGrabberRecord& operator=(const ScopedGrabberRecord&) = delete;

    FG_HANDLE_INFO& record() { return *FG_HANDLE_PTRS[m_index]; }

private:
    unsigned m_index;
};

// The internal settings file of the test's HOME as key -> value.
inline std::map<std::string, std::string> InternalSettingsFile() {
    std::map<std::string, std::string> entries;
    std::ifstream file(std::string(std::getenv("HOME")) + "/.config/VORN Instruments/internal/VNFGLib.conf");
    for (std::string line; std::getline(file, line);) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) entries[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return entries;
}

}  // namespace FGLibTest
