#pragma once
// The hash of a name of a description (a node's or an element's name): eight
// characters at a time, so that the short names of a description cost a
// multiplication or two each.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace GenApi {
namespace detail {

inline uint64_t NameHash(std::string_view name) {
    constexpr uint64_t kMultiplier = 0xBF58476D1CE4E5B9ull;
    auto mix = [](uint64_t h, uint64_t word) {
        h = (h ^ word) * kMultiplier;
        return h ^ (h >> 31);
    };
    uint64_t h = name.size() * 0x9E3779B97F4A7C15ull;
    uint64_t word = 0;
    if (name.size() < 8) {
        std::memcpy(&word, name.data(), name.size());
        h = mix(h, word);
    } else {
        std::size_t i = 0;
        for (; i + 8 <= name.size(); i += 8) {
            std::memcpy(&word, name.data() + i, 8);
            h = mix(h, word);
        }
        // The rest: the last eight characters, overlapping the word before.
        if (i < name.size()) {
            std::memcpy(&word, name.data() + name.size() - 8, 8);
            h = mix(h, word);
        }
    }
    // Every bit of the words reaches the low bits, which choose a table slot.
    h = (h ^ (h >> 29)) * 0x94D049BB133111EBull;
    return h ^ (h >> 32);
}

}  // namespace detail
}  // namespace GenApi
