#include "interrupts/SimInterruptLine.h"

#include <mutex>

namespace {

// The driver never runs two handler bodies at once in a process; the
// simulated boards keep that promise for their channel threads.
std::mutex& HandlerMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

void SimInterruptLine::Enable(INT_HANDLER handler, void* data) {
    m_handler.store(handler);
    m_data.store(data);
    m_enabled.store(true);
}

void SimInterruptLine::Disable() { m_enabled.store(false); }

// A raise that waited for another handler call may find its bit served and
// acknowledged by that call: the board signals pending interrupts only, so
// the handler is not called for an empty pending word.
void SimInterruptLine::Raise(uint32_t interruptNumber) {
    m_status->Raise(interruptNumber);
    if (!m_enabled.load()) return;
    const INT_HANDLER handler = m_handler.load();
    if (handler == nullptr) return;
    std::lock_guard<std::mutex> guard(HandlerMutex());
    if (m_status->Pending() == 0) return;
    handler(m_data.load());
}
