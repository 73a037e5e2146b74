#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

namespace VORN {

// The string that crosses library boundaries. Its storage is allocated and
// freed by this library whatever module holds the object, so a string built in
// one module may be destroyed in another.
class kcstring {
public:
    kcstring();
    kcstring(const char* text);  // throws std::logic_error on null
    kcstring(const std::string& text);
    kcstring(const kcstring& other);
    virtual ~kcstring();

    virtual const char* c_str() const;
    virtual bool empty() const;

    const char* data() const;
    std::size_t size() const;
    const std::string& str() const;
    std::string& GetInternalString();

    kcstring& operator=(const char* text);  // throws std::logic_error on null
    kcstring& operator=(const std::string& text);
    kcstring& operator=(const kcstring& other);

    // Appends in place and returns this object; no new string is made.
    kcstring& operator+(const char* text);

    bool operator==(const kcstring& other) const;
    bool operator!=(const kcstring& other) const;
    // Byte-wise over the common length, then the shorter first.
    bool operator<(const kcstring& other) const;

private:
    struct Impl;
    Impl* m_impl;
};

std::istream& operator>>(std::istream& in, kcstring& value);
std::ostream& operator<<(std::ostream& out, const kcstring& value);

}  // namespace VORN
