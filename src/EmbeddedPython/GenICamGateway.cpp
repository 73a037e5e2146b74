/*
 * Carries out the feature reads and writes of scripts, for grabber and camera handles alike. Both
 * directions first ask the feature's descriptor for its interface type, which then picks the
 * conversion between Python value and raw bytes. Each library call has a gate pass of its own, and
 * conversions stay outside it because they may run script code. Library failures and refused
 * values travel as VNPyException; GetValue and SetValue turn them into a status tuple, while the
 * other access methods let them out.
 */
#include "GenICamGateway.h"

#include <Python.h>

#include <boost/python/errors.hpp>

#include "EmbPyLogger.h"
#include "FeatureValue.h"
#include "VNFGLibParameterQueries.h"
#include "VNFGLibParameters.h"
#include "VNPyException.h"

VNEMBPY_BIND_LOGGER();

namespace {

// The minimum of four characters keeps the two pairs of underscores from overlapping: "___" does
// not match, "____" does.
bool IsDunderName(const std::string& name) {
    return name.size() >= 4 && name.compare(0, 2, "__") == 0 && name.compare(name.size() - 2, 2, "__") == 0;
}

// Sets the Python error first and then throws the exception that tells Boost.Python an error is
// already pending, so the script sees a real AttributeError. Needs the interpreter's lock.
[[noreturn]] void RaiseAttributeError(const std::string& name) {
    PyErr_SetString(PyExc_AttributeError, name.c_str());
    throw boost::python::error_already_set();
}

}  // namespace

template <class Tag>
VN_GENICAM_GW<Tag>::VN_GENICAM_GW(uint32_t handle) : m_handle(handle) {
    VNEMBPY_SCRIPT_LOG(Poco::Message::PRIO_DEBUG, "-- created, 'm_handle' is 0x%08X --", m_handle);
}

// The grabber library's calls chosen by the tag.
FGSTATUS GatewayDescriptor(FGHANDLE_TAG, uint32_t handle, const char* name, const NodeDescriptor** descriptor) {
    return VN_GetGrabberParameterDescriptor(handle, name, descriptor);
}
FGSTATUS GatewayDescriptor(CAMHANDLE_TAG, uint32_t handle, const char* name, const NodeDescriptor** descriptor) {
    return VN_GetCameraParameterDescriptor(handle, name, descriptor);
}
FGSTATUS GatewayGetValue(FGHANDLE_TAG, uint32_t handle, const char* name, void* buffer) {
    return VNFG_GetGrabberValue(handle, name, buffer);
}
FGSTATUS GatewayGetValue(CAMHANDLE_TAG, uint32_t handle, const char* name, void* buffer) {
    return VNFG_GetCameraValue(handle, name, buffer);
}
FGSTATUS GatewaySetValue(FGHANDLE_TAG, uint32_t handle, const char* name, const void* buffer) {
    return VNFG_SetGrabberValue(handle, name, buffer);
}
FGSTATUS GatewaySetValue(CAMHANDLE_TAG, uint32_t handle, const char* name, const void* buffer) {
    return VNFG_SetCameraValue(handle, name, buffer);
}

template <class Tag>
FGSTATUS VN_GENICAM_GW<Tag>::VNFG_GetGenICamParameterDescriptor(const char* name,
                                                                const NodeDescriptor** descriptor) const {
    // Tag() is an empty object that only selects the overload at compile time. The pass ends as
    // soon as the library call returns, before the status is looked at.
    return InHostCall([&] { return GatewayDescriptor(Tag(), m_handle, name, descriptor); });
}
template <class Tag>
FGSTATUS VN_GENICAM_GW<Tag>::VNFG_GetValue(const char* name, void* buffer) const {
    return InHostCall([&] { return GatewayGetValue(Tag(), m_handle, name, buffer); });
}
template <class Tag>
FGSTATUS VN_GENICAM_GW<Tag>::VNFG_SetValue(const char* name, const void* buffer) const {
    return InHostCall([&] { return GatewaySetValue(Tag(), m_handle, name, buffer); });
}

template <class Tag>
int32_t VN_GENICAM_GW<Tag>::InterfaceTypeOf(const std::string& name) const {
    const NodeDescriptor* descriptor = nullptr;
    const FGSTATUS status = VNFG_GetGenICamParameterDescriptor(name.c_str(), &descriptor);
    if (status != FGSTATUS_OK) throw VNPyException(status);
    // A success status without a descriptor is treated as a failure too, since the next line
    // dereferences the pointer.
    if (descriptor == nullptr) throw VNPyException(FGSTATUS_UNKNOWN_ERROR);
    return descriptor->interfaceType;
}

template <class Tag>
boost::python::object VN_GENICAM_GW<Tag>::GetItemOrAttr(const std::string& name) const {
    const int32_t type = InterfaceTypeOf(name);
    // The type is checked before the read because the buffer has a fixed 16 bytes: a String
    // feature is turned away here and never gets to write its text into it.
    if (!IsReadableFeatureType(type)) throw_error();
    FeatureReadBuffer buffer;
    const FGSTATUS status = VNFG_GetValue(name.c_str(), buffer.bytes);
    if (status != FGSTATUS_OK) {
        VNEMBPY_SCRIPT_LOG(Poco::Message::PRIO_ERROR, "GetValue() failed with status 0x%X",
                           static_cast<unsigned>(status));
        throw VNPyException(status);
    }
    return FeatureObjectOf(type, buffer);
}

template <class Tag>
void VN_GENICAM_GW<Tag>::SetItemOrAttr(const std::string& name, const boost::python::object& value) const {
    // The type lookup runs before the conversion, so an unknown name reports the library's status
    // even when the value would not convert either. The bytes stay in a local because the setter
    // reads them through a bare pointer.
    const std::string bytes = FeatureBytesOf(InterfaceTypeOf(name), value);
    const FGSTATUS status = VNFG_SetValue(name.c_str(), bytes.data());
    if (status != FGSTATUS_OK) throw VNPyException(status);
}

template <class Tag>
boost::python::object VN_GENICAM_GW<Tag>::GetAttr(const std::string& name) const {
    // Only attribute access has this check. The same name given as a subscript or to GetValue goes
    // on to the library as an ordinary feature name.
    if (IsDunderName(name)) RaiseAttributeError(name);
    return GetItemOrAttr(name);
}

template <class Tag>
void VN_GENICAM_GW<Tag>::SetAttr(const std::string& name, const boost::python::object& value) const {
    if (IsDunderName(name)) RaiseAttributeError(name);
    SetItemOrAttr(name, value);
}

template <class Tag>
boost::python::tuple VN_GENICAM_GW<Tag>::GetValue(const std::string& name) const {
    // Only VNPyException becomes a tuple. A Python error raised while the result object is made,
    // such as a failed allocation, passes through as error_already_set and reaches the script as
    // an exception.
    try {
        boost::python::object value = GetItemOrAttr(name);
        return boost::python::make_tuple(static_cast<unsigned>(FGSTATUS_OK), value);
    } catch (const VNPyException& e) {
        VNEMBPY_SCRIPT_LOG(Poco::Message::PRIO_ERROR, "__getitem__ throws VNPyException: %s", e.what());
        return boost::python::make_tuple(static_cast<unsigned>(e.Status()), boost::python::object());
    }
}

template <class Tag>
boost::python::tuple VN_GENICAM_GW<Tag>::SetValue(const std::string& name, const boost::python::object& value) const {
    // A value that does not fit is reported the same way as a failed write: the text "abc" for an
    // Integer feature returns FGSTATUS_UNSUPPORTED_PARAMETER_TYPE in the tuple, and nothing is
    // written.
    try {
        SetItemOrAttr(name, value);
        return boost::python::make_tuple(static_cast<unsigned>(FGSTATUS_OK));
    } catch (const VNPyException& e) {
        VNEMBPY_SCRIPT_LOG(Poco::Message::PRIO_ERROR, "__setitem__ throws VNPyException: %s", e.what());
        return boost::python::make_tuple(static_cast<unsigned>(e.Status()));
    }
}

// The member templates are defined in this source file and the header declares both instances
// extern, so these two lines provide the code that other files link to. A further tag needs its
// own line here, an extern line in the header and an overload of each of the three Gateway
// functions.
template class VN_GENICAM_GW<FGHANDLE_TAG>;
template class VN_GENICAM_GW<CAMHANDLE_TAG>;
