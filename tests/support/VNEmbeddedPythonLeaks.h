#pragma once

// For a test program that runs Python scripts under AddressSanitizer:
// include it in exactly one file of the program. The embedded interpreter
// lives until the process ends and keeps its objects in memory arenas of its
// own, which the leak checker does not scan, so everything that the
// interpreter and Boost.Python allocated looks leaked at exit.

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libpython3.11.so\n"
           "leak:libboost_python311.so\n";
}
