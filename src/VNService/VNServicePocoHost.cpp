/*
 * Runs the service as a Poco server application: the start logs a banner, main runs the service in
 * a background task, and the main thread waits for a termination request. The end then goes in a
 * fixed order: cancel the task, join it, read its outcome, destroy it. The exit code comes from
 * that outcome.
 */
#include "VNServicePocoHost.h"

#include <Poco/AutoPtr.h>
#include <Poco/TaskManager.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "VNServiceCommandLine.h"
#include "VNServiceLogger.h"
#include "VNServiceSettings.h"
#include "VNServiceTask.h"
#include "VNVersion.h"

VNSERVICE_BIND_UNIT_LOGGER("VNServicePoco");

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
    VNServiceCommandLine::AddServiceOptions(options);
}

// "shutdown" is accepted for compatibility and does nothing.
void VNServicePocoHost::handleOption(const std::string& name, const std::string& value) {
    ServerApplication::handleOption(name, value);
    if (name != "help") return;
    // Ending the options does not keep Poco from calling main, so this flag makes main return
    // before it builds the task.
    m_helpRequested = true;
    VNServiceCommandLine::PrintHelp(std::cout, commandName());
    stopOptionsProcessing();
}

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
        // The manager lives in this inner block so that its own references to the task are gone
        // before the reset below.
        Poco::TaskManager tasks;
        // The manager takes over the reference it is given, so duplicate() adds one; without it
        // the task could be deleted before its outcome is read.
        tasks.start(task.duplicate());
        waitForTerminationRequest();
        tasks.cancelAll();
        // cancelAll only asks the task to stop; the outcome is read after this join, once the task
        // no longer runs.
        tasks.joinAll();
        initializationFailed = task->InitializationFailed();
        // The log says it at length; the operator at the terminal gets the
        // cause and its place in one line.
        if (initializationFailed && !task->InitializationFailure().empty())
            std::cerr << commandName() << ": " << task->InitializationFailure() << std::endl;
    }
    task.reset();  // destroys the service: every board is closed
    return initializationFailed ? EXIT_UNAVAILABLE : EXIT_OK;
}
