/*
 * Computes single formula operators on integer or floating values. ApplyBinary and ApplyUnary look
 * at the operand types and pass the work to an integer or a floating path. Integer arithmetic goes
 * through uint64_t, where overflow wraps by definition, because signed overflow is undefined in
 * C++. Failures leave as exceptions, with DivisionByZero kept apart from other evaluation
 * failures. The functions hold no state, so they can be called in any order.
 */
#include "FormulaOperators.h"

#include <cmath>
#include <limits>

namespace GenApi {
namespace detail {
namespace formula {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Two's complement wrap-around without signed overflow.
int64_t Wrap(uint64_t bits) { return static_cast<int64_t>(bits); }
uint64_t Bits(int64_t value) { return static_cast<uint64_t>(value); }

int64_t ShiftRight(int64_t value, int64_t count);

int64_t ShiftLeft(int64_t value, int64_t count) {
    // A negative count shifts the other way: ShiftLeft(8, -2) is ShiftRight(8, 2), which is 2.
    // INT64_MIN has no positive counterpart, so it becomes kMax, which the range check then
    // handles.
    if (count < 0) return ShiftRight(value, count == kMin ? kMax : -count);
    // Shifting a 64-bit value by 64 or more is undefined in C++, so such counts are answered here.
    if (count >= 64) return 0;
    return Wrap(Bits(value) << count);
}

// Arithmetic: the sign bit fills the vacated bits.
int64_t ShiftRight(int64_t value, int64_t count) {
    if (count < 0) return ShiftLeft(value, count == kMin ? kMax : -count);
    if (count >= 64) return value < 0 ? -1 : 0;
    // For -5 >> 1, ~(-5) is 4, 4 >> 1 is 2, and ~2 is -3. The unsigned shift brings in zeros,
    // which the outer complement turns into ones.
    return value < 0 ? ~Wrap(~Bits(value) >> count) : Wrap(Bits(value) >> count);
}

int64_t IntegerPower(int64_t base, int64_t exponent) {
    if (exponent < 0) {
        if (base == 0) throw DivisionByZero("division by zero (0 to a negative power)");
        if (base == 1) return 1;
        // The lowest bit of a negative odd number is 1 in two's complement, so an exponent of -3
        // selects -1.
        if (base == -1) return (exponent & 1) ? -1 : 1;
        return 0;  // 1 / base**n truncated
    }
    uint64_t result = 1;
    uint64_t factor = Bits(base);
    // Square and multiply: for 3 to the 5th, n runs through 5, 2, 1 and factor through 3, 9, 81,
    // so result becomes 3 and then 243. An exponent of 0 skips the loop and gives 1, for base 0
    // too.
    for (uint64_t n = Bits(exponent); n != 0; n >>= 1) {
        if (n & 1) result *= factor;
        factor *= factor;
    }
    return Wrap(result);
}

int64_t IntegerDivide(int64_t left, int64_t right) {
    if (right == 0) throw DivisionByZero("division by zero");
    if (right == -1) return Wrap(0 - Bits(left));  // INT64_MIN / -1 wraps to INT64_MIN
    return left / right;
}

int64_t IntegerModulo(int64_t left, int64_t right) {
    if (right == 0) throw DivisionByZero("modulo by zero");
    // INT64_MIN % -1 is undefined in C++ although the remainder is 0, so this divisor must not
    // reach the % below.
    if (right == -1) return 0;
    return left % right;
}

int64_t IntegerOperation(OpCode op, int64_t left, int64_t right) {
    switch (op) {
    case OpCode::Power: return IntegerPower(left, right);
    case OpCode::Multiply: return Wrap(Bits(left) * Bits(right));
    case OpCode::Divide: return IntegerDivide(left, right);
    case OpCode::Modulo: return IntegerModulo(left, right);
    case OpCode::Add: return Wrap(Bits(left) + Bits(right));
    case OpCode::Subtract: return Wrap(Bits(left) - Bits(right));
    case OpCode::ShiftLeft: return ShiftLeft(left, right);
    case OpCode::ShiftRight: return ShiftRight(left, right);
    case OpCode::Less: return left < right;
    case OpCode::Greater: return left > right;
    case OpCode::LessEqual: return left <= right;
    case OpCode::GreaterEqual: return left >= right;
    case OpCode::Equal: return left == right;
    case OpCode::NotEqual: return left != right;
    case OpCode::BitAnd: return left & right;
    case OpCode::BitXor: return left ^ right;
    case OpCode::BitOr: return left | right;
    default: throw EvaluationFailure("internal error: not a binary operator");
    }
}

double FloatPower(double base, double exponent) {
    if (base == 0.0 && exponent < 0.0) throw DivisionByZero("division by zero (0 to a negative power)");
    const double result = std::pow(base, exponent);
    // A NaN operand passes through as NaN; the error is for a NaN that pow itself produced, as for
    // -8 to the power 0.5.
    if (std::isnan(result) && !std::isnan(base) && !std::isnan(exponent))
        throw EvaluationFailure("power of a negative number to a fractional exponent");
    return result;
}

FormulaValue FloatOperation(OpCode op, double left, double right) {
    switch (op) {
    case OpCode::Power: return FormulaValue::FromFloat(FloatPower(left, right));
    case OpCode::Multiply: return FormulaValue::FromFloat(left * right);
    case OpCode::Divide:
        if (right == 0.0) throw DivisionByZero("division by zero");
        return FormulaValue::FromFloat(left / right);
    case OpCode::Modulo:
        if (right == 0.0) throw DivisionByZero("modulo by zero");
        return FormulaValue::FromFloat(std::fmod(left, right));
    case OpCode::Add: return FormulaValue::FromFloat(left + right);
    case OpCode::Subtract: return FormulaValue::FromFloat(left - right);
    case OpCode::Less: return FormulaValue::FromInt(left < right);
    case OpCode::Greater: return FormulaValue::FromInt(left > right);
    case OpCode::LessEqual: return FormulaValue::FromInt(left <= right);
    case OpCode::GreaterEqual: return FormulaValue::FromInt(left >= right);
    case OpCode::Equal: return FormulaValue::FromInt(left == right);
    case OpCode::NotEqual: return FormulaValue::FromInt(left != right);
    default: throw EvaluationFailure("internal error: not a floating operator");
    }
}

// Picks the operators that ApplyBinary sends down the integer path whatever the operand types.
// FloatOperation has no case for them and would throw.
bool IsBitOperation(OpCode op) {
    switch (op) {
    case OpCode::ShiftLeft:
    case OpCode::ShiftRight:
    case OpCode::BitAnd:
    case OpCode::BitXor:
    case OpCode::BitOr: return true;
    default: return false;
    }
}

}  // namespace

bool TruncateToInteger(double value, int64_t& result) {
    if (std::isnan(value)) return false;
    // 2**63 is exact in a double; every double below it in magnitude converts.
    constexpr double kLimit = 9223372036854775808.0;
    // Casting an out-of-range double to int64_t is undefined, so the ends are clamped first. 2**63
    // itself is one above kMax, hence >= and not >.
    if (value >= kLimit)
        result = kMax;
    else if (value <= -kLimit)
        result = kMin;
    else
        result = static_cast<int64_t>(value);
    return true;
}

int64_t IntegerOperand(const FormulaValue& value) {
    if (!value.isFloat) return value.i;
    int64_t result = 0;
    if (!TruncateToInteger(value.f, result)) throw EvaluationFailure("NaN where an integer is needed");
    return result;
}

// NaN counts as true, because NaN != 0.0 holds.
bool IsTrue(const FormulaValue& value) { return value.isFloat ? value.f != 0.0 : value.i != 0; }

FormulaValue ApplyUnary(OpCode op, const FormulaValue& operand) {
    switch (op) {
    case OpCode::Negate:
        return operand.isFloat ? FormulaValue::FromFloat(-operand.f) : FormulaValue::FromInt(Wrap(0 - Bits(operand.i)));
    case OpCode::BitNot: return FormulaValue::FromInt(~IntegerOperand(operand));
    case OpCode::LogicalNot: return FormulaValue::FromInt(!IsTrue(operand));
    default: throw EvaluationFailure("internal error: not a unary operator");
    }
}

FormulaValue ApplyBinary(OpCode op, const FormulaValue& left, const FormulaValue& right) {
    // 7 / 2 takes the integer path and gives 3, while 7 / 2.0 takes the floating one and gives
    // 3.5. 5.9 & 3 is truncated to 5 & 3, which is 1.
    if (IsBitOperation(op) || (!left.isFloat && !right.isFloat))
        return FormulaValue::FromInt(IntegerOperation(op, IntegerOperand(left), IntegerOperand(right)));
    return FloatOperation(op, left.AsFloat(), right.AsFloat());
}

}  // namespace formula
}  // namespace detail
}  // namespace GenApi
