// A stand-in for the embedded-Python library, built for the tests only: it
// runs no script but records, for every script step it is handed, the
// script's path, the step's grabber handle and the value as text. The tests
// read the records through the C functions below.

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "sequences/IVNEmbPy.h"
#include "sequences/SequenceSteps.h"

namespace {

struct Call {
    std::string script;
    unsigned int handle;
    std::string value;
};

std::mutex s_lock;
std::vector<Call> s_calls;

class RecordingEmbPy final : public IVNEmbPy {
public:
    FGSTATUS Perform(const SequenceStep_Script& step, const Json::Value& value) const override {
        std::lock_guard<std::mutex> guard(s_lock);
        s_calls.push_back({step.ScriptPath(), step.Handle(), value.toStyledString()});
        return FGSTATUS_OK;
    }
};

RecordingEmbPy s_embPy;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) IVNEmbPy* EmbPyFactory() { return &s_embPy; }

__attribute__((visibility("default"))) int TestEmbPy_CallCount() {
    std::lock_guard<std::mutex> guard(s_lock);
    return static_cast<int>(s_calls.size());
}

// Copies call `index`'s script path into `script` (at most `size` bytes with
// the terminator); its handle, or 0 for no such call.
__attribute__((visibility("default"))) unsigned int TestEmbPy_Call(int index, char* script, std::size_t size) {
    std::lock_guard<std::mutex> guard(s_lock);
    if (index < 0 || static_cast<std::size_t>(index) >= s_calls.size() || size == 0) return 0;
    const Call& call = s_calls[static_cast<std::size_t>(index)];
    const std::size_t n = std::min(size - 1, call.script.size());
    call.script.copy(script, n);
    script[n] = '\0';
    return call.handle;
}
}
