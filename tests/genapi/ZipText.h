#pragma once
// Packs a text into a zip archive in memory, as cameras deliver zipped
// descriptions.

#include <Poco/DateTime.h>
#include <Poco/Path.h>
#include <Poco/Zip/Compress.h>

#include <sstream>
#include <string>

namespace vn_test {

inline std::string ZipText(const std::string& text, const std::string& fileName) {
    std::ostringstream out(std::ios::binary);
    Poco::Zip::Compress compress(out, true);
    std::istringstream in(text);
    compress.addFile(in, Poco::DateTime(), Poco::Path(fileName));
    compress.close();
    return out.str();
}

}  // namespace vn_test
