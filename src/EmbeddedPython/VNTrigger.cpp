/*
 * Builds new Python objects from JSON values, choosing the conversion by trigger kind or by JSON
 * type. Whatever has no conversion becomes None instead of an error. Python objects are created
 * here, so the caller must hold the interpreter lock.
 */
#include "VNTrigger.h"

#include <Python.h>

namespace {

// The handle takes over the new reference and throws error_already_set when the pointer is null,
// so a failed Python call surfaces as a C++ exception.
boost::python::object OwnedObject(PyObject* object) { return boost::python::object(boost::python::handle<>(object)); }

boost::python::object TextObjectOf(const std::string& text) {
    return OwnedObject(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
}

}  // namespace

boost::python::object TriggerIdOf(SequenceStep::TriggerType kind, const Json::Value& id) {
    switch (kind) {
    case SequenceStep::AddressAccess:
        // The signed test comes first, so only ids above 2^63 - 1 reach the unsigned one.
        if (id.isInt64()) return OwnedObject(PyLong_FromLongLong(id.asInt64()));
        if (id.isUInt64()) return OwnedObject(PyLong_FromUnsignedLongLong(id.asUInt64()));
        return boost::python::object();
    case SequenceStep::ParameterChange:
        if (id.isString()) return TextObjectOf(id.asString());
        return boost::python::object();
    default: return boost::python::object();
    }
}

boost::python::object TriggerValueOf(const Json::Value& value) {
    switch (value.type()) {
    case Json::intValue: return OwnedObject(PyLong_FromLongLong(value.asInt64()));
    case Json::uintValue: return OwnedObject(PyLong_FromUnsignedLongLong(value.asUInt64()));
    case Json::realValue: return OwnedObject(PyFloat_FromDouble(value.asDouble()));
    case Json::stringValue: return TextObjectOf(value.asString());
    case Json::booleanValue: return OwnedObject(PyBool_FromLong(value.asBool()));
    case Json::nullValue:
    case Json::arrayValue:
    case Json::objectValue:
    default: return boost::python::object();
    }
}
