#include "VNServicePocoHost.h"

#include <Poco/AutoPtr.h>
#include <Poco/TaskManager.h>
#include <Poco/Util/HelpFormatter.h>
#include <Poco/Util/Option.h>
#include <Poco/Util/OptionCallback.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "VNServiceLogger.h"
#include "VNServiceSettings.h"
#include "VNServiceTask.h"
#include "VNVersion.h"

VNSERVICE_BIND_UNIT_LOGGER("VNServicePoco");

using Poco::Util::Option;
using Poco::Util::OptionCallback;

void VNServicePocoHost::initialize(Poco::Util::Application& self) {
    loadConfiguration();
    ServerApplication::initialize(self);
    const std::string rule(106, '=');
    VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION, "[130]: %s", rule.c_str());
    VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION, "[131]: %s", VN_BUILD_BANNER);
    VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION, "[132]: %s", rule.c_str());
    VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION, "[134]: starting up");
}

void VNServicePocoHost::uninitialize() {
    VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION, "[140]: shutting down");
    ServerApplication::uninitialize();
}

void VNServicePocoHost::defineOptions(Poco::Util::OptionSet& options) {
    ServerApplication::defineOptions(options);
    options.addOption(Option("help", "h", "display help information on command line arguments")
                          .required(false)
                          .repeatable(false)
                          .callback(OptionCallback<VNServicePocoHost>(this, &VNServicePocoHost::handleHelp)));
    options.addOption(Option("shutdown", "s", "shutdown")
                          .required(false)
                          .repeatable(false)
                          .callback(OptionCallback<VNServicePocoHost>(this, &VNServicePocoHost::handleShutdown)));
}

void VNServicePocoHost::handleHelp(const std::string&, const std::string&) {
    m_helpRequested = true;
    Poco::Util::HelpFormatter help(options());
    help.setCommand(commandName());
    help.setUsage("OPTIONS");
    help.setHeader("VORN Instruments Service.");
    help.format(std::cout);
    stopOptionsProcessing();
}

void VNServicePocoHost::handleShutdown(const std::string&, const std::string&) {}

int VNServicePocoHost::main(const std::vector<std::string>&) {
    if (m_helpRequested) return EXIT_OK;

    Poco::AutoPtr<VNServiceTask> task(new VNServiceTask(!isInteractive()));
    const uint32_t delay = VNServiceSettings::DelayStart();
    if (delay != 0) {
        VNSERVICE_LOG(Poco::Message::PRIO_WARNING, "[204]: Service startup will be delayed for %d milliseconds...",
                      static_cast<int>(delay));
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        VNSERVICE_LOG(Poco::Message::PRIO_WARNING, "[206]: Service startup was delayed for %d milliseconds.",
                      static_cast<int>(delay));
    } else {
        VNSERVICE_LOG(Poco::Message::PRIO_WARNING,
                      "[210]: Service startup delay was not specified, proceeding imediatelly...");
    }

    bool initializationFailed = false;
    {
        Poco::TaskManager tasks;
        tasks.start(task.duplicate());
        waitForTerminationRequest();
        tasks.cancelAll();
        tasks.joinAll();
        initializationFailed = task->InitializationFailed();
    }
    task.reset();  // destroys the service: every board is closed
    return initializationFailed ? EXIT_UNAVAILABLE : EXIT_OK;
}
