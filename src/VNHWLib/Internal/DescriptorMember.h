#pragma once

// Typed reads of descriptor members. Addresses and masks are "0x..." texts,
// BAR numbers and counts are integers; a member of another type than the
// reader expects keeps the caller's default.

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>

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

// A register address or value: an unsigned JSON integer, or text made of
// "0x" and hexadecimal digits only. Anything else (a negative or fractional
// number, text without the prefix or with other characters, a number beyond
// 64 bits) is no value, so that a mistyped descriptor entry keeps the
// reader's default instead of becoming 0.
inline bool ParseValue(const Json::Value& member, uint64_t* value) {
    if (IsInteger(member)) {
        if (!member.isUInt64()) return false;
        *value = member.asUInt64();
        return true;
    }
    if (!member.isString()) return false;
    const std::string text = member.asString();
    if (text.size() < 3 || text.size() > 18 || text[0] != '0' || text[1] != 'x') return false;
    uint64_t result = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return false;
        result = result << 4 | static_cast<uint64_t>(digit);
    }
    *value = result;
    return true;
}

// The member as a value (see ParseValue), or `otherwise` when it is none or,
// for Value32, does not fit 32 bits.
inline uint64_t Value64(const Json::Value& section, const char* name, uint64_t otherwise) {
    if (!section.isObject()) return otherwise;
    uint64_t value = 0;
    return ParseValue(section[name], &value) ? value : otherwise;
}

inline uint32_t Value32(const Json::Value& section, const char* name, uint32_t otherwise) {
    const uint64_t value = Value64(section, name, uint64_t{1} << 32);
    return value <= 0xFFFFFFFFu ? static_cast<uint32_t>(value) : otherwise;
}

// The member, or null for a section that is no object.
inline const Json::Value& Member(const Json::Value& section, const char* name) {
    // Never destroyed: threads still in the library use it while the process exits.
    static const Json::Value& null = *new Json::Value;
    return section.isObject() ? section[name] : null;
}

}  // namespace DescriptorMember
