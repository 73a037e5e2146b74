#pragma once
// The text form of a bus model's trace: its tokens in order, separated by
// single blanks, as tests compare them.

#include <string>
#include <vector>

inline std::string SimJoinTrace(const std::vector<std::string>& tokens) {
    std::string text;
    for (const std::string& token : tokens) {
        if (!text.empty()) text += ' ';
        text += token;
    }
    return text;
}
