# The suite's build banner, "Version <release>: <version> (Rev. <revision>)
# Built <time> <date> on <build system> from <branch>", for every module that
# logs it. Target VNVersion puts the generated VNVersion.h on the include
# path; revision and branch are those of the source tree when CMake runs.
include_guard(GLOBAL)

set(VN_RELEASE_NAME "${PROJECT_NAME}")
set(VN_SOURCE_REVISION "unknown")
set(VN_SOURCE_BRANCH "unknown")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short HEAD
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE revision
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE revision_result)
  if(revision_result EQUAL 0 AND revision)
    set(VN_SOURCE_REVISION "${revision}")
  endif()
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --abbrev-ref HEAD
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE branch
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE branch_result)
  if(branch_result EQUAL 0 AND branch)
    set(VN_SOURCE_BRANCH "${branch}")
  endif()
endif()
cmake_host_system_information(RESULT VN_BUILD_HOST QUERY HOSTNAME)
set(VN_BUILD_SYSTEM "${VN_BUILD_HOST} (${CMAKE_SYSTEM})")

set(VN_VERSION_DIR ${CMAKE_BINARY_DIR}/generated/version)
configure_file(${CMAKE_CURRENT_LIST_DIR}/VNVersion.h.in ${VN_VERSION_DIR}/VNVersion.h @ONLY)
add_library(VNVersion INTERFACE)
target_include_directories(VNVersion INTERFACE ${VN_VERSION_DIR})
