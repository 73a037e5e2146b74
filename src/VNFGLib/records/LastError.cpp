#include "VNFGLibGrabber.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

std::string VNFG_GetGrabberLastErrorDescription(FGHANDLE handle) {
    const FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr) return "Unknown frame grabber handle";
    return record->lastError;
}
