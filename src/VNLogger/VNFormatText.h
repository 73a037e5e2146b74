#pragma once

#include <string>

// printf into a text of whatever length the result takes (an empty text when
// the format cannot be applied).
std::string VNFormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
