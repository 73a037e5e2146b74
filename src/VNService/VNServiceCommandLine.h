#pragma once

// The service program's command line: its options, and what a command line
// asks for. Read before anything else runs, so that a command line that
// starts no service (help, or one the program refuses) leaves the user's
// settings files as they were and help creates no log either.

#include <Poco/Util/OptionSet.h>

#include <iosfwd>
#include <string>
#include <vector>

namespace VNServiceCommandLine {

enum class Request {
    Serve,    // the options start the service
    Help,     // the options ask for the usage text
    Refused,  // an option the program does not take, or one without its argument
};

// Adds the program's own options ("help", "shutdown") to `options`.
void AddServiceOptions(Poco::Util::OptionSet& options);

// What `arguments` (without the program's name) ask for, processed as the
// program processes them: its own options beside those of a Unix server
// application ("daemon", "umask", "pidfile"); help ends the processing.
Request Classify(const std::vector<std::string>& arguments);

// The arguments of this process, without the program's name, as the system
// recorded them (/proc/self/cmdline): readable before main runs.
std::vector<std::string> OwnArguments();

// The usage text of the program called `command`.
void PrintHelp(std::ostream& out, const std::string& command);

}  // namespace VNServiceCommandLine
