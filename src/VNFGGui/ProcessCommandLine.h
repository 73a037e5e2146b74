// The program's own command line as the process was started with it, read
// from /proc/self/cmdline. The logging and settings hooks run while the
// static objects are built, before main has its arguments; they read it here.
#ifndef ZANDREL_PROCESSCOMMANDLINE_H
#define ZANDREL_PROCESSCOMMANDLINE_H

#include <string>
#include <vector>

// Splits the contents of a cmdline file: each argument ends with a zero byte;
// an empty argument stays an empty entry. A last argument without its zero
// (a cut read) is kept as it is.
std::vector<std::string> SplitProcessCommandLine(const std::string& content);

// The process's arguments (the program path first), read once (at most 2048
// bytes); empty when the file cannot be read.
const std::vector<std::string>& GetProcessCommandLine();

// True when the process was started with exactly "-d" as its first argument.
bool ProcessStartedAsServiceController(const std::vector<std::string>& commandLine);

#endif
