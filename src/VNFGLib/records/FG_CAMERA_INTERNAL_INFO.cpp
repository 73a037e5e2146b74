#include "records/FG_CAMERA_INTERNAL_INFO.h"

#include <cstring>

#include "core/LibraryInit.h"

void FG_CAMERA_INTERNAL_INFO::Close() {
    opened = false;
    lastErrorDescription.clear();
    lastErrorDetail.clear();
}

void FG_CAMERA_INTERNAL_INFO::Reset() {
    Close();
    cameraHandle = INVALID_CAMERA_HANDLE;
    connectionLost = 0;
    lostSyncCount = 0;
    frameSeen = 0;
    parameterCallback.Set(nullptr, nullptr);
    std::memset(&info, 0, sizeof info);
    info.version = 1;
    // 0 without interrupt sharing, 0xFF with it.
    info.masterLink = static_cast<uint8_t>(0 - VNFGLib_InternalParameters().interruptSharing);
}
