/*
 * Reads the process's own arguments from /proc/self/cmdline once and keeps them, so that code
 * running before main can ask for them. Splitting and the "-d" test work only on what they are
 * given and share no state.
 */
#include "ProcessCommandLine.h"

#include <fstream>
#include <iterator>
#include <mutex>

namespace {
constexpr std::size_t kMaxCommandLineBytes = 2048;
}

std::vector<std::string> SplitProcessCommandLine(const std::string& content) {
    std::vector<std::string> arguments;
    std::size_t begin = 0;
    while (begin < content.size()) {
        // For "a", zero, zero, "b" this yields "a", an empty entry and "b". Content that ends in a
        // zero leaves begin at size(), so no empty entry is added at the end.
        const std::size_t end = content.find('\0', begin);
        if (end == std::string::npos) {
            arguments.push_back(content.substr(begin));
            break;
        }
        arguments.push_back(content.substr(begin, end - begin));
        begin = end + 1;
    }
    return arguments;
}

const std::vector<std::string>& GetProcessCommandLine() {
    static std::vector<std::string> commandLine;
    static std::once_flag once;
    // Callers may come from several threads or from static initialisers; the first one reads and
    // the others wait for its result.
    std::call_once(once, [] {
        std::ifstream file("/proc/self/cmdline", std::ios::binary);
        if (!file) return;
        std::string content(kMaxCommandLineBytes, '\0');
        file.read(&content[0], static_cast<std::streamsize>(content.size()));
        // Without this cut the unused zero bytes would each split into an empty argument.
        content.resize(static_cast<std::size_t>(file.gcount()));
        commandLine = SplitProcessCommandLine(content);
    });
    return commandLine;
}

bool ProcessStartedAsServiceController(const std::vector<std::string>& commandLine) {
    return commandLine.size() >= 2 && commandLine[1] == "-d";
}
