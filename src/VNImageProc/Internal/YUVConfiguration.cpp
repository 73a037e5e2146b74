/*
 * Loads YUV to RGB offsets and matrices from a JSON file into one configuration shared by the
 * unit. InitializeImageProc holds a mutex while ReadYUVConfiguration parses the file and fills
 * three colour systems in place. In each, the offsets are read first, then the matrix that the
 * section's selector names. Faulty or missing entries are logged and leave the values already
 * held, so an incomplete file changes only part of the configuration.
 */
#include "YUVConfiguration.h"

#include <json/json.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <sstream>

#include "FGStatus.h"
#include "ImageProcLogger.h"
#include "VNLoadFile.h"
#include "VNModulePath.h"

VNIP_BIND_UNIT_LOGGER();

namespace {

constexpr const char* kConfigurationFile = "VN_ImageProc.JSON";

// A member of an object; a null value for anything else.
const Json::Value& Member(const Json::Value& object, const char* name) {
    // Static, so the returned reference stays valid. Lookups can be chained: a missing section
    // yields null, its members yield null too, and the readers then log them as not found.
    static const Json::Value none;
    if (!object.isObject()) return none;
    const Json::Value* member = object.find(name, name + std::char_traits<char>::length(name));
    return member != nullptr ? *member : none;
}

// Goes by the parsed type, so an offset written as 16.0 is refused although its value is whole.
bool IsJsonInteger(const Json::Value& v) { return v.type() == Json::intValue || v.type() == Json::uintValue; }

bool ReadShift(const Json::Value& shift, YUVColorSystem& system) {
    if (!shift.isArray()) {
        VNLOG(Poco::Message::PRIO_WARNING, "'YUV_Shift' not found or is not an array");
        return false;
    }
    if (shift.size() != 3) {
        VNLOG(Poco::Message::PRIO_WARNING, "'YUV_Shift' size must be exactly 3 entries, %d entries detected",
              static_cast<int>(shift.size()));
        return false;
    }
    // Entries are stored as they are checked. A fault at the last one leaves the first two in row
    // 0, while the rows derived from it keep their old values.
    for (Json::ArrayIndex k = 0; k < 3; ++k) {
        if (!IsJsonInteger(shift[k])) {
            VNLOG(Poco::Message::PRIO_ERROR, "an entry in 'YUV_Shift' is not double value");
            return false;
        }
        system.offsets[0][k] = shift[k].asInt();
    }
    // Each row serves samples two bits deeper than the row before, hence a factor of 4 per row:
    // 128 in row 0 gives 512, 2048, 8192 and 32768. Multiplying, unlike shifting the offset
    // itself, is also well defined for negative offsets.
    for (int bitness = 1; bitness < 5; ++bitness)
        for (int k = 0; k < 3; ++k) system.offsets[bitness][k] = system.offsets[0][k] * (1 << (2 * bitness));
    return true;
}

void ReadMatrix(const Json::Value& matrix, const std::string& name, YUVColorSystem& system) {
    if (!matrix.isArray()) {
        VNLOG(Poco::Message::PRIO_WARNING, "'%s' not found or is not an array", name.c_str());
        return;
    }
    if (matrix.size() != 3) {
        VNLOG(Poco::Message::PRIO_WARNING, "'%s' must be exactly 3x3 matrix", name.c_str());
        return;
    }
    // Values go straight into the system, with no rollback: a fault at row 1, column 2 leaves the
    // first five coefficients new and the other four as they were.
    for (Json::ArrayIndex r = 0; r < 3; ++r) {
        const Json::Value& row = matrix[r];
        if (!row.isArray()) {
            VNLOG(Poco::Message::PRIO_WARNING, "%d row in '%s' not found or is not an array", static_cast<int>(r),
                  name.c_str());
            return;
        }
        if (row.size() != 3) {
            VNLOG(Poco::Message::PRIO_WARNING, "%d row in '%s' has not exactly 3 entries", static_cast<int>(r),
                  name.c_str());
            return;
        }
        for (Json::ArrayIndex c = 0; c < 3; ++c) {
            // Only numbers parsed as real pass, so a coefficient of one must be written 1.0; a
            // plain 1 parses as an integer and ends the reading.
            if (row[c].type() != Json::realValue) {
                VNLOG(Poco::Message::PRIO_ERROR, "an entry in '%s' is not double value", name.c_str());
                return;
            }
            system.matrix[r][c] = row[c].asDouble();
        }
    }
}

// One colour system's section; a fault ends the section and keeps what was
// stored before it.
void ReadYUVFormatConfiguration(const Json::Value& section, YUVColorSystem& system) {
    if (!ReadShift(Member(section, "YUV_Shift"), system)) return;
    const Json::Value& selector = Member(section, "CoefficientsSelector");
    if (!selector.isString()) {
        VNLOG(Poco::Message::PRIO_WARNING, "'jsonCoefficientsSelector' not found or is not a string");
        return;
    }
    // The selector's text is itself the name of the member holding the matrix, so a section can
    // carry several matrices and switch between them by this one string.
    const std::string name = selector.asString();
    ReadMatrix(Member(section, name.c_str()), name, system);
}

// The mutex lets one caller at a time load the configuration. The flag is atomic so that
// ImageProcInitialized can read it without taking the mutex.
std::mutex initializeMutex;
std::atomic<bool> initialized{false};
YUVConfiguration activeConfiguration;

}  // namespace

// An error is returned only when the file cannot be loaded or parsed, and config is then
// untouched. Faults inside the sections are just logged, and the result is still FGSTATUS_OK.
uint32_t ReadYUVConfiguration(const std::string& path, YUVConfiguration& config) {
    std::string text;
    if (Load_File_As_String(path, &text) != VN_LOADFILE_SUCCESS) {
        VNLOG(Poco::Message::PRIO_ERROR, "Couldn't load '%s'", path.c_str());
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error VN_RESULT_IMAGEPROC_FILE_READ_ERROR (0x%X)",
              VN_RESULT_IMAGEPROC_FILE_READ_ERROR);
        return VN_RESULT_IMAGEPROC_FILE_READ_ERROR;
    }
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Couldn't parse '%s': %s", path.c_str(), errors.c_str());
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error VN_RESULT_IMAGEPROC_INVALID_CONFIG (0x%X)",
              VN_RESULT_IMAGEPROC_INVALID_CONFIG);
        return VN_RESULT_IMAGEPROC_INVALID_CONFIG;
    }
    const Json::Value& sections = Member(root, "YUV2RGB");
    ReadYUVFormatConfiguration(Member(sections, "YUV"), config.yuv);
    ReadYUVFormatConfiguration(Member(sections, "YCBCR601"), config.ycbcr601);
    ReadYUVFormatConfiguration(Member(sections, "YCBCR709"), config.ycbcr709);
    return FGSTATUS_OK;
}

const YUVConfiguration& ActiveYUVConfiguration() { return activeConfiguration; }

std::string YUVConfigurationPath() { return VN_GetCommonBinDirectory() + "/" + kConfigurationFile; }

unsigned int InitializeImageProc(VN_ImageProc_InitParameters* params, const std::string& path) {
    VNLOG_SCOPE(scope);
    // Comes before any use of m_bForceInitialize, since a record of another version need not have
    // the same layout. A null record is accepted and means an unforced call.
    if (params != nullptr && params->version != 1) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning VN_RESULT_IMAGEPROC_INVALID_CONFIG, VN_ImageProc_InitParameters with unsupported "
                         "'version' %u won't be applied",
                         params->version);
        return VN_RESULT_IMAGEPROC_INVALID_CONFIG;
    }
    std::lock_guard<std::mutex> lock(initializeMutex);
    // Tested under the lock: of two threads making the first call, the second waits, then finds
    // the flag set and does not load the file again.
    if (initialized.load()) {
        if (params == nullptr || !params->m_bForceInitialize) {
            VNLOG_SCOPE_EXIT(scope, scope.priority, "Returning FGSTATUS_OK, Already initialized");
            return FGSTATUS_OK;
        }
        VNLOG(Poco::Message::PRIO_WARNING, "Performing re-initialization forced by 'm_bForceInitialize' parameter");
    }
    // A file that cannot be read or parsed is logged; the unit still counts as
    // initialised with what it held.
    ReadYUVConfiguration(path, activeConfiguration);
    // Set only after the configuration is filled. A thread that sees true through the acquire load
    // in ImageProcInitialized therefore also sees the values of the first load.
    initialized.store(true);
    VNLOG_SCOPE_EXIT(scope, scope.priority, "Returning success FGSTATUS_OK (0x%X)", FGSTATUS_OK);
    return FGSTATUS_OK;
}

bool ImageProcInitialized() { return initialized.load(std::memory_order_acquire); }
