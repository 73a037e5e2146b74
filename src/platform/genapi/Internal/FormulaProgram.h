#pragma once

// Byte code of a parsed formula and the stack machine that runs it.

#include "../Formula.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace GenApi {
namespace detail {
namespace formula {

enum class OpCode : uint8_t {
    PushConstant,  // operand: index into constants
    PushSymbol,    // operand: index into symbols
    Negate,
    BitNot,
    LogicalNot,
    Power,
    Multiply,
    Divide,
    Modulo,
    Add,
    Subtract,
    ShiftLeft,
    ShiftRight,
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
    Equal,
    NotEqual,
    BitAnd,
    BitXor,
    BitOr,
    ToBool,       // replaces the top value by 1 or 0
    JumpIfFalse,  // pops the condition; operand: target
    Jump,         // operand: target
    AndJump,      // top false: replace it by 0 and jump; else pop it
    OrJump,       // top true: replace it by 1 and jump; else pop it
    Call,         // operand: function id; argCount values are replaced by the result
};

struct Instruction {
    OpCode op;
    uint8_t argCount;
    uint32_t operand;
};

// Where the running program gets symbol values from.
class SymbolSource {
public:
    virtual ~SymbolSource() = default;
    virtual FormulaValue Get(std::size_t symbolIndex) const = 0;
};

// `formula "<text>"`, long texts shortened; the start of error messages.
std::string QuoteFormula(std::string_view text);

struct Program {
    std::string text;
    Formula::Mode mode = Formula::Mode::Integer;
    std::vector<Instruction> code;
    std::vector<FormulaValue> constants;
    std::vector<std::string> symbols;
    std::size_t maxStack = 0;
    // The first floating-point function called, as written; empty if none.
    std::string floatingFunction;

    FormulaValue Run(const SymbolSource& source) const;
    // Throws FormulaError naming this formula.
    [[noreturn]] void Fail(const std::string& what) const;
};

}  // namespace formula
}  // namespace detail
}  // namespace GenApi
