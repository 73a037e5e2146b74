/*
 * Overlays a board's own JSON fragment on the device descriptor. ReadDeviceEmbeddedJSON is the
 * entry point: it first tries an override file and turns to the flash controller only when that
 * file can't be read. The text is logged line by line, parsed, and merged into the descriptor at
 * top level. Nothing is merged until the parse has succeeded.
 */
#include "VNHWEmbeddedDescriptor.h"

#include <json/json.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "FlashController.h"
#include "Internal/VNHWLibLogger.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLoggerScope.h"
#include "VNRegularFile.h"

VNHWLIB_BIND_UNIT_LOGGER();

namespace {

constexpr size_t MAX_PATH_LENGTH = 4096;
constexpr const char* RULER =
    "=================================================================================================================="
    "=====";

std::string OverrideFilePath(const std::string& folder, const char* name) {
    char path[MAX_PATH_LENGTH];
    // snprintf returns the length the whole path would need, so a result of 4096 or more means it
    // was cut short. An empty string is returned then, which ReadWholeFile takes as no file.
    const int written = std::snprintf(path, sizeof path, "%s/%s_emb.json", folder.c_str(), name != nullptr ? name : "");
    if (written < 0 || static_cast<size_t>(written) >= sizeof path) return std::string();
    return path;
}

bool ReadWholeFile(const std::string& path, std::string& text) {
    return !path.empty() && VORN::ReadRegularFile(path, &text);
}

// Strips carriage returns at both ends, as getline leaves one behind on CRLF text: "a\r" becomes
// "a", and "\r" alone becomes an empty string.
std::string Trimmed(const std::string& line) {
    const size_t first = line.find_first_not_of('\r');
    if (first == std::string::npos) return std::string();
    const size_t last = line.find_last_not_of('\r');
    return line.substr(first, last - first + 1);
}

void LogText(const std::string& text) {
    VNLOG(Poco::Message::PRIO_INFORMATION,
          "======================================== Embedded JSON: "
          "===============================================================");
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) VNLOG(Poco::Message::PRIO_INFORMATION, "%s", Trimmed(line).c_str());
    VNLOG(Poco::Message::PRIO_INFORMATION, "%s", RULER);
}

}  // namespace

VNHWSTATUS ReadDeviceEmbeddedJSON(VNHW_HANDLE_STRUCT& device, const std::string& folder, const char* name) {
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     Poco::Message::PRIO_INFORMATION, nullptr);
    const std::string path = OverrideFilePath(folder, name);
    std::string text;
    if (ReadWholeFile(path, text)) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "File '%s' found and will be used instead of the embedded JSON",
              path.c_str());
    } else if (device.flashController) {
        device.flashController->GetEmbeddedJsonFromFlash(text);
    }
    // An override file that is readable but empty also ends here: the flash is not asked in its
    // place.
    if (text.empty()) {
        VNLOG_SCOPE_EXIT(scope, scope.priority, "Returning HW_OK, embedded JSON not found or empty");
        return HW_OK;
    }
    LogText(text);

    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value fragment;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &fragment, &errors) || !fragment.isObject()) {
        // Text such as [1,2] parses without an error message but is no object, so the log gets its
        // own wording.
        if (errors.empty()) errors = "the embedded JSON is not an object";
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning HW_INVALID_JSON_FILE, Couldn't parse embedded JSON string: '%s'", errors.c_str());
        return HW_INVALID_JSON_FILE;
    }

    if (!device.descriptor) device.descriptor = std::make_shared<Json::Value>(Json::objectValue);
    for (const std::string& member : fragment.getMemberNames()) (*device.descriptor)[member] = fragment[member];
    VNLOG_SCOPE_EXIT(scope, scope.priority, "Returning HW_OK, embedded JSON applied");
    return HW_OK;
}
