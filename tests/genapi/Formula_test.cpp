/*
 * Checks how formula texts are parsed and evaluated in integer and float mode. Most rules sit in
 * one table: each row's text becomes a Formula, is evaluated with the values of TableSymbol, and
 * is compared by kind and value or by error message. The later tests cover what a row cannot
 * express, such as which symbols are listed or looked up, which exception type appears, how values
 * are passed by index, and how very deep or long formulas behave.
 */
#include "Formula.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace Formula_test {
namespace {

using GenApi::detail::Formula;
using GenApi::detail::FormulaError;
using GenApi::detail::FormulaValue;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr Formula::Mode I = Formula::Mode::Integer;
constexpr Formula::Mode F = Formula::Mode::Float;
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
const double kPi = std::acos(-1.0);

// Supplies the symbol values for the table and most other tests. An unknown name makes at() throw
// std::out_of_range, which the handlers for FormulaError do not catch. There is no entry for "c",
// so a formula that names it passes only if that operand is skipped.
FormulaValue TableSymbol(const std::string& name) {
    static const std::map<std::string, FormulaValue> symbols = {
        {"a", FormulaValue::FromInt(5)},
        {"b", FormulaValue::FromInt(3)},
        {"x", FormulaValue::FromInt(-7)},
        {"zero", FormulaValue::FromInt(0)},
        {"half", FormulaValue::FromFloat(0.5)},
        {"nan", FormulaValue::FromFloat(std::numeric_limits<double>::quiet_NaN())},
        {"max", FormulaValue::FromInt(kMax)},
        {"min", FormulaValue::FromInt(kMin)},
        {"Sel.Value", FormulaValue::FromInt(10)},
        {"Reg_2", FormulaValue::FromInt(2)},
    };
    return symbols.at(name);
}

// Holds the outcome of one row. The kind decides which of the other fields counts, and the rest
// keep neutral values.
struct Expected {
    enum class Kind { Integer, Floating, Error } kind;
    int64_t integer = 0;
    double floating = 0.0;
    // A part of the message is enough, so a row can check just the wording or the offset it cares
    // about.
    const char* error = "";
};

Expected Int(int64_t value) { return {Expected::Kind::Integer, value, 0.0, ""}; }
// Rows in float mode use this even for comparisons and bit operators, because their 1 or 0 also
// comes back as a floating value there.
Expected Real(double value) { return {Expected::Kind::Floating, 0, value, ""}; }
Expected Fails(const char* messagePart) { return {Expected::Kind::Error, 0, 0.0, messagePart}; }

struct Case {
    const char* text;
    Formula::Mode mode;
    Expected expected;
};

// Some rows pin down precedence that is easy to misread. Power groups from the right, so 2**3**2
// is 2**9 = 512, and it binds tighter than a leading minus, so -2**2 is -4. Addition comes before
// shifting: a<<1+1 is 5<<2 = 20. Comparison comes before the bit operators: 6 & 3 = 2 compares 3
// with 2 first and gives 6 & 0 = 0. Among the bit operators the order is &, ^, |: in 1 | 2 ^ 3 &
// 1, 3 & 1 is 1, 2 ^ 1 is 3, and 1 | 3 is 3.
const Case kCases[] = {
    // Precedence and associativity.
    {"1+2*3", I, Int(7)},
    {"(1+2)*3", I, Int(9)},
    {"10-4-3", I, Int(3)},
    {"100/10/5", I, Int(2)},
    {"2**3**2", I, Int(512)},
    {"-2**2", I, Int(-4)},
    {"(-2)**2", I, Int(4)},
    {"2**-1", F, Real(0.5)},
    {"a<<1+1", I, Int(20)},
    {"1 + 1 << 2", I, Int(8)},
    {"1 << 2 < 5", I, Int(1)},
    {"1 < 2 = 1", I, Int(1)},
    {"a <= 5", I, Int(1)},
    {"a >= 6", I, Int(0)},
    {"a <> b", I, Int(1)},
    {"half <= 0.5", F, Real(1.0)},
    {"b <> 3", F, Real(0.0)},
    {"6 & 3 = 2", I, Int(0)},
    {"1 | 2 ^ 3 & 1", I, Int(3)},
    {"1 || 1 && 0", I, Int(1)},
    {"!0 + 1", I, Int(2)},
    {"-a", I, Int(-5)},
    {"- -a", I, Int(5)},
    {"--a", I, Int(5)},
    {"+a", I, Int(5)},
    {"!!a", I, Int(1)},
    {"-~a", I, Int(6)},
    {" \t( a\n+\r\nb ) ", I, Int(8)},
    // Ternary: right-associative, lowest precedence, lazy.
    {"a > b ? a : b", I, Int(5)},
    {"a < b ? a : b", I, Int(3)},
    {"1 ? 2 : 3 ? 4 : 5", I, Int(2)},
    {"0 ? 2 : 1 ? 4 : 5", I, Int(4)},
    {"0 ? 2 : 0 ? 4 : 5", I, Int(5)},
    {"1 ? 0 ? 6 : 7 : 8", I, Int(7)},
    {"1 ? 2 : 3 + 10", I, Int(2)},
    {"a = 5 ? 10 : 20", I, Int(10)},
    {"(a ? b : x) + 1", I, Int(4)},
    {"half ? 1 : 2", I, Int(1)},
    {"zero ? 1 / zero : 2", I, Int(2)},
    // Logical operators give 1 or 0 and skip what cannot change the result.
    {"2 && 3", I, Int(1)},
    {"0 || 5", I, Int(1)},
    {"0 || 0", I, Int(0)},
    {"zero && 1 / zero", I, Int(0)},
    {"1 || 1 / zero", I, Int(1)},
    {"a > b && b > x", F, Real(1.0)},
    // Integer arithmetic: truncation, wrap-around, defined edge cases.
    {"7 / 2", I, Int(3)},
    {"-7 / 2", I, Int(-3)},
    {"-7 % 3", I, Int(-1)},
    {"7 % -3", I, Int(1)},
    {"max + 1", I, Int(kMin)},
    {"max * 2", I, Int(-2)},
    {"-min", I, Int(kMin)},
    {"min / -1", I, Int(kMin)},
    {"min % -1", I, Int(0)},
    {"3 ** 4", I, Int(81)},
    {"2 ** 62", I, Int(int64_t{1} << 62)},
    {"2 ** 64", I, Int(0)},
    {"(-2) ** 3", I, Int(-8)},
    {"0 ** 0", I, Int(1)},
    {"5 ** -1", I, Int(0)},
    {"1 ** -5", I, Int(1)},
    {"(-1) ** -3", I, Int(-1)},
    // Bit operators and shifts.
    {"~0", I, Int(-1)},
    {"~5 & 0xF", I, Int(10)},
    {"12 ^ 10", I, Int(6)},
    {"12 | 3", I, Int(15)},
    {"1 << 63", I, Int(kMin)},
    {"1 << 64", I, Int(0)},
    {"-8 >> 1", I, Int(-4)},
    {"-8 >> 64", I, Int(-1)},
    {"8 >> -1", I, Int(16)},
    {"1 << -1", I, Int(0)},
    {"1 << min", I, Int(0)},
    // Float mode: doubles throughout; bit operators on truncated values.
    {"7 / 2", F, Real(3.5)},
    {"7.5 % 2", F, Real(1.5)},
    {"a < b", F, Real(0.0)},
    {"(a > b) / 2", F, Real(0.5)},
    {"5 & 3", F, Real(1.0)},
    {"7.9 | 0", F, Real(7.0)},
    {"1.9 << 2", F, Real(4.0)},
    {"-1 >> 70", F, Real(-1.0)},
    {"~0", F, Real(-1.0)},
    {"2 ** 0.5", F, Real(std::sqrt(2.0))},
    {"half ? 1 : 2", F, Real(1.0)},
    {"9223372036854775808", F, Real(9223372036854775808.0)},
    // Integer mode keeps floating values floating until an integer is needed.
    {"PI", I, Real(kPi)},
    {"PI * 100", I, Real(kPi * 100)},
    {"PI * 100 | 0", I, Int(314)},
    {"7 / 2.0", I, Real(3.5)},
    {"half * 4", I, Real(2.0)},
    {"-1.5", I, Real(-1.5)},
    {"PI > 3", I, Int(1)},
    // Literals, constants, symbols.
    {"0xFF", I, Int(255)},
    {"0X1f", I, Int(31)},
    {"0xFFFFFFFFFFFFFFFF", I, Int(-1)},
    {"0x8000000000000000", I, Int(kMin)},
    {"0x00000000000000001", I, Int(1)},
    {"9223372036854775807", I, Int(kMax)},
    {"1.5", I, Real(1.5)},
    {"1e3", I, Real(1000.0)},
    {"2.5E-1", F, Real(0.25)},
    {".5", F, Real(0.5)},
    {"1.", F, Real(1.0)},
    {"E", F, Real(std::exp(1.0))},
    {"Sel.Value * 2", I, Int(20)},
    {"Reg_2 + 1", I, Int(3)},
    // Functions.
    {"SGN(x)", I, Int(-1)},
    {"SGN(zero)", I, Int(0)},
    {"SGN(half)", I, Int(1)},
    {"SGN(-2.5)", F, Real(-1.0)},
    {"NEG(a)", I, Int(-5)},
    {"NEG(half)", I, Real(-0.5)},
    {"ABS(x)", I, Int(7)},
    {"ABS(-2.5)", F, Real(2.5)},
    {"ABS(min)", I, Int(kMin)},
    {"TRUNC(-2.7)", I, Real(-2.0)},
    {"FLOOR(-2.5)", I, Real(-3.0)},
    {"FLOOR(7)", I, Int(7)},
    {"CEIL(2.1)", F, Real(3.0)},
    {"ROUND(2.5)", I, Real(3.0)},
    {"ROUND(-2.5)", F, Real(-3.0)},
    {"ROUND(PI, 2)", F, Real(3.14)},
    {"ROUND(7, 3)", I, Int(7)},
    {"ROUND(1250, -2)", I, Real(1300.0)},
    {"ROUND(123.456, -400)", F, Real(0.0)},
    {"ROUND(2.5, 400)", F, Real(2.5)},
    {"ROUND(2.5, max)", I, Real(2.5)},
    {"ROUND(2.5, min)", I, Real(0.0)},
    {"SQRT(16)", I, Real(4.0)},
    {"EXP(0)", F, Real(1.0)},
    {"LN(E)", F, Real(1.0)},
    {"LG(1000)", F, Real(3.0)},
    {"SIN(PI / 2)", I, Real(1.0)},
    {"SIN(PI / 2) * 10", I, Real(10.0)},
    {"COS(PI)", F, Real(-1.0)},
    {"TAN(PI / 4)", F, Real(1.0)},
    {"ASIN(1)", F, Real(kPi / 2)},
    {"ACOS(1)", F, Real(0.0)},
    {"ATAN(1)", I, Real(kPi / 4)},
    {"ROUND(SQRT(a * a + b * b), 3)", F, Real(5.831)},
    {"FRAC(2.75)", F, Real(0.75)},
    {"FRAC(-2.75)", I, Real(-0.75)},
    {"FRAC(7)", I, Int(0)},
    // Function names in any letter case.
    {"neg(a)", I, Int(-5)},
    {"Atan(1)", F, Real(kPi / 4)},
    {"trunc(-2.7)", I, Real(-2.0)},
    {"round(2.5)", F, Real(3.0)},
    {"frac(0.5)", F, Real(0.5)},
    {"sin(PI / 2)", F, Real(1.0)},
    // The constants in any letter case.
    {"pi * 2", F, Real(2 * kPi)},
    {"Pi + e", I, Real(kPi + std::exp(1.0))},
    // Syntax errors name the offset.
    {"", I, Fails("expected a number, a name or '(' but found end of formula at offset 0")},
    {"1 +", I, Fails("found end of formula at offset 3")},
    {"1 + * 2", I, Fails("found '*' at offset 4")},
    {"(1 + 2", I, Fails("expected ')' but found end of formula at offset 6")},
    {"1 + 2)", I, Fails("unexpected ')' at offset 5")},
    {"1 2", I, Fails("unexpected number 2 at offset 2")},
    {"a b", F, Fails("unexpected name 'b' at offset 2")},
    {"1 $ 2", I, Fails("unexpected '$' at offset 2")},
    {"1 ? 2", I, Fails("expected ':' of '?' but found end of formula at offset 5")},
    {"a == b", I, Fails("'==' is not an operator (equality is '=') at offset 2")},
    {"a != b", I, Fails("'!=' is not an operator (inequality is '<>') at offset 2")},
    {"0x", I, Fails("hexadecimal number without digits at offset 0")},
    {"0x10000000000000000", I, Fails("hexadecimal number wider than 64 bits")},
    {"12ab", I, Fails("malformed number '12a' at offset 0")},
    {"1.2.3", F, Fails("malformed number")},
    {"1e999", F, Fails("number 1e999 is out of range")},
    {"9223372036854775808", I, Fails("integer 9223372036854775808 is out of the 64-bit range")},
    // Function misuse.
    {"a + FOO(1)", I, Fails("unknown function 'FOO' at offset 4")},
    {"pi(1)", F, Fails("pi is a constant, not a function")},
    {"SIN(1, 2)", F, Fails("SIN takes 1 argument, got more")},
    {"SIN()", F, Fails("SIN takes 1 argument, got 0")},
    {"ROUND(1, 2, 3)", F, Fails("ROUND takes 1 or 2 arguments, got more")},
    {"PI(1)", F, Fails("PI is a constant, not a function")},
    // Evaluation errors.
    {"a / zero", I, Fails("division by zero")},
    {"a % zero", I, Fails("modulo by zero")},
    {"min / zero", I, Fails("division by zero")},
    {"a / 0.0", F, Fails("division by zero")},
    {"a % 0", F, Fails("modulo by zero")},
    {"0 ** -1", I, Fails("division by zero")},
    {"(-8) ** 0.5", F, Fails("power of a negative number")},
    {"SQRT(-1)", F, Fails("SQRT: argument -1 is outside the function's domain")},
    {"LN(x)", I, Fails("LN: argument -7 is outside")},
    {"ASIN(2)", F, Fails("ASIN: argument 2 is outside")},
    {"nan | 0", F, Fails("NaN where an integer is needed")},
};

TEST(Formula, EvaluatesTableOfFormulas) {
    for (const Case& c : kCases) {
        // All rows share the same checks below, so without this trace a failure would not tell
        // which formula and mode it came from.
        SCOPED_TRACE(std::string("formula \"") + c.text + "\" in " + (c.mode == I ? "integer" : "float") + " mode");
        const Expected& expected = c.expected;
        // Syntax errors come from the constructor and evaluation errors from Evaluate. Both calls
        // stand inside the try so that either kind reaches the same handler.
        try {
            const Formula formula(c.text, c.mode);
            const FormulaValue value = formula.Evaluate(TableSymbol);
            switch (expected.kind) {
            case Expected::Kind::Error:
                // Reached only when neither parsing nor evaluation threw, although the row expects
                // an error.
                ADD_FAILURE() << "expected an error containing \"" << expected.error << "\"";
                break;
            case Expected::Kind::Integer:
                // An integer result must keep its integer type in integer mode. Comparing AsInt
                // alone would let a floating 7.0 pass for 7.
                EXPECT_EQ(value.isFloat, c.mode == F);
                EXPECT_EQ(value.AsInt(), expected.integer);
                break;
            case Expected::Kind::Floating:
                EXPECT_TRUE(value.isFloat);
                // The tolerance is relative above 1 and absolute below. For 9223372036854775808 it
                // is about 9.2 million, while for 0.5 it stays at 1e-12, so results near zero are
                // still checked closely.
                EXPECT_NEAR(value.f, expected.floating, 1e-12 * std::max(1.0, std::fabs(expected.floating)));
                break;
            }
            if (expected.kind != Expected::Kind::Error && c.mode == I) {
                // This also runs for rows with a floating result, such as 7 / 2.0, so EvaluateInt
                // must convert 3.5 the same way as AsInt does.
                EXPECT_EQ(formula.EvaluateInt(TableSymbol), value.AsInt());
            }
        } catch (const FormulaError& error) {
            if (expected.kind == Expected::Kind::Error) {
                EXPECT_THAT(error.what(), HasSubstr(expected.error));
            } else {
                ADD_FAILURE() << "unexpected error: " << error.what();
            }
        }
    }
}

TEST(Formula, ListsSymbolsInFirstUseOrderWithoutDuplicates) {
    const Formula formula("b + a * b + Sel.Value + PI + E + SIN(a) + (zero ? c : a)", F);
    // The constants PI and E and the function SIN are no symbols. "c" is listed although zero ? c
    // : a never evaluates it, so the list comes from the text and not from an evaluation.
    EXPECT_THAT(formula.Symbols(), ElementsAre("b", "a", "Sel.Value", "zero", "c"));
    EXPECT_TRUE(Formula("1 + 2", I).Symbols().empty());
    // Without parentheses a function's name is an ordinary symbol.
    EXPECT_THAT(Formula("EXP * 2 + EXP(0)", F).Symbols(), ElementsAre("EXP"));
}

TEST(Formula, NamesItsFirstFloatingPointFunction) {
    // ABS comes first but does not count as a floating-point function, and the name is returned as
    // spelled in the formula, here in lower case.
    EXPECT_EQ(Formula("ABS(a) + sin(b) + SQRT(4)", I).FloatingFunction(), "sin");
    EXPECT_EQ(Formula("Exp(1)", F).FloatingFunction(), "Exp");
    // Rounding and sign functions do not count either. The final SIN has no parentheses, so it is
    // a symbol, and the result is empty.
    EXPECT_EQ(
        Formula("ROUND(a) + TRUNC(b) + SGN(x) + NEG(a) + FLOOR(a) + CEIL(a) + FRAC(a) + SIN", I).FloatingFunction(),
        "");
}

TEST(Formula, DivisionByZeroHasItsOwnError) {
    // A negative power of zero amounts to 1 / 0, so it belongs with division and modulo.
    for (const char* text : {"a / zero", "a % zero", "0 ** -1"})
        EXPECT_THROW(Formula(text, I).Evaluate(TableSymbol), GenApi::detail::FormulaDivisionByZero) << text;
    // FormulaDivisionByZero derives from FormulaError, so its handler has to come first. In the
    // other order the general handler would take both and the test could not tell them apart. Here
    // x is -7, which gives a domain error.
    try {
        Formula("SQRT(x)", F).Evaluate(TableSymbol);
        ADD_FAILURE() << "evaluated";
    } catch (const GenApi::detail::FormulaDivisionByZero&) {
        ADD_FAILURE() << "a domain error is no division by zero";
    } catch (const FormulaError&) {
    }
}

TEST(Formula, LooksUpOnlySymbolsOfTheTakenBranches) {
    std::vector<std::string> asked;
    auto recording = [&asked](const std::string& name) {
        // Records the name before the lookup, so even a name that TableSymbol does not know would
        // be on the list.
        asked.push_back(name);
        return TableSymbol(name);
    };
    // With a = 5 and b = 3 the condition holds and a + a gives 10. The lookup is asked again at
    // each use, so "a" appears three times, while "c" is never asked for.
    EXPECT_EQ(Formula("a > b ? a + a : c", I).EvaluateInt(recording), 10);
    EXPECT_THAT(asked, ElementsAre("a", "b", "a", "a"));
    asked.clear();
    // && binds tighter than ||. The zero settles the left side without "c", so "b" must still be
    // asked, and its 3 becomes the logical result 1.
    EXPECT_EQ(Formula("zero && c || b", I).EvaluateInt(recording), 1);
    EXPECT_THAT(asked, ElementsAre("zero", "b"));
}

// Has no base class, so a handler for FormulaError or std::exception inside the evaluation would
// not catch it.
struct LookupFailure {
    std::string name;
};

TEST(Formula, LetsLookupExceptionsThrough) {
    const Formula formula("1 + Missing", I);
    try {
        // The return type is spelled out because a body that only throws would otherwise be
        // deduced as void.
        formula.Evaluate([](const std::string& name) -> FormulaValue { throw LookupFailure{name}; });
        FAIL() << "the lookup's exception was lost";
    } catch (const LookupFailure& failure) {
        EXPECT_EQ(failure.name, "Missing");
    }
    // A default-constructed Lookup must be reported as a FormulaError once a symbol is needed.
    EXPECT_THROW(formula.Evaluate(Formula::Lookup()), FormulaError);
}

TEST(Formula, EvaluatesWithValuesBySymbolIndex) {
    const Formula formula("FROM * 1000 / TO", F);
    // The order of Symbols() gives each value its meaning: index 0 is FROM and index 1 is TO. With
    // 3 and 4.0 the formula gives 3 * 1000 / 4.0 = 750.
    ASSERT_THAT(formula.Symbols(), ElementsAre("FROM", "TO"));
    const std::vector<FormulaValue> values = {FormulaValue::FromInt(3), FormulaValue::FromFloat(4.0)};
    EXPECT_DOUBLE_EQ(formula.EvaluateFloat(values), 750.0);
    // The floating 4.0 makes the division a floating one even in integer mode. Its result, 750.0,
    // is then converted.
    EXPECT_EQ(Formula("FROM * 1000 / TO", I).EvaluateInt(values), 750);
    try {
        // A vector shorter than the symbol list must be refused with both counts in the message,
        // not read past its end.
        formula.Evaluate(std::vector<FormulaValue>{FormulaValue::FromInt(1)});
        FAIL() << "a missing symbol value was accepted";
    } catch (const FormulaError& error) {
        EXPECT_THAT(error.what(), HasSubstr("needs 2 symbol values, got 1"));
    }
}

TEST(Formula, IntegerResultOfNaNIsAnError) {
    const Formula formula("nan", I);
    // In integer mode a floating symbol stays floating, so NaN gets through EvaluateFloat. The
    // error appears only when an integer is asked for.
    EXPECT_TRUE(std::isnan(formula.EvaluateFloat(TableSymbol)));
    EXPECT_THROW(formula.EvaluateInt(TableSymbol), FormulaError);
    // The product is about 3.7e19, beyond the 64-bit range, and the conversion stops at the limit.
    // Pure integer arithmetic wraps instead: the table's max * 2 gives -2.
    EXPECT_EQ(Formula("max * 4.0", I).EvaluateInt(TableSymbol), kMax);
    EXPECT_EQ(Formula("-(max * 4.0)", I).EvaluateInt(TableSymbol), kMin);
}

// Returns the unit written count times in a row, or an empty string for a count of 0.
std::string Repeat(const std::string& unit, std::size_t count) {
    std::string text;
    for (std::size_t k = 0; k < count; ++k) text += unit;
    return text;
}

TEST(Formula, NestsToAnyDepthWithoutExhaustingTheStack) {
    // Deep enough that parsing or evaluating with one nested call per level would risk overflowing
    // the thread's stack.
    const std::size_t depth = 100000;
    EXPECT_NEAR(Formula(Repeat("SIN(", depth) + "0" + Repeat(")", depth), F).EvaluateFloat(TableSymbol), 0.0, 1e-12);
    EXPECT_EQ(Formula(Repeat("1**", depth) + "2", I).EvaluateInt(TableSymbol), 1);
    // The depth is even, so the minus signs cancel in pairs and leave a = 5. An odd depth would
    // give -5.
    EXPECT_EQ(Formula(Repeat("-(", depth) + "a" + Repeat(")", depth), I).EvaluateInt(TableSymbol), 5);
    // Each condition is 1 and leads into the next level's middle operand, down to the 3. The zeros
    // after the colons are never chosen.
    EXPECT_EQ(Formula(Repeat("1 ? ", depth) + "3" + Repeat(" : 0", depth), I).EvaluateInt(TableSymbol), 3);
    // A selector formula as generators write them: each else branch in parentheses.
    std::string chain;
    // Each round opens one parenthesis that the line after the loop closes, so both counts must
    // stay at 1000. The text reads (a = 0) ? 0 : ((a = 1) ? 10 : (and so on, with -1 innermost.
    // Since a is 5, the sixth condition matches and gives 50.
    for (int k = 0; k < 1000; ++k) chain += "(a = " + std::to_string(k) + ") ? " + std::to_string(k * 10) + " : (";
    chain += "-1" + Repeat(")", 1000);
    EXPECT_EQ(Formula(chain, I).EvaluateInt(TableSymbol), 50);
    try {
        // One closing parenthesis is missing, so the constructor itself must throw and nothing is
        // evaluated.
        Formula(Repeat("(", depth) + "7" + Repeat(")", depth - 1), I);
        FAIL() << "an unclosed parenthesis was accepted";
    } catch (const FormulaError& error) {
        EXPECT_THAT(error.what(), HasSubstr("expected ')' but found end of formula"));
    }
}

TEST(Formula, LongFlatChainsAndRightNestedOperands) {
    const std::size_t length = 100000;
    // Grouped from the left, the sum keeps just one running total, so this tests length and not
    // depth.
    EXPECT_EQ(Formula("1" + Repeat("+1", length - 1), I).EvaluateInt(TableSymbol), int64_t(length));
    EXPECT_EQ(Formula(Repeat("-", length) + "a", I).EvaluateInt(TableSymbol), 5);
    // Each condition is 0, so evaluation passes through 100000 else branches before it reaches the
    // 2.
    EXPECT_EQ(Formula(Repeat("zero ? 1 : ", length) + "2", I).EvaluateInt(TableSymbol), 2);
    // Right-nested operands keep many values on the evaluation stack at once.
    EXPECT_EQ(Formula(Repeat("1+(", 100) + "1" + Repeat(")", 100), I).EvaluateInt(TableSymbol), 101);
    // Each left 1 waits until the parenthesis to its right is done, so 20000 values are pending
    // before the first addition. Together with the innermost 1 they add up to 20001.
    EXPECT_EQ(Formula(Repeat("1+(", 20000) + "1" + Repeat(")", 20000), I).EvaluateInt(TableSymbol), 20001);
}

}  // namespace
}  // namespace Formula_test
