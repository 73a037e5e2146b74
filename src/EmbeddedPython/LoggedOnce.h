#pragma once

// The failure texts of script runs already logged, one set per kind of
// failure, so that a script failing the same way at every trigger is
// reported once per process. Safe to call from any thread.

#include <string>

enum class ScriptFailureKind { Standard, Boost, Python };

// True the first time `text` is met for `kind`; false afterwards.
bool FirstTimeMet(ScriptFailureKind kind, const std::string& text);
