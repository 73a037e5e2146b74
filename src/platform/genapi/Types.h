/*
 * Supplies the shared vocabulary of the node interfaces: enumerations, list aliases and the
 * callback handle. Explicit or implied, the numbers are part of the interface, so reordering an
 * enumerator changes its meaning for separately built callers.
 */
#pragma once
// Enumerations and list types of the GenApi programming interface, numbered as
// the GenICam standard numbers them.

#include "GCTypes.h"

#include <cstdint>
#include <vector>

namespace GenApi {

using GenICam::gcstring;
using GenICam::gcstring_vector;

// Implied values run from NI = 0 to RW = 4, followed by two markers that are not real modes.
enum EAccessMode { NI, NA, WO, RO, RW, _UndefinedAccesMode, _CycleDetectAccesMode };

// The levels ascend, so they can be compared by number; 99 lies far above them.
enum EVisibility { Beginner = 0, Expert = 1, Guru = 2, Invisible = 3, _UndefinedVisibility = 99 };

enum ECachingMode { NoCache, WriteThrough, WriteAround, _UndefinedCachingMode };

enum ERepresentation {
    Linear,
    Logarithmic,
    Boolean,
    PureNumber,
    HexNumber,
    IPV4Address,
    MACAddress,
    _UndefinedRepresentation
};

enum EEndianess { BigEndian, LittleEndian, _UndefinedEndian };

enum ESign { Signed, Unsigned, _UndefinedSign };

enum EIncMode { noIncrement, fixedIncrement, listIncrement };

enum EDisplayNotation { fnAutomatic, fnFixed, fnScientific, _UndefinedEDisplayNotation };

enum ENameSpace { Custom, Standard, _UndefinedNameSpace };

enum ESlope { Increasing, Decreasing, Varying, Automatic, _UndefinedESlope };

enum EInterfaceType {
    intfIValue = 0,
    intfIBase = 1,
    intfIInteger = 2,
    intfIBoolean = 3,
    intfICommand = 4,
    intfIFloat = 5,
    intfIString = 6,
    intfIRegister = 7,
    intfICategory = 8,
    intfIEnumeration = 9,
    intfIEnumEntry = 10,
    intfIPort = 11
};

// Registered callbacks compare this with the phase they are called for, so they act in one phase.
enum ECallbackType { cbPostInsideLock = 1, cbPostOutsideLock = 2 };

// Forward declarations suffice because the lists hold pointers, which they do not own.
struct INode;
struct IValue;

using NodeList_t = std::vector<INode*>;
using FeatureList_t = std::vector<IValue*>;
using StringList_t = gcstring_vector;
using CallbackHandleType = std::intptr_t;
using int64_autovector_t = std::vector<int64_t>;

}  // namespace GenApi
