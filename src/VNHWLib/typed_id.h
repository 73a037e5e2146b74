#pragma once

// A value wrapped in a tag type, so that ids of different kinds cannot be
// mixed with each other or with plain integers in signatures.
template <class Tag, class T>
class typed_id {
public:
    typedef T value_type;

    constexpr typed_id() : m_value() {}
    constexpr explicit typed_id(T value) : m_value(value) {}

    constexpr T value() const { return m_value; }

    friend constexpr bool operator==(typed_id a, typed_id b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(typed_id a, typed_id b) { return a.m_value != b.m_value; }
    friend constexpr bool operator<(typed_id a, typed_id b) { return a.m_value < b.m_value; }

private:
    T m_value;
};
