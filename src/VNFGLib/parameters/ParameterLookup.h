#pragma once

// What the read and write paths share: where a feature address leads, which
// node context an access uses, the camera selection of per-camera grabber
// features, the last-error fields and the once-only log sets.

#include <mutex>
#include <set>
#include <string>

#include "FGStatus.h"
#include "GenApi.h"
#include "parameters/VN_NodeContext.h"

struct FG_HANDLE_INFO;
class VN_NODES;

// Where a (grabber index, camera index) pair leads.
struct FeatureAddress {
    FG_HANDLE_INFO& record;
    uint8_t grabberIndex;
    uint8_t cameraIndex;
    // The grabber's camera count N.
    uint32_t cameraCount;
    // A camera's own feature (camera index below N).
    bool cameraCase;
    // The node collection searched.
    VN_NODES& nodes;

    // A grabber feature read or written on behalf of a camera.
    bool OnBehalfOfCamera() const { return !cameraCase && cameraIndex < 2 * cameraCount; }
    uint32_t SelectedCamera() const { return cameraIndex - cameraCount; }
    const char* Owner() const { return cameraCase ? "camera" : "grabber"; }
};

FeatureAddress ResolveFeature(uint8_t grabberIndex, uint8_t cameraIndex);

// Finds the node of `name` in the address's node collection (secondary map
// first, then the primary; null when absent) and the context an access of it
// uses: the one stored under the name; else a new one when the node exists
// and is a feature; else the context `fallback` gives (asked only then: it
// is a function-local static). GenICam exceptions pass to the caller.
VN_NodeContext& LookUpFeature(FeatureAddress& address, const char* name, GenApi::INode*& node,
                              VN_NodeContext& (*fallback)());

// Stores a GenICam exception's description and full text in the last-error
// fields of the camera (camera case) or the grabber.
void StoreLastError(FeatureAddress& address, const GenICam::GenericException& e);
void StoreGrabberLastError(FG_HANDLE_INFO& record, const GenICam::GenericException& e);

// True the first time `name` is offered to `names`.
class OnceNames {
public:
    bool First(const std::string& name) {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_names.insert(name).second;
    }

private:
    std::mutex m_lock;
    std::set<std::string> m_names;
};

// Sets "CameraSelector" to the camera a per-camera grabber feature is
// accessed for, holding the grabber's selector lock in `lock` until the
// access is done. `verb` is "Getting" or "Setting". FGSTATUS_UNKNOWN_ERROR
// when the grabber has no integer "CameraSelector" (logged once per feature
// name in `missing`). GenICam exceptions pass to the caller.
FGSTATUS SelectCameraFor(FeatureAddress& address, const VN_NodeContext& context, const char* name, const char* verb,
                         bool verifyRead, bool ignoreCacheRead, bool verifyWrite, OnceNames& missing,
                         std::unique_lock<std::recursive_mutex>& lock);

// Logs a per-feature line through the file's logger: at debug level for a
// traced feature, at trace level otherwise.
#define VNLOG_TRACED(context, fmt, ...)                           \
    do {                                                          \
        if ((context).descriptor.isTraced)                        \
            VNLOG(Poco::Message::PRIO_DEBUG, fmt, ##__VA_ARGS__); \
        else                                                      \
            VNLOG(Poco::Message::PRIO_TRACE, fmt, ##__VA_ARGS__); \
    } while (0)
