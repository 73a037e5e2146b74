/*
 * Turns a grabber index, a camera index and a feature name into the node and context an access
 * works on, and points the grabber's camera selector at the right camera. An access resolves its
 * address first, looks the feature up in the node collection that address gives, and selects a
 * camera only where the feature needs it; a GenICam error is stored in the record the address
 * leads to. The last known selector value is kept in the grabber's record, used under the selector
 * lock, and counts only while the selector's write counter has not moved.
 */
#include "parameters/ParameterLookup.h"

#include <algorithm>

#include "core/FGLibLogger.h"
#include "parameters/VN_NODES.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"

VNFG_BIND_UNIT_LOGGER("XMLParameters");

namespace {

constexpr const char* kCameraSelector = "CameraSelector";

// Keeps the selector's value for the next access while its register saw exactly `writes` writes.
void RememberCameraSelector(FG_HANDLE_INFO& record, int64_t value, uint64_t writes) {
    // A write that came in between has moved the counter, so the value may already be stale and is
    // not kept.
    if (record.cameraSelectorWrites.load() != writes) return;
    record.cameraSelectorKnown = true;
    record.cameraSelectorValue = value;
    record.cameraSelectorWritesSeen = writes;
}

}  // namespace

// With 4 cameras, index 2 leads to camera 2's own nodes, index 6 to the grabber's nodes on behalf
// of camera 2, and 255 to the grabber's nodes for no camera. The grabber index is used unchecked,
// so callers must pass a valid one.
FeatureAddress ResolveFeature(uint8_t grabberIndex, uint8_t cameraIndex) {
    FG_HANDLE_INFO& record = FG_HANDLES[grabberIndex];
    const uint32_t count = std::min<uint32_t>(record.info.maxCameras, VN_MAX_CAMERAS);
    const bool cameraCase = cameraIndex < count;
    VN_NODES& nodes = cameraCase ? record.cameras[cameraIndex].nodes : record.nodes;
    return FeatureAddress{record, grabberIndex, cameraIndex, count, cameraCase, nodes};
}

VN_NodeContext& LookUpFeature(FeatureAddress& address, const char* name, GenApi::INode*& node,
                              VN_NodeContext& (*fallback)()) {
    VN_NODES& nodes = address.nodes;
    VN_NodeContext* context = nodes.FindNodeContext(name);
    // A context bound to the node a lookup would find spares the lookup.
    if (context != nullptr && (node = nodes.BoundNode(*context)) != nullptr) return *context;
    const std::string key(name);
    // A stored context without a bound node still needs this lookup. The node can come out null
    // beside a valid context, so callers must test the node.
    node = nodes._GetNode(key);
    if (context != nullptr) return *context;
    if (node != nullptr && node->IsFeature()) return nodes.InitNodeContext(key, node);
    return fallback();
}

void StoreGrabberLastError(FG_HANDLE_INFO& record, const GenICam::GenericException& e) {
    record.lastError = e.GetDescription();
    record.lastErrorFull = e.what();
}

void StoreLastError(FeatureAddress& address, const GenICam::GenericException& e) {
    // An access on behalf of a camera is no camera case: its error goes to the grabber.
    if (!address.cameraCase) {
        StoreGrabberLastError(address.record, e);
        return;
    }
    FG_CAMERA_INTERNAL_INFO& camera = address.record.cameras[address.cameraIndex];
    camera.lastErrorDescription = e.GetDescription();
    camera.lastErrorDetail = e.what();
}

FGSTATUS SelectCameraFor(FeatureAddress& address, const VN_NodeContext& context, const char* name, const char* verb,
                         bool verifyRead, bool ignoreCacheRead, bool verifyWrite, OnceNames& missing,
                         std::unique_lock<std::recursive_mutex>& lock) {
    // Handed to the caller's lock object, so the selection stays protected after this function
    // returns.
    lock = std::unique_lock<std::recursive_mutex>(address.record.cameraSelectorLock);
    FG_HANDLE_INFO& record = address.record;
    // Needs an index of at least the camera count, as OnBehalfOfCamera ensures: 6 - 4 selects
    // camera 2, while a smaller index would wrap around.
    const int64_t wanted = address.SelectedCamera();
    // A selector that nobody wrote since this lock last read or wrote it is known.
    const uint64_t writes = record.cameraSelectorWrites.load();
    if (record.cameraSelectorKnown && record.cameraSelectorWritesSeen == writes &&
        record.cameraSelectorValue == wanted) {
        if (context.descriptor.isTraced)
            VNLOG(Poco::Message::PRIO_DEBUG, "%s parameter '%s' of '%s' N %u:%u - 'CameraSelector' is currently %ld",
                  verb, name, address.Owner(), address.grabberIndex, address.cameraIndex, static_cast<long>(wanted));
        return FGSTATUS_OK;
    }
    // Cleared before the node calls below, which may throw, so that a failed read or write leaves
    // nothing remembered.
    record.cameraSelectorKnown = false;
    // The selector's context, when it has one bound to the node, spares the
    // node map's lookup.
    VN_NODES& nodes = address.record.nodes;
    const VN_NodeContext* selectorContext = nodes.FindNodeContext(kCameraSelector);
    GenApi::INode* selectorNode = selectorContext != nullptr ? nodes.BoundNode(*selectorContext) : nullptr;
    GenApi::CIntegerPtr selector = selectorNode != nullptr ? selectorNode : nodes._GetNode(kCameraSelector);
    // Invalid when the node is absent and also when it is not an integer.
    if (!selector.IsValid()) {
        if (missing.First(name))
            VNLOG(Poco::Message::PRIO_ERROR,
                  "%s parameter '%s' of '%s' N %u:%u: could not retrieve 'CameraSelector' node", verb, name,
                  address.Owner(), address.grabberIndex, address.cameraIndex);
        return FGSTATUS_UNKNOWN_ERROR;
    }
    const int64_t current = selector->GetValue(verifyRead, ignoreCacheRead);
    if (current == wanted) {
        if (context.descriptor.isTraced)
            VNLOG(Poco::Message::PRIO_DEBUG, "%s parameter '%s' of '%s' N %u:%u - 'CameraSelector' is currently %ld",
                  verb, name, address.Owner(), address.grabberIndex, address.cameraIndex, static_cast<long>(current));
        RememberCameraSelector(record, current, writes);
        return FGSTATUS_OK;
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "%s parameter '%s' of '%s' N %u:%u - changing 'CameraSelector' from %ld to %ld",
          verb, name, address.Owner(), address.grabberIndex, address.cameraIndex, static_cast<long>(current),
          static_cast<long>(wanted));
    // From a counter of 7, this write alone gives 8 and the value is kept; a second writer makes
    // it 9, and 8 no longer matches.
    const uint64_t before = record.cameraSelectorWrites.load();
    selector->SetValue(wanted, verifyWrite);
    // Known only when this write was the one write since: another writer leaves it to be read again.
    RememberCameraSelector(record, wanted, before + 1);
    return FGSTATUS_OK;
}
