#include "FormulaCompiler.h"

#include "FormulaFunctions.h"
#include "FormulaLexer.h"

#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace GenApi {
namespace detail {
namespace formula {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kE = 2.71828182845904523536;

struct BinaryOperator {
    TokenKind token;
    int precedence;  // higher binds tighter
    OpCode op;       // AndJump and OrJump stand for the short-circuit && and ||
};

constexpr int kLoosestBinary = 1;

constexpr BinaryOperator kBinaryOperators[] = {
    {TokenKind::PipePipe, 1, OpCode::OrJump},
    {TokenKind::AmpAmp, 2, OpCode::AndJump},
    {TokenKind::Pipe, 3, OpCode::BitOr},
    {TokenKind::Caret, 4, OpCode::BitXor},
    {TokenKind::Amp, 5, OpCode::BitAnd},
    {TokenKind::Equal, 6, OpCode::Equal},
    {TokenKind::NotEqual, 6, OpCode::NotEqual},
    {TokenKind::Less, 7, OpCode::Less},
    {TokenKind::Greater, 7, OpCode::Greater},
    {TokenKind::LessEqual, 7, OpCode::LessEqual},
    {TokenKind::GreaterEqual, 7, OpCode::GreaterEqual},
    {TokenKind::ShiftLeft, 8, OpCode::ShiftLeft},
    {TokenKind::ShiftRight, 8, OpCode::ShiftRight},
    {TokenKind::Plus, 9, OpCode::Add},
    {TokenKind::Minus, 9, OpCode::Subtract},
    {TokenKind::Star, 10, OpCode::Multiply},
    {TokenKind::Slash, 10, OpCode::Divide},
    {TokenKind::Percent, 10, OpCode::Modulo},
};

const BinaryOperator* FindBinaryOperator(TokenKind kind) {
    for (const BinaryOperator& op : kBinaryOperators)
        if (op.token == kind) return &op;
    return nullptr;
}

// Prefix operators bind tighter than every binary operator but `**`, whose
// left operand is a primary: -2**2 is -(2**2).
constexpr int kPrefixPrecedence = 11;
constexpr int kPowerPrecedence = 12;

// Operator-precedence parsing with an explicit stack, emitting byte code as it
// goes: operands are emitted when read, operators when popped. Nothing
// recurses, so no nesting of parentheses, calls, `?:` or `**` can exhaust the
// machine stack.
class Compiler {
public:
    Compiler(const std::string& text, Formula::Mode mode)
        : m_program(NewProgram(text, mode)), m_lexer(m_program->text) {
        m_stack.reserve(16);
        // Rarely more instructions than characters in two: the code grows
        // once instead of step by step.
        m_program->code.reserve(text.size() / 2 + 4);
    }

    std::shared_ptr<const Program> Run() {
        bool expectOperand = true;
        for (;;) {
            const Token token = m_lexer.Next();
            if (expectOperand) {
                expectOperand = Operand(token);
            } else if (token.kind == TokenKind::End) {
                Finish(token);
                return m_program;
            } else {
                expectOperand = Operator(token);
            }
        }
    }

private:
    // What waits on the stack: an operator whose right operand is being read,
    // or an open group (parenthesis, call, the middle or the else branch of
    // `?:`).
    enum class EntryKind : uint8_t { Binary, Prefix, Paren, Call, Question, Colon };

    // Kept small: deep nesting holds one entry per open level.
    struct Entry {
        EntryKind kind;
        OpCode op = OpCode::Add;
        uint8_t precedence = 0;
        uint8_t arguments = 0;  // call: arguments begun so far
        uint32_t jump = 0;      // short-circuit jump, `?` jump to else, `:` jump to end
        uint32_t offset = 0;    // call: offset of the function's name
        uint8_t function = 0;   // call: the function's id
    };

    static std::shared_ptr<Program> NewProgram(const std::string& text, Formula::Mode mode) {
        auto program = std::make_shared<Program>();
        program->text = text;
        program->mode = mode;
        return program;
    }

    static bool IsOperator(const Entry& e) { return e.kind == EntryKind::Binary || e.kind == EntryKind::Prefix; }

    // A token where an operand must start; true while an operand is still due.
    bool Operand(const Token& token) {
        switch (token.kind) {
        case TokenKind::Plus: return true;
        case TokenKind::Minus: return PushPrefix(OpCode::Negate);
        case TokenKind::Tilde: return PushPrefix(OpCode::BitNot);
        case TokenKind::Bang: return PushPrefix(OpCode::LogicalNot);
        case TokenKind::Number: EmitNumber(token); return false;
        case TokenKind::Name: return Name(token);
        case TokenKind::LeftParen: m_stack.push_back(Entry{EntryKind::Paren}); return true;
        default: Fail(token.offset, "expected a number, a name or '(' but found " + Describe(token));
        }
    }

    bool PushPrefix(OpCode op) {
        Entry e{EntryKind::Prefix};
        e.op = op;
        e.precedence = static_cast<uint8_t>(kPrefixPrecedence);
        m_stack.push_back(e);
        return true;
    }

    // A token after a complete operand; true when an operand must follow.
    bool Operator(const Token& token) {
        if (const BinaryOperator* binary = FindBinaryOperator(token.kind)) {
            ReduceWhile(binary->precedence);
            Entry e{EntryKind::Binary};
            e.op = binary->op;
            e.precedence = static_cast<uint8_t>(binary->precedence);
            if (binary->op == OpCode::AndJump || binary->op == OpCode::OrJump) e.jump = Emit(binary->op, -1);
            m_stack.push_back(e);
            return true;
        }
        switch (token.kind) {
        case TokenKind::StarStar: {
            // Right-associative and the tightest binding: nothing waiting is popped.
            Entry e{EntryKind::Binary};
            e.op = OpCode::Power;
            e.precedence = static_cast<uint8_t>(kPowerPrecedence);
            m_stack.push_back(e);
            return true;
        }
        case TokenKind::Question: {
            ReduceWhile(kLoosestBinary);
            Entry e{EntryKind::Question};
            e.jump = Emit(OpCode::JumpIfFalse, -1);
            m_stack.push_back(e);
            return true;
        }
        case TokenKind::Colon: return Colon(token);
        case TokenKind::RightParen: return CloseGroup(token);
        case TokenKind::Comma: return NextArgument(token);
        default: FailUnexpected(token);
        }
    }

    // A name followed by '(' calls a function; otherwise it is a constant or a
    // symbol, even when it is spelled like a function (a variable named EXP).
    bool Name(const Token& token) {
        const std::string_view name = m_lexer.TextOf(token);
        if (m_lexer.Peek().kind == TokenKind::LeftParen) return OpenCall(token);
        if (IsConstant(name, "PI"))
            EmitConstant(FormulaValue::FromFloat(kPi));
        else if (IsConstant(name, "E"))
            EmitConstant(FormulaValue::FromFloat(kE));
        else
            Emit(OpCode::PushSymbol, +1, SymbolIndex(name));
        return false;
    }

    bool OpenCall(const Token& nameToken) {
        const std::string name(m_lexer.TextOf(nameToken));
        const FunctionInfo* function = FindFunction(name);
        if (function == nullptr) Fail(nameToken.offset, UnknownFunctionMessage(name));
        if (function->floating && m_program->floatingFunction.empty()) m_program->floatingFunction = name;
        m_lexer.Next();  // (
        Entry call{EntryKind::Call};
        call.function = function->id;
        call.offset = static_cast<uint32_t>(nameToken.offset);
        if (m_lexer.Peek().kind == TokenKind::RightParen) {
            m_lexer.Next();
            EmitCall(call);
            return false;
        }
        call.arguments = 1;
        m_stack.push_back(call);
        return true;
    }

    void EmitCall(const Entry& call) {
        const FunctionInfo& function = FunctionById(call.function);
        if (call.arguments < function.minArgs)
            Fail(call.offset, ArgumentCountMessage(function, std::to_string(call.arguments)));
        Emit(OpCode::Call, 1 - static_cast<int>(call.arguments), function.id, static_cast<uint8_t>(call.arguments));
    }

    // ':' ends the middle of the innermost open `?`.
    bool Colon(const Token& token) {
        ReduceAll();
        if (m_stack.empty() || m_stack.back().kind != EntryKind::Question) FailUnexpected(token);
        Entry& e = m_stack.back();
        const uint32_t jumpToElse = e.jump;
        e.kind = EntryKind::Colon;
        e.jump = Emit(OpCode::Jump, 0);
        PatchJump(jumpToElse);
        m_stackDepth -= 1;  // on the else path the middle's value was never pushed
        return true;
    }

    bool CloseGroup(const Token& token) {
        ReduceAll();
        if (m_stack.empty()) FailUnexpected(token);
        const Entry group = m_stack.back();
        if (group.kind == EntryKind::Paren) {
            m_stack.pop_back();
        } else if (group.kind == EntryKind::Call) {
            m_stack.pop_back();
            EmitCall(group);
        } else {
            FailUnexpected(token);
        }
        return false;
    }

    bool NextArgument(const Token& token) {
        ReduceAll();
        if (m_stack.empty() || m_stack.back().kind != EntryKind::Call) FailUnexpected(token);
        Entry& call = m_stack.back();
        const FunctionInfo& function = FunctionById(call.function);
        if (++call.arguments > function.maxArgs) Fail(call.offset, ArgumentCountMessage(function, "more"));
        return true;
    }

    void Finish(const Token& end) {
        ReduceAll();
        if (!m_stack.empty()) FailUnexpected(end);
    }

    // Pops the operators that bind at least as tightly as minPrecedence.
    void ReduceWhile(int minPrecedence) {
        while (!m_stack.empty() && IsOperator(m_stack.back()) && m_stack.back().precedence >= minPrecedence) Pop();
    }

    // Pops the operators and finished `?:` branches down to the innermost open group.
    void ReduceAll() {
        while (!m_stack.empty() && (IsOperator(m_stack.back()) || m_stack.back().kind == EntryKind::Colon)) Pop();
    }

    void Pop() {
        const Entry e = m_stack.back();
        m_stack.pop_back();
        if (e.kind == EntryKind::Colon) {
            PatchJump(e.jump);
        } else if (e.kind == EntryKind::Prefix) {
            Emit(e.op, 0);
        } else if (e.op == OpCode::AndJump || e.op == OpCode::OrJump) {
            Emit(OpCode::ToBool, 0);
            PatchJump(e.jump);
        } else {
            Emit(e.op, -1);
        }
    }

    // The token cannot stand here; the message names what the innermost open
    // group waits for.
    [[noreturn]] void FailUnexpected(const Token& token) const {
        for (auto e = m_stack.rbegin(); e != m_stack.rend(); ++e) {
            switch (e->kind) {
            case EntryKind::Paren: Fail(token.offset, "expected ')' but found " + Describe(token));
            case EntryKind::Call: Fail(token.offset, "expected ')' or ',' but found " + Describe(token));
            case EntryKind::Question: Fail(token.offset, "expected ':' of '?' but found " + Describe(token));
            default: break;
            }
        }
        Fail(token.offset, "unexpected " + Describe(token));
    }

    void EmitNumber(const Token& token) {
        if (token.integerOutOfRange && m_program->mode == Formula::Mode::Integer)
            Fail(token.offset, "integer " + std::string(m_lexer.TextOf(token)) + " is out of the 64-bit range");
        EmitConstant(token.number);
    }

    // The constants are spelt in any letter case, as function names are.
    static bool IsConstant(std::string_view name, std::string_view constant) {
        if (name.size() != constant.size()) return false;
        for (std::size_t k = 0; k < name.size(); ++k)
            if ((name[k] >= 'a' && name[k] <= 'z' ? name[k] - 'a' + 'A' : name[k]) != constant[k]) return false;
        return true;
    }

    static std::string UnknownFunctionMessage(const std::string& name) {
        if (IsConstant(name, "PI") || IsConstant(name, "E")) return name + " is a constant, not a function";
        return "unknown function '" + name + "'";
    }

    static std::string ArgumentCountMessage(const FunctionInfo& function, const std::string& given) {
        std::string expected = std::to_string(function.minArgs);
        if (function.maxArgs != function.minArgs) expected += " or " + std::to_string(function.maxArgs);
        return std::string(function.name) + " takes " + expected +
               (function.maxArgs == 1 ? " argument" : " arguments") + ", got " + given;
    }

    uint32_t SymbolIndex(std::string_view name) {
        const std::string key(name);
        const auto found = m_symbolIndex.find(key);
        if (found != m_symbolIndex.end()) return found->second;
        const auto index = static_cast<uint32_t>(m_program->symbols.size());
        m_program->symbols.push_back(key);
        m_symbolIndex.emplace(key, index);
        return index;
    }

    void EmitConstant(FormulaValue value) {
        if (m_program->mode == Formula::Mode::Float) value = FormulaValue::FromFloat(value.AsFloat());
        const auto index = static_cast<uint32_t>(m_program->constants.size());
        m_program->constants.push_back(value);
        Emit(OpCode::PushConstant, +1, index);
    }

    // Appends an instruction that changes the stack depth by stackEffect (on
    // the path that falls through) and returns its position.
    uint32_t Emit(OpCode op, int stackEffect, uint32_t operand = 0, uint8_t argCount = 0) {
        if (m_program->code.size() >= std::numeric_limits<uint32_t>::max())
            Fail(m_lexer.Peek().offset, "formula too long");
        m_program->code.push_back(Instruction{op, argCount, operand});
        m_stackDepth = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(m_stackDepth) + stackEffect);
        if (m_stackDepth > m_program->maxStack) m_program->maxStack = m_stackDepth;
        return static_cast<uint32_t>(m_program->code.size() - 1);
    }

    void PatchJump(std::size_t jump) { m_program->code[jump].operand = static_cast<uint32_t>(m_program->code.size()); }

    std::string Describe(const Token& token) const { return DescribeToken(m_program->text, token); }

    [[noreturn]] void Fail(std::size_t offset, const std::string& what) const {
        ThrowSyntaxError(m_program->text, offset, what);
    }

    std::shared_ptr<Program> m_program;
    Lexer m_lexer;
    std::unordered_map<std::string, uint32_t> m_symbolIndex;
    std::vector<Entry> m_stack;
    std::size_t m_stackDepth = 0;
};

}  // namespace

std::shared_ptr<const Program> Compile(const std::string& text, Formula::Mode mode) {
    return Compiler(text, mode).Run();
}

}  // namespace formula
}  // namespace detail
}  // namespace GenApi
