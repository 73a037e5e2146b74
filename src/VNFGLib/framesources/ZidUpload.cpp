// Uploading colour-distortion correction coefficients from a text file into
// the grabber, when the grabber feature "ColorDistortionCorrectionUploadFile"
// is written.

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "VNFGLibBoardAccess.h"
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
// The load mode in which the grabber advances the index itself.
constexpr int64_t kSequentialLoad = 1;

uint32_t FixedPoint(float coefficient) {
    const float scaled = std::trunc(kFractionScale * coefficient);
    return static_cast<uint32_t>(static_cast<int32_t>(scaled)) & kCoefficientMask;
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
    std::ifstream file(path);
    if (!file) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Wasn't able to load ZID debug file: %s", path.c_str());
        return FGSTATUS_UNKNOWN_ERROR;
    }
    const bool indexed = mode != kSequentialLoad;
    uint32_t index = 0;
    if (indexed) {
        uint32_t size = sizeof index;
        const FGSTATUS read = VNFG_GrabberReadReg(grabber, kCoefficientIndexRegister, &index, &size);
        if (read != FGSTATUS_OK) return read;
    }
    std::string line;
    while (std::getline(file, line)) {
        const float coefficient = static_cast<float>(std::strtod(line.c_str(), nullptr));
        if (indexed) {
            const FGSTATUS written = WriteRegister(grabber, kCoefficientIndexRegister, index++);
            if (written != FGSTATUS_OK) return written;
        }
        const FGSTATUS written = WriteRegister(grabber, kCoefficientValueRegister, FixedPoint(coefficient));
        if (written != FGSTATUS_OK) return written;
    }
    return FGSTATUS_OK;
}
