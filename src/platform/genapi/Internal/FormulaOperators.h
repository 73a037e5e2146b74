#pragma once

// Semantics of the formula operators on single values. The functions here do
// not know the evaluation mode: in Float mode the stack machine turns every
// result into a double, so integer results of comparisons and bit operators
// become 1.0, 0.0 and so on there.

#include "../Formula.h"
#include "FormulaProgram.h"

#include <cstdint>
#include <stdexcept>

namespace GenApi {
namespace detail {
namespace formula {

// Raised by operators and functions; the stack machine turns it into a
// FormulaError that names the formula.
class EvaluationFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A division or modulo by zero (also 0 to a negative power).
class DivisionByZero : public EvaluationFailure {
public:
    using EvaluationFailure::EvaluationFailure;
};

// Truncates towards zero, saturating at the 64-bit range. False for NaN.
bool TruncateToInteger(double value, int64_t& result);

// The value as an integer where one is needed; throws EvaluationFailure for NaN.
int64_t IntegerOperand(const FormulaValue& value);

bool IsTrue(const FormulaValue& value);

// op is Negate, BitNot or LogicalNot.
FormulaValue ApplyUnary(OpCode op, const FormulaValue& operand);

// op is one of Power .. BitOr. Two integers give an exact (wrapping) integer
// result; a floating operand makes the arithmetic and comparisons floating,
// while bit operators and shifts truncate both operands to integers.
FormulaValue ApplyBinary(OpCode op, const FormulaValue& left, const FormulaValue& right);

}  // namespace formula
}  // namespace detail
}  // namespace GenApi
