# The suite as an installable SDK: `cmake --install` lays out the libraries
# (versioned), the headers an application includes, the data files the
# libraries read beside themselves, the GenTL producer, the programs and the
# service unit; a CMake package (find_package(VNFGLib CONFIG), targets
# VN::VNFGLib, VN::VNLogger, VN::VNIPC) and a pkg-config file (vnfglib.pc)
# describe it, both relocatable; `cpack -G DEB` packs it for Debian.
#
# Layout under CMAKE_INSTALL_PREFIX (GNUInstallDirs):
#   bin/                       VNService and the tools, with the board descriptors
#   lib[/<multiarch>]/         libVNFGLib, libVNLogger, libVNIPC (VERSION/SOVERSION),
#                              libVNEmbPy, libVORNGui, the board descriptors, the grabber and
#                              camera descriptions, VN_ImageProc.JSON
#   lib.../genicam/            libVNFGLibGenTL.cti
#   lib.../cmake/VNFGLib/      the CMake package
#   lib.../pkgconfig/          vnfglib.pc
#   include/vorn/              the public headers
#   lib/systemd/system/        VNService.service (ExecStart: the installed VNService)
#   etc/profile.d/             vnfglib-gentl.sh (GENICAM_GENTL64_PATH); /etc/profile.d
#                              for the prefix /usr
# Both of the last name the prefix, which they take when installing
# (`cmake --install build --prefix P`), not when configuring.
include_guard(GLOBAL)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VN_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/vorn)
set(VN_INSTALL_GENTLDIR ${CMAKE_INSTALL_LIBDIR}/genicam)
set(VN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/VNFGLib)
set(VN_INSTALL_UNITDIR lib/systemd/system)

# ---- libraries: versions and where installed binaries find each other -------
set(VN_SDK_LIBRARIES VNLogger VNIPC VNFGLib)
foreach(library IN LISTS VN_SDK_LIBRARIES)
  set_target_properties(${library} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH "\$ORIGIN")
endforeach()
# Modules loaded by file name (the producer, found by GenTL consumers through
# its folder; the embedded-Python library, opened beside the grabber library)
# keep plain names.
file(RELATIVE_PATH vn_lib_from_bin /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set(VN_INSTALL_PROGRAMS VNService VORN_hardware_update VNServiceClientConsole Zandrel)
foreach(program IN LISTS VN_INSTALL_PROGRAMS)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "\$ORIGIN/${vn_lib_from_bin}")
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(TARGETS ${VN_SDK_LIBRARIES} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET VNEmbPy)
  set_target_properties(VNEmbPy PROPERTIES INSTALL_RPATH "\$ORIGIN")
endif()
# The widget library that the desktop program links.
if(TARGET VORNGui)
  set_target_properties(VORNGui PROPERTIES INSTALL_RPATH "\$ORIGIN")
  install(TARGETS VORNGui LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
if(TARGET VNFGLibGenTL)
  set_target_properties(VNFGLibGenTL PROPERTIES INSTALL_RPATH "\$ORIGIN/..")
endif()

# ---- data files beside the code that reads them ------------------------------
# The hardware layer reads the board descriptors beside the module that
# carries it: the grabber library, and the programs that link it statically.
file(GLOB VN_BOARD_DESCRIPTORS ${CMAKE_SOURCE_DIR}/src/VNHWLib/descriptors/*.json)
install(FILES ${VN_BOARD_DESCRIPTORS} DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${VN_BOARD_DESCRIPTORS} DESTINATION ${CMAKE_INSTALL_BINDIR})

# ---- headers ------------------------------------------------------------------
# The grabber library's public headers with what they include: the logging and
# messaging libraries' headers, the GenICam interface of the node-map engine,
# and the hardware-layer and image-processing headers that the public headers
# name. Nothing of any Internal/ folder.
file(GLOB VN_PUBLIC_HEADERS
  ${CMAKE_SOURCE_DIR}/src/VNFGLib/*.h
  ${CMAKE_SOURCE_DIR}/src/VNFGCommon/*.h
  ${CMAKE_SOURCE_DIR}/src/VNLogger/*.h
  ${CMAKE_SOURCE_DIR}/src/VNIPC/*.h
  ${CMAKE_SOURCE_DIR}/src/VNImageProc/*.h
  ${CMAKE_SOURCE_DIR}/src/platform/genapi/*.h)
foreach(header VNHWDeviceInfo.h VNHWFilteredRange.h VNHWHandle.h VNHWStatus.h VNResult.h typed_id.h cxp/VN_CXPEVENT_PACK.h)
  list(APPEND VN_PUBLIC_HEADERS ${CMAKE_SOURCE_DIR}/src/VNHWLib/${header})
endforeach()
install(FILES ${VN_PUBLIC_HEADERS} DESTINATION ${VN_INSTALL_INCLUDEDIR})

# ---- the CMake package and the pkg-config file --------------------------------
# OpenCV's headers, which the image-processing headers include, sit in
# Debian's opencv4 folder.
get_filename_component(VN_OPENCV_INCLUDE_DIR_INSTALLED "${VN_OPENCV_INCLUDE_DIR}" ABSOLUTE)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/install/VNFGLibConfig.cmake.in
  ${CMAKE_BINARY_DIR}/install/VNFGLibConfig.cmake
  INSTALL_DESTINATION ${VN_INSTALL_CMAKEDIR}
  PATH_VARS VN_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/install/VNFGLibConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/install/VNFGLibConfig.cmake ${CMAKE_BINARY_DIR}/install/VNFGLibConfigVersion.cmake
  DESTINATION ${VN_INSTALL_CMAKEDIR})

file(RELATIVE_PATH VN_PC_PREFIX_FROM_PCDIR /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" VN_PC_PREFIX_FROM_PCDIR "${VN_PC_PREFIX_FROM_PCDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/install/vnfglib.pc.in ${CMAKE_BINARY_DIR}/install/vnfglib.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/vnfglib.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# ---- the GenTL producer ---------------------------------------------------------
if(TARGET VNFGLibGenTL)
  install(TARGETS VNFGLibGenTL LIBRARY DESTINATION ${VN_INSTALL_GENTLDIR})
endif()

# ---- the service unit and the profile script, which name the prefix ---------------
# Both are written when installing, from the prefix given then
# (install/VNPrefixFiles.cmake), so that an install to another prefix than the
# configured one lies wholly under it and names it.
set(vn_unit_template "")
if(TARGET VNService)
  set(vn_unit_template ${CMAKE_SOURCE_DIR}/src/VNService/VNService.service)
endif()
set(vn_profile_template "")
if(TARGET VNFGLibGenTL)
  set(vn_profile_template ${CMAKE_CURRENT_LIST_DIR}/install/vnfglib-gentl.sh.in)
endif()
install(CODE "
  set(VN_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(VN_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(VN_SYSCONFDIR \"${CMAKE_INSTALL_SYSCONFDIR}\")
  set(VN_UNITDIR \"${VN_INSTALL_UNITDIR}\")
  set(VN_UNIT_TEMPLATE \"${vn_unit_template}\")
  set(VN_PROFILE_TEMPLATE \"${vn_profile_template}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/install/VNPrefixFiles.cmake\")")

# ---- the Debian package -----------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zandrel)
set(CPACK_PACKAGE_VENDOR "VORN Instruments Ltd.")
set(CPACK_PACKAGE_CONTACT "VORN Instruments Ltd. <support@vorn.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Frame-grabber software suite: libraries, SDK headers, GenTL producer, service and tools")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The package installs where the build was configured to install
# (-DCMAKE_INSTALL_PREFIX=/usr for a system package: the unit then starts
# /usr/bin/VNService and the profile script lies in /etc/profile.d).
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# The dependencies are the Debian packages of the libraries the suite links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Building against the SDK's headers takes the headers of these.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libpoco-dev, libjsoncpp-dev, libopencv-core-dev, libopencv-imgproc-dev")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/install/postinst ${CMAKE_CURRENT_LIST_DIR}/install/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
