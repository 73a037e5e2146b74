#pragma once

// Filters with which the parameter-file loader decides, name by name, which
// grabber parameters of a set to apply in a pass; and the process-wide set of
// custom parameter names.

#include <set>
#include <string>

#include "VNFGLibExport.h"

class VN_NODES;

// Applies every parameter.
class VNFG_API ParameterApplyFilter {
public:
    virtual ~ParameterApplyFilter() = default;
    virtual bool ShouldApply(const std::string& name);
};

// Applies only the grabber's per-camera parameters: the features one of
// whose selecting features is "CameraSelector". A name in neither node map,
// a node that is no selector-aware feature or one without selecting features
// is not applied. GenICam exceptions of the lookup pass to the caller.
class VNFG_API ParameterApplyFilter_IfUnderCameraSelector : public ParameterApplyFilter {
public:
    explicit ParameterApplyFilter_IfUnderCameraSelector(VN_NODES& nodes) : m_nodes(&nodes) {}
    bool ShouldApply(const std::string& name) override;

private:
    VN_NODES* m_nodes;
};

// Names of the custom GenICam parameters, empty at load.
VNFG_API std::set<std::string>& CustomGenICamParameters();
