// Loads a GenTL producer as a consumer does, without linking anything of the
// suite: the module must find its own libraries.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::printf("%s\n", dlerror());
        return 3;
    }
    using Call = int32_t (*)();
    const Call init = reinterpret_cast<Call>(dlsym(module, "GCInitLib"));
    const Call close = reinterpret_cast<Call>(dlsym(module, "GCCloseLib"));
    if (init == nullptr || close == nullptr) return 4;
    const int32_t opened = init();
    const int32_t closed = close();
    std::printf("GCInitLib %d, GCCloseLib %d\n", opened, closed);
    return opened == 0 && closed == 0 ? 0 : 5;
}
