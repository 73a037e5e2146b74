/*
 * Holds the table of built-in formula functions and computes their results. The compiler finds an
 * entry by name, checks the argument count against it and stores only its id in the byte code;
 * CallFunction later turns that id and the argument array into a value. Sign, rounding and
 * absolute-value functions keep integers exact where they can, while the real-number functions
 * convert their argument to double first. The table is constant and there is no other shared
 * state, so calls don't affect one another.
 */
#include "FormulaFunctions.h"

#include "FormulaOperators.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace GenApi {
namespace detail {
namespace formula {
namespace {

// Unscoped, so the ids convert implicitly to the uint8_t that FunctionInfo and the Call
// instruction carry.
enum Function : uint8_t {
    Sgn,
    Neg,
    Abs,
    Trunc,
    Frac,
    Floor,
    Ceil,
    Round,
    Sqrt,
    Exp,
    Ln,
    Lg,
    Sin,
    Cos,
    Tan,
    Asin,
    Acos,
    Atan,
};

// Names must be upper case, because EqualIgnoringCase folds only the text from the formula.
// Lookups search by name or id, so row order carries no meaning.
constexpr FunctionInfo kFunctions[] = {
    {"SGN", Sgn, 1, 1, false},     {"NEG", Neg, 1, 1, false},     {"ABS", Abs, 1, 1, false},
    {"TRUNC", Trunc, 1, 1, false}, {"FRAC", Frac, 1, 1, false},   {"FLOOR", Floor, 1, 1, false},
    {"CEIL", Ceil, 1, 1, false},   {"ROUND", Round, 1, 2, false}, {"SQRT", Sqrt, 1, 1, true},
    {"EXP", Exp, 1, 1, true},      {"LN", Ln, 1, 1, true},        {"LG", Lg, 1, 1, true},
    {"SIN", Sin, 1, 1, true},      {"COS", Cos, 1, 1, true},      {"TAN", Tan, 1, 1, true},
    {"ASIN", Asin, 1, 1, true},    {"ACOS", Acos, 1, 1, true},    {"ATAN", Atan, 1, 1, true},
};

// Evaluated at compile time by the static_assert below, so a bad table row stops the build. ROUND,
// with two arguments, sits exactly at the limit.
constexpr bool ArgumentCountsFit() {
    for (const FunctionInfo& info : kFunctions)
        if (info.maxArgs > kMaxFunctionArguments || info.minArgs > info.maxArgs) return false;
    return true;
}
static_assert(ArgumentCountsFit(), "a function takes more arguments than a call can pass");

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        // Only a is folded and only for ASCII letters, so "Sqrt" matches "SQRT" whatever the
        // locale.
        const char x = a[k] >= 'a' && a[k] <= 'z' ? static_cast<char>(a[k] - 'a' + 'A') : a[k];
        if (x != b[k]) return false;
    }
    return true;
}

std::string Describe(double x) {
    char buffer[32];
    // 17 significant digits identify a double exactly; the longest output, such as
    // -1.7976931348623157e+308, fits the buffer.
    std::snprintf(buffer, sizeof buffer, "%.17g", x);
    return buffer;
}

double RealResult(uint8_t id, double x) {
    switch (id) {
    case Sqrt: return std::sqrt(x);
    case Exp: return std::exp(x);
    case Ln: return std::log(x);
    case Lg: return std::log10(x);
    case Sin: return std::sin(x);
    case Cos: return std::cos(x);
    case Tan: return std::tan(x);
    case Asin: return std::asin(x);
    case Acos: return std::acos(x);
    default: return std::atan(x);
    }
}

// A function of the real numbers: a NaN result from a number argument means
// the argument is outside the domain.
FormulaValue RealFunction(uint8_t id, const FormulaValue& argument) {
    const double x = argument.AsFloat();
    const double result = RealResult(id, x);
    // SQRT(-1) and SIN of infinity fail here, while a NaN argument passes through as NaN. LN(0) is
    // minus infinity, not NaN, so it is returned as a value.
    if (std::isnan(result) && !std::isnan(x))
        throw EvaluationFailure(std::string(FunctionById(id).name) + ": argument " + Describe(x) +
                                " is outside the function's domain");
    return FormulaValue::FromFloat(result);
}

double WholeResult(uint8_t id, double x) {
    switch (id) {
    case Trunc: return std::trunc(x);
    case Floor: return std::floor(x);
    case Ceil: return std::ceil(x);
    default: return std::round(x);  // half away from zero
    }
}

// Integers are already whole; floating values keep their type.
FormulaValue WholeFunction(uint8_t id, const FormulaValue& x) {
    return x.isFloat ? FormulaValue::FromFloat(WholeResult(id, x.f)) : x;
}

// The part after the point, with the sign of x: FRAC(-2.75) is -0.75.
FormulaValue Fraction(const FormulaValue& x) {
    if (!x.isFloat) return FormulaValue::FromInt(0);
    // Infinity minus its own truncation would be NaN, so an infinite x gives a zero with its sign.
    return FormulaValue::FromFloat(std::isinf(x.f) ? std::copysign(0.0, x.f) : x.f - std::trunc(x.f));
}

// The result is an integer even for a floating x; NaN fails both comparisons and gives 0.
FormulaValue Sign(const FormulaValue& x) {
    if (x.isFloat) return FormulaValue::FromInt((x.f > 0.0) - (x.f < 0.0));
    return FormulaValue::FromInt((x.i > 0) - (x.i < 0));
}

// Uses the same operation as the prefix minus, so NEG(x) and -x agree.
FormulaValue Negate(const FormulaValue& x) { return ApplyUnary(OpCode::Negate, x); }

FormulaValue Absolute(const FormulaValue& x) {
    if (x.isFloat) return FormulaValue::FromFloat(std::fabs(x.f));
    return x.i < 0 ? Negate(x) : x;  // ABS(INT64_MIN) wraps to itself
}

// Rounds half away from zero to the given number of decimal digits after the
// point; a negative count rounds to tens, hundreds and so on.
double RoundToDigits(double x, int64_t digits) {
    constexpr int64_t kBeyondPrecision = 400;  // 10**400 overflows a double
    // The clamp also makes negating digits below safe from overflow, even for INT64_MIN.
    digits = std::clamp(digits, -kBeyondPrecision, kBeyondPrecision);
    const double scale = std::pow(10.0, static_cast<double>(digits < 0 ? -digits : digits));
    if (digits >= 0) {
        const double scaled = x * scale;
        // For x = 2.75 and one digit: 27.5 rounds to 28, giving 2.8. If the scaling overflows, or
        // is 0 times infinity, x is returned unchanged.
        return std::isfinite(scaled) ? std::round(scaled) / scale : x;
    }
    // Once the scale is infinite, x / scale would round to 0 and 0 * infinity would be NaN, so a
    // signed zero is returned directly.
    return std::isfinite(scale) ? std::round(x / scale) * scale : std::copysign(0.0, x);
}

FormulaValue RoundFunction(const FormulaValue* args, std::size_t count) {
    if (count == 1) return WholeFunction(Round, args[0]);
    const int64_t digits = IntegerOperand(args[1]);
    // An integer has no digits after the point to round. A negative count does change it, and the
    // result is then floating: ROUND(1234, -2) gives 1200.0.
    if (!args[0].isFloat && digits >= 0) return args[0];
    return FormulaValue::FromFloat(RoundToDigits(args[0].AsFloat(), digits));
}

}  // namespace

const FunctionInfo& FunctionById(uint8_t id) {
    for (const FunctionInfo& info : kFunctions)
        if (info.id == id) return info;
    throw EvaluationFailure("internal error: unknown function id");
}

const FunctionInfo* FindFunction(std::string_view name) {
    for (const FunctionInfo& info : kFunctions)
        if (EqualIgnoringCase(name, info.name)) return &info;
    return nullptr;
}

FormulaValue CallFunction(uint8_t id, const FormulaValue* args, std::size_t count) {
    // Read before the dispatch, so at least one argument is required; each table row has minArgs
    // of 1 or more. Only ROUND looks at count.
    const FormulaValue& x = args[0];
    switch (id) {
    case Sgn: return Sign(x);
    case Neg: return Negate(x);
    case Abs: return Absolute(x);
    case Trunc:
    case Floor:
    case Ceil: return WholeFunction(id, x);
    case Frac: return Fraction(x);
    case Round: return RoundFunction(args, count);
    case Sqrt:
    case Exp:
    case Ln:
    case Lg:
    case Sin:
    case Cos:
    case Tan:
    case Asin:
    case Acos:
    case Atan: return RealFunction(id, x);
    default: throw EvaluationFailure("internal error: unknown function id");
    }
}

}  // namespace formula
}  // namespace detail
}  // namespace GenApi
