# Test helpers.
#
# Adding tests: a folder tests/<module>/ with a CMakeLists.txt that globs its
# *_test.cpp files into one executable through vn_add_gtest() (see
# tests/pevents/CMakeLists.txt); tests/CMakeLists.txt adds every such folder.
# A new *_test.cpp in an existing folder needs nothing else. Headers shared by
# several folders (waiting for a condition, fresh folders) are in
# tests/support/, which every test executable sees.
#
# A test program compiles its files in batches, several files to one compiler
# run (VNUnityBuild.cmake), so a test file keeps everything it defines inside a
# namespace named after the file, `namespace Foo_test {` for Foo_test.cpp,
# opened after its includes and closed at its end; its local helpers then
# never clash with another file's.
#
# How tests run: CTest runs each executable in shards of whole suites, about
# SHARD_TESTS tests each (default 40), one process per shard (entries named
# <executable>.shard<i>of<n>, or <executable>.all for one shard), each
# through tests/isolate.sh, which gives that process its own temporary HOME,
# log folder (VORN_ZANDREL_LOGS), IPC folder (VORN_ZANDREL_IPC), IPC
# endpoint prefix (VN_TEST_UNIQUE) and, as root, /dev/shm. A
# process start costs more than most tests (a large sanitizer build, the
# libraries' load-time settings), so the shards are few.
# The libraries read HOME, the log folder and their settings when they load,
# so all tests of one process share them: a test must pass whatever ran
# before it in the same process, in any order (every executable also passes
# run whole, with --gtest_shuffle and --gtest_repeat). A test that needs files
# of its own takes a fresh folder (tests/support/VNTestFolder.h) instead of
# fixed names under HOME, and a test that changes process-wide state puts it
# back. To run one suite or test by hand:
#
#   tests/isolate.sh build-asan/bin/VNHWLib_tests --gtest_filter='Suite.*'
#
# A test needs a process of its own only when it depends on process-wide state
# by design: the state the libraries reach at load time, signals handled
# process-wide, or code that must run first in the process. List such tests
# under OWN_PROCESS, with a comment that says why; each gets its own CTest
# entry and process. The test itself starts with VN_TEST_OWN_PROCESS()
# (tests/support/VNTestProcess.h), so that a whole run of the program gives it
# a new process too. Tests slow by nature (seconds of work, not of waiting)
# go under SLOW: they get their own CTest entry with the label "slow", which
# the default run leaves out (scripts/test; VN_TEST_SLOW=1 runs them too).
#
# vn_add_gtest(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#              [RESOURCE_LOCK <names...>] [TIMEOUT <seconds>] [SHARD_TESTS <n>]
#              [COST <seconds>] [SLOW <patterns...>] [OWN_PROCESS <patterns...>]
#              [LOCKED_WITH <lock> <patterns...>])
#
# COST is about how long each of the program's entries runs: CTest starts the
# costliest first, so that a long entry, or a chain of entries that take turns
# on one lock, runs beside the short ones instead of lengthening the run at its
# end. A fresh build folder, as CI's, has no measured times to order by.
#
# Tests matching a LOCKED_WITH pattern take the locks named before the
# patterns, too: LOCKED_WITH VNDemoBoardLocation ConsumerSetUp.* gives the
# consumer set-up tests (which run the service on the demo board) the lock of
# the other programs that do.
#
# Patterns are GoogleTest filter patterns over "Suite.Test" ('*' and '?').
find_package(GTest REQUIRED)

set(VN_TEST_ISOLATE ${CMAKE_SOURCE_DIR}/tests/isolate.sh)
set(VN_TEST_SUPPORT_DIR ${CMAKE_SOURCE_DIR}/tests/support)
set(VN_TEST_REGISTER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/VNTestRegister.cmake)

# True in `out` when `target` links `wanted`, directly or through the
# libraries it links.
function(vn_links_target target wanted out)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(libs ${target} LINK_LIBRARIES)
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  foreach(lib IN LISTS libs interface)
    if(lib STREQUAL wanted)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(TARGET ${lib} AND NOT lib MATCHES "::")
      vn_links_target(${lib} ${wanted} found)
      if(found)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
endfunction()

function(vn_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT;SHARD_TESTS;COST" "SOURCES;LIBS;LABELS;RESOURCE_LOCK;SLOW;OWN_PROCESS;ONE_AT_A_TIME;LOCKED_WITH" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${VN_TEST_SUPPORT_DIR})
  # Where the settings store is linked, its start-up batch ends before the
  # first test (tests/support/VNTestSettings.cpp).
  vn_links_target(${name} VNLogger uses_settings)
  if(uses_settings)
    target_sources(${name} PRIVATE ${VN_TEST_SUPPORT_DIR}/VNTestSettings.cpp ${VN_TEST_SUPPORT_DIR}/VNSettingsChangeRecord.cpp)
    target_link_libraries(${name} PRIVATE VNLogger)
  endif()
  vn_unity_build(${name})
  # A test file keeps its helpers in a namespace of its own, so test programs
  # take batches twice as large as the libraries' (VNUnityBuild.cmake).
  if(VN_UNITY)
    math(EXPR batch "${VN_UNITY_BATCH_SIZE} * 2")
    set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
  vn_precompile_test(${name})
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR ${VN_TEST_ISOLATE}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(NOT T_SHARD_TESTS)
    set(T_SHARD_TESTS 40)
  endif()

  # After each link the executable lists its tests, and the list becomes the
  # CTest entries of its shards (see VNTestRegister.cmake).
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      -D "NAME=${name}"
      -D "EXECUTABLE=$<TARGET_FILE:${name}>"
      -D "ISOLATE=${VN_TEST_ISOLATE}"
      -D "OUTPUT=${list_file}"
      -D "TIMEOUT=${T_TIMEOUT}"
      -D "SHARD_TESTS=${T_SHARD_TESTS}"
      -D "COST=${T_COST}"
      -D "LABELS=${T_LABELS}"
      -D "RESOURCE_LOCK=${T_RESOURCE_LOCK}"
      -D "SLOW=${T_SLOW}"
      -D "OWN_PROCESS=${T_OWN_PROCESS}"
      -D "ONE_AT_A_TIME=${T_ONE_AT_A_TIME}"
      -D "LOCKED_WITH=${T_LOCKED_WITH}"
      -P ${VN_TEST_REGISTER_SCRIPT}
    BYPRODUCTS ${list_file}
    VERBATIM)
  file(WRITE ${include_file}
    "if(EXISTS \"${list_file}\")\n"
    "  include(\"${list_file}\")\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
