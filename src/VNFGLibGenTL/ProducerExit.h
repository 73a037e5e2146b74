#pragma once

// The producer's calls and the process's exit. A process may end (exit, a
// return from main) while other threads of it are inside producer calls: a
// device-list update whose discovery runs, an open, an event wait, a stream
// call. At exit, before the grabber library closes the grabbers those calls
// use, the producer refuses every new call, ends the waits of the calls in
// flight (the discovery runs and the event waits end at once) and waits for
// the calls inside to return. What the calls and the library's threads use
// meanwhile is never destroyed at exit.

// One call into the producer, from its entry to its return: admitted unless
// the process is exiting.
class ProducerCall {
public:
    ProducerCall();
    ~ProducerCall();
    ProducerCall(const ProducerCall&) = delete;
    ProducerCall& operator=(const ProducerCall&) = delete;

    bool Admitted() const { return m_admitted; }

private:
    bool m_admitted;
};

// When the exit's end of the calls is registered with std::atexit, which
// runs the handlers in the reverse order: at GCInitLib, so that it runs
// before the objects made until then are destroyed, and again after the
// first grabber open, so that it runs before the close of the grabbers that
// the grabber library registered at that open. The first run does the work;
// only the process that registered it runs it (a forked child that exits
// leaves its parent's threads alone).
enum class ExitArming { AtInit, AfterGrabberOpen };
void ArmProducerExit(ExitArming when);
