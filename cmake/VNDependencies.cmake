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
