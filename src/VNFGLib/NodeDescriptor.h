#pragma once

// The public description of one GenICam feature of a grabber or camera node
// map, handed by pointer to parameter callbacks and descriptor queries. The
// GUI program, the widget library, the GenTL producer and the embedded-Python
// library read the same record, so its field order and widths are part of the
// library's interface; the checks below freeze the x86-64 layout.
//
// The library owns every descriptor and every text it points to: they live as
// long as the node map (until the grabber is closed or the camera's node map
// is released). A walk or a value notification rewrites the texts in place, so
// a reader that keeps a text beyond the callback or query copies it.

#include <cstddef>
#include <cstdint>

#include "VNFGLibExport.h"

// Why a descriptor is handed to a parameter callback.
enum NodeDescriptorReason : int32_t {
    NodeDescriptorReason_None = 0,
    // A feature (or category) met by a definitions walk.
    NewParameter = 1,
    // An entry of an enumeration met by a definitions walk.
    NewEnumEntry = 2,
    // The feature's value or state is new.
    NewParameterValue = 3,
};

// The descriptor's visibility codes.
enum NodeDescriptorVisibility : int32_t {
    NodeVisibility_Beginner = 1,
    NodeVisibility_Expert = 2,
    NodeVisibility_Guru = 3,
    NodeVisibility_Invisible = 5,
    NodeVisibility_Undefined = 0xFF,
};

struct NodeDescriptor {
    // NodeDescriptorReason; 0 in a fresh record.
    int32_t reason;
    // GenApi principal interface type: 0 Value, 1 Base, 2 Integer, 3 Boolean,
    // 4 Command, 5 Float, 6 String, 7 Register, 8 Category, 9 Enumeration,
    // 10 EnumEntry, 11 Port; 12 in a fresh record.
    int32_t interfaceType;
    // The feature name; for an enumeration entry its symbolic name.
    const char* name;
    const char* displayName;
    const char* toolTip;
    // Access mode WO, RO or RW / WO or RW / RO or RW.
    bool isAvailable;
    bool isWritable;
    bool isReadable;
    // GenApi representation of Integer and Float nodes: 0 Linear,
    // 1 Logarithmic, 2 Boolean, 3 PureNumber, 4 HexNumber, 5 IPV4Address,
    // 6 MACAddress, 7 undefined.
    int32_t representation;
    // NodeDescriptorVisibility.
    int32_t visibility;
    // Integer: minimum. Command: the command value. Enumeration entry: its value.
    int64_t intMin;
    // Integer: maximum. Register: length in bytes. Enumeration: entries - 1.
    int64_t intMax;
    int64_t intInc;
    // Integer: value. Boolean: value (0 or 1) as reported by a definitions
    // walk. Enumeration: value of the current entry. Entry: its value.
    int64_t intValue;
    double floatMin;
    double floatMax;
    double floatInc;
    // Float: display precision (digits).
    int64_t floatPrecision;
    double floatValue;
    // Boolean: value as reported by value notifications.
    bool boolValue;
    // String: the value, NUL-terminated. Register: its bytes (intMax of them).
    // Null when not read.
    const uint8_t* stringValue;
    // The feature selects other features.
    bool isSelector;
    // The feature that selects this one (the last of its selecting features);
    // null when none.
    const char* selectorName;
    // The category that contains the feature, or the enumeration of an entry;
    // null for a walk's start node.
    const NodeDescriptor* parent;
    // Value of the feature named by selectorName at the last notification;
    // -1 when unknown.
    int64_t selectorValue;
    const char* description;
    // The library's per-feature log lines about it are raised from trace to
    // debug level.
    bool isTraced;
};

static_assert(sizeof(NodeDescriptor) == 184, "NodeDescriptor layout is part of the interface");
static_assert(offsetof(NodeDescriptor, representation) == 36, "NodeDescriptor::representation");
static_assert(offsetof(NodeDescriptor, intMin) == 48, "NodeDescriptor::intMin");
static_assert(offsetof(NodeDescriptor, boolValue) == 120, "NodeDescriptor::boolValue");
static_assert(offsetof(NodeDescriptor, stringValue) == 128, "NodeDescriptor::stringValue");
static_assert(offsetof(NodeDescriptor, selectorValue) == 160, "NodeDescriptor::selectorValue");
static_assert(offsetof(NodeDescriptor, description) == 168, "NodeDescriptor::description");
static_assert(offsetof(NodeDescriptor, isTraced) == 176, "NodeDescriptor::isTraced");

// The value type of a feature, derived from its interface type.
typedef enum _cam_property_type : int32_t {
    PROPERTY_TYPE_UNKNOWN = -1,
    PROPERTY_TYPE_INT = 0,
    PROPERTY_TYPE_BOOL = 1,
    PROPERTY_TYPE_STRING = 2,
    PROPERTY_TYPE_FLOAT = 3,
    PROPERTY_TYPE_ENUM = 4,
    PROPERTY_TYPE_COMMAND = 5,
    PROPERTY_TYPE_REGISTER = 6,
} cam_property_type;

// A visibility level imposed on a feature by a write. Levels 0 and 1 give
// GenApi's Beginner, 2 Expert, 3 and 4 Guru, 5 Invisible; a level above 5 an
// undefined visibility.
enum ParameterVisibility : int32_t {
    ParameterVisibility_All = 0,
    ParameterVisibility_Beginner = 1,
    ParameterVisibility_Expert = 2,
    ParameterVisibility_Guru = 3,
    ParameterVisibility_Developer = 4,
    ParameterVisibility_Invisible = 5,
};

// An application's parameter callback. `descriptor` is null only in the
// legacy end-of-definitions call; `depth` is the walk depth during
// definitions walks and 0 in value notifications.
typedef void (*ParameterCallbackFunc)(void* context, const NodeDescriptor* descriptor, int depth);

// The name of a value type ("PROPERTY_TYPE_INT", ...); "<invalid_type_passed>"
// outside -1 to 6.
VNFG_API const char* PropertyTypeName(_cam_property_type type);

// The value type of a GenApi interface type code.
VNFG_API _cam_property_type PropertyTypeOfInterface(int32_t interfaceType);
