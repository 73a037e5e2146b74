#pragma once

// The rules by which every information call answers: the data type first,
// then a string or a number in the width of its type, with the sizes and
// refusals the standard gives for a missing or short buffer.

#include <cstdint>
#include <string>

#include "GenTL.h"

struct InfoAnswer {
    bool served = false;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    std::string text;
    uint64_t number = 0;

    static InfoAnswer String(std::string value) {
        InfoAnswer a;
        a.served = true;
        a.type = INFO_DATATYPE_STRING;
        a.text = std::move(value);
        return a;
    }
    static InfoAnswer Number(INFO_DATATYPE type, uint64_t value) {
        InfoAnswer a;
        a.served = true;
        a.type = type;
        a.number = value;
        return a;
    }
    static InfoAnswer Pointer(const void* value) {
        return Number(INFO_DATATYPE_PTR, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value)));
    }
};

// Bytes a numeric data type takes; 0 for strings and unknown types.
size_t InfoWidth(INFO_DATATYPE type);

// Writes the answer by the rules. An unserved command sets *piSize to 0 and
// gives GC_ERR_NOT_IMPLEMENTED; a string that does not fit records the
// composed text (which begins with `call`) as the last error.
GC_ERROR WriteInfo(const char* call, const InfoAnswer& answer, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);

// The string rule alone, for calls that answer one string outside a table.
GC_ERROR WriteInfoString(const char* call, const std::string& text, void* pBuffer, size_t* piSize);
