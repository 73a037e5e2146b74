#pragma once

// Parses formula text into byte code.

#include "../Formula.h"
#include "FormulaProgram.h"

#include <memory>
#include <string>

namespace GenApi {
namespace detail {
namespace formula {

// Throws FormulaError naming the offset of the first error.
std::shared_ptr<const Program> Compile(const std::string& text, Formula::Mode mode);

}  // namespace formula
}  // namespace detail
}  // namespace GenApi
