#include "ScriptRunner.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "EmbPyLogger.h"
#include "HostCallGate.h"

VNEMBPY_BIND_LOGGER();

namespace {

using Clock = std::chrono::steady_clock;

// How long a caller waits past the limit for the interruption to stop the
// script: the runner's watcher raises it at the limit, plain Python code
// ends within a few switch intervals of the interpreter, and the run then
// logs the error.
constexpr std::chrono::milliseconds kInterruptionGrace(200);

struct Job {
    Job(std::shared_ptr<const ScriptRun> what, uint32_t limit) : run(std::move(what)), limitMs(limit) {}

    const std::shared_ptr<const ScriptRun> run;
    const uint32_t limitMs;
    // Guarded by the runner's lock.
    bool done = false;
    RunOutcome outcome = RunOutcome::Failed;
    Clock::time_point handedOver;
    bool abandoned = false;  // its caller stopped waiting
};

struct Runner {
    std::mutex lock;
    std::condition_variable changed;
    std::shared_ptr<Job> next;     // handed over, not started yet
    std::shared_ptr<Job> current;  // running
    bool refusalLogged = false;    // for the run past its limit

    Job* Busy() const { return current ? current.get() : next.get(); }
    bool Overrunning() const { return Busy() != nullptr && Busy()->abandoned; }
};

thread_local bool t_onRunnerThread = false;

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Marks the job done; a job its caller gave up on logs when it ends.
void Complete(Runner& runner, Job& job, RunOutcome outcome) {
    bool abandoned = false;
    {
        std::lock_guard<std::mutex> guard(runner.lock);
        job.done = true;
        job.outcome = outcome;
        abandoned = job.abandoned;
        runner.current.reset();
        runner.refusalLogged = false;
    }
    runner.changed.notify_all();
    if (!abandoned) return;
    const HostCall bookkeeping;
    VNLOG(Poco::Message::PRIO_INFORMATION,
          "Script '%s' ended %lld ms past its limit of %u ms; scripted steps run again", job.run->path.c_str(),
          MillisecondsSince(job.handedOver) - job.limitMs, job.limitMs);
}

[[noreturn]] void Serve(Runner& runner) {
    t_onRunnerThread = true;
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> guard(runner.lock);
            runner.changed.wait(guard, [&runner] { return runner.next != nullptr; });
            job = runner.current = std::move(runner.next);
        }
        Complete(runner, *job, ExecuteScriptRun(*job->run, job->limitMs));
    }
}

Runner* StartRunner() {
    auto* runner = new Runner;
    std::thread([runner] { Serve(*runner); }).detach();
    return runner;
}

Runner& TheRunner() {
    static Runner* runner = StartRunner();
    return *runner;
}

RunOutcome Refuse(Runner& runner, std::unique_lock<std::mutex>& guard, const ScriptRun& run) {
    const std::string running = runner.Busy()->run->path;
    const bool first = !runner.refusalLogged;
    runner.refusalLogged = true;
    guard.unlock();
    if (first)
        VNLOG(Poco::Message::PRIO_ERROR, "Script '%s' refused: script '%s' still runs past its time limit",
              run.path.c_str(), running.c_str());
    return RunOutcome::TimeLimit;
}

RunOutcome GiveUp(std::unique_lock<std::mutex>& guard, Job& job) {
    job.abandoned = true;
    guard.unlock();
    VNLOG(Poco::Message::PRIO_ERROR,
          "Script '%s' did not end within its limit of %u ms: its step returns while it runs on, and scripted "
          "steps are refused until it ends",
          job.run->path.c_str(), job.limitMs);
    return RunOutcome::TimeLimit;
}

}  // namespace

RunOutcome ScriptRunner::Run(std::shared_ptr<const ScriptRun> run, uint32_t limitMs) {
    Runner& runner = TheRunner();
    const auto job = std::make_shared<Job>(std::move(run), limitMs);
    std::unique_lock<std::mutex> guard(runner.lock);
    // A run within its limit ends or is given up on at that limit.
    runner.changed.wait(guard, [&runner] { return runner.Busy() == nullptr || runner.Overrunning(); });
    if (runner.Overrunning()) return Refuse(runner, guard, *job->run);
    runner.next = job;
    job->handedOver = Clock::now();
    runner.changed.notify_all();
    const auto done = [&job] { return job->done; };
    const auto deadline = job->handedOver + std::chrono::milliseconds(limitMs) + kInterruptionGrace;
    if (limitMs == 0)
        runner.changed.wait(guard, done);
    else if (!runner.changed.wait_until(guard, deadline, done))
        return GiveUp(guard, *job);
    return job->outcome;
}

bool ScriptRunner::OnRunnerThread() { return t_onRunnerThread; }
