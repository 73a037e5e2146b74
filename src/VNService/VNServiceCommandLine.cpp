/*
 * Sorts a command line into serve, help or refused, and prints the usage text. ProgramOptions
 * builds the option set that both Classify and PrintHelp work from, so the text lists just what
 * the parser takes. OwnArguments supplies the process's arguments without argc and argv, in the
 * form Classify expects.
 */
#include "VNServiceCommandLine.h"

#include <Poco/Exception.h>
#include <Poco/Util/HelpFormatter.h>
#include <Poco/Util/Option.h>
#include <Poco/Util/OptionProcessor.h>

#include <fstream>
#include <iterator>

namespace VNServiceCommandLine {

namespace {

constexpr const char* kHelpOption = "help";

// The options of a Unix server application and the program's own, in the
// order the program lists them.
Poco::Util::OptionSet ProgramOptions() {
    using Poco::Util::Option;
    Poco::Util::OptionSet options;
    options.addOption(Option("daemon", "", "Run application as a daemon.").required(false).repeatable(false));
    options.addOption(Option("umask", "", "Set the daemon's umask (octal, e.g. 027).")
                          .required(false)
                          .repeatable(false)
                          .argument("mask"));
    options.addOption(Option("pidfile", "", "Write the process ID of the application to given file.")
                          .required(false)
                          .repeatable(false)
                          .argument("path"));
    AddServiceOptions(options);
    return options;
}

}  // namespace

void AddServiceOptions(Poco::Util::OptionSet& options) {
    using Poco::Util::Option;
    options.addOption(Option(kHelpOption, "h", "display help information on command line arguments")
                          .required(false)
                          .repeatable(false));
    options.addOption(Option("shutdown", "s", "shutdown").required(false).repeatable(false));
}

Request Classify(const std::vector<std::string>& arguments) {
    // The processor keeps a reference to the set, so the set must be a named local that outlives
    // it.
    const Poco::Util::OptionSet options = ProgramOptions();
    Poco::Util::OptionProcessor processor(options);
    processor.setUnixStyle(true);
    try {
        for (const std::string& argument : arguments) {
            std::string name;
            std::string value;
            // Help ends the loop at once: "--help --bogus" gives Help, while "--bogus --help"
            // throws on its first argument and gives Refused.
            if (processor.process(argument, name, value) && name == kHelpOption) return Request::Help;
        }
        // None of the options is required; what this call catches is an option still waiting for
        // its argument, such as a final "--pidfile", which throws here.
        processor.checkRequired();
    } catch (const Poco::Exception&) {
        return Request::Refused;
    }
    return Request::Serve;
}

std::vector<std::string> OwnArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    // Each argument ends with a NUL, so the text "vn\0-h\0" yields "vn" from 0 and "-h" from 3,
    // and the last NUL leaves no empty entry behind. An empty argument between two NULs is kept.
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\0', at);
        const size_t stop = end == std::string::npos ? text.size() : end;
        arguments.push_back(text.substr(at, stop - at));
        at = stop + 1;
    }
    if (!arguments.empty()) arguments.erase(arguments.begin());  // the program's name
    return arguments;
}

void PrintHelp(std::ostream& out, const std::string& command) {
    const Poco::Util::OptionSet options = ProgramOptions();
    Poco::Util::HelpFormatter help(options);
    help.setCommand(command);
    help.setUsage("OPTIONS");
    help.setHeader("VORN Instruments Service.");
    help.format(out);
}

}  // namespace VNServiceCommandLine
