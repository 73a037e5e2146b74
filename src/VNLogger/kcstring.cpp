/*
 * Implements a string object as a pointer to a heap-held std::string. Each object owns its own
 * storage: constructors allocate it, copies duplicate the text, and the destructor frees it.
 * Assignments change the text inside the existing storage, so the pointer stays the same for the
 * object's life.
 */
#include "kcstring.h"

#include <cstring>
#include <istream>
#include <ostream>
#include <stdexcept>

namespace VORN {

struct kcstring::Impl {
    std::string text;
};

namespace {

// Runs before the text reaches std::string, for which a null pointer is undefined behaviour; in
// assignment and append the old text therefore survives the throw.
const char* checkedText(const char* text) {
    if (text == nullptr) throw std::logic_error("VORN::kcstring: null text");
    return text;
}

}  // namespace

kcstring::kcstring() : m_impl(new Impl) {}

kcstring::kcstring(const char* text) : m_impl(new Impl{checkedText(text)}) {}

kcstring::kcstring(const std::string& text) : m_impl(new Impl{text}) {}

kcstring::kcstring(const kcstring& other) : m_impl(new Impl{other.m_impl->text}) {}

kcstring::~kcstring() { delete m_impl; }

const char* kcstring::c_str() const { return m_impl->text.c_str(); }

bool kcstring::empty() const { return m_impl->text.empty(); }

const char* kcstring::data() const { return c_str(); }

std::size_t kcstring::size() const { return m_impl->text.size(); }

const std::string& kcstring::str() const { return m_impl->text; }

std::string& kcstring::GetInternalString() { return m_impl->text; }

kcstring& kcstring::operator=(const char* text) {
    m_impl->text = checkedText(text);
    return *this;
}

kcstring& kcstring::operator=(const std::string& text) {
    m_impl->text = text;
    return *this;
}

kcstring& kcstring::operator=(const kcstring& other) {
    if (this != &other) m_impl->text = other.m_impl->text;
    return *this;
}

kcstring& kcstring::operator+(const char* text) {
    m_impl->text += checkedText(text);
    return *this;
}

bool kcstring::operator==(const kcstring& other) const { return m_impl->text == other.m_impl->text; }

bool kcstring::operator!=(const kcstring& other) const { return !(*this == other); }

// memcmp compares bytes as unsigned, so bytes from 0x80 up sort after ASCII. "ab" and "abc" tie
// over two bytes, then 2 < 3 puts "ab" first.
bool kcstring::operator<(const kcstring& other) const {
    const std::string& a = m_impl->text;
    const std::string& b = other.m_impl->text;
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    if (order != 0) return order < 0;
    return a.size() < b.size();
}

// Takes one whitespace-delimited word: "two words" yields "two". A failed read leaves the value
// unchanged.
std::istream& operator>>(std::istream& in, kcstring& value) {
    std::string word;
    if (in >> word) value = word;
    return in;
}

std::ostream& operator<<(std::ostream& out, const kcstring& value) { return out << value.str(); }

}  // namespace VORN
