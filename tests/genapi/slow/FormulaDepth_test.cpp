// A formula nested a million levels deep parses and evaluates: nesting costs
// heap memory, never machine stack.

#include "Formula.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using GenApi::detail::Formula;
using GenApi::detail::FormulaValue;

TEST(FormulaDepth, AMillionLevelsOfParentheses) {
    const std::size_t depth = 1000000;
    const std::string text = std::string(depth, '(') + "7" + std::string(depth, ')');
    EXPECT_EQ(Formula(text, Formula::Mode::Integer).EvaluateInt([](const std::string&) { return FormulaValue(); }), 7);
}

}  // namespace
