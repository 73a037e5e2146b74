#include "FormulaCompiler.h"

#include "FormulaFunctions.h"
#include "FormulaLexer.h"

#include <cmath>
#include <limits>
#include <unordered_map>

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

bool IsPrefixOperator(TokenKind kind) {
    return kind == TokenKind::Plus || kind == TokenKind::Minus || kind == TokenKind::Tilde || kind == TokenKind::Bang;
}

// Recursive descent with precedence climbing, emitting byte code as it goes.
// Recursion happens only for parentheses, call arguments, the middle of `?:`
// and the right side of `**`; each of these counts one nesting level. Flat
// chains of binary operators, prefix operators and `?:` else-branches are
// parsed in loops.
class Compiler {
public:
    Compiler(const std::string& text, Formula::Mode mode)
        : m_program(NewProgram(text, mode)), m_lexer(m_program->text) {}

    std::shared_ptr<const Program> Run() {
        ParseConditional();
        if (m_lexer.Peek().kind != TokenKind::End)
            Fail(m_lexer.Peek().offset, "unexpected " + Describe(m_lexer.Peek()));
        return m_program;
    }

private:
    static std::shared_ptr<Program> NewProgram(const std::string& text, Formula::Mode mode) {
        auto program = std::make_shared<Program>();
        program->text = text;
        program->mode = mode;
        return program;
    }

    class NestingGuard {
    public:
        NestingGuard(Compiler& compiler, std::size_t offset) : m_compiler(compiler) {
            if (++m_compiler.m_nesting > Formula::kMaxNesting)
                m_compiler.Fail(offset, "nesting deeper than " + std::to_string(Formula::kMaxNesting) + " levels");
        }
        ~NestingGuard() { --m_compiler.m_nesting; }
        NestingGuard(const NestingGuard&) = delete;
        NestingGuard& operator=(const NestingGuard&) = delete;

    private:
        Compiler& m_compiler;
    };

    // condition ? middle : else, where else may itself be such a chain.
    void ParseConditional() {
        NestingGuard guard(*this, m_lexer.Peek().offset);
        std::vector<std::size_t> jumpsToEnd;
        for (;;) {
            ParseBinary(kLoosestBinary);
            if (!Accept(TokenKind::Question)) break;
            const std::size_t jumpToElse = Emit(OpCode::JumpIfFalse, -1);
            ParseConditional();
            Expect(TokenKind::Colon, "':' of '?'");
            jumpsToEnd.push_back(Emit(OpCode::Jump, 0));
            PatchJump(jumpToElse);
            m_stackDepth -= 1;  // on the else path the middle's value was never pushed
        }
        for (const std::size_t jump : jumpsToEnd) PatchJump(jump);
    }

    void ParseBinary(int minPrecedence) {
        ParseUnary();
        for (;;) {
            const BinaryOperator* op = FindBinaryOperator(m_lexer.Peek().kind);
            if (op == nullptr || op->precedence < minPrecedence) return;
            m_lexer.Next();
            if (op->op == OpCode::AndJump || op->op == OpCode::OrJump) {
                const std::size_t jump = Emit(op->op, -1);
                ParseBinary(op->precedence + 1);
                Emit(OpCode::ToBool, 0);
                PatchJump(jump);
            } else {
                ParseBinary(op->precedence + 1);
                Emit(op->op, -1);
            }
        }
    }

    void ParseUnary() {
        std::vector<OpCode> prefixes;
        for (TokenKind kind = m_lexer.Peek().kind; IsPrefixOperator(kind); kind = m_lexer.Peek().kind) {
            m_lexer.Next();
            if (kind == TokenKind::Minus)
                prefixes.push_back(OpCode::Negate);
            else if (kind == TokenKind::Tilde)
                prefixes.push_back(OpCode::BitNot);
            else if (kind == TokenKind::Bang)
                prefixes.push_back(OpCode::LogicalNot);
        }
        ParsePower();
        for (auto op = prefixes.rbegin(); op != prefixes.rend(); ++op) Emit(*op, 0);
    }

    // The right side of ** is a unary expression: 2**-1, 2**3**2 = 2**(3**2).
    void ParsePower() {
        ParsePrimary();
        if (m_lexer.Peek().kind != TokenKind::StarStar) return;
        NestingGuard guard(*this, m_lexer.Next().offset);
        ParseUnary();
        Emit(OpCode::Power, -1);
    }

    void ParsePrimary() {
        const Token token = m_lexer.Next();
        switch (token.kind) {
        case TokenKind::Number: return EmitNumber(token);
        case TokenKind::Name: return ParseName(token);
        case TokenKind::LeftParen:
            ParseConditional();
            Expect(TokenKind::RightParen, "')'");
            return;
        default: Fail(token.offset, "expected a number, a name or '(' but found " + Describe(token));
        }
    }

    void EmitNumber(const Token& token) {
        if (token.integerOutOfRange && m_program->mode == Formula::Mode::Integer)
            Fail(token.offset, "integer " + std::string(m_lexer.TextOf(token)) + " is out of the 64-bit range");
        EmitConstant(token.number);
    }

    // A name followed by '(' calls a function; otherwise it is a constant or a
    // symbol, even when it is spelled like a function (a variable named EXP).
    void ParseName(const Token& token) {
        const std::string_view name = m_lexer.TextOf(token);
        if (m_lexer.Peek().kind == TokenKind::LeftParen) return ParseCall(token);
        if (name == "PI") return EmitConstant(FormulaValue::FromFloat(kPi));
        if (name == "E") return EmitConstant(FormulaValue::FromFloat(kE));
        Emit(OpCode::PushSymbol, +1, SymbolIndex(name));
    }

    void ParseCall(const Token& nameToken) {
        const std::string name(m_lexer.TextOf(nameToken));
        const FunctionInfo* function = FindFunction(name);
        if (function == nullptr) Fail(nameToken.offset, UnknownFunctionMessage(name));
        m_lexer.Next();  // (
        std::size_t count = 0;
        if (!Accept(TokenKind::RightParen)) {
            do {
                if (++count > function->maxArgs) Fail(nameToken.offset, ArgumentCountMessage(*function, "more"));
                ParseConditional();
            } while (Accept(TokenKind::Comma));
            Expect(TokenKind::RightParen, "')' or ','");
        }
        if (count < function->minArgs) Fail(nameToken.offset, ArgumentCountMessage(*function, std::to_string(count)));
        Emit(OpCode::Call, 1 - static_cast<int>(count), function->id, static_cast<uint8_t>(count));
    }

    static std::string UnknownFunctionMessage(const std::string& name) {
        if (name == "PI" || name == "E") return name + " is a constant, not a function";
        std::string message = "unknown function '" + name + "'";
        if (const FunctionInfo* similar = FindFunctionIgnoringCase(name))
            message += " (function names are upper case: " + std::string(similar->name) + ")";
        return message;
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
    std::size_t Emit(OpCode op, int stackEffect, uint32_t operand = 0, uint8_t argCount = 0) {
        if (m_program->code.size() >= std::numeric_limits<uint32_t>::max())
            Fail(m_lexer.Peek().offset, "formula too long");
        m_program->code.push_back(Instruction{op, argCount, operand});
        m_stackDepth = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(m_stackDepth) + stackEffect);
        if (m_stackDepth > m_program->maxStack) m_program->maxStack = m_stackDepth;
        return m_program->code.size() - 1;
    }

    void PatchJump(std::size_t jump) { m_program->code[jump].operand = static_cast<uint32_t>(m_program->code.size()); }

    bool Accept(TokenKind kind) {
        if (m_lexer.Peek().kind != kind) return false;
        m_lexer.Next();
        return true;
    }

    void Expect(TokenKind kind, const std::string& what) {
        if (!Accept(kind)) Fail(m_lexer.Peek().offset, "expected " + what + " but found " + Describe(m_lexer.Peek()));
    }

    std::string Describe(const Token& token) const { return DescribeToken(m_program->text, token); }

    [[noreturn]] void Fail(std::size_t offset, const std::string& what) const {
        ThrowSyntaxError(m_program->text, offset, what);
    }

    std::shared_ptr<Program> m_program;
    Lexer m_lexer;
    std::unordered_map<std::string, uint32_t> m_symbolIndex;
    std::size_t m_nesting = 0;
    std::size_t m_stackDepth = 0;
};

}  // namespace

std::shared_ptr<const Program> Compile(const std::string& text, Formula::Mode mode) {
    return Compiler(text, mode).Run();
}

}  // namespace formula
}  // namespace detail
}  // namespace GenApi
