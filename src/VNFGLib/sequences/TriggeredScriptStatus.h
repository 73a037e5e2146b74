#pragma once

// What the scripted steps that one feature write performed leave for that
// write to return. Steps run inside the write (from its node callbacks),
// where no status reaches the caller; a step whose script ran past its time
// limit, or that was refused because an earlier script still does, reports
// it here, and the write returns it when it succeeded otherwise.

#include "FGStatus.h"

class TriggeredScriptStatus {
public:
    // Collects for the calling thread while it lives; a write nested in
    // another (a script's own write) collects its own.
    TriggeredScriptStatus();
    ~TriggeredScriptStatus();
    TriggeredScriptStatus(const TriggeredScriptStatus&) = delete;
    TriggeredScriptStatus& operator=(const TriggeredScriptStatus&) = delete;

    // FGSTATUS_OK, or the first status reported.
    FGSTATUS Status() const { return m_status; }

    // Reports `status` to the write in progress on the calling thread, if any.
    static void Report(FGSTATUS status);

private:
    TriggeredScriptStatus* m_outer;
    FGSTATUS m_status = FGSTATUS_OK;
};
