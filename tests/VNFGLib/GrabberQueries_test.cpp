// Values files, descriptor, enumeration, selector, address and URL queries
// on the simulated demo grabber without a service.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FGLibTestSupport.h"
#include "VNFGLib.h"
#include "VNFGLibXml.h"
#include "parameters/ConfigurationValues.h"
#include "parameters/ParameterDescriptors.h"
#include "parameters/XmlQueries.h"
#include "records/GrabberTable.h"

namespace GrabberQueries_test {
namespace {

using namespace FGLibTest;

// The temporary stream is destroyed at the end of its statement, which flushes and closes the
// file, so the returned path can be read at once. A second call with the same name replaces the
// earlier content.
std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

// Turns JSON text into a value for ApplyParameterValue. Bare scalars such as 250 or null are
// accepted as whole documents, which the record table relies on. A parse failure is reported with
// the text but does not stop the test.
Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    // newCharReader hands over a raw pointer that the caller owns, so the unique_ptr deletes it.
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

// Owns copies of one history node's strings, so that whole histories can be compared with ==
// against literal lists.
struct HistoryEntry {
    std::string name, selector;
    int64_t value;
    bool operator==(const HistoryEntry& o) const {
        return name == o.name && selector == o.selector && value == o.value;
    }
};

// Copies the nodes in iteration order, so a comparison of the result also checks the order in
// which the records were applied.
std::vector<HistoryEntry> Entries(const VORN::NodesHistory& history) {
    std::vector<HistoryEntry> entries;
    for (auto it = history.begin(); it != history.end(); ++it)
        entries.push_back({it->name.c_str(), it->selectorName.c_str(), it->selectorValue});
    return entries;
}

// Both settings are written before the scan and the open. The second one turns the monitor thread
// off, so it does not work on the grabber while a test runs. It stays off afterwards: a caller
// that needs the default has to set it back to 1, as TearDownTestSuite does.
FGHANDLE OpenFirstGrabber(const char* projectFile) {
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
    SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 0);
    unsigned ids[8] = {};
    // Without a grabber in the scan, the caller gets the same invalid handle as from a failed
    // open.
    if (VNFG_Scan(ids, 8) < 1) return INVALID_FGHANDLE;
    return VNFG_OpenEx(0, projectFile);
}

TEST(ValuesFile, OpenAppliesTheGrabberSectionInOrderAndRecordsIt) {
    // The two record forms: a plain value, and an object that carries the value together with the
    // selector feature to set for it.
    const std::string path = WriteFile("proj.json", R"({"Schema version": 2, "Parameters": {"Grabber": [
        {"CameraDiscoveryDelay": 400},
        {"FramesPerStream": {"value": 8, "Selector": {"name": "CameraSelector", "value": 1}}}]}})");
    const FGHANDLE handle = OpenFirstGrabber(path.c_str());
    ASSERT_EQ(handle, 0x10000u);
    EXPECT_EQ(VNFG_GetGrabberValueInt(handle, "CameraDiscoveryDelay"), 400);
    // The second byte of a handle is the camera index plus one, so 0x10200 addresses index 1, the
    // CameraSelector value the file gave for this record.
    EXPECT_EQ(VNFG_GetGrabberValueInt(0x10200, "FramesPerStream"), 8);
    VORN::NodesHistory history;
    ASSERT_EQ(VNFG_GetLoadedGrabberConfigurationParameters(handle, history), FGSTATUS_OK);
    // A record without a selector is listed with an empty selector name and the value 0.
    EXPECT_EQ(Entries(history),
              (std::vector<HistoryEntry>{{"CameraDiscoveryDelay", "", 0}, {"FramesPerStream", "CameraSelector", 1}}));
    EXPECT_EQ(VNFG_Close(handle), FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetLoadedGrabberConfigurationParameters(handle, history), FGSTATUS_UNKNOWN_HANDLE);
}

// An open that fails on its values file must release the record it had begun. The table slot is
// null again, and the next open without a file gets the same handle, 0x10000.
TEST(ValuesFile, ParametersGivenAsAnArrayFailTheOpenAndLeaveNothing) {
    const std::string path = WriteFile("array.json", R"({"Schema version": 2, "Parameters": []})");
    EXPECT_EQ(OpenFirstGrabber(path.c_str()), INVALID_FGHANDLE);
    EXPECT_EQ(FG_HANDLE_PTRS[0], nullptr);
    const FGHANDLE handle = OpenFirstGrabber(nullptr);
    EXPECT_EQ(handle, 0x10000u);
    EXPECT_EQ(VNFG_Close(handle), FGSTATUS_OK);
}

// Grabber 0 opened once for the queries.
class Queries : public ::testing::Test {
protected:
    // All tests of the suite share this one open grabber, and feature values persist from one test
    // to the next. Each test therefore sets the values it later reads.
    static void SetUpTestSuite() { s_handle = OpenFirstGrabber(nullptr); }
    // Turns the monitor back on, which OpenFirstGrabber had switched off for the whole process.
    static void TearDownTestSuite() {
        EXPECT_EQ(VNFG_Close(s_handle), FGSTATUS_OK);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 1);
    }
    // A fatal failure in SetUp keeps the test body from running, so no query is made on a grabber
    // that did not open.
    void SetUp() override { ASSERT_EQ(s_handle, 0x10000u); }
    static FG_HANDLE_INFO& record() { return FG_HANDLES[0]; }
    // Loads a values file afresh (the text kept from an earlier load is
    // dropped).
    static FGSTATUS Load(const std::string& text) {
        record().configurationFileText.clear();
        return LoadConfigurationValues(s_handle, 255, WriteFile("values.json", text).c_str());
    }
    static FGHANDLE s_handle;
};
FGHANDLE Queries::s_handle = 0;

// The rows run in order on the same grabber, so the checks after the loop see the last accepted
// row for each feature.
TEST_F(Queries, EachRecordIsWrittenByItsFeatureTypeOrRefused) {
    // The record column is JSON text: 250 is a number, while the quoted form is a string. The
    // integer feature takes only an integer; the enumeration takes an entry name or an integer,
    // but not 1.0. The long number is refused because it exceeds the largest int64_t,
    // 9223372036854775807.
    const struct {
        const char* name;
        const char* record;
        FGSTATUS status;
    } cases[] = {
        {"CameraDiscoveryDelay", "250", FGSTATUS_OK},
        {"CameraDiscoveryDelay", R"("250")", FGSTATUS_WRONG_PARAMETER_TYPE},
        {"CameraDiscoveryDelay", "2.5", FGSTATUS_WRONG_PARAMETER_TYPE},
        {"CameraDiscoveryDelay", "null", FGSTATUS_WRONG_PARAMETER_TYPE},
        {"TransferControlMode", R"("UserControlled")", FGSTATUS_OK},
        {"TransferControlMode", "0", FGSTATUS_OK},
        {"TransferControlMode", "true", FGSTATUS_WRONG_PARAMETER_TYPE},
        {"TransferControlMode", "1.0", FGSTATUS_WRONG_PARAMETER_TYPE},
        {"TransferControlMode", "10000000000000000000", FGSTATUS_WRONG_PARAMETER_TYPE},
        {"NoSuchFeature", "1", FGSTATUS_WRONG_PARAMETER_NAME},
    };
    for (const auto& c : cases) {
        Json::Value selectorName, selectorValue;
        EXPECT_EQ(ApplyParameterValue(0, 255, c.name, ParseJson(c.record), selectorName, selectorValue), c.status)
            << c.name << " " << c.record;
    }
    EXPECT_EQ(VNFG_GetGrabberValueInt(s_handle, "CameraDiscoveryDelay"), 250);
    // The row with 0 came after the one with UserControlled and replaced it, so the name is
    // applied once more below to show that it stands for 1.
    EXPECT_EQ(VNFG_GetGrabberValueEnum(s_handle, "TransferControlMode"), 0);
    Json::Value selectorName, selectorValue;
    ASSERT_EQ(ApplyParameterValue(0, 255, "TransferControlMode", ParseJson(R"("UserControlled")"), selectorName,
                                  selectorValue),
              FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetGrabberValueEnum(s_handle, "TransferControlMode"), 1);
}

TEST_F(Queries, ASectionSkipsBadRecordsAndStopsAtANonObject) {
    // Traced: 300 is applied, the empty object and both unknown names are skipped, 301 is applied,
    // and the 7 ends the section before 302 is reached. The load still reports success.
    ASSERT_EQ(Load(R"({"Schema version": 1, "Parameters": {"Grabber": [
        {"CameraDiscoveryDelay": 300}, {}, {"NoSuchFeature": 1}, {"NoSuchFeature": "x"},
        {"CameraDiscoveryDelay": 301}, 7, {"CameraDiscoveryDelay": 302}]}})"),
              FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetGrabberValueInt(s_handle, "CameraDiscoveryDelay"), 301);
    VORN::NodesHistory history;
    // A handle with a camera part reaches the history of its grabber.
    ASSERT_EQ(VNFG_GetLoadedGrabberConfigurationParameters(0x10100, history), FGSTATUS_OK);
    // One entry for 300 and one for 301: a repeated feature is listed each time it is applied, and
    // skipped records leave no entry.
    EXPECT_EQ(Entries(history),
              (std::vector<HistoryEntry>{{"CameraDiscoveryDelay", "", 0}, {"CameraDiscoveryDelay", "", 0}}));
}

TEST_F(Queries, FilesThatCannotBeUsedAreRefusedWithTheirStatus) {
    const struct {
        const char* text;
        FGSTATUS status;
    } cases[] = {
        {"{not json", FGSTATUS_INVALID_VALUES_FILE},
        {R"({"Schema version": 1})", FGSTATUS_NO_REQUIRED_PARAMETERS_SECTION},
        {R"({"Parameters": {"Grabber": []}})", FGSTATUS_WRONG_SCHEMA_VERSION},
        {R"({"Schema version": "2", "Parameters": {"Grabber": []}})", FGSTATUS_WRONG_SCHEMA_VERSION},
        {R"({"Schema version": 2, "Parameters": {"Grabber": {"CameraDiscoveryDelay": 1}}})",
         FGSTATUS_CAMERA_OR_GRABBER_SECTION_NOT_ARRAY},
        {R"({"Schema version": 2, "Parameters": {}})", FGSTATUS_CAMERA_OR_GRABBER_SECTION_NOT_ARRAY},
        // Only one strict JSON document is read: no comments.
        {R"(// a comment
            {"Schema version": 2, "Parameters": {"Grabber": []}})",
         FGSTATUS_INVALID_VALUES_FILE},
        // A record of a known feature without a value, or of a type the
        // feature cannot take, refuses the file before anything is applied.
        {R"({"Schema version": 2, "Parameters": {"Grabber": [{"CameraDiscoveryDelay": 401},
            {"CameraDiscoveryDelay": null}]}})",
         FGSTATUS_INVALID_VALUES_FILE},
        {R"({"Schema version": 2, "Parameters": {"Grabber": [{"CameraDiscoveryDelay": 402},
            {"CameraDiscoveryDelay": "x"}]}})",
         FGSTATUS_WRONG_PARAMETER_TYPE},
        {R"({"Schema version": 2, "Parameters": {"Grabber": []}})", FGSTATUS_OK},
    };
    // A known starting value. The refused files carry 1, 401 and 402 for the same feature, so a
    // file applied in part would show in the check after the loop.
    ASSERT_EQ(VNFG_SetGrabberValueInt(s_handle, "CameraDiscoveryDelay", 400), FGSTATUS_OK);
    for (const auto& c : cases) EXPECT_EQ(Load(c.text), c.status) << c.text;
    EXPECT_EQ(VNFG_GetGrabberValueInt(s_handle, "CameraDiscoveryDelay"), 400);
    // The next call does not go through Load, so the text kept from the last successful case has
    // to be dropped here.
    record().configurationFileText.clear();
    EXPECT_EQ(LoadConfigurationValues(s_handle, 255, "/nonexistent/values.json"), FGSTATUS_FILE_READ_ERROR);
    // No file name means nothing to load, which counts as success.
    EXPECT_EQ(LoadConfigurationValues(s_handle, 255, nullptr), FGSTATUS_OK);
    EXPECT_EQ(LoadConfigurationValues(0x30000, 255, "x.json"), FGSTATUS_UNKNOWN_HANDLE);
    // The second argument is not a handle: 255 is accepted there, but a camera handle is refused.
    EXPECT_EQ(LoadConfigurationValues(s_handle, 0x10100, nullptr), FGSTATUS_UNKNOWN_HANDLE);
}

TEST_F(Queries, DescriptorsByPointerAndByCopyAgree) {
    const NodeDescriptor* pointer = nullptr;
    ASSERT_EQ(VN_GetGrabberParameterDescriptor(s_handle, "CameraDiscoveryDelay", &pointer), FGSTATUS_OK);
    ASSERT_NE(pointer, nullptr);
    EXPECT_STREQ(pointer->name, "CameraDiscoveryDelay");
    NodeDescriptor copy{};
    ASSERT_EQ(VNFG_GetGrabberValueDescriptor(s_handle, "CameraDiscoveryDelay", &copy), FGSTATUS_OK);
    // memcmp also compares any padding, so the copy has to match the descriptor byte for byte.
    EXPECT_EQ(std::memcmp(&copy, pointer, sizeof copy), 0);
    // A camera handle asks for the grabber's feature.
    const NodeDescriptor* viaCamera = nullptr;
    ASSERT_EQ(VN_GetGrabberParameterDescriptor(0x10100, "CameraDiscoveryDelay", &viaCamera), FGSTATUS_OK);
    // Equal pointers, not just equal contents: both handles lead to the same descriptor.
    EXPECT_EQ(viaCamera, pointer);
    EXPECT_EQ(VN_GetGrabberParameterDescriptor(s_handle, "NoSuchFeature", &pointer), FGSTATUS_WRONG_PARAMETER_NAME);
    // The pointer still held the descriptor found above, so null here shows that a failed lookup
    // clears the output.
    EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(VN_GetGrabberParameterDescriptor(0x30000, "CameraDiscoveryDelay", &pointer), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_STREQ(PropertyTypeName(static_cast<_cam_property_type>(7)), "<invalid_type_passed>");
}

TEST_F(Queries, EnumerationDefinitionsGatherTheEntriesByValue) {
    // The same object goes into both successful calls below, because the query adds to the
    // definition and does not empty it first.
    EnumParameterDefinition definition;
    ASSERT_EQ(VN_GetEnumParameterDefinition(s_handle, "TransferControlMode", definition), FGSTATUS_OK);
    ASSERT_EQ(definition.entries.size(), 2u);
    EXPECT_EQ(definition.entries[1].symbolic, "UserControlled");
    // A second enumeration adds its entries; shared values take its names.
    ASSERT_EQ(VN_GetEnumParameterDefinition(s_handle, "CameraChannelState", definition), FGSTATUS_OK);
    // The two entries from before plus four new values make 6. Value 0 is shared and takes the
    // later name, while 1 keeps the name from the first enumeration.
    EXPECT_EQ(definition.entries.size(), 6u);
    EXPECT_EQ(definition.entries[0].symbolic, "Disconnected");
    EXPECT_EQ(definition.entries[1].symbolic, "UserControlled");
    EXPECT_EQ(VN_GetEnumParameterDefinition(s_handle, "CameraDiscoveryDelay", definition),
              FGSTATUS_WRONG_PARAMETER_TYPE);
    EXPECT_EQ(VN_GetEnumParameterDefinition(s_handle, "NoSuchFeature", definition), FGSTATUS_WRONG_PARAMETER_NAME);
    EXPECT_EQ(VN_GetEnumParameterDefinition(0, "TransferControlMode", definition), FGSTATUS_UNKNOWN_HANDLE);
}

TEST_F(Queries, SelectorsNameTheSelectingFeatureAndItsValue) {
    // The value 2 differs from anything the camera part of 0x10100 could stand for, so the result
    // shows where the selector value is read from.
    ASSERT_EQ(VNFG_SetGrabberValueInt(s_handle, "CameraSelector", 2), FGSTATUS_OK);
    VORN::kcstring selector;
    int64_t value = -1;
    ASSERT_EQ(VNFG_GetGrabberValueSelector(0x10100, "FramesPerStream", selector, &value), FGSTATUS_OK);
    EXPECT_STREQ(selector.c_str(), "CameraSelector");
    EXPECT_EQ(value, 2);  // the camera part of the handle selects nothing
    VORN::kcstring onlyName;
    // The value output is optional; with null only the selector's name is returned.
    EXPECT_EQ(VNFG_GetGrabberValueSelector(s_handle, "FramesPerStream", onlyName, nullptr), FGSTATUS_OK);
    EXPECT_STREQ(onlyName.c_str(), "CameraSelector");
    VORN::kcstring untouched("kept");
    EXPECT_EQ(VNFG_GetGrabberValueSelector(s_handle, "CameraDiscoveryDelay", untouched, &value), FGSTATUS_NO_SELECTOR);
    EXPECT_EQ(VNFG_GetGrabberValueSelector(s_handle, "NoSuchFeature", untouched, &value),
              FGSTATUS_WRONG_PARAMETER_NAME);
    // Neither failure, a feature without a selector or an unknown name, writes to the output
    // string.
    EXPECT_STREQ(untouched.c_str(), "kept");
}

TEST_F(Queries, AddressesAreThoseOfTheRegisterBehindAValueFeature) {
    long address = 0;
    ASSERT_EQ(VNFG_GetGrabberParameterAddress(s_handle, "CameraSelector", &address), FGSTATUS_OK);
    EXPECT_EQ(address, 0xC00005D0);
    // Naming the register node itself is refused; the address is obtained through the value
    // feature that it backs.
    EXPECT_EQ(VNFG_GetGrabberParameterAddress(s_handle, "CameraSelectorReg", &address), FGSTATUS_GENICAM_EXCEPTION);
    EXPECT_EQ(VNFG_GetGrabberParameterAddress(0x30000, "CameraSelector", &address), FGSTATUS_UNKNOWN_HANDLE);
    unsigned int size = 8;
    uint8_t bytes[8] = {};
    EXPECT_EQ(VNFG_GetGrabberValueRegister(s_handle, "CameraDiscoveryDelay", bytes, &size),
              FGSTATUS_WRONG_PARAMETER_TYPE);
    EXPECT_EQ(VNFG_GetGrabberValueRegister(s_handle, "NoSuchFeature", bytes, &size), FGSTATUS_WRONG_PARAMETER_NAME);
    // The same feature gave a type error above, so the missing size is checked before the
    // feature's type.
    EXPECT_EQ(VNFG_GetGrabberValueRegister(s_handle, "CameraDiscoveryDelay", bytes, nullptr), FGSTATUS_INVALID_VALUE);
}

TEST_F(Queries, TheGrabberUrlIsCopiedOnlyWhenItFits) {
    const std::string& url = record().grabberXmlUrl;
    ASSERT_FALSE(url.empty());
    uint64_t size = 0;
    // A null buffer asks for the size needed, which includes the terminating null character.
    ASSERT_EQ(VNFG_GetXmlUrl(s_handle, nullptr, &size), FGSTATUS_OK);
    EXPECT_EQ(size, url.size() + 1);
    // The x filling makes any write to the buffer visible.
    std::string text(size, 'x');
    // Four bytes are too few. The call still succeeds, so a caller cannot tell from the status
    // alone that nothing was copied.
    size = 4;
    ASSERT_EQ(VNFG_GetXmlUrl(s_handle, &text[0], &size), FGSTATUS_OK);
    EXPECT_EQ(text[0], 'x');
    // The size is reset to the full buffer, which is exactly the length reported by the first
    // call.
    size = text.size();
    ASSERT_EQ(VNFG_GetXmlUrl(s_handle, &text[0], &size), FGSTATUS_OK);
    EXPECT_STREQ(text.c_str(), url.c_str());
    EXPECT_EQ(VNFG_GetXmlUrl(0x30000, &text[0], &size), FGSTATUS_UNKNOWN_HANDLE);
}

TEST(XmlUrls, FileUrlsFollowTheChosenForm) {
    const std::string windows = "C:\\a b\\x.xml";
    const struct {
        uint32_t option;
        std::string path;
        std::string url;
    } cases[] = {
        {0, windows, "file:///C|/a%20b/x.xml"},           {0, "/cams/x y.xml", "file:////cams/x%20y.xml"},
        {1, "/cams/x.xml", "file:////cams/x.xml"},        {2, "/cams/x.xml", "file:////cams/x.xml?SchemaVersion=1.1.0"},
        {3, "/cams/x.xml", "file:///cams/x.xml"},         {4, "/cams/x.xml", "file:///cams/x.xml?SchemaVersion=1.1.0"},
        {5, "/cams/x.xml", "Local:x.xml;0x88888888;1f4"}, {9, windows, "file:///C|/a%20b/x.xml"},
    };
    // The size 500 is 1f4 in hexadecimal, the last field of the Local form; the other forms do not
    // contain it.
    for (const auto& c : cases) EXPECT_EQ(CameraFileXmlUrl(c.option, c.path, 500), c.url) << c.option;
}

TEST(XmlUrls, EncodingKeepsUrlCharactersAndEscapesTheRest) {
    // A byte above 0x7f is negative where char is signed, so it must be converted as unsigned to
    // give two hex digits, e9, without sign extension.
    EXPECT_EQ(VNUrlEncode("\xe9"), "%e9");
    EXPECT_EQ(VNUrlEncode("a\\b c?d#e"), "a/b%20c%3fd%23e");
    EXPECT_FALSE(VNIsValidUrlChar(' '));
    EXPECT_TRUE(VNIsValidUrlChar('~'));
    std::string text = "<a x><b><a y>c";
    // Each tag goes from its opening text up to and including the next closing bracket, so both a
    // tags disappear and the b tag stays.
    EraseTagsInPlace(text, "<a");
    EXPECT_EQ(text, "<b>c");
    std::string unclosed = "keep<a tail";
    // Without a closing bracket everything from the tag's start to the end of the text is erased.
    EraseTagsInPlace(unclosed, "<a");
    EXPECT_EQ(unclosed, "keep");
}

}  // namespace
}  // namespace GrabberQueries_test
