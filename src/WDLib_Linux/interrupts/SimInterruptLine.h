#pragma once
// Interrupt delivery of one simulated board: the pending word, the handler
// registered by interrupt enable and whether delivery is enabled. A channel
// thread raises its bit and then calls the handler on its own thread, where
// the real board would send the interrupt signal.

#include "interrupts/SimInterruptStatus.h"
#include "WD_Types.h"

#include <atomic>
#include <memory>

class SimInterruptLine {
public:
    explicit SimInterruptLine(uint32_t* pendingWord) : m_status(std::make_shared<SimInterruptStatus>(pendingWord)) {}

    // The register model of the pending word, to attach at its place.
    const std::shared_ptr<SimInterruptStatus>& Status() const { return m_status; }

    void Enable(INT_HANDLER handler, void* data);
    void Disable();
    bool IsEnabled() const { return m_enabled.load(); }

    // Sets the pending bit and, while enabled, runs the handler unless an
    // earlier handler call has meanwhile served every pending bit.
    void Raise(uint32_t interruptNumber);

private:
    const std::shared_ptr<SimInterruptStatus> m_status;
    std::atomic<INT_HANDLER> m_handler{nullptr};
    std::atomic<void*> m_data{nullptr};
    std::atomic<bool> m_enabled{false};
};
