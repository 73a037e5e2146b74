#pragma once

// Typed reads of descriptor members. Addresses and masks are "0x..." texts,
// BAR numbers and counts are integers; a member of another type than the
// reader expects keeps the caller's default.

#include <json/json.h>

#include <cstdint>

#include "VNHexString.h"

namespace DescriptorMember {

// A JSON integer: written without fraction or exponent.
inline bool IsInteger(const Json::Value& value) {
    return value.type() == Json::intValue || value.type() == Json::uintValue;
}

// The member's "0x..." text as a number (text without the prefix gives 0),
// or `otherwise` when the member is no text.
inline uint32_t Hex32(const Json::Value& section, const char* name, uint32_t otherwise) {
    if (!section.isObject()) return otherwise;
    const Json::Value& member = section[name];
    return member.isString() ? HexString2Uint32(member.asString()) : otherwise;
}

inline uint64_t Hex64(const Json::Value& section, const char* name, uint64_t otherwise) {
    if (!section.isObject()) return otherwise;
    const Json::Value& member = section[name];
    return member.isString() ? HexString2Uint64(member.asString()) : otherwise;
}

// The member as an integer, or `otherwise` when it is none.
inline int64_t Int(const Json::Value& section, const char* name, int64_t otherwise) {
    if (!section.isObject()) return otherwise;
    const Json::Value& member = section[name];
    return IsInteger(member) ? member.asInt64() : otherwise;
}

// The member, or null for a section that is no object.
inline const Json::Value& Member(const Json::Value& section, const char* name) {
    static const Json::Value null;
    return section.isObject() ? section[name] : null;
}

}  // namespace DescriptorMember
