#pragma once

// Formula evaluator of the node map: the arithmetic language of SwissKnife,
// IntSwissKnife, Converter and IntConverter nodes.
//
// A formula is parsed once into compact byte code; evaluating it runs that code
// with a small value stack and asks for the value of a symbol each time the
// evaluation reaches a use of it. Branches that are not taken (`?:`, `&&`, `||`)
// are not evaluated, so their symbols are not looked up and a division by zero
// in them does not fail.
//
// Language, loosest binding first:
//   c ? a : b                    right-associative; `a ? b : c ? d : e` chains
//   ||   &&                      logical, short-circuit, give 1 or 0
//   |   ^   &                    bitwise on 64-bit integers
//   =   <>                       equality (`=` compares, it does not assign)
//   <   >   <=   >=              comparisons, give 1 or 0
//   <<  >>                       shifts (arithmetic right shift)
//   +   -     *   /   %          arithmetic
//   unary + - ~ !                sign, bitwise not, logical not
//   **                           power, right-associative: 2**3**2 is 512, -2**2 is -4
//   ( )  calls  literals  names
// Literals: 42, 0x2A, 1.5, .5, 1e-3. Constants, in any letter case: PI, E.
// Functions, in any letter case (NEG, neg, Neg): SGN NEG ABS TRUNC FRAC FLOOR
// CEIL ROUND(x[, digits]), and the floating-point functions SQRT EXP LN LG
// SIN COS TAN ASIN ACOS ATAN. Other names
// (letters, digits, `_` and `.`, starting with a letter or `_`, case-sensitive)
// are symbols resolved at evaluation; so is a function's name that is not
// followed by `(`.
//
// Integer mode (IntSwissKnife, IntConverter): integer operands give exact
// 64-bit results; `/` and `%` truncate towards zero; `+ - * **` and unary
// minus wrap around on overflow; INT64_MIN / -1 is INT64_MIN and INT64_MIN % -1
// is 0. Floating values (PI, E, 1.5, results of SQRT and the like, floating
// symbols) stay floating through arithmetic and comparisons and are truncated
// towards zero where an integer is needed: bitwise operators, shifts, and
// EvaluateInt. Float mode (SwissKnife, Converter): every value is a double;
// bitwise operators and shifts work on the values truncated to 64-bit integers.
//
// Both modes: division or modulo by zero (FormulaDivisionByZero), a function
// argument outside the function's domain (SQRT(-1)), and a NaN where an
// integer is needed throw FormulaError. Converting a value beyond the 64-bit range to an integer
// saturates. A shift by a negative count shifts the other way; shifting by 64
// or more gives 0 (or -1 for a negative value shifted right).
//
// A Formula is immutable: copies share the parsed code, and several threads
// may evaluate it at once when their lookups allow that.
//
// Errors found while parsing name the 0-based character offset. Neither
// parsing nor evaluation recurses: nesting of any depth (parentheses, calls,
// `?:` chains as generated selector formulas write them) costs heap memory in
// proportion to the text, never machine stack.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace GenApi {
namespace detail {

class FormulaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The evaluation divided by zero (`/`, `%`, or 0 to a negative power).
class FormulaDivisionByZero : public FormulaError {
public:
    using FormulaError::FormulaError;
};

struct FormulaValue {
    bool isFloat = false;
    int64_t i = 0;
    double f = 0.0;

    static FormulaValue FromInt(int64_t value) {
        FormulaValue v;
        v.i = value;
        return v;
    }
    static FormulaValue FromFloat(double value) {
        FormulaValue v;
        v.isFloat = true;
        v.f = value;
        return v;
    }
    // Truncates a floating value towards zero, saturating at the 64-bit range;
    // throws FormulaError for NaN.
    int64_t AsInt() const;
    double AsFloat() const { return isFloat ? f : static_cast<double>(i); }
};

namespace formula {
struct Program;
}

class Formula {
public:
    enum class Mode { Integer, Float };
    using Lookup = std::function<FormulaValue(const std::string& symbol)>;

    // Parses the text; throws FormulaError on a syntax error.
    Formula(const std::string& text, Mode mode);

    const std::string& Text() const;
    Mode GetMode() const;
    // The names the text refers to, in order of first use, without duplicates;
    // the constants PI and E and function names are not symbols.
    const std::vector<std::string>& Symbols() const;
    // The first floating-point function the text calls, as written ("sin");
    // empty when it calls none.
    const std::string& FloatingFunction() const;

    // Calls lookup once per use of a symbol reached by the evaluation.
    // Exceptions thrown by lookup pass through unchanged.
    FormulaValue Evaluate(const Lookup& lookup) const;
    int64_t EvaluateInt(const Lookup& lookup) const;
    double EvaluateFloat(const Lookup& lookup) const;

    // Takes the value of Symbols()[k] from valuesBySymbolIndex[k].
    FormulaValue Evaluate(const std::vector<FormulaValue>& valuesBySymbolIndex) const;
    int64_t EvaluateInt(const std::vector<FormulaValue>& valuesBySymbolIndex) const;
    double EvaluateFloat(const std::vector<FormulaValue>& valuesBySymbolIndex) const;

private:
    std::shared_ptr<const formula::Program> m_program;
};

}  // namespace detail
}  // namespace GenApi
