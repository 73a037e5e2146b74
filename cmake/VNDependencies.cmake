# Third-party libraries, all from Debian packages installed by scripts/setup.
find_package(Threads REQUIRED)
find_package(Poco REQUIRED COMPONENTS Foundation Util XML Zip)
find_package(jsoncpp REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(NANOMSG REQUIRED IMPORTED_TARGET nanomsg)
find_package(ZLIB REQUIRED)

if(TARGET jsoncpp_lib AND NOT TARGET JsonCpp::JsonCpp)
  add_library(JsonCpp::JsonCpp ALIAS jsoncpp_lib)
endif()

# OpenCV from Debian's per-module packages (core, imgproc, imgcodecs), which
# ship no CMake package: one imported target per module.
find_path(VN_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
foreach(module core imgproc imgcodecs)
  find_library(VN_OPENCV_${module}_LIBRARY opencv_${module} REQUIRED)
  if(NOT TARGET OpenCV::${module})
    add_library(OpenCV::${module} UNKNOWN IMPORTED)
    set_target_properties(OpenCV::${module} PROPERTIES
      IMPORTED_LOCATION ${VN_OPENCV_${module}_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${VN_OPENCV_INCLUDE_DIR})
  endif()
endforeach()
