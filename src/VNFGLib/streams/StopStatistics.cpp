/*
 * Turns a fixed list of grabber counters into one block of text for a camera handle.
 * PostStopStatisticsText walks the list and asks CounterLine for each entry, which checks that the
 * name exists and that its node can be read before CounterValue fetches the number. A counter that
 * fails a check still yields a line saying why, so the block keeps the same number of lines
 * whatever the grabber offers.
 */
#include "streams/StopStatistics.h"

#include <cstdint>
#include <cstdio>

#include "NodeDescriptor.h"
#include "VNFGLibParameterQueries.h"
#include "parameters/GrabberValues.h"
#include "parameters/ParameterLookup.h"
#include "parameters/VN_NODES.h"
#include "records/Handles.h"

namespace {

constexpr const char* kCounters[] = {
    "DropFrameCounter", "CRCErrorCounter",      "RXPacketCounter",      "DropPacketCounter",
    "RXFrameCounter",   "OutOfOrderPackets",    "OverflowCounter",      "DropStreamIdCounter",
    "FEC_RXPackets",    "FEC_CorrectedPackets", "FEC_CorruptedPackets",
};
constexpr int kCounterIndent = 16;

std::string CounterValue(CAMHANDLE camera, const std::string& name) {
    const int64_t value = GetGrabberValueInt(camera, name.c_str());
    // INT64_MAX serves as the mark for a value that could not be had, so it is never printed as a
    // number.
    if (value == INT64_MAX) return name + ": INVALID_INT_PARAMETER_VALUE\n";
    return name + ": " + std::to_string(value) + "\n";
}

std::string CounterLine(CAMHANDLE camera, const std::string& name) {
    const NodeDescriptor* descriptor = nullptr;
    const FGSTATUS status = VN_GetGrabberParameterDescriptor(camera, name.c_str(), &descriptor);
    if (status == FGSTATUS_WRONG_PARAMETER_NAME) return name + " parameter not found in XML 'Root' node's sub-tree\n";
    // Only an unknown name ends the query here; after another failure the value is still tried,
    // without the access checks below.
    if (status != FGSTATUS_OK || descriptor == nullptr) return CounterValue(camera, name);
    // The access is asked of the node, under its map's lock: the descriptor's
    // flags are rewritten by value-change callbacks on other threads (the
    // monitor thread's refreshes while a camera stops).
    GenApi::EAccessMode access = GenApi::NA;
    // A missing node or a GenICam exception leaves the access at NA, which is then reported as not
    // available.
    try {
        VN_NODES& nodes = ResolveFeature(static_cast<uint8_t>(GrabberIndexOfHandle(camera)), 255).nodes;
        if (GenApi::INode* node = nodes._GetNode(name.c_str())) access = node->GetAccessMode();
    } catch (const GenICam::GenericException&) {
    }
    if (!GenApi::IsAvailable(access)) return name + " parameter is currently not available\n";
    if (!GenApi::IsReadable(access)) return name + " parameter is currently not readable\n";
    return CounterValue(camera, name);
}

}  // namespace

std::string PostStopStatisticsText(CAMHANDLE camera) {
    char handle[16];
    std::snprintf(handle, sizeof handle, "%x", camera);
    std::string text = std::string(" ------ Post Camera 0x") + handle + " Stop statistics: ------\n";
    for (const char* name : kCounters) text += std::string(kCounterIndent, '\t') + CounterLine(camera, name);
    return text + " --- End of Post CameraStop statistics: ---";
}
