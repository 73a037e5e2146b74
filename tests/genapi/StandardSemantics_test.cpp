// Behaviour of the GenICam standard that camera descriptions rely on: each
// case is a small description on a memory port and what the node map must do
// with it.

#include "SemanticsCase.h"

#include "GenApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace StandardSemantics_test {

using namespace GenApi;
using vn_test::Device;
using vn_test::IntReg;
using vn_test::Knife;
using vn_test::SemanticsCase;

namespace {

constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// "(S = 0) ? 0 : ((S = 1) ? 4 : (...))", as description generators write the
// address tables of selectors.
std::string SelectorTable(int entries) {
    // Each entry opens one parenthesis in text and adds its closing one to close, so the nesting
    // is as deep as the number of entries. The innermost -1 is the result when S matches no entry.
    // Two entries give "(S = 0) ? 0 : ((S = 1) ? 4 : (-1))".
    std::string text, close;
    for (int k = 0; k < entries; ++k) {
        text += "(S = " + std::to_string(k) + ") ? " + std::to_string(4 * k) + " : (";
        close += ")";
    }
    return text + "-1" + close;
}

// Each case holds a label, the node elements and the checks. RunCase builds a new Device for each
// one, so values, caches and the port's counters do not carry over. Within a check the order of
// the steps matters, because many of them depend on what an earlier read or write left in a cache.
std::vector<SemanticsCase> Cases() {
    return {
        // Formula functions in any letter case, and FRAC.
        {"FunctionNamesInAnyLetterCase",
         "<Integer Name=\"A\"><Value>5</Value></Integer>" +
             Knife("K", "<pVariable Name=\"A\">A</pVariable>", "neg(A) + Abs(A) + trunc(2.7) + round(2.5)") +
             Knife("F", "", "frac(2.75) + Atan(0) + FRAC(-0.5)", "SwissKnife"),
         [](Device& d) {
             // neg(5) + Abs(5) cancel out, trunc(2.7) gives 2 and round(2.5) gives 3, which makes
             // 5.
             EXPECT_EQ(d.Int("K")->GetValue(), 5);
             // 0.75 + 0 - 0.5 = 0.25. The fraction keeps the sign of its argument: if FRAC(-0.5)
             // were measured from the next lower integer, it would be +0.5 and the sum 1.25.
             EXPECT_DOUBLE_EQ(d.Float("F")->GetValue(), 0.25);
         }},

        // A variable named with a property suffix reads that property.
        {"VariableNameSuffixReadsThatProperty",
         "<Float Name=\"B\"><Value>0.2</Value><Min>-1</Min><Max>3</Max><Inc>0.5</Inc></Float>"
         "<Enumeration Name=\"M\"><EnumEntry Name=\"Slow\"><Value>4</Value></EnumEntry>"
         "<EnumEntry Name=\"Fast\"><Value>7</Value></EnumEntry><Value>4</Value></Enumeration>" +
             Knife("K", "<pVariable Name=\"B.Min\">B</pVariable>", "10*B.Min", "SwissKnife") +
             Knife("L",
                   "<pVariable Name=\"B.Max\">B</pVariable><pVariable Name=\"B.Inc\">B</pVariable>"
                   "<pVariable Name=\"B.Value\">B</pVariable><pVariable Name=\"G\">B</pVariable>",
                   "B.Max + B.Inc + B.Value + G.Min", "SwissKnife") +
             Knife("E", "<pVariable Name=\"M.Entry.Fast\">M</pVariable><pVariable Name=\"N\">M</pVariable>",
                   "M.Entry.Fast * 10 + N.Entry.Slow"),
         [](Device& d) {
             EXPECT_DOUBLE_EQ(d.Float("K")->GetValue(), -10.0);
             // G is declared without a suffix and the formula itself asks for G.Min, so the last
             // term is the minimum of B, -1, and not its value 0.2.
             EXPECT_DOUBLE_EQ(d.Float("L")->GetValue(), 3 + 0.5 + 0.2 - 1);
             // Entry values can be read by either spelling, with the suffix in the declaration or
             // only in the formula: 7 * 10 + 4 = 74. Fast counts as 7 although the enumeration
             // currently stands at 4.
             EXPECT_EQ(d.Int("E")->GetValue(), 74);
         }},

        // pIndex without Offset steps by the register's length.
        {"IndexWithoutOffsetStepsByTheLength",
         "<Integer Name=\"Sel\"><Value>1</Value></Integer>"
         "<IntReg Name=\"R\"><Address>0xff00</Address><pIndex>Sel</pIndex><Length>4</Length>"
         "<AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>",
         [](Device& d) {
             // The index 1 times the length 4 is added to 0xff00.
             EXPECT_EQ(CRegisterPtr(d.Node("R"))->GetAddress(), 0xff04);
             d.Int("R")->SetValue(9);
             // The write must use the same computed address as GetAddress reports.
             EXPECT_EQ(d.port.lastWriteAddress, 0xff04);
         }},

        // An <IntSwissKnife> inside a register adds to its address.
        {"EmbeddedAddressFormulaAddsToTheAddress",
         "<Integer Name=\"Base\"><Value>0x40</Value></Integer>"
         "<IntReg Name=\"R\"><Address>0x100</Address><IntSwissKnife Name=\"RAddress\"><Formula>0x200</Formula>"
         "</IntSwissKnife><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>"
         "<IntReg Name=\"Only\"><IntSwissKnife><pVariable Name=\"B\">Base</pVariable><Formula>B * 4</Formula>"
         "</IntSwissKnife><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>",
         [](Device& d) {
             // The fixed address and the formula add up: 0x100 + 0x200.
             EXPECT_EQ(CRegisterPtr(d.Node("R"))->GetAddress(), 0x300);
             // Without an <Address> element the formula gives the whole address: 0x40 * 4 = 0x100.
             EXPECT_EQ(CRegisterPtr(d.Node("Only"))->GetAddress(), 0x100);
             // The two places Base can select hold different values, 0x40 * 4 = 0x100 and 0x48 * 4
             // = 0x120, so a value left over from the old address would show.
             d.Set32(0x100, 7);
             d.Set32(0x120, 8);
             EXPECT_EQ(d.Int("Only")->GetValue(), 7);
             d.Int("Base")->SetValue(0x48);  // the register's cache follows its address
             EXPECT_EQ(d.Int("Only")->GetValue(), 8);
         }},

        // A command found done invalidates what depends on its register.
        {"CommandDoneInvalidatesItsDependants",
         IntReg("CmdReg", 0) + IntReg("StatusReg", 4) +
             "<Command Name=\"Cmd\"><pValue>CmdReg</pValue><CommandValue>1</CommandValue></Command>"
             "<Integer Name=\"Status\"><pInvalidator>CmdReg</pInvalidator><pValue>StatusReg</pValue></Integer>",
         [](Device& d) {
             int statusCalls = 0;
             // The callback counts how often Status is reported as changed, which is how the
             // invalidation becomes visible without reading the node.
             Register(d.Node("Status"), [&](INode*) { ++statusCalls; });
             d.Command("Cmd")->Execute();
             EXPECT_EQ(d.Int("Status")->GetValue(), 0);  // read while the device is still busy
             // The memory port does not clear the register by itself, so it still holds the
             // command value 1 and the command counts as running.
             EXPECT_FALSE(d.Command("Cmd")->IsDone());
             d.Set32(4, 5);  // the device finishes: new status, command register cleared
             d.Set32(0, 0);
             // Earlier steps may have fired the callback too. Counting from zero here ties the one
             // expected call to the IsDone that finds the command finished.
             statusCalls = 0;
             EXPECT_TRUE(d.Command("Cmd")->IsDone());
             EXPECT_EQ(statusCalls, 1);
             // The 0 read while the device was busy must be gone from every cache on the way,
             // including the one of StatusReg, which changed behind the node map's back.
             EXPECT_EQ(d.Int("Status")->GetValue(), 5);
             EXPECT_TRUE(d.Command("Cmd")->IsDone());  // polling again changes nothing
             EXPECT_EQ(statusCalls, 1);
         }},

        {"ImposedWriteOnlyCommandIsDoneWithoutARead",
         IntReg("CmdReg", 0) + "<Command Name=\"Cmd\"><ImposedAccessMode>WO</ImposedAccessMode><pValue>CmdReg</pValue>"
                               "<CommandValue>1</CommandValue></Command>",
         [](Device& d) {
             d.Command("Cmd")->Execute();
             // The count is taken after Execute, so only a read made by IsDone itself could change
             // it. CmdReg is readable, but the imposed WO forbids using it to poll, and the
             // command is reported done although the memory still holds 1.
             const int reads = d.port.reads;
             EXPECT_TRUE(d.Command("Cmd")->IsDone());
             EXPECT_EQ(d.port.reads, reads);
         }},

        {"CommandTextExecutesOnOne",
         IntReg("CmdReg", 0, "", "RW", "NoCache") +
             "<Command Name=\"Cmd\"><pValue>CmdReg</pValue><CommandValue>3</CommandValue></Command>",
         [](Device& d) {
             // The text of a command is its state, "1" while it runs and "0" otherwise, and not
             // the content of the register. CmdReg is NoCache so that the value set directly in
             // memory below is seen at once.
             CCommandPtr cmd = d.Command("Cmd");
             EXPECT_EQ(cmd->ToString(), "0");
             EXPECT_THROW(cmd->FromString("0"), GenICam::InvalidArgumentException);
             // A refused text must not reach the device.
             EXPECT_EQ(d.port.writes, 0);
             cmd->FromString("1");
             // The text "1" means execute, so the register receives the command value 3 and not 1.
             EXPECT_EQ(d.port.memory[0], 3);
             EXPECT_EQ(cmd->ToString(), "1");
             d.Set32(0, 0);
             EXPECT_EQ(cmd->ToString(), "0");
             EXPECT_THROW(cmd->FromString("go"), GenICam::InvalidArgumentException);
         }},

        {"CommandWithUnreadableCommandValueIsNotAvailable",
         IntReg("CmdReg", 0) + IntReg("ValueReg", 4, "", "WO") +
             "<Command Name=\"Cmd\"><pValue>CmdReg</pValue><pCommandValue>ValueReg</pCommandValue></Command>",
         [](Device& d) {
             // CmdReg alone would allow writing, but the value to write comes from ValueReg, which
             // is write-only. A command that cannot learn its command value cannot run.
             EXPECT_EQ(d.Mode("Cmd"), NA);
             EXPECT_THROW(d.Command("Cmd")->Execute(), GenICam::AccessException);
         }},

        // A converter whose slope varies keeps its range open.
        {"VaryingSlopeConverterKeepsItsRangeOpen",
         IntReg("R", 0) +
             "<Integer Name=\"T\"><pValue>R</pValue><Min>0</Min><Max>10</Max></Integer>"
             "<Converter Name=\"C\"><FormulaTo>5 + SQRT(FROM)</FormulaTo><FormulaFrom>(TO - 5) * (TO - 5)</FormulaFrom>"
             "<pValue>T</pValue><Slope>Varying</Slope></Converter>",
         [](Device& d) {
             // The limits cannot be found by converting the ends of T: 0 and 10 both give (0 - 5)
             // * (0 - 5) = (10 - 5) * (10 - 5) = 25, while 5 gives 0. The converter therefore
             // leaves its own range open.
             EXPECT_EQ(d.Float("C")->GetMin(), -DBL_MAX);
             EXPECT_EQ(d.Float("C")->GetMax(), DBL_MAX);
             // FormulaTo turns the written value into that of T: 5 + SQRT(4) = 7. With the range
             // open, the limits are enforced by T itself, as the next write shows with 5 +
             // SQRT(36) = 11.
             d.Float("C")->SetValue(4);
             EXPECT_EQ(d.port.memory[0], 7);
             EXPECT_THROW(d.Float("C")->SetValue(36), GenICam::OutOfRangeException);  // T refuses 11
         }},

        {"ConverterLimitsSaturateAtTheInt64Extremes",
         "<Integer Name=\"V\"><Value>0</Value></Integer>"
         "<IntConverter Name=\"IC\"><FormulaTo>FROM / 2</FormulaTo><FormulaFrom>TO * 2</FormulaFrom>"
         "<pValue>V</pValue></IntConverter>"
         "<IntConverter Name=\"Tenth\"><FormulaTo>FROM * 10</FormulaTo><FormulaFrom>TO / 10</FormulaFrom>"
         "<pValue>V</pValue></IntConverter>",
         [](Device& d) {
             // FormulaFrom doubles the ends of V, which already span all 64-bit integers. The
             // results must stop at the extremes, since a wrapped product would turn the minimum
             // into 0 and the maximum into -2.
             EXPECT_EQ(d.Int("IC")->GetMin(), kInt64Min);
             EXPECT_EQ(d.Int("IC")->GetMax(), kInt64Max);
             // Dividing by 10 stays inside the range, so the limit has to be exact to the last
             // digit. It is too long for a double to hold, so a detour through floating point
             // would miss it.
             EXPECT_EQ(d.Int("Tenth")->GetMax(), kInt64Max / 10);  // exact where nothing wraps
         }},

        // Integer and Float over pValue take limits, unit and representation.
        {"ValueFeaturesTakeLimitsUnitAndRepresentationFromTheirTarget",
         IntReg("R", 0, "<Unit>px</Unit><Representation>HexNumber</Representation>") +
             "<Float Name=\"F\"><Value>1.5</Value><Min>-2.5</Min><Max>10.7</Max><Unit>ms</Unit>"
             "<Representation>Linear</Representation></Float>"
             "<Integer Name=\"I\"><pValue>F</pValue></Integer>"
             "<Integer Name=\"Own\"><pValue>F</pValue><Min>0</Min><Unit>us</Unit>"
             "<Representation>PureNumber</Representation></Integer>"
             "<Float Name=\"G\"><pValue>R</pValue></Float>"
             "<Float Name=\"H\"><pValue>G</pValue></Float>",
         [](Device& d) {
             // The limits of F are -2.5 and 10.7. The integer takes the outermost whole numbers
             // between them, -2 and 10, so that neither limit lies outside what F accepts.
             EXPECT_EQ(d.Int("I")->GetMin(), -2);
             EXPECT_EQ(d.Int("I")->GetMax(), 10);
             EXPECT_EQ(d.Int("I")->GetUnit(), "ms");
             EXPECT_EQ(d.Int("I")->GetRepresentation(), Linear);
             // An element given on the node itself wins over the target's, one by one: Own has its
             // Min, Unit and Representation, but still takes its maximum from F.
             EXPECT_EQ(d.Int("Own")->GetMin(), 0);
             EXPECT_EQ(d.Int("Own")->GetMax(), 10);
             EXPECT_EQ(d.Int("Own")->GetUnit(), "us");
             EXPECT_EQ(d.Int("Own")->GetRepresentation(), PureNumber);
             // H reaches R through G, so the properties must pass through two references. The
             // range is that of an unsigned 4-byte register, up to 2^32 - 1.
             EXPECT_EQ(d.Float("H")->GetMin(), 0.0);
             EXPECT_EQ(d.Float("H")->GetMax(), 4294967295.0);
             EXPECT_EQ(d.Float("H")->GetUnit(), "px");
             EXPECT_EQ(d.Float("H")->GetRepresentation(), HexNumber);
         }},

        // Enumerations: availability of the entries.
        {"EnumerationWithoutAvailableEntryIsNotAvailable",
         IntReg("R", 0) +
             "<Integer Name=\"Avail\"><Value>1</Value></Integer>"
             "<Enumeration Name=\"E\"><EnumEntry Name=\"A\"><pIsAvailable>Avail</pIsAvailable><Value>0</Value>"
             "</EnumEntry><EnumEntry Name=\"B\"><pIsAvailable>Avail</pIsAvailable><Value>1</Value></EnumEntry>"
             "<pValue>R</pValue></Enumeration>",
         [](Device& d) {
             // Both entries depend on Avail, so one switch makes all of them available or none.
             // While at least one is available, the access mode is that of R.
             EXPECT_EQ(d.Mode("E"), RW);
             d.Int("Avail")->SetValue(0);
             // R is still readable and writable here; the lack of a selectable entry alone makes
             // the enumeration unavailable.
             EXPECT_EQ(d.Mode("E"), NA);
             // Changing Avail must also drop access modes cached by the entries and by the
             // enumeration, in both directions.
             d.Int("Avail")->SetValue(1);
             EXPECT_EQ(d.Mode("E"), RW);
         }},

        {"VerifiedReadOfAnUnavailableCurrentEntryThrows",
         IntReg("R", 0) + "<Integer Name=\"Avail\"><Value>0</Value></Integer>"
                          "<Enumeration Name=\"E\"><EnumEntry Name=\"A\"><Value>0</Value></EnumEntry>"
                          "<EnumEntry Name=\"B\"><pIsAvailable>Avail</pIsAvailable><Value>1</Value></EnumEntry>"
                          "<pValue>R</pValue></Enumeration>",
         [](Device& d) {
             // The device reports the value of B, an entry that is known but not available at the
             // moment.
             d.Set32(0, 1);
             EXPECT_EQ(d.Enum("E")->GetIntValue(), 1);
             // The first argument asks for verification and the second bypasses the cache. Only
             // the verified read looks at the entry's availability; the plain read above returns
             // the number as it is.
             EXPECT_THROW(d.Enum("E")->GetIntValue(true, true), GenICam::AccessException);
         }},

        // Selection reaches the features that show a selected node's value.
        {"SelectionFollowsPValue",
         IntReg("GainReg", 0) +
             "<Integer Name=\"Sel\"><Value>0</Value><pSelected>GainReg</pSelected><pSelected>Gain</pSelected>"
             "</Integer><Integer Name=\"Gain\"><pValue>GainReg</pValue></Integer>"
             "<Float Name=\"GainAbs\"><pValue>Gain</pValue></Float>"
             "<Integer Name=\"Other\"><Value>1</Value></Integer>",
         [](Device& d) {
             // Sel names only GainReg and Gain. GainAbs joins them because its pValue leads to
             // Gain. Names sorts the result, so the order in which the node map lists the features
             // does not matter.
             FeatureList_t features;
             CSelectorPtr(d.Node("Sel"))->GetSelectedFeatures(features);
             EXPECT_EQ(d.Names(features), (std::vector<std::string>{"Gain", "GainAbs", "GainReg"}));
             // The same relation seen from the other end: each of the three must name Sel once,
             // even Gain, which is reached both directly and through GainReg.
             for (const char* name : {"GainReg", "Gain", "GainAbs"}) {
                 CSelectorPtr(d.Node(name))->GetSelectingFeatures(features);
                 EXPECT_EQ(d.Names(features), std::vector<std::string>{"Sel"}) << name;
             }
             // The list still holds Sel from the loop, so this also checks that the call empties
             // the list it is given when there is nothing to report.
             CSelectorPtr(d.Node("Other"))->GetSelectingFeatures(features);
             EXPECT_TRUE(features.empty());
         }},

        // Formula nesting: generated selector tables load.
        {"DeeplyNestedSelectorFormulaLoads",
         "<Integer Name=\"S\"><Value>129</Value></Integer>" +
             Knife("Offset", "<pVariable Name=\"S\">S</pVariable>", SelectorTable(130)),
         [](Device& d) { EXPECT_EQ(d.Int("Offset")->GetValue(), 4 * 129); }},

        // Exception classes and text forms.
        {"BooleanWithAForeignValueIsALogicalError",
         IntReg("R", 0) + "<Boolean Name=\"B\"><pValue>R</pValue><OnValue>3</OnValue><OffValue>2</OffValue></Boolean>",
         [](Device& d) {
             // 7 is neither the OnValue 3 nor the OffValue 2, so the register has no meaning as a
             // boolean and the read must not pick one.
             d.Set32(0, 7);
             EXPECT_THROW(CBooleanPtr(d.Node("B"))->GetValue(), GenICam::LogicalErrorException);
         }},

        {"BooleanTextIsOneOrZero", IntReg("R", 0) + "<Boolean Name=\"B\"><pValue>R</pValue></Boolean>",
         [](Device& d) {
             CBooleanPtr b = d.Node("B");
             // Input accepts words and digits alike, but the output is in digits: "true" comes
             // back as "1".
             EXPECT_EQ(b->ToString(), "0");
             b->FromString("true");
             EXPECT_EQ(b->ToString(), "1");
             b->FromString("0");
             EXPECT_FALSE(b->GetValue());
         }},

        {"IntegerShownAsBooleanTakesTrueAndFalse",
         IntReg("R", 0, "<Representation>Boolean</Representation>") +
             "<Integer Name=\"I\"><pValue>R</pValue></Integer>",
         [](Device& d) {
             d.Int("I")->FromString("true");
             EXPECT_EQ(d.Int("I")->GetValue(), 1);
             EXPECT_EQ(d.Int("I")->ToString(), "true");
             d.Int("R")->FromString("false");
             EXPECT_EQ(d.Int("R")->GetValue(), 0);
         }},

        {"RegisterBufferLongerThanTheRegisterIsOutOfRange",
         "<Register Name=\"Raw\"><Address>0</Address><Length>4</Length><AccessMode>RW</AccessMode>"
         "<pPort>Device</pPort></Register>",
         [](Device& d) {
             // The buffer really has 8 bytes, so asking for 8 is a mismatch with the 4-byte
             // register only and not with the memory passed in.
             uint8_t buffer[8] = {};
             EXPECT_THROW(CRegisterPtr(d.Node("Raw"))->Get(buffer, 8), GenICam::OutOfRangeException);
             EXPECT_THROW(CRegisterPtr(d.Node("Raw"))->Set(buffer, 8), GenICam::OutOfRangeException);
             // Too short a buffer is a different error from one that is too long, and callers can
             // tell them apart by the exception class.
             EXPECT_THROW(CRegisterPtr(d.Node("Raw"))->Get(buffer, 2), GenICam::InvalidArgumentException);
         }},

        {"EnumerationValueWithoutEntryGivesNoText",
         "<Enumeration Name=\"E\"><EnumEntry Name=\"A\"><Value>0</Value></EnumEntry><Value>5</Value></Enumeration>",
         [](Device& d) { EXPECT_THROW(d.Enum("E")->ToString(), GenICam::InvalidArgumentException); }},

        {"IntegerWithIncrementZeroIsALogicalError", "<Integer Name=\"I\"><Value>5</Value><Inc>0</Inc></Integer>",
         [](Device& d) {
             // An increment of zero does no harm to a plain read. It is found when a value has to
             // be checked against it, in the verified read and in SetValue, which verifies by
             // default.
             EXPECT_EQ(d.Int("I")->GetValue(), 5);
             EXPECT_THROW(d.Int("I")->GetValue(true), GenICam::LogicalErrorException);
             EXPECT_THROW(d.Int("I")->SetValue(6), GenICam::LogicalErrorException);
         }},

        {"EntryTextIsItsValueCategoryTextItsName",
         "<Category Name=\"Root\"><pFeature>E</pFeature></Category>"
         "<Enumeration Name=\"E\"><EnumEntry Name=\"A\"><Value>12</Value></EnumEntry><Value>12</Value></Enumeration>",
         [](Device& d) {
             // An entry's node is named after its enumeration as well as itself, so entry A of E
             // is found as "EnumEntry_E_A". Its text is the number 12 and not the name A.
             EXPECT_EQ(CEnumEntryPtr(d.Node("EnumEntry_E_A"))->ToString(), "12");
             EXPECT_EQ(CCategoryPtr(d.Node("Root"))->ToString(), "Root");
         }},

        {"AnEntryIsShownByItsOwnNameUnlessItHasADisplayName",
         "<Enumeration Name=\"PixelFormat\"><EnumEntry Name=\"Mono8\"><Value>1</Value></EnumEntry>"
         "<EnumEntry Name=\"RGB8\"><DisplayName>Colour 8 bits</DisplayName><Value>2</Value></EnumEntry>"
         "<EnumEntry Name=\"Raw\"><Symbolic>Raw16</Symbolic><Value>3</Value></EnumEntry>"
         "<Value>1</Value></Enumeration>",
         [](Device& d) {
             struct Row {
                 const char* node;
                 const char* displayName;
                 const char* symbolic;
             };
             // The rows differ in which optional element the entry has: none, a DisplayName or a
             // Symbolic. Each element affects only its own getter, so RGB8 keeps its symbolic name
             // and Raw is still displayed as "Raw" although its symbolic name is "Raw16".
             const Row rows[] = {{"EnumEntry_PixelFormat_Mono8", "Mono8", "Mono8"},
                                 {"EnumEntry_PixelFormat_RGB8", "Colour 8 bits", "RGB8"},
                                 {"EnumEntry_PixelFormat_Raw", "Raw", "Raw16"}};
             for (const Row& row : rows) {
                 CEnumEntryPtr entry(d.Node(row.node));
                 // A null entry would be dereferenced by the checks below, so the case ends here
                 // if the node is not an entry.
                 ASSERT_TRUE(entry.IsValid()) << row.node;
                 EXPECT_EQ(entry->GetNode()->GetDisplayName(), row.displayName) << row.node;
                 EXPECT_EQ(entry->GetNode()->GetName(), row.node) << "the node map keeps its own name";
                 EXPECT_EQ(entry->GetSymbolic(), row.symbolic) << row.node;
             }
             // The shortened name is special to entries; an ordinary node without a DisplayName is
             // shown by its full name.
             EXPECT_EQ(d.Node("PixelFormat")->GetDisplayName(), "PixelFormat");
         }},

        {"NameIsAProperty", "<Integer Name=\"I\"><Value>5</Value></Integer>",
         [](Device& d) {
             gcstring value, attribute;
             ASSERT_TRUE(d.Node("I")->GetProperty("Name", value, attribute));
             EXPECT_EQ(value, "I");
             gcstring_vector names;
             d.Node("I")->GetPropertyNames(names);
             // The name has to come first in the list, not just be part of it.
             EXPECT_EQ(names.front(), "Name");
         }},

        // Access and caching details.
        {"CategoryWithAnUnreadableImplementedNodeStaysReadable",
         IntReg("Impl", 0, "", "WO") + "<Integer Name=\"Off\"><Value>0</Value></Integer>" +
             "<Category Name=\"C\"><pIsImplemented>Impl</pIsImplemented></Category>"
             "<Category Name=\"D\"><pIsImplemented>Off</pIsImplemented></Category>"
             "<Integer Name=\"I\"><pIsImplemented>Impl</pIsImplemented><Value>1</Value></Integer>",
         [](Device& d) {
             EXPECT_EQ(d.Mode("C"), RO);
             EXPECT_EQ(d.Mode("D"), NI);
             EXPECT_EQ(d.Mode("I"), NA);
         }},

        {"RegisterCachesNoBetterThanItsAddressNodes",
         IntReg("Offset", 0, "", "RW", "WriteAround") +
             "<IntReg Name=\"R\"><Address>0x100</Address><pAddress>Offset</pAddress><Length>4</Length>"
             "<AccessMode>RW</AccessMode><pPort>Device</pPort><Cachable>WriteThrough</Cachable></IntReg>",
         [](Device& d) {
             // R asks for WriteThrough, but its address depends on Offset, which allows only
             // WriteAround. The weaker of the two modes applies to R.
             EXPECT_EQ(d.Node("R")->GetCachingMode(), WriteAround);
             d.Int("R")->SetValue(4);
             // Taken after the write, so the count shows whether the next read goes to the port.
             // WriteAround does not keep a written value, so it must; with WriteThrough the 4
             // could have come from the cache.
             const int reads = d.port.reads;
             EXPECT_EQ(d.Int("R")->GetValue(), 4);
             EXPECT_GT(d.port.reads, reads);
         }},

        {"StringOverAStringRegisterReportsItsCache",
         "<StringReg Name=\"SR\"><Address>0</Address><Length>8</Length><AccessMode>RW</AccessMode>"
         "<pPort>Device</pPort></StringReg><String Name=\"S\"><pValue>SR</pValue></String>",
         [](Device& d) {
             CStringPtr s = d.Node("S");
             // Nothing has been read yet, so there is no value to call valid.
             EXPECT_FALSE(s->IsValueCacheValid());
             s->GetValue();
             EXPECT_TRUE(s->IsValueCacheValid());
             // Only the register is invalidated, yet the string above it must report the loss, as
             // it answers for the cache of SR.
             d.Node("SR")->InvalidateNode();
             EXPECT_FALSE(s->IsValueCacheValid());
         }},

        // Address arithmetic that leaves the 64-bit range is an error.
        {"AddressOverflowIsOutOfRange",
         "<Integer Name=\"Sel\"><Value>4</Value></Integer>"
         "<Integer Name=\"Huge\"><Value>0x4000000000000000</Value></Integer>"
         "<IntReg Name=\"Sum\"><Address>0x7FFFFFFFFFFFFFF8</Address><pIndex>Sel</pIndex><Length>4</Length>"
         "<AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>"
         "<IntReg Name=\"Product\"><Address>0</Address><pIndex>Huge</pIndex><Length>4</Length>"
         "<AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>",
         [](Device& d) {
             // Sum adds 4 * 4 = 16 to an address only 7 below the largest 64-bit integer. Product
             // multiplies 2^62 by 4, which is 2^64 and would wrap to address 0, a place that could
             // be read without any sign of trouble.
             for (const char* name : {"Sum", "Product"}) {
                 try {
                     d.Int(name)->GetValue();
                     ADD_FAILURE() << name << " read";
                 } catch (const GenICam::OutOfRangeException& e) {
                     // Other range checks throw the same class, so the message is checked as well
                     // to make sure the address was the cause.
                     EXPECT_NE(std::string(e.GetDescription()).find("address overflows"), std::string::npos);
                 }
             }
             // The overflow must be found before any access to the port.
             EXPECT_EQ(d.port.reads, 0);
         }},

        // Values, ranges and access read through references.
        {"IntegerOverAnEnumerationTakesTheEntriesValues",
         IntReg("R", 0) +
             "<Enumeration Name=\"E\"><EnumEntry Name=\"Low\"><Value>10</Value></EnumEntry>"
             "<EnumEntry Name=\"High\"><Value>20</Value></EnumEntry><pValue>R</pValue></Enumeration>"
             "<Enumeration Name=\"L\"><EnumEntry Name=\"Low\"><Value>10</Value></EnumEntry>"
             "<EnumEntry Name=\"High\"><Value>20</Value></EnumEntry><Value>20</Value></Enumeration>"
             "<Integer Name=\"I\"><pValue>E</pValue></Integer><Integer Name=\"J\"><pValue>L</pValue></Integer>",
         [](Device& d) {
             d.Set32(0, 10);
             EXPECT_EQ(d.Int("I")->GetValue(), 10);
             // The verified read has to accept an enumeration as the source and check the value
             // against its entries.
             EXPECT_EQ(d.Int("I")->GetValue(true, true), 10);
             EXPECT_EQ(d.Int("J")->GetValue(true), 20);
             d.Int("I")->SetValue(20);
             EXPECT_EQ(d.port.memory[0], 20);
             EXPECT_EQ(d.Enum("E")->ToString(), "High");
             d.Int("J")->SetValue(10);
             EXPECT_EQ(d.Enum("L")->ToString(), "Low");
             // 15 lies between the smallest and the largest entry, so a check of the limits alone
             // would let it pass. The register must still hold 20 afterwards.
             EXPECT_THROW(d.Int("I")->SetValue(15), GenICam::GenericException);  // no entry has 15
             EXPECT_EQ(d.port.memory[0], 20);
             EXPECT_EQ(d.Int("I")->GetValue(true), 20);
         }},

        // A <ValidValueSet> holds for the features that show the value.
        {"ValidValueSetHoldsThroughPValue",
         "<Integer Name=\"R\"><Value>8</Value><Min>8</Min><Max>32</Max><Inc>1</Inc>"
         "<ValidValueSet>1;2;4;8;16;22;64</ValidValueSet></Integer>"
         "<Integer Name=\"I\"><pValue>R</pValue><Min>8</Min><Max>16</Max></Integer>"
         "<IntConverter Name=\"C\"><FormulaTo>FROM / 10</FormulaTo><FormulaFrom>TO * 10</FormulaFrom>"
         "<pValue>R</pValue></IntConverter>",
         [](Device& d) {
             using List = std::vector<int64_t>;
             auto list = [](CIntegerPtr i) {
                 const int64_autovector_t values = i->GetListOfValidValues();
                 return List(values.begin(), values.end());
             };
             // The limits of R, 8 to 32, cut the set: 1, 2, 4 and 64 fall away.
             EXPECT_EQ(list(d.Int("R")), (List{8, 16, 22}));
             EXPECT_EQ(d.Int("I")->GetIncMode(), listIncrement);
             // The own maximum of I, 16, cuts the list of R once more and drops 22.
             EXPECT_EQ(list(d.Int("I")), (List{8, 16}));
             EXPECT_EQ(d.Int("C")->GetIncMode(), listIncrement);
             // The converter shows the valid values in its own terms, each passed through
             // FormulaFrom: 8, 16 and 22 become 80, 160 and 220.
             EXPECT_EQ(list(d.Int("C")), (List{80, 160, 220}));
             // 12 is within the limits of both nodes and fits the increment of 1; only the set
             // rules it out. R must keep its 8 whichever node was written.
             for (const char* name : {"R", "I"}) {
                 EXPECT_THROW(d.Int(name)->SetValue(12), GenICam::OutOfRangeException) << name;
                 EXPECT_EQ(d.Int("R")->GetValue(), 8) << name;
             }
             // 120 / 10 = 12 is missing from the set, so the converter must refuse it too.
             EXPECT_THROW(d.Int("C")->SetValue(120), GenICam::OutOfRangeException);
             d.Int("I")->SetValue(16);
             EXPECT_EQ(d.Int("C")->GetValue(), 160);
             d.Int("C")->SetValue(220);
             EXPECT_EQ(d.Int("R")->GetValue(), 22);
         }},

        // The error node is consulted by verified writes only.
        {"UnverifiedWriteIgnoresTheErrorNode",
         IntReg("R", 0) + "<Integer Name=\"E\"><Value>-1</Value></Integer>"
                          "<Integer Name=\"V\"><pError>E</pError><Value>42</Value></Integer>"
                          "<Float Name=\"F\"><pError>E</pError><Value>0</Value></Float>"
                          "<Command Name=\"Cmd\"><pError>E</pError><pValue>R</pValue><CommandValue>1</CommandValue>"
                          "</Command>"
                          "<Enumeration Name=\"En\"><pError>E</pError><EnumEntry Name=\"One\"><Value>1</Value>"
                          "</EnumEntry><Value>1</Value></Enumeration>",
         [](Device& d) {
             // One write for each kind of node with an error node, all taking the verify flag, so
             // the loop can try the same write both ways.
             const std::vector<std::function<void(bool)>> writes = {
                 [&](bool verify) { d.Int("V")->SetValue(17, verify); },
                 [&](bool verify) { d.Float("F")->SetValue(2.5, verify); },
                 [&](bool verify) { d.Command("Cmd")->Execute(verify); },
                 [&](bool verify) { d.Enum("En")->SetIntValue(1, verify); }};
             for (std::size_t k = 0; k < writes.size(); ++k) {
                 // E holds -1, a standing error. The unverified write must not look at it, and the
                 // verified one must turn it into an exception.
                 EXPECT_NO_THROW(writes[k](false)) << k;
                 EXPECT_THROW(writes[k](true), GenICam::RuntimeException) << k;
             }
             // V started at 42, so 17 shows that the unverified write was carried out and not just
             // silently skipped.
             EXPECT_EQ(d.Int("V")->GetValue(), 17);
         }},

        // A category of features none of which is implemented is not
        // implemented either.
        {"CategoryOfNotImplementedFeaturesIsNotImplemented",
         "<Integer Name=\"Off\"><Value>0</Value></Integer>"
         "<Integer Name=\"A\"><pIsImplemented>Off</pIsImplemented><Value>1</Value></Integer>"
         "<Integer Name=\"B\"><pIsImplemented>Off</pIsImplemented><Value>1</Value></Integer>"
         "<Integer Name=\"On\"><Value>1</Value></Integer>"
         "<Category Name=\"Gone\"><pFeature>A</pFeature><pFeature>B</pFeature></Category>"
         "<Category Name=\"Outer\"><pFeature>Gone</pFeature></Category>"
         "<Category Name=\"Half\"><pFeature>A</pFeature><pFeature>On</pFeature></Category>"
         "<Category Name=\"Empty\"></Category>",
         [](Device& d) {
             // A and B both refer to Off, which is 0, so nothing in the category is implemented.
             EXPECT_EQ(d.Mode("Gone"), NI);
             // The rule works through nested categories: the only feature of Outer is Gone, itself
             // not implemented.
             EXPECT_EQ(d.Mode("Outer"), NI);
             // One implemented feature, On, is enough to keep the category.
             EXPECT_EQ(d.Mode("Half"), RO);
             // A category without features has none that is missing, so it is not treated like
             // Gone.
             EXPECT_EQ(d.Mode("Empty"), RO);
             // A single change must reach the access modes of the features, of their category and
             // of the category around it, even where these were cached by the checks above.
             d.Int("Off")->SetValue(1);
             EXPECT_EQ(d.Mode("Gone"), RO);
             EXPECT_EQ(d.Mode("Outer"), RO);
         }},

        // Implementation is read from the value of the <pIsImplemented> node,
        // whatever that node's own availability; a node whose implementation
        // cannot be read while that node is unavailable is unavailable.
        {"ImplementedNodeThatIsNotAvailableStillTellsImplementation",
         "<Integer Name=\"IA\"><Value>0</Value></Integer>"
         "<Integer Name=\"I\"><pIsAvailable>IA</pIsAvailable><Value>1</Value></Integer>"
         "<Integer Name=\"Zero\"><pIsAvailable>IA</pIsAvailable><Value>0</Value></Integer>"
         "<Integer Name=\"N\"><pIsImplemented>I</pIsImplemented><Value>1</Value></Integer>"
         "<Integer Name=\"G\"><pIsImplemented>Zero</pIsImplemented><Value>1</Value></Integer>"
         "<Enumeration Name=\"E\"><EnumEntry Name=\"A\"><pIsImplemented>I</pIsImplemented><Value>0</Value>"
         "</EnumEntry><Value>0</Value></Enumeration>",
         [](Device& d) {
             EXPECT_EQ(d.Mode("I"), NA);
             EXPECT_EQ(d.Mode("N"), NA);
             // Zero is just as unavailable as I, but its value 0 already settles the matter: G is
             // not implemented, which is a stronger statement than not available.
             EXPECT_EQ(d.Mode("G"), NI);
             EXPECT_EQ(d.Mode("EnumEntry_E_A"), NA);
             d.Int("IA")->SetValue(1);
             EXPECT_EQ(d.Mode("N"), RW);
             // Zero is available now, but its value is still 0, so nothing changes for G.
             EXPECT_EQ(d.Mode("G"), NI);
             // The entry follows the same rule as N. Once available it is read-only, since an
             // entry has no value to write.
             EXPECT_EQ(d.Mode("EnumEntry_E_A"), RO);
         }},

        // The device resets a self-clearing entry by itself: the written
        // value is not kept, here or in the register behind it.
        {"SelfClearingEntryIsNotKeptAfterTheWrite",
         IntReg("R", 0) +
             "<Enumeration Name=\"E\"><EnumEntry Name=\"Idle\"><Value>0</Value></EnumEntry>"
             "<EnumEntry Name=\"Reset\"><Value>1</Value><IsSelfClearing>Yes</IsSelfClearing></EnumEntry>"
             "<pValue>R</pValue></Enumeration>",
         [](Device& d) {
             EXPECT_TRUE(CEnumEntryPtr(d.Node("EnumEntry_E_Reset"))->IsSelfClearing());
             EXPECT_FALSE(CEnumEntryPtr(d.Node("EnumEntry_E_Idle"))->IsSelfClearing());
             d.Enum("E")->FromString("Reset");
             // The write itself must still reach the device.
             EXPECT_EQ(d.port.memory[0], 1);
             d.Set32(0, 0);  // the device is done
             // Had the written 1 been kept, this would still say "Reset". The enumeration has to
             // read the register again.
             EXPECT_EQ(d.Enum("E")->ToString(), "Idle");
             // R has a cache of its own that the write passed through, so it must have dropped the
             // 1 as well.
             EXPECT_EQ(d.Int("R")->GetValue(), 0);
             d.Enum("E")->FromString("Idle");  // an ordinary entry stays cached
             // Counted after the write of Idle, so an unchanged number shows that the text came
             // from the cache. Giving up the cache is limited to self-clearing entries.
             const int reads = d.port.reads;
             EXPECT_EQ(d.Enum("E")->ToString(), "Idle");
             EXPECT_EQ(d.port.reads, reads);
         }},
    };
}

class StandardSemantics : public ::testing::TestWithParam<SemanticsCase> {};

// Loading, connecting and checking are all done in RunCase, so a new case needs only an entry in
// Cases.
TEST_P(StandardSemantics, Holds) { vn_test::RunCase(GetParam()); }

// The label becomes part of the test's name, so labels must be unique and consist of letters,
// digits and underscores only, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cases, StandardSemantics, ::testing::ValuesIn(Cases()),
                         [](const auto& tested) { return std::string(tested.param.label); });

}  // namespace
}  // namespace StandardSemantics_test
