#pragma once

// For a test program that runs Python scripts under AddressSanitizer:
// include it in exactly one file of the program. The embedded interpreter
// lives until the process ends and keeps its objects in memory arenas of its
// own, which the leak checker does not scan, so everything that the
// interpreter and Boost.Python allocated looks leaked at exit.
//
// The script runner's thread, which ran Python and lives until the exit,
// holds the interpreter's dynamic TLS; the sanitizer's record of such blocks
// (taken where it intercepts __tls_get_addr) can hold a stale range for it,
// and reading that range made the leak checker's tracer crash at exit
// ("Tracer caught signal 11") in some runs. Without the interception the
// checker scans the threads' static TLS and stacks as before; a block only
// dynamic TLS held would be reported, never hidden.

extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libpython3.11.so\n"
           "leak:libboost_python311.so\n";
}
