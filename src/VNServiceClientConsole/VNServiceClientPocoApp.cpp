/*
 * Drives a one-shot command-line client on Poco's Application. Poco handles the options during
 * init(), before initialize() and main() run, so the help and install-date handlers do their work
 * there and leave a flag that makes main() return at once. The other options are bound to
 * configuration keys, which main() reads back to send a single request. The exit code tells a
 * caller whether a reply came.
 */
#include "VNServiceClientPocoApp.h"

#include <Poco/ConsoleChannel.h>
#include <Poco/Exception.h>
#include <Poco/FormattingChannel.h>
#include <Poco/PatternFormatter.h>
#include <Poco/Util/HelpFormatter.h>
#include <Poco/Util/Option.h>
#include <Poco/Util/OptionCallback.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <thread>

#include "InstallDate.h"
#include "VNIPC.h"
#include "VNLogger.h"

static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, "VNServiceClientConsole", VNLOG_LEVEL_INHERIT);

using Poco::Util::Option;
using Poco::Util::OptionCallback;

namespace {

// The options below store their values under these keys and main() reads them from there, so both
// sides must use the same constants. A loaded configuration file can supply them too.
constexpr const char* kAddressKey = "request.address";
constexpr const char* kBodyKey = "request.body";
constexpr const char* kDelayKey = "request.postdelay";

// The framework's logger writes to the terminal: the reply is what the user
// runs the program for.
void LogToTerminal(Poco::Logger& logger) {
    // Gives lines such as "2024-05-01 10:20:30.123 [I]: text", with the time in UTC, since the
    // pattern does not ask for local time. The channels are reference counted: the logger keeps
    // the chain alive after these local pointers are gone.
    Poco::AutoPtr<Poco::PatternFormatter> pattern(new Poco::PatternFormatter("%Y-%m-%d %H:%M:%S.%i [%q]: %t"));
    Poco::AutoPtr<Poco::ConsoleChannel> console(new Poco::ConsoleChannel(std::cout));
    Poco::AutoPtr<Poco::FormattingChannel> channel(new Poco::FormattingChannel(pattern, console));
    logger.setChannel(channel);
    logger.setLevel(Poco::Message::PRIO_INFORMATION);
}

}  // namespace

// Set up this early so that errors raised while init() handles the options also reach the
// terminal.
VNServiceClientPocoApp::VNServiceClientPocoApp() { LogToTerminal(logger()); }

void VNServiceClientPocoApp::initialize(Poco::Util::Application& self) {
    loadConfiguration();
    Application::initialize(self);
    // Repeated because Poco's logging subsystem, started by the base call, may have given the
    // application another logger.
    LogToTerminal(logger());
}

void VNServiceClientPocoApp::defineOptions(Poco::Util::OptionSet& options) {
    Application::defineOptions(options);
    options.addOption(
        Option("help", "h", "display help information on command line arguments")
            .required(false)
            .repeatable(false)
            .argument("XYZ")
            .callback(OptionCallback<VNServiceClientPocoApp>(this, &VNServiceClientPocoApp::handleHelp)));
    // With a binding and no callback, Poco just stores the value in the configuration; an option
    // left out leaves its key unset.
    options.addOption(Option("address", "a", "address of a service to communicate with")
                          .required(false)
                          .repeatable(false)
                          .argument(".")
                          .binding(kAddressKey));
    options.addOption(Option("request", "r", "request to be sent to the service")
                          .required(false)
                          .repeatable(false)
                          .argument(".")
                          .binding(kBodyKey));
    options.addOption(Option("delay", "d", "delay between receiving service reply and exiting (ms)")
                          .required(false)
                          .repeatable(false)
                          .argument(".")
                          .binding(kDelayKey));
    options.addOption(
        Option("installDate", "t", "register application installation date-time")
            .required(false)
            .repeatable(false)
            .callback(OptionCallback<VNServiceClientPocoApp>(this, &VNServiceClientPocoApp::handleInstallDate)));
}

void VNServiceClientPocoApp::handleHelp(const std::string&, const std::string&) {
    // Poco still calls main() after the options are handled; the flag keeps it from sending a
    // request.
    m_helpHandled = true;
    Poco::Util::HelpFormatter help(options());
    help.setCommand(commandName());
    help.setUsage("OPTIONS");
    help.setHeader("VORN Instruments Service Client CLI.");
    help.format(std::cout);
    // Options after this one are skipped, but earlier ones have taken effect: "-t -h" registers
    // the date and then prints the help.
    stopOptionsProcessing();
}

// The registration happens right here, during option handling. A failed write is reported as a
// warning and does not change the exit code.
void VNServiceClientPocoApp::handleInstallDate(const std::string&, const std::string&) {
    m_installDateHandled = true;
    const InstallDate date = InstallDateOf(std::time(nullptr));
    if (!RegisterInstallDate(date))
        VNLOG_TO_PTR<Poco::Message::PRIO_WARNING>(VNLOG_FILE_LOGGER, __FUNCTION__,
                                                  "[322]: Unable to set 'InstallDate' registry key");
    else
        VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(VNLOG_FILE_LOGGER, __FUNCTION__,
                                                      "[315]: Installation date : %s", date.text.c_str());
}

int VNServiceClientPocoApp::main(const std::vector<std::string>&) {
    if (m_helpHandled || m_installDateHandled) return EXIT_OK;
    // Without an address there is nobody to ask, and the program ends quietly with EXIT_OK.
    if (!config().hasProperty(kAddressKey)) return EXIT_OK;
    try {
        // All three values are read before anything is sent, so a missing delay or request ends in
        // the handler below with no exchange made.
        const int delay = config().getInt(kDelayKey);
        // Taken as typed: the configuration's "${...}" expansion would change
        // what is sent (and to whom).
        const std::string body = config().getRawString(kBodyKey);
        const std::string address = config().getRawString(kAddressKey);
        if (!PerformRequest(address, body, delay)) return EXIT_UNAVAILABLE;
    } catch (const Poco::NotFoundException& missing) {
        logger().error(Poco::format("NotFoundException: %s", missing.message()));
    }
    return EXIT_OK;
}

// An empty reply is no reply (a failed exchange): after the records and the
// delay, standard error says which endpoint did not answer, and why when
// the endpoint cannot be used at all.
bool VNServiceClientPocoApp::PerformRequest(const std::string& address, const std::string& body, int delayMs) {
    logger().information(
        Poco::format("Performing request '%s' on address '%s' with post-delay: %d", body, address, delayMs));
    std::string reply;
    {
        // The inner block keeps the requester alive through the delay and destroys it before the
        // reply is judged.
        VNIPC::Requester requester(address, VNIPC::Protocol::REQ);
        requester.Request(body, reply);
        logger().information(Poco::format("Reply: '%s'", reply));
        // Zero or a negative delay skips the wait, though the record after it is written all the
        // same.
        if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        logger().information(Poco::format("slept: '%d'", delayMs));
    }
    if (!reply.empty()) return true;
    const std::string refusal = VNIPC::EndpointPathRefusal(address);
    std::cerr << commandName() << ": no reply came from the endpoint '" << address << "' ("
              << VNIPC::EndpointPath(address) << ")" << (refusal.empty() ? "" : ": " + refusal) << std::endl;
    return false;
}
