// Value types of features and their names.

#include "NodeDescriptor.h"

// Translates feature value types into their names for display and GenApi interface numbers into
// those value types, with a fixed answer for values that match nothing.
const char* PropertyTypeName(_cam_property_type type) {
    switch (type) {
    case PROPERTY_TYPE_UNKNOWN: return "PROPERTY_TYPE_UNKNOWN";
    case PROPERTY_TYPE_INT: return "PROPERTY_TYPE_INT";
    case PROPERTY_TYPE_BOOL: return "PROPERTY_TYPE_BOOL";
    case PROPERTY_TYPE_STRING: return "PROPERTY_TYPE_STRING";
    case PROPERTY_TYPE_FLOAT: return "PROPERTY_TYPE_FLOAT";
    case PROPERTY_TYPE_ENUM: return "PROPERTY_TYPE_ENUM";
    case PROPERTY_TYPE_COMMAND: return "PROPERTY_TYPE_COMMAND";
    case PROPERTY_TYPE_REGISTER: return "PROPERTY_TYPE_REGISTER";
    }
    return "<invalid_type_passed>";
}

// The numbers follow GenApi's EInterfaceType. The gap at 8 is the category, which groups features
// and has no value, so it ends as PROPERTY_TYPE_UNKNOWN.
_cam_property_type PropertyTypeOfInterface(int32_t interfaceType) {
    switch (interfaceType) {
    case 2: return PROPERTY_TYPE_INT;
    case 3: return PROPERTY_TYPE_BOOL;
    case 4: return PROPERTY_TYPE_COMMAND;
    case 5: return PROPERTY_TYPE_FLOAT;
    case 6: return PROPERTY_TYPE_STRING;
    case 7: return PROPERTY_TYPE_REGISTER;
    case 9: return PROPERTY_TYPE_ENUM;
    default: return PROPERTY_TYPE_UNKNOWN;
    }
}
