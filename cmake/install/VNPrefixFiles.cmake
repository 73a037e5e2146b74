# Runs at install time, inside cmake_install.cmake: writes the files whose
# folder or contents name the install prefix, from the prefix that install is
# given (`cmake --install build --prefix P`, or the Debian package's), not the
# one the build was configured with:
#   - the service unit, its ExecStart set to the installed VNService;
#   - the profile script that adds the GenTL producer's folder to
#     GENICAM_GENTL64_PATH, in <sysconfdir>/profile.d.
# A prefix of /usr (or /) keeps its settings in /etc, as a system package
# does; any other prefix holds them in <prefix>/<sysconfdir>, so that the
# whole install lies under it.
#
# Set before this runs (folders relative to the prefix, as GNUInstallDirs
# gives them): VN_BINDIR, VN_LIBDIR, VN_SYSCONFDIR, VN_UNITDIR, and the
# templates VN_UNIT_TEMPLATE and VN_PROFILE_TEMPLATE (empty when the program
# or the producer is not built).

get_filename_component(vn_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
string(REGEX REPLACE "/+$" "" vn_prefix "${vn_prefix}")

if(IS_ABSOLUTE "${VN_SYSCONFDIR}")
  set(vn_sysconfdir "${VN_SYSCONFDIR}")
elseif(vn_prefix STREQUAL "" OR vn_prefix STREQUAL "/usr")
  set(vn_sysconfdir "/${VN_SYSCONFDIR}")
else()
  set(vn_sysconfdir "${vn_prefix}/${VN_SYSCONFDIR}")
endif()

# Writes the value of the variable `content_variable` to `folder`/`name`
# under DESTDIR and records the file in the install manifest, as
# install(FILES) does.
function(vn_install_text folder name content_variable)
  set(installed "$ENV{DESTDIR}${folder}/${name}")
  message(STATUS "Installing: ${installed}")
  file(WRITE "${installed}" "${${content_variable}}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${installed}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

if(VN_UNIT_TEMPLATE)
  file(READ "${VN_UNIT_TEMPLATE}" vn_unit)
  string(REGEX REPLACE "\nExecStart=[^\n]*" "\nExecStart=${vn_prefix}/${VN_BINDIR}/VNService" vn_unit "${vn_unit}")
  vn_install_text("${vn_prefix}/${VN_UNITDIR}" VNService.service vn_unit)
endif()

if(VN_PROFILE_TEMPLATE)
  file(READ "${VN_PROFILE_TEMPLATE}" vn_profile)
  set(VN_GENTL_FOLDER "${vn_prefix}/${VN_LIBDIR}/genicam")
  string(CONFIGURE "${vn_profile}" vn_profile @ONLY)
  vn_install_text("${vn_sysconfdir}/profile.d" vnfglib-gentl.sh vn_profile)
endif()
