// The service program's entry point.

#include <Poco/AutoPtr.h>
#include <Poco/ConsoleChannel.h>
#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Path.h>
#include <Poco/SplitterChannel.h>
#include <signal.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "VNLoggerChannel.h"
#include "VNServiceCommandLine.h"
#include "VNServiceLogger.h"
#include "VNServicePocoHost.h"

VNSERVICE_BIND_UNIT_LOGGER("VNServicePoco");

namespace {

// The termination signals stay pending until the main thread waits for
// them: every thread, the hardware layer's included, inherits this mask, so
// that no thread ends the process before the boards are closed.
void BlockTerminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGQUIT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

// A command line the program cannot take (an unknown option, a missing
// argument) ends it with EXIT_CONFIG before the service starts; the reason
// goes to the application's startup logger, whose channel is the log file.
// The operator at the terminal reads it on standard error too.
void ReportStartupErrorsOnStandardError() {
    Poco::Logger& startup = Poco::Logger::get("ApplicationStartup");
    Poco::AutoPtr<Poco::SplitterChannel> both(new Poco::SplitterChannel);
    if (const Poco::Channel::Ptr logged = startup.getChannel()) both->addChannel(logged);
    both->addChannel(new Poco::ConsoleChannel(std::cerr));
    startup.setChannel(both);
}

}  // namespace

// The logging library's hook, asked when the first logger is made (while the
// libraries load): the service logs into a file named after "Service"; a
// request for help logs nowhere, so that it neither makes a log file nor
// archives the earlier ones.
extern "C" VNLoggerMainModuleSettings* GetVNLoggerMainModuleSettings() {
    static VNLoggerMainModuleSettings settings = [] {
        VNLoggerMainModuleSettings record;
        record.validFields = 4;
        record.defaultChannel = VN_LOGGER_CHANNEL_FILE;
        record.defaultArchivePolicy = -1;
        record.shortName = "Service";
        if (VNServiceCommandLine::Classify(VNServiceCommandLine::OwnArguments()) ==
            VNServiceCommandLine::Request::Help)
            record.imposedChannel = VN_LOGGER_CHANNEL_NULL;
        return record;
    }();
    return &settings;
}

// The settings library's hook, asked when the first setting is read (while
// the libraries load): a command line that starts no service keeps whatever
// the program reads or would write in its own memory, so that asking for
// help or a refused command line leaves the settings files as they were.
extern "C" int VNSettingsProcessOnly() {
    return VNServiceCommandLine::Classify(VNServiceCommandLine::OwnArguments()) !=
           VNServiceCommandLine::Request::Serve;
}

int main(int argc, char** argv) {
    // Help is answered before the log and the program are made.
    if (VNServiceCommandLine::Classify(std::vector<std::string>(argv + std::min(argc, 1), argv + argc)) ==
        VNServiceCommandLine::Request::Help) {
        VNServiceCommandLine::PrintHelp(std::cout, Poco::Path(argc > 0 ? argv[0] : "VNService").getBaseName());
        return Poco::Util::Application::EXIT_OK;
    }
    BlockTerminationSignals();
    try {
        VNServicePocoHost host;
        VNSwitchLoggerChannel(static_cast<VN_LOGGER_CHANNEL>(VNCurrentLoggerChannel()), false);
        ReportStartupErrorsOnStandardError();
        std::cout << "main"
                  << "[324]"
                  << "Current log channel: " << VNCurrentLoggerChannel() << std::endl;
        std::cout << "main"
                  << "[325]"
                  << "Current log file   : " << VNCurrentLoggerFilePath() << std::endl;
        return host.run(argc, argv);
    } catch (const Poco::Exception& error) {
        std::cerr << error.displayText() << std::endl;
        return Poco::Util::Application::EXIT_SOFTWARE;
    }
}
