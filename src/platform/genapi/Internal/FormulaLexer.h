#pragma once

// Splits formula text into tokens.

#include "../Formula.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace GenApi {
namespace detail {
namespace formula {

enum class TokenKind {
    End,
    Number,
    Name,
    LeftParen,
    RightParen,
    Comma,
    Question,
    Colon,
    Plus,
    Minus,
    Star,
    Slash,
    Percent,
    StarStar,
    Tilde,
    Bang,
    ShiftLeft,
    ShiftRight,
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
    Equal,
    NotEqual,
    Amp,
    AmpAmp,
    Caret,
    Pipe,
    PipePipe,
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::size_t offset = 0;
    std::size_t length = 0;
    FormulaValue number;             // for Number
    bool integerOutOfRange = false;  // a decimal integer beyond 64 bits; number holds it as a double
};

// Throws FormulaError: formula "<text>": <what> at offset <offset>.
[[noreturn]] void ThrowSyntaxError(std::string_view text, std::size_t offset, const std::string& what);

// For messages: 'name', number 12, '<=', end of formula.
std::string DescribeToken(std::string_view text, const Token& token);

class Lexer {
public:
    // text must outlive the lexer.
    explicit Lexer(std::string_view text);

    const Token& Peek() const { return m_current; }
    Token Next();
    std::string_view TextOf(const Token& token) const { return m_text.substr(token.offset, token.length); }

private:
    Token Scan();
    Token ScanNumber(std::size_t start);
    Token ScanDecimalNumber(std::size_t start);
    Token ScanHexNumber(std::size_t start);
    std::size_t SkipDigits(std::size_t position) const;
    Token ScanName(std::size_t start);
    Token ScanOperator(std::size_t start);
    [[noreturn]] void Fail(std::size_t offset, const std::string& what) const;

    std::string_view m_text;
    std::size_t m_position = 0;
    Token m_current;
};

}  // namespace formula
}  // namespace detail
}  // namespace GenApi
