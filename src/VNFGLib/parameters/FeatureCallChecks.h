#pragma once

// The handle checks of the feature calls, which turn a handle into the
// (grabber index, camera index) address of the parameter core.

#include <cstdint>

#include "FGStatus.h"

struct FG_HANDLE_INFO;

struct GrabberFeatureAddress {
    FG_HANDLE_INFO* record = nullptr;
    uint8_t grabberIndex = 0;
    uint8_t cameraIndex = 255;
};

// A grabber call: the grabber must be open (FGSTATUS_UNKNOWN_HANDLE, logged)
// and its node map ready (FGSTATUS_XML_FILE_NOT_LOADED, not logged). Camera
// part 0 addresses the grabber itself (camera index 255), camera c below N
// the grabber's feature on behalf of camera c (camera index c + N); any other
// camera part is FGSTATUS_UNKNOWN_HANDLE.
FGSTATUS ResolveGrabberCall(uint32_t handle, GrabberFeatureAddress& address);

struct CameraFeatureAddress {
    FG_HANDLE_INFO* record = nullptr;
    uint8_t grabberIndex = 0;
    uint8_t cameraIndex = 0;
};

// A camera call: a camera of an open grabber that is present, open and
// connected (FGSTATUS_UNKNOWN_HANDLE, FGSTATUS_CAMERA_NOT_OPENED,
// FGSTATUS_CAMERA_NOT_CONNECTED, each logged).
FGSTATUS ResolveCameraCall(uint32_t handle, CameraFeatureAddress& address);

// Every feature call names its feature: false, with an error record naming
// the call, for a null name (the call then refuses with
// FGSTATUS_INVALID_VALUE or its failure value).
bool FeatureNameGiven(const char* name, const char* call);
