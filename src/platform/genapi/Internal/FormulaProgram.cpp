/*
 * Executes the byte code of a parsed formula on a value stack and words the errors that name the
 * formula. Run fetches one instruction at a time, hands operators and calls to other functions,
 * and puts their results back on the stack. Symbols are requested from the SymbolSource when their
 * instruction is reached, so a branch that is jumped over reads none.
 */
#include "FormulaProgram.h"

#include "FormulaFunctions.h"
#include "FormulaOperators.h"

#include <memory>

namespace GenApi {
namespace detail {
namespace formula {
namespace {

// Most formulas need only a few stack slots; those get them without a heap
// allocation, and no slot is initialised before it is pushed.
constexpr std::size_t kSmallStack = 16;

// Push and Pop do no bounds checks: the capacity given at construction must cover the deepest
// point of the program. m_slots points into the object itself while the small array is in use, so
// a stack must stay where it was built.
class ValueStack {
public:
    explicit ValueStack(std::size_t capacity) {
        if (capacity > kSmallStack) {
            m_large = std::make_unique<Slot[]>(capacity);
            m_slots = m_large.get();
        }
    }
    void Push(const FormulaValue& value) { m_slots[m_size++].value = value; }
    FormulaValue Pop() { return m_slots[--m_size].value; }
    FormulaValue& Top() { return m_slots[m_size - 1].value; }

private:
    union Slot {
        // The empty constructor leaves value uninitialised, also for the array that make_unique
        // creates.
        Slot() {}
        FormulaValue value;
    };

    Slot m_small[kSmallStack];
    std::unique_ptr<Slot[]> m_large;
    Slot* m_slots = m_small;
    std::size_t m_size = 0;
};

// Pops the arguments of a call, the first argument first.
FormulaValue CallWithArguments(uint8_t function, std::size_t count, ValueStack& stack) {
    FormulaValue args[kMaxFunctionArguments];
    // The last argument is on top, so the array is filled from its end. count must not exceed
    // kMaxFunctionArguments.
    for (std::size_t k = count; k > 0; --k) args[k - 1] = stack.Pop();
    return CallFunction(function, args, count);
}

}  // namespace

FormulaValue Program::Run(const SymbolSource& source) const {
    const bool floatMode = mode == Formula::Mode::Float;
    // In Float mode every value on the stack is a double.
    auto normalized = [floatMode](const FormulaValue& value) {
        return floatMode && !value.isFloat ? FormulaValue::FromFloat(static_cast<double>(value.i)) : value;
    };
    ValueStack stack(maxStack);
    try {
        for (std::size_t pc = 0; pc < code.size();) {
            const Instruction& instruction = code[pc++];
            switch (instruction.op) {
            // Constants are pushed as stored, so in Float mode they must already be doubles.
            case OpCode::PushConstant: stack.Push(constants[instruction.operand]); break;
            case OpCode::PushSymbol: stack.Push(normalized(source.Get(instruction.operand))); break;
            case OpCode::Negate:
            case OpCode::BitNot:
            case OpCode::LogicalNot: stack.Top() = normalized(ApplyUnary(instruction.op, stack.Top())); break;
            case OpCode::ToBool: stack.Top() = normalized(FormulaValue::FromInt(IsTrue(stack.Top()))); break;
            case OpCode::JumpIfFalse:
                if (!IsTrue(stack.Pop())) pc = instruction.operand;
                break;
            case OpCode::Jump: pc = instruction.operand; break;
            case OpCode::AndJump:
            case OpCode::OrJump: {
                // A true top decides OrJump, a false one AndJump. With 5 on top, OrJump leaves 1
                // and jumps, while AndJump pops the 5 and goes on with the next instruction.
                const bool decided = IsTrue(stack.Top()) == (instruction.op == OpCode::OrJump);
                if (decided) {
                    stack.Top() = normalized(FormulaValue::FromInt(instruction.op == OpCode::OrJump));
                    pc = instruction.operand;
                } else {
                    stack.Pop();
                }
                break;
            }
            case OpCode::Call: {
                const auto function = static_cast<uint8_t>(instruction.operand);
                stack.Push(normalized(CallWithArguments(function, instruction.argCount, stack)));
                break;
            }
            default: {
                // The right operand was pushed last, so it comes off first; the result then
                // overwrites the left one in place.
                const FormulaValue right = stack.Pop();
                stack.Top() = normalized(ApplyBinary(instruction.op, stack.Top(), right));
                break;
            }
            }
        }
    } catch (const DivisionByZero& failure) {
        // DivisionByZero derives from EvaluationFailure, so its handler has to come first to keep
        // the separate exception type.
        throw FormulaDivisionByZero(QuoteFormula(text) + ": " + failure.what());
    } catch (const EvaluationFailure& failure) {
        Fail(failure.what());
    }
    return stack.Pop();
}

std::string QuoteFormula(std::string_view text) {
    constexpr std::size_t kShownLength = 80;
    std::string quoted = "formula \"" + std::string(text.substr(0, kShownLength));
    if (text.size() > kShownLength) quoted += "...";
    return quoted + "\"";
}

void Program::Fail(const std::string& what) const { throw FormulaError(QuoteFormula(text) + ": " + what); }

}  // namespace formula
}  // namespace detail
}  // namespace GenApi
