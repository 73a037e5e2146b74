/*
 * Turns formula text into tokens, one token ahead of the caller. The constructor scans the first
 * token, Peek shows it, and Next hands it out after scanning its successor. Scan skips white space
 * and picks a number, name or operator scanner from the first one or two characters; each
 * successful scan leaves m_position just past its token. Tokens refer to the text by offset and
 * length, and numbers also carry their parsed value. Malformed text ends in a FormulaError through
 * ThrowSyntaxError, which the compiler uses for its own errors too.
 */
#include "FormulaLexer.h"

#include "FormulaProgram.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace GenApi {
namespace detail {
namespace formula {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
// The point belongs to names, so A.B is a single name. It also makes a second point after a number
// an error, as in 1.5.2.
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '.'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

int HexDigitValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string DescribeCharacter(char c) {
    // Bytes above 0x7E are excluded whether char is signed or not.
    if (c > ' ' && c < 0x7F) return std::string("'") + c + "'";
    char buffer[24];
    // Without the cast a negative char would be sign-extended and print as 0xFFFFFFE9 instead of
    // 0xE9.
    std::snprintf(buffer, sizeof buffer, "character 0x%02X", static_cast<unsigned char>(c));
    return buffer;
}

struct OperatorSpelling {
    std::string_view spelling;
    TokenKind kind;
};

// Longer spellings first, so that "<=" wins over "<".
constexpr OperatorSpelling kOperators[] = {
    {"**", TokenKind::StarStar},  {"<<", TokenKind::ShiftLeft},    {">>", TokenKind::ShiftRight},
    {"<=", TokenKind::LessEqual}, {">=", TokenKind::GreaterEqual}, {"<>", TokenKind::NotEqual},
    {"&&", TokenKind::AmpAmp},    {"||", TokenKind::PipePipe},     {"(", TokenKind::LeftParen},
    {")", TokenKind::RightParen}, {",", TokenKind::Comma},         {"?", TokenKind::Question},
    {":", TokenKind::Colon},      {"+", TokenKind::Plus},          {"-", TokenKind::Minus},
    {"*", TokenKind::Star},       {"/", TokenKind::Slash},         {"%", TokenKind::Percent},
    {"~", TokenKind::Tilde},      {"!", TokenKind::Bang},          {"<", TokenKind::Less},
    {">", TokenKind::Greater},    {"=", TokenKind::Equal},         {"&", TokenKind::Amp},
    {"^", TokenKind::Caret},      {"|", TokenKind::Pipe},
};

}  // namespace

void ThrowSyntaxError(std::string_view text, std::size_t offset, const std::string& what) {
    throw FormulaError(QuoteFormula(text) + ": " + what + " at offset " + std::to_string(offset));
}

// The end token has no length and so no spelling to quote; it gets words of its own.
std::string DescribeToken(std::string_view text, const Token& token) {
    const std::string_view spelling = text.substr(token.offset, token.length);
    switch (token.kind) {
    case TokenKind::End: return "end of formula";
    case TokenKind::Number: return "number " + std::string(spelling);
    case TokenKind::Name: return "name '" + std::string(spelling) + "'";
    default: return "'" + std::string(spelling) + "'";
    }
}

// The first scan runs here, so constructing a lexer can already throw.
Lexer::Lexer(std::string_view text) : m_text(text) { m_current = Scan(); }

Token Lexer::Next() {
    Token token = m_current;
    // The successor is scanned before the token is returned, so a bad character is reported before
    // the caller sees the token in front of it. The end token stays current, and further calls
    // keep returning it.
    if (token.kind != TokenKind::End) m_current = Scan();
    return token;
}

void Lexer::Fail(std::size_t offset, const std::string& what) const { ThrowSyntaxError(m_text, offset, what); }

Token Lexer::Scan() {
    while (m_position < m_text.size() && IsSpace(m_text[m_position])) ++m_position;
    const std::size_t start = m_position;
    if (start == m_text.size()) {
        Token end;
        // The offset is the text's length, so an error about a missing operand points just past
        // the last character.
        end.offset = start;
        return end;
    }
    const char c = m_text[start];
    const char next = start + 1 < m_text.size() ? m_text[start + 1] : '\0';
    // A leading point needs a digit after it: .5 is a number, while a lone point falls through to
    // ScanOperator and is rejected there.
    if (IsDigit(c) || (c == '.' && IsDigit(next))) return ScanNumber(start);
    if (IsLetter(c)) return ScanName(start);
    return ScanOperator(start);
}

Token Lexer::ScanNumber(std::size_t start) {
    const char next = start + 1 < m_text.size() ? m_text[start + 1] : '\0';
    const bool hex = m_text[start] == '0' && (next == 'x' || next == 'X');
    const Token token = hex ? ScanHexNumber(start) : ScanDecimalNumber(start);
    // The two number scanners leave m_position alone; it moves here, which the check for trailing
    // characters relies on.
    m_position = token.offset + token.length;
    // A number may not run into a name: 12ab fails with '12a', quoting up to the first offending
    // character, instead of splitting into 12 and ab.
    if (m_position < m_text.size() && IsNameChar(m_text[m_position]))
        Fail(start, "malformed number '" + std::string(m_text.substr(start, m_position - start + 1)) + "'");
    return token;
}

// Returns the position unchanged when no digit stands there, which is how 1. and .5 get through.
std::size_t Lexer::SkipDigits(std::size_t position) const {
    while (position < m_text.size() && IsDigit(m_text[position])) ++position;
    return position;
}

// 12, 1.5, 1., .5, 1e3, 2.5E-3. Digits without point or exponent make an
// integer; one beyond 64 bits is kept as a double and flagged.
Token Lexer::ScanDecimalNumber(std::size_t start) {
    std::size_t end = SkipDigits(start);
    bool isFloat = false;
    if (end < m_text.size() && m_text[end] == '.') {
        isFloat = true;
        end = SkipDigits(end + 1);
    }
    if (end < m_text.size() && (m_text[end] == 'e' || m_text[end] == 'E')) {
        std::size_t digits = end + 1;
        if (digits < m_text.size() && (m_text[digits] == '+' || m_text[digits] == '-')) ++digits;
        // The exponent counts only if a digit follows. In 1e+ the token stops after the 1, and
        // ScanNumber then reports the e as malformed.
        if (digits < m_text.size() && IsDigit(m_text[digits])) {
            isFloat = true;
            end = SkipDigits(digits);
        }
    }
    Token token;
    // Offset and length are set before the conversion because the error below reads the spelling
    // through TextOf.
    token.kind = TokenKind::Number;
    token.offset = start;
    token.length = end - start;
    const char* first = m_text.data() + start;
    const char* last = m_text.data() + end;
    int64_t integer = 0;
    // On overflow this falls through to the double conversion: 9223372036854775807 stays an
    // integer, and one more becomes a flagged double.
    if (!isFloat && std::from_chars(first, last, integer).ec == std::errc()) {
        token.number = FormulaValue::FromInt(integer);
        return token;
    }
    double value = 0.0;
    // Reached by literals such as 1e400 that no finite double can hold.
    if (std::from_chars(first, last, value).ec != std::errc())
        Fail(start, "number " + std::string(TextOf(token)) + " is out of range");
    token.number = FormulaValue::FromFloat(value);
    // A number without point or exponent gets here only when the integer conversion failed. The
    // compiler rejects the flag in Integer mode.
    token.integerOutOfRange = !isFloat;
    return token;
}

Token Lexer::ScanHexNumber(std::size_t start) {
    std::size_t end = start + 2;
    uint64_t bits = 0;
    int significantDigits = 0;
    for (; end < m_text.size() && HexDigitValue(m_text[end]) >= 0; ++end) {
        // Leading zeros don't count towards the 16 digits that fill 64 bits, so 0x followed by
        // twenty zeros and a 1 is still 1.
        if (significantDigits > 0 || m_text[end] != '0') ++significantDigits;
        if (significantDigits > 16) Fail(start, "hexadecimal number wider than 64 bits");
        bits = (bits << 4) | static_cast<uint64_t>(HexDigitValue(m_text[end]));
    }
    if (end == start + 2) Fail(start, "hexadecimal number without digits");
    Token token;
    token.kind = TokenKind::Number;
    token.offset = start;
    token.length = end - start;
    // The 64 bits are taken as a signed pattern: 0xFFFFFFFFFFFFFFFF becomes -1.
    token.number = FormulaValue::FromInt(static_cast<int64_t>(bits));
    return token;
}

Token Lexer::ScanName(std::size_t start) {
    std::size_t end = start;
    while (end < m_text.size() && IsNameChar(m_text[end])) ++end;
    m_position = end;
    Token token;
    token.kind = TokenKind::Name;
    token.offset = start;
    token.length = end - start;
    return token;
}

Token Lexer::ScanOperator(std::size_t start) {
    const std::string_view rest = m_text.substr(start);
    // Checked before the table, where "==" would match as two separate '=' tokens and give a less
    // helpful error.
    if (rest.substr(0, 2) == "==") Fail(start, "'==' is not an operator (equality is '=')");
    if (rest.substr(0, 2) == "!=") Fail(start, "'!=' is not an operator (inequality is '<>')");
    for (const OperatorSpelling& op : kOperators) {
        // The first character rules out most spellings without a comparison.
        if (op.spelling[0] != rest[0]) continue;
        // substr shortens itself at the end of the text, so a final '<' is compared with "<="
        // without reading past the end.
        if (rest.substr(0, op.spelling.size()) == op.spelling) {
            m_position = start + op.spelling.size();
            Token token;
            token.kind = op.kind;
            token.offset = start;
            token.length = op.spelling.size();
            return token;
        }
    }
    Fail(start, "unexpected " + DescribeCharacter(m_text[start]));
}

}  // namespace formula
}  // namespace detail
}  // namespace GenApi
