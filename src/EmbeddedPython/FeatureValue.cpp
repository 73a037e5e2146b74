/*
 * Turns Python values into the raw bytes a feature write takes, and filled read buffers back into
 * Python objects, with the feature's interface type choosing the conversion both ways. The writing
 * helpers use std::string as a plain byte container, so a result may hold zero bytes. Where a
 * Python call fails, the pending Python error is cleared before throw_error, which leaves the C++
 * exception as the only report. Callers hold the interpreter's lock.
 */
#include "FeatureValue.h"

#include <Python.h>

#include <cstring>

#include "VNPyException.h"

namespace {

// Integers a double holds exactly.
constexpr long long kLargestExactDoubleInteger = 1LL << 53;

// Copies the value's memory as it stands, in the machine's own byte order, so T must be trivially
// copyable.
template <class T>
std::string BytesOfPlain(T value) {
    std::string bytes(sizeof value, '\0');
    std::memcpy(&bytes[0], &value, sizeof value);
    return bytes;
}

// The value of a Python int that fits 64 signed bits; throws otherwise.
long long FeatureInt64Of(PyObject* value) {
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(value, &overflow);
    // -1 is both a valid number and the error mark, so only a pending error tells them apart. A
    // value such as 2**63 raises nothing and shows up in `overflow` alone.
    if (overflow != 0 || (number == -1 && PyErr_Occurred() != nullptr)) {
        PyErr_Clear();
        throw_error();
    }
    return number;
}

std::string FeatureBoolBytesOf(PyObject* value) {
    if (PyBool_Check(value)) return std::string(1, value == Py_True ? '\1' : '\0');
    if (PyLong_Check(value)) {
        // An int too large for 64 bits already throws here; 2 or -1 gets past this call and
        // reaches the throw at the end.
        const long long number = FeatureInt64Of(value);
        if (number == 0 || number == 1) return std::string(1, static_cast<char>(number));
    }
    throw_error();
}

std::string FeatureFloatBytesOf(PyObject* value) {
    if (PyFloat_Check(value)) return BytesOfPlain(PyFloat_AsDouble(value));
    // Python's bool is a subclass of int, so without the second test True would be written as 1.0.
    if (PyLong_Check(value) && !PyBool_Check(value)) {
        const long long number = FeatureInt64Of(value);
        // 2**53 passes, but 2**53 + 1 has no double of its own and would silently be written as a
        // neighbouring value.
        if (number >= -kLargestExactDoubleInteger && number <= kLargestExactDoubleInteger)
            return BytesOfPlain(static_cast<double>(number));
    }
    throw_error();
}

std::string FeatureTextBytesOf(PyObject* value) {
    if (!PyUnicode_Check(value)) throw_error();
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(value, &size);
    if (text == nullptr) {
        PyErr_Clear();
        throw_error();
    }
    std::string bytes(text, static_cast<std::size_t>(size));
    // A reader that stops at the first NUL would see only part of such a text.
    if (bytes.find('\0') != std::string::npos) throw_error();
    bytes.push_back('\0');
    return bytes;
}

}  // namespace

std::string FeatureBytesOf(int32_t interfaceType, const boost::python::object& value) {
    PyObject* object = value.ptr();
    switch (interfaceType) {
    case kFeatureInteger:
    case kFeatureEnumeration:
        if (!PyLong_Check(object)) throw_error();
        return BytesOfPlain(static_cast<int64_t>(FeatureInt64Of(object)));
    case kFeatureBoolean:
    case kFeatureCommand: return FeatureBoolBytesOf(object);
    case kFeatureFloat: return FeatureFloatBytesOf(object);
    case kFeatureString: return FeatureTextBytesOf(object);
    default: throw_error();
    }
}

bool IsReadableFeatureType(int32_t interfaceType) {
    return interfaceType == kFeatureInteger || interfaceType == kFeatureEnumeration ||
           interfaceType == kFeatureBoolean || interfaceType == kFeatureFloat;
}

boost::python::object FeatureObjectOf(int32_t interfaceType, const FeatureReadBuffer& buffer) {
    using boost::python::handle;
    using boost::python::object;
    switch (interfaceType) {
    case kFeatureInteger:
    case kFeatureEnumeration: {
        int64_t number = 0;
        std::memcpy(&number, buffer.bytes, sizeof number);
        // PyLong_FromLongLong returns a new reference, which handle<> takes over; on null it
        // throws Boost.Python's error_already_set.
        return object(handle<>(PyLong_FromLongLong(number)));
    }
    case kFeatureBoolean: return object(handle<>(PyBool_FromLong(buffer.bytes[0] != 0)));
    case kFeatureFloat: {
        double number = 0;
        std::memcpy(&number, buffer.bytes, sizeof number);
        return object(handle<>(PyFloat_FromDouble(number)));
    }
    default: throw_error();
    }
}
