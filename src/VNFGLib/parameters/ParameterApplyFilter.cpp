/*
 * Answers by name whether a grabber parameter is applied: the base filter accepts everything, the
 * derived one asks GenApi which features select the named one. The set of custom names is handed
 * out by reference, so a change made through it is seen by later callers.
 */
#include "parameters/ParameterApplyFilter.h"

#include "GenApi.h"
#include "parameters/VN_NODES.h"

bool ParameterApplyFilter::ShouldApply(const std::string& /*name*/) { return true; }

bool ParameterApplyFilter_IfUnderCameraSelector::ShouldApply(const std::string& name) {
    if (!m_nodes->primary) return false;
    GenApi::CSelectorPtr selector = m_nodes->_GetNode(name.c_str());
    // A null node and a node without the selector interface both leave this pointer invalid.
    if (!selector.IsValid()) return false;
    GenApi::FeatureList_t selecting;
    selector->GetSelectingFeatures(selecting);
    for (GenApi::IValue* feature : selecting) {
        if (feature == nullptr) throw GenICam::LogicalErrorException("NULL pointer dereferenced", __FILE__, __LINE__);
        if (feature->GetNode()->GetName(false) == "CameraSelector") return true;
    }
    return false;
}

std::set<std::string>& CustomGenICamParameters() {
    // Never destroyed: threads still in the library use it while the process exits.
    static std::set<std::string>& s_names = *new std::set<std::string>;
    return s_names;
}
