// Node contexts, descriptors and the value-change reflectors bound to a
// feature.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "NodeDescriptor.h"
#include "parameters/DeviceXmlParameterReflector.h"
#include "parameters/SequenceStep.h"
#include "parameters/VN_NodeContext.h"

namespace NodeContext_test {
namespace {

// Only a default-constructed context is needed here, since the defaults come from construction and
// no node map or XML takes part.
TEST(NodeDescriptor, FreshRecordHoldsTheDocumentedDefaults) {
    VN_NodeContext context;
    const NodeDescriptor& d = context.descriptor;
    EXPECT_EQ(d.reason, 0);
    // Interface type 12 maps to PROPERTY_TYPE_UNKNOWN in the table of the next test, so a fresh
    // descriptor has no usable property type until one is set.
    EXPECT_EQ(d.interfaceType, 12);
    EXPECT_EQ(d.name, nullptr);
    EXPECT_EQ(d.parent, nullptr);
    EXPECT_EQ(d.stringValue, nullptr);
    EXPECT_FALSE(d.isAvailable || d.isWritable || d.isReadable || d.boolValue || d.isSelector || d.isTraced);
    EXPECT_EQ(d.representation, 7);
    EXPECT_EQ(d.visibility, 0xFF);
    // The integer limits start at the whole int64_t range, while the float range starts at 0.0: a
    // negative float lies outside the fresh limits, a negative integer does not.
    EXPECT_EQ(d.intMin, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(d.intMax, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(d.intInc, 1);
    EXPECT_EQ(d.intValue, 0);
    EXPECT_EQ(d.floatMin, 0.0);
    // std::isinf accepts both signs, so the second test pins the limit to positive infinity.
    EXPECT_TRUE(std::isinf(d.floatMax) && d.floatMax > 0);
    EXPECT_EQ(d.floatInc, 1.0);
    EXPECT_EQ(d.floatPrecision, 2);
    EXPECT_EQ(d.selectorValue, -1);
    EXPECT_EQ(context.properties.flags, 0u);
    // INT64_MAX stands for "no address" here and in verifiedAddress. Zero could not, because a
    // register may sit at address 0.
    EXPECT_EQ(context.properties.address, INT64_MAX);
    EXPECT_EQ(context.properties.endianness, -1);
    EXPECT_EQ(context.verifiedAddress, INT64_MAX);
    EXPECT_EQ(context.imposedVisibility, ParameterVisibility_Invisible);
}

TEST(NodeDescriptor, PropertyTypeNames) {
    EXPECT_STREQ(PropertyTypeName(PROPERTY_TYPE_UNKNOWN), "PROPERTY_TYPE_UNKNOWN");
    EXPECT_STREQ(PropertyTypeName(PROPERTY_TYPE_REGISTER), "PROPERTY_TYPE_REGISTER");
    // One value above and one below the named types: both give the fixed text rather than a null
    // pointer, so the result can be printed for bad input too.
    EXPECT_STREQ(PropertyTypeName(static_cast<_cam_property_type>(7)), "<invalid_type_passed>");
    EXPECT_STREQ(PropertyTypeName(static_cast<_cam_property_type>(-2)), "<invalid_type_passed>");
    // Interface types 0, 8, 10, 11 and 12 have no property type of their own and fall back to
    // PROPERTY_TYPE_UNKNOWN.
    const struct {
        int32_t interfaceType;
        _cam_property_type type;
    } cases[] = {{0, PROPERTY_TYPE_UNKNOWN},  {2, PROPERTY_TYPE_INT},      {3, PROPERTY_TYPE_BOOL},
                 {4, PROPERTY_TYPE_COMMAND},  {5, PROPERTY_TYPE_FLOAT},    {6, PROPERTY_TYPE_STRING},
                 {7, PROPERTY_TYPE_REGISTER}, {8, PROPERTY_TYPE_UNKNOWN},  {9, PROPERTY_TYPE_ENUM},
                 {10, PROPERTY_TYPE_UNKNOWN}, {11, PROPERTY_TYPE_UNKNOWN}, {12, PROPERTY_TYPE_UNKNOWN}};
    for (const auto& c : cases) EXPECT_EQ(PropertyTypeOfInterface(c.interfaceType), c.type) << c.interfaceType;
}

TEST(NodeContext, TextsLiveInTheContextAndAreRewrittenInPlace) {
    VN_NodeContext context;
    context.SetName("Width");
    context.SetDisplayName("Image width");
    // The std::string is a temporary that is gone after this statement, so the descriptor can only
    // show "abc" below if the context holds its own copy.
    context.SetStringValue(std::string("abc"));
    EXPECT_STREQ(context.descriptor.name, "Width");
    EXPECT_STREQ(context.descriptor.displayName, "Image width");
    EXPECT_STREQ(reinterpret_cast<const char*>(context.descriptor.stringValue), "abc");
    // "abc" and its terminator fill exactly 4 bytes, so the old text would still fit. The check
    // for zeros shows that resizing clears the buffer instead of keeping the former content, and
    // that the descriptor points at the returned bytes.
    uint8_t* bytes = context.ResizeStringValue(4);
    EXPECT_EQ(context.descriptor.stringValue, bytes);
    // The OR of the four bytes is 0 only if each of them is 0.
    EXPECT_EQ(bytes[0] | bytes[1] | bytes[2] | bytes[3], 0);
}

TEST(NodeContext, CountersFollowConstructionAndDestruction) {
    // The counters are static and contexts built by other tests move them too, so the test
    // compares with values taken at the start and not with absolute numbers.
    const uint64_t live = VN_NodeContext::m_instanceCounter;
    const uint64_t built = VN_NodeContext::m_ctorCounter;
    const uint64_t destroyed = VN_NodeContext::m_dtorCounter;
    {
        VN_NodeContext a;
        // With the switch off, building b leaves m_ctorCounter alone but still raises
        // m_instanceCounter: two contexts give live + 2 and built + 1.
        VN_NodeContext::m_bCtorCounter = false;
        VN_NodeContext b;
        // The switch is static, so it has to be set back or later contexts in the process would go
        // uncounted.
        VN_NodeContext::m_bCtorCounter = true;
        EXPECT_EQ(VN_NodeContext::m_instanceCounter, live + 2);
        EXPECT_EQ(VN_NodeContext::m_ctorCounter, built + 1);
    }
    EXPECT_EQ(VN_NodeContext::m_instanceCounter, live);
    // b was not counted as built, yet its destruction is counted, so the constructor and
    // destructor counters need not agree.
    EXPECT_EQ(VN_NodeContext::m_dtorCounter, destroyed + 2);
}

TEST(NodeContext, TraceSelectionNeedsTheSwitchAndAName) {
    VN_NodeContext context;
    s_DebugParameterTraceNode = true;
    ApplyNodeTraceSelection("Width", context);
    EXPECT_FALSE(context.descriptor.isTraced) << "an empty name list traces nothing";
    // The second entry matches, so the whole list is searched and not just its first name.
    s_DebugParameterTraceNodeNames = {VORN::kcstring("Height"), VORN::kcstring("Width")};
    ApplyNodeTraceSelection("Width", context);
    EXPECT_TRUE(context.descriptor.isTraced);
    // The switch and the name list are globals; resetting them keeps later tests from tracing
    // "Width".
    s_DebugParameterTraceNode = false;
    s_DebugParameterTraceNodeNames.clear();
}

// A step that records the values it is run with.
class RecordingStep : public SequenceStep {
public:
    // The log is held by reference and must outlive the step. Several steps can share one log,
    // which is how the order across reflectors becomes visible.
    RecordingStep(std::vector<std::string>& log, std::string tag)
        : SequenceStep(ParameterChange, Json::Value("Feature")), m_log(log), m_tag(std::move(tag)) {}
    void Perform(const Json::Value& value) const override {
        Json::StreamWriterBuilder builder;
        // An empty indentation makes the writer put the value on a single line, so entries compare
        // as plain text such as "a=7".
        builder["indentation"] = "";
        m_log.push_back(m_tag + "=" + Json::writeString(builder, value));
    }

private:
    std::vector<std::string>& m_log;
    std::string m_tag;
};

TEST(DeviceXmlParameterReflector, ConditionsByJsonType) {
    // The integer, float and string values are all filled in and the interface type stays at its
    // default, so the JSON type of the condition decides which field is compared.
    NodeDescriptor node = VN_NodeContext::FreshDescriptor();
    node.intValue = 5;
    node.floatValue = 0.5;
    const char text[] = "on";
    node.stringValue = reinterpret_cast<const uint8_t*>(text);
    // A null condition matches whatever the value is, unless the change is internal and not
    // reflected. Json::UInt64(5) gets its own row because JsonCpp stores unsigned numbers as a
    // type apart from signed ones.
    const struct {
        Json::Value condition;
        bool reflectInternal;
        bool internalChange;
        bool matched;
    } cases[] = {
        {Json::Value(), false, false, true},
        {Json::Value(), false, true, false},  // internal change, not reflected
        {Json::Value(), true, true, true},
        {Json::Value(5), false, false, true},
        {Json::Value(6), false, false, false},
        {Json::Value(Json::UInt64(5)), false, false, true},
        {Json::Value(0.5), false, false, true},
        {Json::Value(5.0), false, false, false},  // a real compares the float value
        {Json::Value("on"), false, false, true},
        {Json::Value("off"), false, false, false},
        {Json::Value(true), false, false, false},
        {Json::Value(Json::arrayValue), false, false, false},
    };
    for (const auto& c : cases) {
        DeviceXmlParameterReflector reflector("Feature", c.reflectInternal, c.condition);
        std::string explanation;
        EXPECT_EQ(reflector.FilterValueChange(node, c.internalChange, &explanation), c.matched)
            << c.condition.toStyledString() << c.reflectInternal << c.internalChange;
        // rfind with position 0 can only match at the start, so this is a prefix test. It runs for
        // each row, so the explanation is written for a mismatch as well as a match.
        EXPECT_EQ(explanation.rfind("Value is '", 0), 0u);
    }
}

TEST(DeviceXmlParameterReflector, ReflectorsRunTheirStepsInOrder) {
    std::vector<std::string> log;
    auto* first = new DeviceXmlParameterReflector("Feature", false, Json::Value());
    first->AppendStep(std::make_shared<RecordingStep>(log, "a"));
    first->AppendStep(std::make_shared<RecordingStep>(log, "b"));
    // This reflector runs its step only while the integer value is 7; the first one has a null
    // condition and runs for both changes below.
    auto* second = new DeviceXmlParameterReflector("Feature", false, Json::Value(7));
    second->AppendStep(std::make_shared<RecordingStep>(log, "c"));
    VN_NodeContext context;
    context.AddParameterReflector(first);
    context.AddParameterReflector(second);
    context.descriptor.interfaceType = 2;
    context.descriptor.intValue = 7;
    context.ReflectValueChange(false);
    EXPECT_EQ(log, (std::vector<std::string>{"a=7", "b=7", "c=7"}));
    log.clear();
    // As a command, the feature passes a fixed text to its steps instead of a number. The
    // condition is still compared with the integer value: 8 is not 7, so "c" is missing from the
    // log.
    context.descriptor.interfaceType = 4;
    context.descriptor.intValue = 8;
    context.ReflectValueChange(false);
    EXPECT_EQ(log, (std::vector<std::string>{"a=\"<Command invoked>\"", "b=\"<Command invoked>\""}));
}

// The steps get the changed value as the feature's interface type gives it.
TEST(DeviceXmlParameterReflector, StepsGetTheValueOfTheFeaturesType) {
    std::vector<std::string> log;
    DeviceXmlParameterReflector reflector("Feature", false, Json::Value());
    reflector.AppendStep(std::make_shared<RecordingStep>(log, "v"));
    NodeDescriptor node = VN_NodeContext::FreshDescriptor();
    // Each field gets a different value, so a step that was handed the wrong field shows up in the
    // log. 0.25 is exact in binary and prints without rounding digits.
    node.intValue = -3;
    node.boolValue = true;
    node.floatValue = 0.25;
    const char text[] = "abc";
    node.stringValue = reinterpret_cast<const uint8_t*>(text);
    // Types 2 and 9 both take the integer value. Types without a value of their own still run the
    // step, with null, so the log holds "v=null" and is not empty.
    const struct {
        int32_t interfaceType;
        const char* value;
    } cases[] = {
        {2, "v=-3"},   {9, "v=-3"},      {3, "v=true"}, {4, "v=\"<Command invoked>\""},
        {5, "v=0.25"}, {6, "v=\"abc\""}, {0, "v=null"}, {1, "v=null"},
        {7, "v=null"}, {8, "v=null"},
    };
    for (const auto& c : cases) {
        log.clear();
        node.interfaceType = c.interfaceType;
        reflector.ReflectValueChange(node, false);
        EXPECT_EQ(log, std::vector<std::string>{c.value}) << "interface type " << c.interfaceType;
    }
    log.clear();
    // The null condition would match, so only the internal flag, true here against a reflector
    // built with false, keeps the step from running.
    reflector.ReflectValueChange(node, true);
    EXPECT_TRUE(log.empty()) << "an internal change runs no step unless internal changes are reflected";
}

}  // namespace
}  // namespace NodeContext_test
