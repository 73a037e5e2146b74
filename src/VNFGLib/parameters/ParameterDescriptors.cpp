// Descriptors, enumeration entries and selectors of features by name.

#include "parameters/ParameterDescriptors.h"

#include "core/FGLibLogger.h"
#include "parameters/ParameterAccess.h"
#include "parameters/ParameterLookup.h"
#include "parameters/VN_NODES.h"
#include "parameters/VN_NodeContext.h"
#include "records/FG_HANDLE_INFO.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

VN_NodeContext* GetParameterVN_NodeContext(uint8_t iFGhand, uint8_t iCMhand, const std::string& name) {
    // The two indices choose the node collection, and the name is then looked up only there: a
    // camera feature is not searched for in the grabber's map.
    FeatureAddress address = ResolveFeature(iFGhand, iCMhand);
    return address.nodes.FindNodeContext(name);
}

FGSTATUS GetNodeDescriptor(uint8_t iFGhand, uint8_t iCMhand, const std::string& name,
                           const NodeDescriptor** descriptor) {
    *descriptor = nullptr;
    FeatureAddress address = ResolveFeature(iFGhand, iCMhand);
    const VN_NodeContext* context = address.nodes.FindNodeContext(name);
    if (context == nullptr) {
        // A miss is logged at debug level here, whereas the copying overload below logs it as an
        // error.
        VNLOG(Poco::Message::PRIO_DEBUG, "Parameter '%s' of '%s' N %u:%u  wasn't found in xml file", name.c_str(),
              address.Owner(), iFGhand, iCMhand);
        return FGSTATUS_WRONG_PARAMETER_NAME;
    }
    *descriptor = &context->descriptor;
    // The caller now points into the context held by the node collection and must not use the
    // pointer beyond that context's life. The other overload hands out a copy for callers that
    // need to keep the descriptor.
    return FGSTATUS_OK;
}

FGSTATUS GetNodeDescriptor(uint8_t iFGhand, uint8_t iCMhand, const std::string& name, NodeDescriptor* descriptor) {
    FeatureAddress address = ResolveFeature(iFGhand, iCMhand);
    const VN_NodeContext* context = address.nodes.FindNodeContext(name);
    if (context == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "Failed: Parameter '%s' of '%s' N %u:%u  wasn't found in xml file",
              name.c_str(), address.Owner(), iFGhand, iCMhand);
        return FGSTATUS_WRONG_PARAMETER_NAME;
    }
    *descriptor = context->descriptor;
    return FGSTATUS_OK;
}

std::string EnumEntryFullName(const NodeDescriptor& /*enumeration*/, const GenApi::CNodePtr& entry) {
    // This is the unqualified name; the enumeration passed in has no influence on the result.
    return std::string(entry->GetName(false).c_str());
}

FGSTATUS GetEnumParameterDefinition(uint8_t iFGhand, uint8_t iCMhand, const char* name,
                                    EnumParameterDefinition& definition) {
    FeatureAddress address = ResolveFeature(iFGhand, iCMhand);
    // A std::string must not be built from a null pointer, so a null name is turned into an empty
    // one and goes through the normal lookup.
    const std::string key(name != nullptr ? name : "");
    try {
        // In the camera case InitNodeContext yields a reference, so the context cannot be null;
        // for a grabber the lookup may find nothing, which the check below catches.
        VN_NodeContext* context =
            address.cameraCase ? &address.nodes.InitNodeContext(key) : address.nodes.FindNodeContext(key);
        GenApi::INode* node = address.nodes._GetNode(key.c_str());
        // Both are needed: the node tells the interface type, the context holds the list of
        // entries.
        if (node == nullptr || context == nullptr) {
            VNLOG(Poco::Message::PRIO_ERROR, "Parameter '%s' of '%s' N %u:%u  wasn't found in xml file", key.c_str(),
                  address.Owner(), iFGhand, iCMhand);
            return FGSTATUS_WRONG_PARAMETER_NAME;
        }
        // Tested before anything is stored, so a feature of another type leaves the definition
        // untouched.
        if (node->GetPrincipalInterfaceType() != GenApi::intfIEnumeration) return FGSTATUS_WRONG_PARAMETER_TYPE;
        for (GenApi::INode* entryNode : context->entryNodes) {
            GenApi::CEnumEntryPtr entry(entryNode);
            // A listed node that is no enumeration entry is passed over without failing the call.
            if (!entry.IsValid()) continue;
            // Keyed by the numeric value, so calling again refreshes entries instead of doubling
            // them. If two entries both have the value 1, they share one slot and the later one's
            // names remain.
            EnumParameterDefinition::Entry& stored = definition.entries[entry->GetValue()];
            stored.value = entry->GetValue();
            stored.symbolic = entry->GetSymbolic().c_str();
            stored.displayName = entryNode->GetDisplayName().c_str();
        }
        return FGSTATUS_OK;
    } catch (const GenICam::GenericException& e) {
        StoreLastError(address, e);
        VNLOG(Poco::Message::PRIO_DEBUG, "Failed for %s parameter \"%s\": %s", address.Owner(), key.c_str(),
              e.GetDescription());
        return FGSTATUS_GENICAM_EXCEPTION;
    } catch (...) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Failed for \"%s\": Unknown error", key.c_str());
        return FGSTATUS_UNKNOWN_ERROR;
    }
}

FGSTATUS GetValueSelector(uint8_t iFGhand, uint8_t iCMhand, const VORN::kcstring& name, VORN::kcstring& selectorName,
                          int64_t* selectorValue) {
    FeatureAddress address = ResolveFeature(iFGhand, iCMhand);
    // This lookup and the selector query below are not wrapped in a try block, so their GenICam
    // exceptions reach the caller; only the final value read reports them as a status.
    GenApi::INode* node = address.nodes._GetNode(name.c_str());
    if (node == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR,
              "GetValueSelector failed: Parameter '%s' of '%s' N %u:%u  wasn't found in xml file", name.c_str(),
              address.Owner(), iFGhand, iCMhand);
        return FGSTATUS_WRONG_PARAMETER_NAME;
    }
    GenApi::CSelectorPtr selector(node);
    if (!selector.IsValid()) return FGSTATUS_NO_SELECTOR;
    GenApi::FeatureList_t selecting;
    selector->GetSelectingFeatures(selecting);
    // A feature that offers the selector interface but is selected by nothing gives the same
    // status as one without the interface.
    if (selecting.empty()) return FGSTATUS_NO_SELECTOR;
    // Only the first selecting feature is reported: with two selectors in the list, the second is
    // neither named nor read.
    const GenICam::gcstring selectingName = selecting.front()->GetNode()->GetName(false);
    // Assigned before the value is read, so the name stays available to the caller even when that
    // read fails.
    selectorName = VORN::kcstring(selectingName.c_str());
    if (selectorValue == nullptr) return FGSTATUS_OK;
    // The value is 8 bytes wide and may come from an Integer, Enumeration or Boolean selector. A
    // Float selector is refused with FGSTATUS_WRONG_PARAMETER_TYPE instead of leaving the bits of
    // a double in the integer.
    return GetParameterValue(iFGhand, iCMhand, selectingName.c_str(),
                             FeatureValue{selectorValue, sizeof *selectorValue, kIntegerInterfaces}, nullptr, nullptr);
}
