// The library calls of the producer: initialisation and close, the last
// error and the producer's own information.

#include <climits>
#include <cstdlib>
#include <cstring>

#include "CallImplementations.h"
#include "GrabberDiscoveries.h"
#include "InfoAnswer.h"
#include "InfoCalls.h"
#include "ProducerExit.h"
#include "ProducerState.h"
#include "SystemModule.h"
#include "VNLogger.h"
#include "VNModulePath.h"
#include "VNVersion.h"

VNLOGGER_BIND_FILE();

namespace {

// The loaded module's own file, as the dynamic loader found it.
std::string ModulePath() {
    const std::string loaded = get_this_path();
    char resolved[PATH_MAX];
    if (!loaded.empty() && realpath(loaded.c_str(), resolved) != nullptr) return resolved;
    return loaded;
}

InfoAnswer ProducerInfo(TL_INFO_CMD command) {
    switch (command) {
    case TL_INFO_ID: return InfoAnswer::String("GenTL_1.5");
    case TL_INFO_VENDOR: return InfoAnswer::String("VORN Instruments Ltd.");
    case TL_INFO_MODEL: return InfoAnswer::String("GenTL Producer");
    case TL_INFO_VERSION: return InfoAnswer::String(VN_VERSION_TEXT);
    case TL_INFO_TLTYPE: return InfoAnswer::String("Mixed");
    case TL_INFO_NAME: return InfoAnswer::String("VNFGLibGenTL.cti");
    case TL_INFO_PATHNAME: return InfoAnswer::String(ModulePath());
    case TL_INFO_DISPLAYNAME: return InfoAnswer::String("VORN Instruments GenTL Producer");
    case TL_INFO_CHAR_ENCODING: return InfoAnswer::Number(INFO_DATATYPE_INT32, TL_CHAR_ENCODING_ASCII);
    case TL_INFO_GENTL_VER_MAJOR: return InfoAnswer::Number(INFO_DATATYPE_UINT32, 1);
    case TL_INFO_GENTL_VER_MINOR: return InfoAnswer::Number(INFO_DATATYPE_UINT32, 5);
    default: return InfoAnswer();
    }
}

}  // namespace

// The system's answers are the producer's for commands 0 to 8.
InfoAnswer SystemInfo(TL_INFO_CMD command) {
    if (command > TL_INFO_CHAR_ENCODING || command < 0) return InfoAnswer();
    return ProducerInfo(command);
}

namespace gentl_impl {

GC_ERROR GCInitLib() {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter GCInitLib");
    if (TL_INIT_FLAG) GENTL_EXIT_ERROR(GC_ERR_RESOURCE_IN_USE);
    ArmProducerExit(ExitArming::AtInit);
    TL_INIT_FLAG = true;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit GCInitLib");
    return GC_ERR_SUCCESS;
}

GC_ERROR GCCloseLib() {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter GCCloseLib");
    GENTL_REQUIRE_INIT();
    gentl_impl::TLClose(GenTLSystem);
    // The grabbers' discoveries end, runs in flight within moments, and the
    // grabbers they held open close.
    EndGrabberDiscoveries();
    TL_INIT_FLAG = false;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit GCCloseLib");
    return GC_ERR_SUCCESS;
}

GC_ERROR GCGetLastError(GC_ERROR* piErrorCode, char* sErrText, size_t* piSize) {
    VNLOG(Poco::Message::PRIO_DEBUG, "Enter GCGetLastError");
    GENTL_REQUIRE_INIT();
    if (!IsValidPointer(piErrorCode) || !IsValidPointer(piSize)) return GC_ERR_INVALID_PARAMETER;
    const std::string text = GetErrorMessage();
    const size_t needed = text.size() + 1;
    // The code and text of the last failed call on this thread.
    *piErrorCode = GetErrorCode();
    if (sErrText != nullptr) {
        if (*piSize < needed) {
            *piSize = needed;
            return GC_ERR_BUFFER_TOO_SMALL;
        }
        std::memcpy(sErrText, text.c_str(), needed);
    }
    *piSize = needed;
    VNLOG(Poco::Message::PRIO_DEBUG, "Exit GCGetLastError");
    return GC_ERR_SUCCESS;
}

GC_ERROR GCGetInfo(TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter GCGetInfo, info= %d", iInfoCmd);
    GENTL_REQUIRE_INIT();
    if (!IsValidPointer(piType) || !IsValidPointer(piSize) || (pBuffer != nullptr && *piSize == 0))
        GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    const InfoAnswer answer = ProducerInfo(iInfoCmd);
    if (iInfoCmd == TL_INFO_TLTYPE)
        VNLOG(Poco::Message::PRIO_INFORMATION, "GCGetInfo - TL Type=%s", answer.text.c_str());
    // The size the caller gave, which a short numeric buffer has replaced
    // with the needed one when the failure is logged.
    const size_t given = *piSize;
    const GC_ERROR result = WriteInfo("GCGetInfo", answer, piType, pBuffer, piSize);
    if (result == GC_ERR_NOT_IMPLEMENTED) {
        VNLOG(Poco::Message::PRIO_ERROR, "info=%d", iInfoCmd);
        GENTL_EXIT_ERROR(result);
    }
    if (result == GC_ERR_BUFFER_TOO_SMALL && answer.type != INFO_DATATYPE_STRING) {
        VNLOG(Poco::Message::PRIO_ERROR, "info= %d, size=%u(expected=%u)", iInfoCmd, static_cast<unsigned>(given), 4u);
        GENTL_EXIT_ERROR(result);
    }
    if (result != GC_ERR_SUCCESS) {
        // A string that did not fit: the recorded text, then the code, as
        // every information call logs it.
        VNLOG(Poco::Message::PRIO_ERROR, "%s", GetErrorMessage().c_str());
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error ret (0x%X)", static_cast<unsigned>(result));
        return result;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit GCGetInfo, info= %d", iInfoCmd);
    return GC_ERR_SUCCESS;
}

}  // namespace gentl_impl
