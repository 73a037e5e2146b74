/*
 * Wraps formatted output and terminal input. Both input functions do nothing unless standard input
 * is a terminal, so piped input is never consumed.
 */
#include "Console.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

void ConsolePrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

void ConsoleDiscardInput() {
    if (::isatty(STDIN_FILENO)) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

void ConsoleKeyWait() {
    if (!::isatty(STDIN_FILENO)) return;
    ConsoleDiscardInput();
    char key = 0;
    (void)::read(STDIN_FILENO, &key, 1);
}
