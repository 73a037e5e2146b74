# Unity builds: the files of a target are compiled in batches, each batch one
# compiler run over a generated file that includes them in turn. The headers
# and templates that every file of a test program shares (GoogleTest, the
# library's records, the standard library) are then parsed and instantiated
# once per batch instead of once per file.
#
# The files of one batch share one translation unit, so a file's local helpers
# (in an anonymous namespace, static, or a macro) must not clash with another
# file's: in the test programs each file keeps them in a namespace of its own,
# named after the file; in the libraries they carry names of their own, and a
# macro defined in a source file is undefined at its end. Names must differ
# across the whole target, not only within today's batches: a new file shifts
# every batch after it. A same-named helper of another file may otherwise
# even be called silently, as an overload. A file that cannot join a batch
# gets the source property SKIP_UNITY_BUILD_INCLUSION, with a comment that
# says why.
#
# Each file of a batch binds a logger of its own (VNLOGGER_BIND_FILE and the
# units' binding macros): the build defines VN_UNITY_FILE_ID to a value of the
# file's own before its text, and the logger's name is made from it
# (VNLogger.h).
#
# Turn them off with -DVN_UNITY=OFF (to check that every file includes what it
# uses, or to find the file behind a compiler message quickly).

option(VN_UNITY "Compile the libraries, programs and test programs in batches of files (unity builds)" ON)
set(VN_UNITY_BATCH_SIZE 16 CACHE STRING "Files per unity batch")

function(vn_unity_build target)
  if(NOT VN_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON
    UNITY_BUILD_MODE BATCH
    UNITY_BUILD_BATCH_SIZE ${VN_UNITY_BATCH_SIZE}
    UNITY_BUILD_UNIQUE_ID VN_UNITY_FILE_ID)
  # GCC takes a class of an anonymous namespace used as a base in an included
  # file for a header fault; in a batch every file is an included one.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
