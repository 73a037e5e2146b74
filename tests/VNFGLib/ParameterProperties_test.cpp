// The properties the library takes from a feature's node: a command's
// command value, hexadecimal or decimal; its extension from the XML or from
// the extension file.

#include <gtest/gtest.h>

#include <string>

#include "Description.h"
#include "FGLibTestSupport.h"
#include "parameters/ParameterExtensions.h"
#include "parameters/VN_NODES.h"
#include "parameters/VN_NodeContext.h"
#include "records/FG_HANDLE_INFO.h"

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

// A feature's extension in the grabber XML wins over the one the extension
// file gives for its name; a feature without one takes the file's.
TEST(ParameterProperties, TheXmlExtensionWinsOverTheFiles) {
    FGLibTest::ScopedGrabberRecord grabber;
    FG_HANDLE_INFO& record = grabber.record();
    Json::Value file(Json::objectValue);
    file["InXml"]["from"] = "file";
    file["FileOnly"]["from"] = "file";
    record.parameterExtensions = file;
    VN_NodeContext& inXml = record.nodes.InitNodeContext("InXml");
    inXml.properties.extension["from"] = "xml";
    inXml.properties.flags |= PARAMETER_PROPERTIES_EXTENSION;
    VN_NodeContext& fileOnly = record.nodes.InitNodeContext("FileOnly");
    // The walk names each context before it looks for the extension.
    inXml.descriptor.name = "InXml";
    fileOnly.descriptor.name = "FileOnly";
    ASSERT_EQ(ProcessParameterJsonExtension(record, inXml), VN_RESULT_VNFGLibXml_OK);
    ASSERT_EQ(ProcessParameterJsonExtension(record, fileOnly), VN_RESULT_VNFGLibXml_OK);
    EXPECT_EQ(inXml.properties.extension["from"].asString(), "xml");
    EXPECT_EQ(fileOnly.properties.extension["from"].asString(), "file");
    EXPECT_NE(fileOnly.properties.flags & PARAMETER_PROPERTIES_EXTENSION, 0u);
}

}  // namespace
}  // namespace ParameterProperties_test
