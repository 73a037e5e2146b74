/*
 * Carries a scripted step from the feature write that triggered it to a status code. Perform has
 * PerformRun copy the step, start the interpreter and execute the run, in place or on the runner's
 * thread; StatusOf then translates the outcome. Exceptions end in Perform, as log records and a
 * failure status.
 */
#include "VNEmbPyProxy.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>

#include <exception>
#include <memory>
#include <string>

#include "EmbPyLogger.h"
#include "EmbeddedInterpreter.h"
#include "LoggedOnce.h"
#include "ScriptExecution.h"
#include "ScriptRunner.h"
#include "VNSettings.h"
#include "sequences/SequenceSteps.h"

VNEMBPY_BIND_LOGGER();

namespace {

VNEmbPyProxy s_vnEmbPyProxy;

// The time limit of one run, from the setting (read at each run; 0: none).
// A run holds up the feature write that triggered it.
uint32_t ScriptTimeLimitMs() {
    // The same 10000 ms is passed as the setting's default.
    uint32_t limit = 10000;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VNEmbPy.ScriptTimeLimitMs", limit, 10000,
                              false, "Time limit of one scripted step in ms (0: none)");
    return limit;
}

// One run; throws what it does not handle itself.
RunOutcome PerformRun(const SequenceStep_Script& step, const Json::Value& argument) {
    // Built before any handover, because step and argument are references into the caller, which
    // may return at the time limit while the script runs on.
    ScriptRun run(step, argument);
    const uint32_t limitMs = ScriptTimeLimitMs();
    StartInterpreterOnce();
    // The runner's thread must not queue behind itself: its current job cannot end while the step
    // inside it waits.
    if (ScriptRunner::OnRunnerThread()) return ExecuteScriptRun(run, limitMs);
    // The script needs the interpreter's lock on the runner's thread, so a caller that kept it
    // while waiting would hold up the very run it waits for.
    const InterpreterLockReleased released;
    return ScriptRunner::Run(std::make_shared<const ScriptRun>(std::move(run)), limitMs);
}

FGSTATUS StatusOf(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Completed: return FGSTATUS_OK;
    case RunOutcome::TimeLimit: return FGSTATUS_SCRIPT_TIME_LIMIT;
    case RunOutcome::Failed:
    default: return FGSTATUS_UNKNOWN_ERROR;
    }
}

}  // namespace

FGSTATUS VNEmbPyProxy::Perform(const SequenceStep_Script& step, const Json::Value& argument) const {
    RunOutcome outcome = RunOutcome::Failed;
    // The outer try also covers the inner handlers, whose own text building and logging may throw.
    // After an inner handler, outcome still has its initial value, Failed.
    try {
        VNLOG(Poco::Message::PRIO_DEBUG, "Executing script '%s'", step.ScriptPath().c_str());
        try {
            outcome = PerformRun(step, argument);
        } catch (const std::exception& e) {
            if (FirstTimeMet(ScriptFailureKind::Standard, e.what()))
                VNLOG(Poco::Message::PRIO_ERROR, "std::exception: %s", e.what());
        } catch (const boost::exception& e) {
            const std::string text = boost::diagnostic_information(e);
            if (FirstTimeMet(ScriptFailureKind::Boost, text))
                VNLOG(Poco::Message::PRIO_ERROR, "boost::exception: %s", text.c_str());
        }
    } catch (...) {
        VNLOG(Poco::Message::PRIO_ERROR, "UNKNOWN::exception: %s", "try harder");
        outcome = RunOutcome::Failed;
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "success: %s!", outcome == RunOutcome::Completed ? "true" : "false");
    return StatusOf(outcome);
}

IVNEmbPy* EmbPyFactory() { return &s_vnEmbPyProxy; }
