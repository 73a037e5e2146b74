/*
 * Walks a GenApi node map and drops the cached value of node after node, containing failures at
 * two levels: a node whose invalidation throws is logged and counted, while a GenICam exception
 * from listing the nodes or reading a name ends the walk. The error limit is a constant of the
 * file, so a later change of the setting does not reach a running process. The texts of exceptions
 * that end a walk are remembered across calls.
 */
#include "parameters/NodeInvalidation.h"

#include "VNSettings.h"
#include "core/FGLibLogger.h"
#include "parameters/ParameterLookup.h"

VNFG_BIND_UNIT_LOGGER("XMLParameters");

namespace {

uint32_t ReadBreakLimit() {
    uint32_t limit = 10;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG,
                              "XML_Parameters.InvalidateBreakAfterErrors", limit, 10, true,
                              "Maximum number of errors in single NODES::_Invalidate() call after which this function "
                              "will break");
    return limit;
}

const uint32_t s_breakAfterErrors = ReadBreakLimit();

}  // namespace

void InvalidateAllNodes(const GenApi::CNodeMapRef* map) {
    // Never destroyed: threads still in the library use it while the process exits.
    static OnceNames& s_reported = *new OnceNames;
    if (map == nullptr || map->_Ptr == nullptr) return;
    try {
        GenApi::NodeList_t nodes;
        map->_GetNodes(nodes);
        uint32_t errors = 0;
        for (GenApi::INode* node : nodes) {
            // Read outside the inner try, so an exception here ends the whole walk instead of
            // counting as one failed node.
            const GenICam::gcstring name = node->GetName(false);
            try {
                node->InvalidateNode();
            } catch (const GenICam::GenericException& e) {
                VNLOG(Poco::Message::PRIO_ERROR, "Couldn't invalidate node '%s'. GenICam::GenericException::what(): %s",
                      name.c_str(), e.what());
                ++errors;
            }
            // With a limit of 10 the tenth failure returns here, and the nodes not yet reached
            // keep their cached values.
            if (errors >= s_breakAfterErrors) {
                VNLOG(Poco::Message::PRIO_ERROR,
                      "The maximum number of errors %d has been reached, NodeList traverse will now break",
                      static_cast<int>(s_breakAfterErrors));
                return;
            }
        }
    } catch (const GenICam::GenericException& e) {
        if (s_reported.First(e.what()))
            VNLOG(Poco::Message::PRIO_ERROR, "once per ex.what(): GenICam::GenericException::what(): %s", e.what());
    } catch (...) {
    }
}
