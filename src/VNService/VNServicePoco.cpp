// The service program's entry point.

#include <Poco/AutoPtr.h>
#include <Poco/ConsoleChannel.h>
#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/SplitterChannel.h>
#include <signal.h>

#include <iostream>

#include "VNLoggerChannel.h"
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

// The logging library's hook: the service logs into a file named after
// "Service".
extern "C" VNLoggerMainModuleSettings* GetVNLoggerMainModuleSettings() {
    static VNLoggerMainModuleSettings settings = [] {
        VNLoggerMainModuleSettings record;
        record.validFields = 3;
        record.defaultChannel = VN_LOGGER_CHANNEL_FILE;
        record.defaultArchivePolicy = -1;
        record.shortName = "Service";
        return record;
    }();
    return &settings;
}

int main(int argc, char** argv) {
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
