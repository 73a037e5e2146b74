// Decoding a camera's PixelFormat feature into the library's pixel code.

#include "imageproc/PixelFormatDecode.h"

#include <cctype>

#include "VNFGPixelFormat.h"
#include "core/FGLibLogger.h"
#include "imageproc/PixelFeatureAccess.h"
#include "records/CameraHandleCheck.h"
#include "records/FG_HANDLE_INFO.h"

// Translates the PixelFormat a camera reports into the library's numeric code and pixel structure.
// VNFG_DecodePixelFormat checks the handle and finds the node map, DecodeCameraPixelFormat fetches
// the node and turns exceptions into statuses, and VNLIB_DecodePixelFormat reads the value and
// searches the format list. GenICam errors raised while decoding are also kept as text in the
// grabber's record.
VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

std::string LowerCase(const std::string& text) {
    std::string lower(text);
    // The cast to unsigned char matters: std::tolower is undefined for negative values other than
    // EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The code of the first list entry named `name` (exact bytes) or, failing
// that, of the first whose value is `value`.
bool CodeOfFormat(const std::string& name, int64_t value, int64_t* code) {
    // The names get a full pass of their own, so a name match late in the list beats a value match
    // early in it. When both passes fail, code is left untouched.
    for (const PixelFormatListEntry& entry : PixelFormatList)
        if (entry.sName == name) {
            *code = entry.nCode;
            return true;
        }
    for (const PixelFormatListEntry& entry : PixelFormatList)
        if (entry.nValue == value) {
            *code = entry.nCode;
            return true;
        }
    return false;
}

}  // namespace

int VNLIB_DecodePixelFormat(GenApi::CEnumerationPtr node, _VIDEO_PIXELIF* pif, int* pNumeric, int* pCameraValue) {
    // The outputs get the code 0 first, because the reads below can throw and would otherwise
    // leave them undefined.
    if (pNumeric != nullptr) *pNumeric = 0;
    if (pif != nullptr) VNLIB_PixelFormatNumeric_2_PixelIf(0, pif);

    // The second argument makes GenApi ignore its cache, so the value comes from the camera; the
    // entry below is read the same way.
    const int64_t cameraValue = node->GetIntValue(false, true);
    if (pCameraValue != nullptr) *pCameraValue = static_cast<int>(cameraValue);
    int64_t numeric = cameraValue;
    GenApi::IEnumEntry* entry = node->GetCurrentEntry(false, true);
    if (entry != nullptr) {
        const std::string symbolic = entry->GetSymbolic().c_str();
        // The comparison is exact, so a list name must be in lower case to match. For an unknown
        // format numeric keeps the camera's raw value, which is then decoded like a code, and the
        // call still returns 0.
        if (!CodeOfFormat(LowerCase(symbolic), cameraValue, &numeric))
            VNLOG(Poco::Message::PRIO_ERROR, "Camera PixelFormat '%s' (0x%llX) is not a known pixel format",
                  symbolic.c_str(), static_cast<unsigned long long>(cameraValue));
    }
    if (pNumeric != nullptr) *pNumeric = static_cast<int>(numeric);
    if (pif != nullptr) VNLIB_PixelFormatNumeric_2_PixelIf(static_cast<int>(numeric), pif);
    return 0;
}

FGSTATUS DecodeCameraPixelFormat(GenApi::INodeMap* nodeMap, _VIDEO_PIXELIF* pif, int* pNumeric, int* pCameraValue,
                                 std::string* lastError, std::string* lastErrorFull) {
    // On this and the following early returns the output parameters are not touched.
    if (nodeMap == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "The camera has no node map");
        return FGSTATUS_INVALID_VALUE;
    }
    GenApi::CEnumerationPtr node;
    try {
        node = nodeMap->GetNode("PixelFormat");
    } catch (const GenICam::GenericException& e) {
        VNLOG(Poco::Message::PRIO_ERROR, "GenICam exception while fetching 'PixelFormat': %s", e.what());
        return FGSTATUS_GENICAM_EXCEPTION;
    }
    // Also catches a PixelFormat node that exists but is not an enumeration, since the typed
    // pointer is then empty.
    if (!node.IsValid()) {
        VNLOG(Poco::Message::PRIO_ERROR, "The camera has no 'PixelFormat' enumeration");
        return FGSTATUS_INVALID_VALUE;
    }
    try {
        return VNLIB_DecodePixelFormat(node, pif, pNumeric, pCameraValue) >= 0 ? FGSTATUS_OK : FGSTATUS_INVALID_VALUE;
    } catch (const GenICam::GenericException& e) {
        // The short description and the full text go to separate strings, either of which may be
        // null. This handler must precede the one for std::exception, from which GenICam's
        // exceptions derive.
        if (lastError != nullptr) *lastError = e.GetDescription();
        if (lastErrorFull != nullptr) *lastErrorFull = e.what();
        VNLOG(Poco::Message::PRIO_ERROR, "GenICam exception while decoding 'PixelFormat': %s", e.what());
        return FGSTATUS_GENICAM_EXCEPTION;
    } catch (const std::exception& e) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exception while decoding 'PixelFormat': %s", e.what());
        return FGSTATUS_INVALID_VALUE;
    } catch (...) {
        VNLOG(Poco::Message::PRIO_ERROR, "Unknown exception while decoding 'PixelFormat'");
        return FGSTATUS_INVALID_VALUE;
    }
}

FGSTATUS VNFG_DecodePixelFormat(CAMHANDLE camHandle, _VIDEO_PIXELIF* pif, int* pNumeric, int* pCameraValue) {
    CheckedCamera checked;
    const FGSTATUS status = CheckOpenCamera(camHandle, &checked);
    // The grabber pointer in checked is used only after this test. Its error strings belong to the
    // grabber, so the cameras on one board share them.
    if (status != FGSTATUS_OK) return status;
    return DecodeCameraPixelFormat(CameraNodeMap(*checked.grabber, checked.cameraIndex), pif, pNumeric, pCameraValue,
                                   &checked.grabber->lastError, &checked.grabber->lastErrorFull);
}
