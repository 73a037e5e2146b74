/*
 * Runs compiled formulas and converts their results. The constructor compiles the text into a
 * program; each evaluation wraps the caller's lookup or value vector in a symbol source and hands
 * it to the program's Run. The integer and float variants call the matching Evaluate first and
 * convert only the final result.
 */
#include "Formula.h"

#include "Internal/FormulaCompiler.h"
#include "Internal/FormulaOperators.h"
#include "Internal/FormulaProgram.h"

#include <string>

namespace GenApi {
namespace detail {
namespace {

class LookupSource : public formula::SymbolSource {
public:
    LookupSource(const formula::Program& program, const Formula::Lookup& lookup)
        : m_program(program), m_lookup(lookup) {}
    FormulaValue Get(std::size_t symbolIndex) const override {
        const std::string& symbol = m_program.symbols[symbolIndex];
        // An empty lookup is rejected only when a symbol is requested, so a formula without
        // symbols evaluates without one.
        if (!m_lookup) m_program.Fail("no lookup given for symbol '" + symbol + "'");
        return m_lookup(symbol);
    }

private:
    // References suffice because the source is a temporary that lives until Run returns; it must
    // not be kept longer.
    const formula::Program& m_program;
    const Formula::Lookup& m_lookup;
};

class VectorSource : public formula::SymbolSource {
public:
    VectorSource(const formula::Program& program, const std::vector<FormulaValue>& values) : m_values(values) {
        // Checked once here because Get indexes without a bounds check. Three symbols with two
        // values fail even if the third symbol sits in an untaken branch; surplus values are
        // ignored.
        if (values.size() < program.symbols.size())
            program.Fail("needs " + std::to_string(program.symbols.size()) + " symbol values, got " +
                         std::to_string(values.size()));
    }
    FormulaValue Get(std::size_t symbolIndex) const override { return m_values[symbolIndex]; }

private:
    const std::vector<FormulaValue>& m_values;
};

int64_t ResultAsInt(const formula::Program& program, const FormulaValue& result) {
    // Returned directly, since a detour through double would lose exactness beyond 2^53.
    if (!result.isFloat) return result.i;
    int64_t value = 0;
    if (!formula::TruncateToInteger(result.f, value)) program.Fail("result is NaN, not an integer");
    return value;
}

}  // namespace

int64_t FormulaValue::AsInt() const {
    if (!isFloat) return i;
    int64_t value = 0;
    // A bare value has no program to report through, unlike ResultAsInt, so it throws by itself.
    if (!formula::TruncateToInteger(f, value)) throw FormulaError("NaN cannot be converted to an integer");
    return value;
}

Formula::Formula(const std::string& text, Mode mode) : m_program(formula::Compile(text, mode)) {}

const std::string& Formula::Text() const { return m_program->text; }

Formula::Mode Formula::GetMode() const { return m_program->mode; }

const std::vector<std::string>& Formula::Symbols() const { return m_program->symbols; }

const std::string& Formula::FloatingFunction() const { return m_program->floatingFunction; }

FormulaValue Formula::Evaluate(const Lookup& lookup) const { return m_program->Run(LookupSource(*m_program, lookup)); }

int64_t Formula::EvaluateInt(const Lookup& lookup) const { return ResultAsInt(*m_program, Evaluate(lookup)); }

double Formula::EvaluateFloat(const Lookup& lookup) const { return Evaluate(lookup).AsFloat(); }

FormulaValue Formula::Evaluate(const std::vector<FormulaValue>& valuesBySymbolIndex) const {
    return m_program->Run(VectorSource(*m_program, valuesBySymbolIndex));
}

int64_t Formula::EvaluateInt(const std::vector<FormulaValue>& valuesBySymbolIndex) const {
    return ResultAsInt(*m_program, Evaluate(valuesBySymbolIndex));
}

double Formula::EvaluateFloat(const std::vector<FormulaValue>& valuesBySymbolIndex) const {
    return Evaluate(valuesBySymbolIndex).AsFloat();
}

}  // namespace detail
}  // namespace GenApi
