# Writes the CTest entries of one test executable: its tests in shards of
# whole suites, about SHARD_TESTS tests each (one process per shard), one
# entry per test matching an OWN_PROCESS pattern, and one per test matching a
# SLOW pattern (labelled "slow"). Run after each link by
# vn_add_gtest():
#
#   cmake -D NAME=... -D EXECUTABLE=... -D ISOLATE=... -D OUTPUT=... -D TIMEOUT=...
#         -D SHARD_TESTS=... [-D COST=...] [-D LABELS=...] [-D RESOURCE_LOCK=...] [-D SLOW=...]
#         [-D OWN_PROCESS=...] [-D ONE_AT_A_TIME=...] [-D LOCKED_WITH=...] -P VNTestRegister.cmake
#
# Tests matching a ONE_AT_A_TIME pattern (they share one peer on a fixed
# loopback port, say) get entries of their own that never run together.
# LOCKED_WITH is a lock name followed by patterns: matching tests get entries
# of their own that hold that lock as well.

cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND "${ISOLATE}" "${EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  TIMEOUT 120)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

# A GoogleTest filter pattern as a regular expression over "Suite.Test".
function(pattern_regex pattern out)
  string(REGEX REPLACE "([][.+^$(){}|\\\\])" "\\\\\\1" regex "${pattern}")
  string(REPLACE "*" ".*" regex "${regex}")
  string(REPLACE "?" "." regex "${regex}")
  set(${out} "^${regex}$" PARENT_SCOPE)
endfunction()

function(matches_any name patterns out)
  foreach(pattern IN LISTS patterns)
    pattern_regex("${pattern}" regex)
    if(name MATCHES "${regex}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# The listing: "Suite." lines, each followed by "  Test" lines (with a
# "  # GetParam() = ..." note for parameterised tests). Disabled tests run
# only when asked for by hand and get no entry.
set(suites "")
string(REGEX REPLACE "  # [^\n]*" "" listing "${listing}")
string(REGEX REPLACE "[][;]" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "${suite}" suite_id)
    if(suite MATCHES "(^|/)DISABLED_")
      set(suite "")
    else()
      list(APPEND suites "${suite}")
      set(tests_${suite_id} "")
    endif()
  elseif(suite AND line MATCHES "^  ([^ ]+)")
    set(test "${CMAKE_MATCH_1}")
    if(NOT test MATCHES "^DISABLED_")
      list(APPEND tests_${suite_id} "${test}")
    endif()
  endif()
endforeach()

set(locked_name "")
set(locked_patterns "")
if(LOCKED_WITH)
  list(POP_FRONT LOCKED_WITH locked_name)
  set(locked_patterns ${LOCKED_WITH})
endif()

set(script "# Written by VNTestRegister.cmake after the link of ${NAME}.\n")
# One entry; `labels` is a list (possibly empty), an empty filter runs all.
macro(add_entry entry filter labels)
  if("${filter}" STREQUAL "")
    string(APPEND script "add_test([==[${NAME}.${entry}]==] \"${ISOLATE}\" \"${EXECUTABLE}\")\n")
  else()
    string(APPEND script
      "add_test([==[${NAME}.${entry}]==] \"${ISOLATE}\" \"${EXECUTABLE}\" [==[--gtest_filter=${filter}]==])\n")
  endif()
  string(APPEND script "set_tests_properties([==[${NAME}.${entry}]==] PROPERTIES TIMEOUT ${TIMEOUT}")
  if(NOT "${COST}" STREQUAL "")
    string(APPEND script " COST ${COST}")
  endif()
  set(locks ${RESOURCE_LOCK})
  if(NOT "${filter}" STREQUAL "")
    matches_any("${filter}" "${ONE_AT_A_TIME}" alone)
    if(alone)
      list(APPEND locks "${NAME}.one_at_a_time")
    endif()
    matches_any("${filter}" "${locked_patterns}" locked)
    if(locked)
      list(APPEND locks "${locked_name}")
    endif()
  endif()
  if(NOT "${locks}" STREQUAL "")
    string(APPEND script " RESOURCE_LOCK [==[${locks}]==]")
  endif()
  if(NOT "${labels}" STREQUAL "")
    string(APPEND script " LABELS [==[${labels}]==]")
  endif()
  string(APPEND script ")\n")
endmacro()

# Slow and own-process tests get entries of their own. The other tests run in
# shards of whole suites, filled in listing order up to about SHARD_TESTS
# tests each, so that a suite's set-up (a board open, say) runs once.
set(apart "")
set(shard_suites "")
set(shard_sizes "")
set(current "")
set(current_size 0)
foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" suite_id)
  set(kept 0)
  foreach(test IN LISTS tests_${suite_id})
    set(full "${suite}.${test}")
    matches_any("${full}" "${SLOW}" slow)
    matches_any("${full}" "${OWN_PROCESS}" own)
    matches_any("${full}" "${ONE_AT_A_TIME}" alone)
    matches_any("${full}" "${locked_patterns}" locked)
    if((alone OR locked) AND NOT slow)
      set(own TRUE)
    endif()
    if(slow)
      list(APPEND apart "${full}")
      set(slow_labels ${LABELS} slow)
      add_entry("${full}" "${full}" "${slow_labels}")
    elseif(own)
      list(APPEND apart "${full}")
      add_entry("${full}" "${full}" "${LABELS}")
    else()
      math(EXPR kept "${kept} + 1")
    endif()
  endforeach()
  if(kept GREATER 0)
    list(APPEND current "${suite}.*")
    math(EXPR current_size "${current_size} + ${kept}")
    if(current_size GREATER_EQUAL SHARD_TESTS)
      list(JOIN current ":" joined)
      list(APPEND shard_suites "${joined}")
      set(current "")
      set(current_size 0)
    endif()
  endif()
endforeach()
if(current)
  list(JOIN current ":" joined)
  list(APPEND shard_suites "${joined}")
endif()

set(excluded "")
if(apart)
  list(JOIN apart ":" excluded)
  set(excluded "-${excluded}")
endif()
list(LENGTH shard_suites shards)
if(shards EQUAL 1)
  # One shard: the whole program, but for the tests run apart.
  add_entry("all" "${excluded}" "${LABELS}")
elseif(shards GREATER 1)
  set(number 0)
  foreach(included IN LISTS shard_suites)
    math(EXPR number "${number} + 1")
    add_entry("shard${number}of${shards}" "${included}${excluded}" "${LABELS}")
  endforeach()
endif()

file(WRITE "${OUTPUT}" "${script}")
