// A plug-in with all three hooks; the first marks the record it is given.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "VNFGCameraInfo.h"

extern "C" {

__attribute__((visibility("default"))) bool VNFGCAMERA_INFO2_Update(VNFGCAMERA_INFO2* info) {
    std::strcpy(info->deviceUserID, "from the test plug-in");
    return true;
}

__attribute__((visibility("default"))) bool VNFGCAMERA_XML_Path_Update(VNFGCAMERA_INFO2*, char*, size_t) {
    return false;
}

__attribute__((visibility("default"))) bool VNFGCAMERA_XML_Content_Update(VNFGCAMERA_INFO2*, const char*, size_t,
                                                                          uint8_t, char*, size_t*, uint8_t*) {
    return false;
}
}
