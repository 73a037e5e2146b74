# Qt's meta-object compiler for the targets with AUTOMOC.
#
# moc reads every header a header includes, following the include folders it
# is given, to learn the macros and the classes declared there (it registers
# the argument types of signals and slots it knows). CMake gives it the
# target's folders and the compiler's own ones, and a header that includes a
# standard C++ header then costs moc the whole C++ standard library behind
# it: about 700 headers for each of VORNGui's files instead of about 290, and
# two thirds of its time. Nothing moc looks for is declared there. So moc
# runs through a small wrapper that leaves out the folders of the C++
# standard library (the C++ compiler's own folders that the C compiler does
# not have); its output is the same.

# Sets AUTOMOC on `target` with the wrapper (and AUTOUIC, AUTORCC when asked).
function(vn_automoc target)
  cmake_parse_arguments(M "UIC;RCC" "" "" ${ARGN})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  if(M_UIC)
    set_target_properties(${target} PROPERTIES AUTOUIC ON)
  endif()
  if(M_RCC)
    set_target_properties(${target} PROPERTIES AUTORCC ON)
  endif()
  get_target_property(moc Qt5::moc IMPORTED_LOCATION)
  set(wrapper ${CMAKE_BINARY_DIR}/vn-moc)
  set(skipped)
  foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    if(NOT dir IN_LIST CMAKE_C_IMPLICIT_INCLUDE_DIRECTORIES)
      string(APPEND skipped " \"-I${dir}\"")
    endif()
  endforeach()
  configure_file(${VN_MOC_WRAPPER_TEMPLATE} ${wrapper} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
endfunction()
set(VN_MOC_WRAPPER_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/vn-moc.in)
