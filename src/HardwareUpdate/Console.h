#pragma once

// What the update tool asks of its terminal.

#include <cstdarg>

// Prints and flushes at once, so that progress and prompts appear as they
// are written even when standard output is a pipe.
void ConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Discards pending input, then waits for one key. Ends at once when standard
// input is not a terminal or is closed, so that scripts never hang on it.
void ConsoleKeyWait();

// Discards input typed but not yet read.
void ConsoleDiscardInput();
