/*
 * Keeps a stack of collectors for each thread, linked through m_outer, so a report reaches just
 * the innermost one on its thread.
 */
#include "sequences/TriggeredScriptStatus.h"

namespace {

thread_local TriggeredScriptStatus* t_collecting = nullptr;

}  // namespace

TriggeredScriptStatus::TriggeredScriptStatus() : m_outer(t_collecting) { t_collecting = this; }

TriggeredScriptStatus::~TriggeredScriptStatus() { t_collecting = m_outer; }

void TriggeredScriptStatus::Report(FGSTATUS status) {
    if (t_collecting != nullptr && t_collecting->m_status == FGSTATUS_OK) t_collecting->m_status = status;
}
