# Precompiled GoogleTest header: a test file spends about half its compile
# time parsing gtest.h and the standard library behind it. Each test program
# with several files parses that once, in a precompiled header, instead of
# once per file. (The libraries' files gain nothing measurable from one.)
#
# Turn it off with -DVN_PCH=OFF to check that every test file includes what it
# uses.

option(VN_PCH "Precompile the GoogleTest header of each test program" ON)

function(vn_precompile_gtest target)
  if(NOT VN_PCH)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
  list(LENGTH sources count)
  # A precompiled header pays off only when several files share it.
  if(count GREATER_EQUAL 4)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h>)
  endif()
endfunction()
