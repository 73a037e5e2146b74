#pragma once

// Helpers of the controller tests: descriptor sections written as JSON text,
// and a capture of the records of one logger.

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "../VNLogger/VNLogCapture.h"

namespace ControllerTest {

// The JSON value of `text`; fails the test when the text does not parse.
inline Json::Value Parse(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors << " in " << text;
    return value;
}

// The records of one named logger while it lives, at every level.
using LogRecords = VNTest::LoggerRecords;

}  // namespace ControllerTest
