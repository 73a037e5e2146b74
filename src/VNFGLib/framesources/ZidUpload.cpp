// Uploading colour-distortion correction coefficients from a text file into
// the grabber, when the grabber feature "ColorDistortionCorrectionUploadFile"
// is written.

#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "VNFGLibBoardAccess.h"
#include "VNRegularFile.h"
#include "core/FGLibLogger.h"
#include "framesources/FrameSources.h"
#include "parameters/GrabberValues.h"
#include "records/Handles.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// The grabber's correction registers: the index of the coefficient written
// next, and its value, a signed fixed-point number with 8 fraction bits in
// the low 17 bits.
constexpr uint64_t kCoefficientIndexRegister = 0xA0500084;
constexpr uint64_t kCoefficientValueRegister = 0xA0500088;
constexpr uint32_t kCoefficientMask = 0x1FFFF;
constexpr float kFractionScale = 256.0f;
// The scaled values the 17 bits hold.
constexpr float kLowestScaled = -65536.0f;
constexpr float kHighestScaled = 65535.0f;
// The load mode in which the grabber advances the index itself.
constexpr int64_t kSequentialLoad = 1;

// The coefficient in the register's fixed point; false when the register
// cannot hold it (out of range, not a number).
bool FixedPoint(float coefficient, uint32_t& value) {
    const float scaled = std::trunc(kFractionScale * coefficient);
    if (!(scaled >= kLowestScaled && scaled <= kHighestScaled)) return false;
    value = static_cast<uint32_t>(static_cast<int32_t>(scaled)) & kCoefficientMask;
    return true;
}

FGSTATUS WriteRegister(FGHANDLE grabber, uint64_t address, uint32_t value) {
    uint32_t size = sizeof value;
    return VNFG_GrabberWriteReg(grabber, address, &value, &size);
}

}  // namespace

FGSTATUS DebugZIDFromFile(FGHANDLE grabber) {
    if (DecodeGrabberHandle(grabber) == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    const int64_t mode = GetGrabberValueEnum(grabber, "ColorDistortionCorrectionLoadMode");
    std::string path;
    GetGrabberValueString(grabber, "ColorDistortionCorrectionUrl", path);
    std::string text;
    if (!VORN::ReadRegularFile(path, &text)) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Wasn't able to load ZID debug file: %s (%s)", path.c_str(),
              VORN::RegularFileErrorText(errno));
        return FGSTATUS_UNKNOWN_ERROR;
    }
    std::istringstream file(text);
    const bool indexed = mode != kSequentialLoad;
    uint32_t index = 0;
    if (indexed) {
        uint32_t size = sizeof index;
        const FGSTATUS read = VNFG_GrabberReadReg(grabber, kCoefficientIndexRegister, &index, &size);
        if (read != FGSTATUS_OK) return read;
    }
    // The whole file is checked before the first write: a coefficient the
    // register cannot hold leaves the grabber's table as it was.
    std::vector<uint32_t> values;
    std::string line;
    while (std::getline(file, line)) {
        const float coefficient = static_cast<float>(std::strtod(line.c_str(), nullptr));
        uint32_t value = 0;
        if (!FixedPoint(coefficient, value)) {
            VNLOG(Poco::Message::PRIO_ERROR, "Coefficient '%s' of line %zu of %s is outside [-256, 256)", line.c_str(),
                  values.size() + 1, path.c_str());
            VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
            return FGSTATUS_INVALID_VALUE;
        }
        values.push_back(value);
    }
    for (const uint32_t value : values) {
        if (indexed) {
            const FGSTATUS written = WriteRegister(grabber, kCoefficientIndexRegister, index++);
            if (written != FGSTATUS_OK) return written;
        }
        const FGSTATUS written = WriteRegister(grabber, kCoefficientValueRegister, value);
        if (written != FGSTATUS_OK) return written;
    }
    return FGSTATUS_OK;
}
