/*
 * Checks a string class that wraps a std::string and differs from it in a few ways that callers
 * must know. Null text throws, and "+" changes its left operand. Copies are independent,
 * comparison goes byte by byte, and the stream operators read one word but write the whole text.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "kcstring.h"

namespace kcstring_test {

using VORN::kcstring;

TEST(VNLoggerKcString, NullTextIsRefused) {
    EXPECT_THROW(kcstring(static_cast<const char*>(nullptr)), std::logic_error);
    kcstring text("kept");
    // A refused assignment must leave the old text untouched.
    EXPECT_THROW(text = static_cast<const char*>(nullptr), std::logic_error);
    EXPECT_EQ(text.str(), "kept");
}

TEST(VNLoggerKcString, AppendChangesTheObjectItself) {
    kcstring text("ab");
    // The result is a reference to text itself, not a new string.
    kcstring& result = text + "cd";
    EXPECT_EQ(&result, &text);
    EXPECT_EQ(text.str(), "abcd");
    EXPECT_EQ(text.size(), 4u);
}

TEST(VNLoggerKcString, CopiesOwnTheirText) {
    kcstring a("one");
    kcstring b(a);
    b.GetInternalString() += "!";
    kcstring c;
    c = a;
    EXPECT_EQ(a.str(), "one");
    EXPECT_EQ(b.str(), "one!");
    EXPECT_EQ(c, a);
    EXPECT_TRUE(kcstring().empty());
    // The length is taken from the std::string, so a zero byte inside does not end the text.
    EXPECT_EQ(kcstring(std::string("x\0y", 3)).size(), 3u);
    EXPECT_EQ(a.c_str(), a.data());
}

TEST(VNLoggerKcString, OrdersBytewiseThenShorterFirst) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
        bool greater;
    };
    // Bytes compare as unsigned: "\xff" is 255 and sorts after "a", which is 97.
    const Case cases[] = {
        {"ab", "abc", true, false}, {"abc", "abd", true, false}, {"abc", "abc", false, false},
        {"", "a", true, false},     {"b", "abc", false, true},   {"\xff", "a", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(kcstring(c.a) < kcstring(c.b), c.less);
        EXPECT_EQ(kcstring(c.b) < kcstring(c.a), c.greater);
        EXPECT_EQ(kcstring(c.a) == kcstring(c.b), !c.less && !c.greater);
        EXPECT_EQ(kcstring(c.a) != kcstring(c.b), c.less || c.greater);
    }
}

TEST(VNLoggerKcString, StreamsOneWordInAndTheWholeTextOut) {
    std::istringstream in("  first second");
    kcstring word;
    in >> word;
    EXPECT_EQ(word.str(), "first");

    std::ostringstream out;
    out << kcstring("two words");
    EXPECT_EQ(out.str(), "two words");
}

}  // namespace kcstring_test
