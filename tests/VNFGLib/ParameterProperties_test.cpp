// The properties the library takes from a feature's node: a command's
// command value, hexadecimal or decimal.

#include <gtest/gtest.h>

#include <string>

#include "Description.h"
#include "parameters/ParameterExtensions.h"
#include "parameters/VN_NODES.h"

namespace ParameterProperties_test {
namespace {

std::string Command(const std::string& name, const std::string& value) {
    return "<Command Name=\"" + name + "\"><pValue>Target</pValue><CommandValue>" + value + "</CommandValue></Command>";
}

TEST(ParameterProperties, CommandValuesAreHexadecimalOrDecimal) {
    struct Case {
        const char* name;
        const char* text;
        int64_t value;
    };
    const Case cases[] = {
        {"Decimal", "5", 5}, {"Hexadecimal", "0x10", 16}, {"UpperCaseHex", "0X1f", 31}, {"Negative", "-3", -3},
        {"Zero", "0", 0},
    };
    std::string nodes = "<Integer Name=\"Target\"><Value>0</Value></Integer>";
    for (const Case& c : cases) nodes += Command(c.name, c.text);
    VN_NODES map;
    map.primary.reset(new GenApi::CNodeMapRef("Device"));
    map.primary->_LoadXMLFromString(vn_test::Description(nodes));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GenicamParameterProperties properties;
        ASSERT_EQ(GetParameterProperties(map, c.name, &properties, nullptr), FGSTATUS_OK);
        EXPECT_NE(properties.flags & PARAMETER_PROPERTIES_COMMAND_VALUE, 0u);
        EXPECT_EQ(properties.value, c.value);
    }
}

}  // namespace
}  // namespace ParameterProperties_test
