# Test helpers. Every test process runs through tests/isolate.sh, which gives it
# its own temporary HOME and VORN_ZANDREL_LOGS (and IPC endpoint prefix), so that
# `ctest -j` runs tests in parallel without touching each other or the user's
# real settings.
find_package(GTest REQUIRED)
include(GoogleTest)

set(VN_TEST_ISOLATE ${CMAKE_SOURCE_DIR}/tests/isolate.sh)

# vn_add_gtest(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#              [RESOURCE_LOCK <names...>] [TIMEOUT <seconds>])
function(vn_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR ${VN_TEST_ISOLATE}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
