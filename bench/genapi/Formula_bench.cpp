// Cost of evaluating converter formulas, the hot path when a converted
// feature is read: once with a name lookup per symbol use, once with values
// resolved by symbol index, and the one-time parse for comparison.

#include "Formula.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using GenApi::detail::Formula;
using GenApi::detail::FormulaValue;

// Register value to microseconds, with a clamp for out-of-range raw values.
const char* const kFrom = "FROM < 0 ? 0 : (FROM * ClockPeriod.Value + Offset) / 1000.0";

FormulaValue LookUp(const std::string& name) {
    if (name == "FROM") return FormulaValue::FromInt(123456);
    if (name == "ClockPeriod.Value") return FormulaValue::FromInt(8);
    return FormulaValue::FromFloat(0.25);  // Offset
}

void BM_FloatConverterWithLookup(benchmark::State& state) {
    const Formula formula(kFrom, Formula::Mode::Float);
    const Formula::Lookup lookup = LookUp;
    for (auto _ : state) benchmark::DoNotOptimize(formula.EvaluateFloat(lookup));
}
BENCHMARK(BM_FloatConverterWithLookup);

void BM_FloatConverterBySymbolIndex(benchmark::State& state) {
    const Formula formula(kFrom, Formula::Mode::Float);
    std::vector<FormulaValue> values;
    for (const std::string& symbol : formula.Symbols()) values.push_back(LookUp(symbol));
    for (auto _ : state) benchmark::DoNotOptimize(formula.EvaluateFloat(values));
}
BENCHMARK(BM_FloatConverterBySymbolIndex);

void BM_IntegerConverterBySymbolIndex(benchmark::State& state) {
    const Formula formula("(TO << 4) + (TO & 0xF) * 3 - 1", Formula::Mode::Integer);
    const std::vector<FormulaValue> values = {FormulaValue::FromInt(0x1234)};
    for (auto _ : state) benchmark::DoNotOptimize(formula.EvaluateInt(values));
}
BENCHMARK(BM_IntegerConverterBySymbolIndex);

void BM_ParseConverterFormula(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Formula(kFrom, Formula::Mode::Float));
}
BENCHMARK(BM_ParseConverterFormula);

}  // namespace
