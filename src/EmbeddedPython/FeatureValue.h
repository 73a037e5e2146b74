#pragma once

// Python values to and from the buffers of the grabber library's generic
// feature calls (VNFG_GetGrabberValue, VNFG_SetGrabberValue and their camera
// forms), chosen by the feature's GenApi interface type.

#include <boost/python/object.hpp>

#include <cstdint>
#include <string>

// The interface types of a feature descriptor that scripts can read or write.
enum FeatureInterfaceType : int32_t {
    kFeatureInteger = 2,
    kFeatureBoolean = 3,
    kFeatureCommand = 4,
    kFeatureFloat = 5,
    kFeatureString = 6,
    kFeatureEnumeration = 9,
};

// What the library writes into a read buffer: at most 8 bytes for the types
// a script can read.
struct FeatureReadBuffer {
    alignas(8) unsigned char bytes[16] = {};
};

// The bytes that the value setter reads for `value` written to a feature of
// `interfaceType`:
//   Integer, Enumeration  a signed 64-bit integer from an int (True and False
//                         count as 1 and 0)
//   Boolean, Command      one byte from a bool, or from the int 0 or 1
//   Float                 a double from a float, or from an int of at most
//                         53 bits
//   String                the text's UTF-8 bytes and a terminating NUL
// Anything else (a value out of range, a text holding NUL, another type,
// another interface type) throws VNPyException(FGSTATUS_UNSUPPORTED_PARAMETER_TYPE).
std::string FeatureBytesOf(int32_t interfaceType, const boost::python::object& value);

// Whether a feature of that type can be read by a script (Integer,
// Enumeration, Boolean, Float).
bool IsReadableFeatureType(int32_t interfaceType);

// The Python value of a read buffer: an int for Integer and Enumeration (the
// entry's numeric value), a bool for Boolean, a float for Float. Other types
// throw VNPyException(FGSTATUS_UNSUPPORTED_PARAMETER_TYPE).
boost::python::object FeatureObjectOf(int32_t interfaceType, const FeatureReadBuffer& buffer);
