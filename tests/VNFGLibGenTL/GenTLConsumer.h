/*
 * Turns the installed producer module into a table of typed function pointers that the tests call
 * through. GenTL() leads to Producer::Get, whose first call runs Load: it picks a file from
 * ProducerFiles, opens it and fills the pointers through Resolve, or throws. The table is then
 * shared by the whole process, so the environment variable must be set before the first GenTL()
 * call; a later change to it has no effect.
 */
#pragma once

// A GenTL consumer as any program is one: it finds the producer module
// through GENICAM_GENTL64_PATH, loads it with dlopen and reaches every call
// through dlsym. The test programs do not link the module.

#include <dirent.h>
#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "GenTL.h"
#include "PortModule.h"

namespace GenTLTest {

// Every "*.cti" of the folders that GENICAM_GENTL64_PATH lists.
inline std::vector<std::string> ProducerFiles() {
    std::vector<std::string> files;
    const char* path = std::getenv("GENICAM_GENTL64_PATH");
    std::string list = path != nullptr ? path : "";
    size_t start = 0;
    // With <=, a list that ends in ':' takes one more round: "/a:" gives "/a", then start 3 equals
    // the size and the folder is empty. opendir fails on an empty name, so that round, like an
    // unset variable, adds nothing.
    while (start <= list.size()) {
        const size_t end = list.find(':', start);
        const std::string folder = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                // A name longer than four characters keeps size() - 4 from wrapping, and leaves
                // out a file called just ".cti".
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cti") == 0)
                    files.push_back(folder + "/" + name);
            }
            closedir(dir);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return files;
}

// The producer's calls, resolved once per process.
struct Producer {
    void* module = nullptr;
    std::string path;

// Expanded once here to declare the pointers and again in Load to fill them, so both follow the
// same list.
#define GENTL_CALL(name) decltype(&::name) name = nullptr;
#include "GenTLCalls.inc"
#undef GENTL_CALL
    GC_ERROR (*check_event_handle)(void*, const char*, bool) = nullptr;
    TL_HANDLE_TYPE (*check_port_handle_device)(void*) = nullptr;
    const char* (*port_handle_to_string)(TL_HANDLE_TYPE) = nullptr;

    static Producer& Get() {
        // When Load throws, the static stays uninitialised and the next call tries again.
        static Producer producer = Load();
        return producer;
    }

private:
    static Producer Load() {
        Producer p;
        // The loop does not stop at a match, so the last one found is loaded.
        for (const std::string& file : ProducerFiles())
            if (file.find("VNFGLibGenTL.cti") != std::string::npos) p.path = file;
        if (p.path.empty()) throw std::runtime_error("no producer on GENICAM_GENTL64_PATH");
        // RTLD_NOW makes an unresolved function fail here rather than in the middle of a test.
        p.module = dlopen(p.path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (p.module == nullptr) throw std::runtime_error(dlerror());
#define GENTL_CALL(name) p.name = reinterpret_cast<decltype(&::name)>(Resolve(p.module, #name));
#include "GenTLCalls.inc"
#undef GENTL_CALL
        p.check_event_handle =
            reinterpret_cast<decltype(p.check_event_handle)>(Resolve(p.module, "check_event_handle"));
        p.check_port_handle_device =
            reinterpret_cast<decltype(p.check_port_handle_device)>(Resolve(p.module, "check_port_handle_device"));
        p.port_handle_to_string =
            reinterpret_cast<decltype(p.port_handle_to_string)>(Resolve(p.module, "port_handle_to_string"));
        return p;
    }
    static void* Resolve(void* module, const char* name) {
        void* symbol = dlsym(module, name);
        if (symbol == nullptr) throw std::runtime_error(std::string("missing ") + name);
        return symbol;
    }
};

inline Producer& GenTL() { return Producer::Get(); }

}  // namespace GenTLTest
