#include "LoggedOnce.h"

#include <mutex>
#include <set>

namespace {

std::mutex& LoggedTextsLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

bool FirstTimeMet(ScriptFailureKind kind, const std::string& text) {
    // Never destroyed: a run that ends during the process's exit may still
    // log.
    static auto* s_texts = new std::set<std::string>[3];
    std::lock_guard<std::mutex> guard(LoggedTextsLock());
    return s_texts[static_cast<int>(kind)].insert(text).second;
}
