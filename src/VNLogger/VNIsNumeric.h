#pragma once

// 1 when every character is a decimal digit (an empty text counts), else 0.
int IsNumeric(const char* text);
