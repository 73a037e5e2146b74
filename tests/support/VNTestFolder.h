#pragma once

// A folder of the running test's own under the test process's HOME.
//
// Tests of one process share HOME, the log folder and the settings files
// (see cmake/VNTesting.cmake). A test that needs files nobody else touched
// asks for a fresh folder; it is new on every run of the test, so that
// --gtest_repeat and --gtest_shuffle find nothing left by an earlier case.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace VNTest {

// "<HOME>/<suite>.<test>[.<what>].XXXXXX", created; empty when it could not be.
inline std::string FreshFolder(const std::string& what = std::string()) {
    std::string leaf = "folder";
    if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info())
        leaf = std::string(test->test_suite_name()) + "." + test->name();
    if (!what.empty()) leaf += "." + what;
    // Parameterised names carry '/', which would make nested folders.
    for (char& c : leaf)
        if (c == '/') c = '_';
    const char* home = std::getenv("HOME");
    const std::string name = std::string(home != nullptr ? home : "/tmp") + "/" + leaf + ".XXXXXX";
    std::vector<char> pattern(name.begin(), name.end());
    pattern.push_back('\0');
    if (::mkdtemp(pattern.data()) == nullptr) return std::string();
    return pattern.data();
}

}  // namespace VNTest
