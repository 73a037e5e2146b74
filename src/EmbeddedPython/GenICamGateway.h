#pragma once

// The feature access that scripts share on the device (grabber features) and
// on camera objects (camera features): by subscript, by attribute and by the
// status-returning GetValue and SetValue. The tag chooses the grabber
// library's calls: the grabber's for FGHANDLE_TAG, the camera's for
// CAMHANDLE_TAG. The handle is not checked here; a bad one fails the first
// call that uses it.

#include <boost/python/object.hpp>
#include <boost/python/tuple.hpp>

#include <string>

#include "FGStatus.h"
#include "NodeDescriptor.h"

struct FGHANDLE_TAG {};
struct CAMHANDLE_TAG {};

template <class Tag>
class VN_GENICAM_GW {
public:
    explicit VN_GENICAM_GW(uint32_t handle);

    // The feature's value (int, bool or float); raises RuntimeError with the
    // library's status, or FGSTATUS_UNSUPPORTED_PARAMETER_TYPE for a feature
    // of another type.
    boost::python::object GetItemOrAttr(const std::string& name) const;
    // Writes the value converted to the feature's own type; raises as above,
    // before any write when the value does not fit the type.
    void SetItemOrAttr(const std::string& name, const boost::python::object& value) const;
    // As the two above, but names that begin and end with "__" raise
    // AttributeError without asking the library (copy, pickle and hasattr
    // probe such names).
    boost::python::object GetAttr(const std::string& name) const;
    void SetAttr(const std::string& name, const boost::python::object& value) const;
    // (status, value), value None on failure.
    boost::python::tuple GetValue(const std::string& name) const;
    // (status,)
    boost::python::tuple SetValue(const std::string& name, const boost::python::object& value) const;

    uint32_t Handle() const { return m_handle; }

protected:
    FGSTATUS VNFG_GetGenICamParameterDescriptor(const char* name, const NodeDescriptor** descriptor) const;
    FGSTATUS VNFG_GetValue(const char* name, void* buffer) const;
    FGSTATUS VNFG_SetValue(const char* name, const void* buffer) const;

    uint32_t m_handle;

private:
    int32_t InterfaceTypeOf(const std::string& name) const;
};

// A camera's features, from its CAMHANDLE.
class VNPyCamera : public VN_GENICAM_GW<CAMHANDLE_TAG> {
public:
    explicit VNPyCamera(uint32_t handle) : VN_GENICAM_GW<CAMHANDLE_TAG>(handle) {}
};

extern template class VN_GENICAM_GW<FGHANDLE_TAG>;
extern template class VN_GENICAM_GW<CAMHANDLE_TAG>;
