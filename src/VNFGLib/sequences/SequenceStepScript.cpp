// Script steps: a Python script in the grabber library's folder, run by the
// embedded-Python library when the Python 3.11 runtime is installed.

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <mutex>

#include "core/FGLibLogger.h"
#include "sequences/IVNEmbPy.h"
#include "sequences/SequenceSteps.h"
#include "sequences/TriggeredScriptStatus.h"

VNFG_BIND_UNIT_LOGGER("XMLParameters");

namespace {

constexpr const char* kEmbPyLibrary = "libVNEmbPy.so";
constexpr const char* kEmbPyFactory = "EmbPyFactory";

// Answers every script step without Python.
class VNEmbPyStub final : public IVNEmbPy {
public:
    FGSTATUS Perform(const SequenceStep_Script& /*step*/, const Json::Value& /*value*/) const override {
        return FGSTATUS_FEATURE_NOT_IMPLEMENTED;
    }
};

VNEmbPyStub s_stub;

// The Python runtime that the embedded-Python library is built against. It
// is loaded into the global namespace and kept: the interpreter's own
// extension modules (lib-dynload) resolve their calls there.
constexpr const char* kPythonRuntime = "libpython3.11.so.1.0";

bool LoadPythonRuntime() {
    if (dlopen(kPythonRuntime, RTLD_LAZY | RTLD_GLOBAL) != nullptr) return true;
    const char* why = dlerror();
    VNLOG(Poco::Message::PRIO_DEBUG, "no Python runtime: %s", why != nullptr ? why : kPythonRuntime);
    return false;
}

// The proxy chosen once per process: the stub without Python, null when
// the embedded-Python library or its factory is missing.
const IVNEmbPy* Proxy() {
    static std::once_flag once;
    static const IVNEmbPy* s_proxy = nullptr;
    std::call_once(once, [] {
        if (!LoadPythonRuntime()) {
            s_proxy = &s_stub;
            return;
        }
        const std::string path = GrabberLibraryFolder() + "/" + kEmbPyLibrary;
        void* library = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        void* factory = library != nullptr ? dlsym(library, kEmbPyFactory) : nullptr;
        if (factory != nullptr) s_proxy = reinterpret_cast<EmbPyFactoryFunction>(factory)();
        if (s_proxy == nullptr) {
            const char* why = dlerror();
            VNLOG(Poco::Message::PRIO_ERROR, "pVNEmbPy is nul (%s)", why != nullptr ? why : path.c_str());
        }
    });
    return s_proxy;
}

}  // namespace

bool IsPlainScriptName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos;
}

std::string GrabberLibraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&GrabberLibraryFolder), &info) == 0 || info.dli_fname == nullptr) return ".";
    char resolved[PATH_MAX];
    std::string file = realpath(info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash);
}

SequenceStep_Script::SequenceStep_Script(TriggerType triggerType, const Json::Value& trigger,
                                         unsigned int grabberHandle)
    : SequenceStep(triggerType, trigger), m_handle(grabberHandle) {}

bool SequenceStep_Script::SetScriptName(const std::string& name) {
    m_scriptName = name;
    m_scriptPath.clear();
    if (!IsPlainScriptName(name)) return false;
    m_scriptPath = GrabberLibraryFolder() + "/" + name;
    return true;
}

void SequenceStep_Script::Perform(const Json::Value& value) const {
    VNLOG(Poco::Message::PRIO_DEBUG, "Python is not embedded into this build, passing call to proxy");
    if (m_scriptPath.empty()) return;
    const IVNEmbPy* proxy = Proxy();
    if (proxy == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "pVNEmbPy is nul");
        return;
    }
    const FGSTATUS result = proxy == &s_stub ? FGSTATUS_FEATURE_NOT_IMPLEMENTED : proxy->Perform(*this, value);
    VNLOG(Poco::Message::PRIO_DEBUG, "pIVNEmbPy->Perform: 0x%X", static_cast<unsigned>(result));
    // A script past its time limit holds up every scripted step: the write
    // that performed this one says so.
    if (result == FGSTATUS_SCRIPT_TIME_LIMIT) TriggeredScriptStatus::Report(result);
}
