#pragma once

// The built-in functions of the formula language.

#include "../Formula.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace GenApi {
namespace detail {
namespace formula {

constexpr std::size_t kMaxFunctionArguments = 2;

struct FunctionInfo {
    std::string_view name;  // upper case; formulas may write it in any letter case
    uint8_t id;
    uint8_t minArgs;
    uint8_t maxArgs;
    bool floating;  // a function of the real numbers (SQRT, SIN, ...), not of integers
};

// The function of that name in any letter case (neg, Neg, NEG), or null.
const FunctionInfo* FindFunction(std::string_view name);
const FunctionInfo& FunctionById(uint8_t id);

// Throws EvaluationFailure for an argument outside the function's domain.
FormulaValue CallFunction(uint8_t id, const FormulaValue* args, std::size_t count);

}  // namespace formula
}  // namespace detail
}  // namespace GenApi
