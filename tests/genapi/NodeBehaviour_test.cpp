// More of the GenICam standard's node behaviour: how access modes combine,
// text forms, caching after writes, category visibility, formula symbols and
// error reporting. Each case is a small description on a memory port.

#include "SemanticsCase.h"

#include "GenApi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace NodeBehaviour_test {

using namespace GenApi;
using vn_test::Device;
using vn_test::IntReg;
using vn_test::Knife;
using vn_test::SemanticsCase;

namespace {

// What an Integer reports when the Float behind it sets no limits.
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
// Computed at run time, so the formula results are compared with values of full double precision.
const double kPi = std::acos(-1.0);
const double kE = std::exp(1.0);

// A node that is not implemented, for the cases that read one.
const std::string kNotImplemented =
    "<Integer Name=\"Off\"><Value>0</Value></Integer>"
    "<Integer Name=\"Hidden\"><pIsImplemented>Off</pIsImplemented><Value>1</Value>"
    "</Integer>";

// Categories C0 .. C<levels> and D0 .. D<levels>, each holding both of the
// next level, the last two holding a Guru feature: 2**levels paths from C0.
std::string CategoryLattice(int levels) {
    std::string xml = "<Integer Name=\"Leaf\"><Visibility>Guru</Visibility><Value>1</Value></Integer>";
    for (int k = 0; k <= levels; ++k) {
        const std::string next = std::to_string(k + 1);
        // With levels = 1, C0 lists C1 and D1 and each of these lists Leaf, which gives two paths.
        // Each further level doubles the number of paths but adds only two categories.
        const std::string features = k == levels
                                         ? "<pFeature>Leaf</pFeature>"
                                         : "<pFeature>C" + next + "</pFeature><pFeature>D" + next + "</pFeature>";
        for (const char* prefix : {"C", "D"})
            xml += std::string("<Category Name=\"") + prefix + std::to_string(k) + "\">" + features + "</Category>";
    }
    return xml;
}

// The exception's description, or "" when the call raised none of that type.
template <class E, class F>
std::string DescriptionOf(F call) {
    try {
        call();
    } catch (const E& e) {
        // Copied into the returned string while the exception still exists.
        return e.GetDescription();
    }
    // ADD_FAILURE records the failure and carries on; FAIL would return without a value, which a
    // function returning a string does not allow. An exception of another type is not caught here
    // and goes on to the caller.
    ADD_FAILURE() << "no exception";
    return std::string();
}

// Each case consists of a label, the nodes of a description and a check that runs on the device
// made from them. The label also becomes part of the test's name, so it has to be unique and made
// of letters, digits or underscores.
std::vector<SemanticsCase> Cases() {
    return {
        // A node that reads a not-implemented node is not implemented itself,
        // not merely unavailable.
        {"NotImplementedInputsMakeTheNodeNotImplemented",
         kNotImplemented + IntReg("CmdReg", 0) + "<Integer Name=\"Avail\"><Value>0</Value></Integer>" +
             "<Command Name=\"Cmd\"><pValue>CmdReg</pValue><pCommandValue>Hidden</pCommandValue></Command>"
             "<Enumeration Name=\"E\"><EnumEntry Name=\"A\"><pIsImplemented>Off</pIsImplemented><Value>0</Value>"
             "</EnumEntry><EnumEntry Name=\"B\"><pIsImplemented>Off</pIsImplemented><Value>1</Value></EnumEntry>"
             "<Value>0</Value></Enumeration>"
             "<Enumeration Name=\"Mixed\"><EnumEntry Name=\"A\"><pIsImplemented>Off</pIsImplemented><Value>0</Value>"
             "</EnumEntry><EnumEntry Name=\"B\"><pIsAvailable>Avail</pIsAvailable><Value>1</Value></EnumEntry>"
             "<Value>0</Value></Enumeration>" +
             Knife("K", "<pVariable Name=\"V\">Hidden</pVariable>", "V + 1") +
             Knife("F", "<pVariable Name=\"V\">Hidden</pVariable>", "V / 2", "SwissKnife"),
         [](Device& d) {
             // The command's own register is implemented, so the NI comes from the node that
             // supplies its command value. E is not implemented because neither of its entries is,
             // and K and F because of the one variable they read.
             EXPECT_EQ(d.Mode("Cmd"), NI);
             EXPECT_EQ(d.Mode("E"), NI);
             EXPECT_EQ(d.Mode("K"), NI);
             EXPECT_EQ(d.Mode("F"), NI);
             // One entry merely unavailable: the enumeration is unavailable.
             EXPECT_EQ(d.Mode("Mixed"), NA);
         }},

        // Command text: "1" executes; "0" and anything else are invalid, and an
        // unavailable command refuses before it looks at the text.
        {"CommandTextOtherThanOneIsInvalid",
         IntReg("CmdReg", 0, "", "RW", "NoCache") + "<Integer Name=\"Avail\"><Value>0</Value></Integer>" +
             "<Command Name=\"Cmd\"><pValue>CmdReg</pValue><CommandValue>3</CommandValue></Command>"
             "<Command Name=\"Off\"><pIsAvailable>Avail</pIsAvailable><pValue>CmdReg</pValue>"
             "<CommandValue>3</CommandValue></Command>",
         [](Device& d) {
             // The text says whether to execute, not which value to write. None of these may reach
             // the register, which the write counter confirms.
             for (const char* text : {"0", "false", "42", "go"})
                 EXPECT_THROW(d.Command("Cmd")->FromString(text), GenICam::InvalidArgumentException) << text;
             EXPECT_EQ(d.port.writes, 0);
             // "42" would be an invalid argument on an available command; getting an access error
             // instead shows which check comes first. "1" shows that valid text does not get past
             // it either.
             for (const char* text : {"42", "1"})
                 EXPECT_THROW(d.Command("Off")->FromString(text), GenICam::AccessException) << text;
             EXPECT_EQ(d.port.writes, 0);
             d.Command("Cmd")->FromString("1");
             // The command value from the description is written, 3, not the 1 given as text.
             EXPECT_EQ(d.port.memory[0], 3);
         }},

        // A command whose value cannot be read back is done once executed; the
        // execution reported the change, IsDone reports nothing more.
        {"WriteOnlyCommandIsDoneWithoutAnotherCallback",
         IntReg("WoReg", 0, "", "WO") + IntReg("RwReg", 4) +
             "<Command Name=\"Wo\"><pValue>WoReg</pValue><CommandValue>1</CommandValue></Command>"
             "<Command Name=\"Imposed\"><ImposedAccessMode>WO</ImposedAccessMode><pValue>RwReg</pValue>"
             "<CommandValue>1</CommandValue></Command>"
             "<Command Name=\"Literal\"><Value>0</Value><CommandValue>1</CommandValue></Command>",
         [](Device& d) {
             // Three ways to have nothing to read back: a write-only register, a readable register
             // whose command is imposed as write-only, and a command with a literal value in place
             // of a register.
             for (const char* name : {"Wo", "Imposed", "Literal"}) {
                 int calls = 0;
                 Register(d.Node(name), [&](INode*) { ++calls; });
                 d.Command(name)->Execute();
                 EXPECT_EQ(calls, 1) << name;
                 // Asked twice, because a command that waits for its value to change could report
                 // the change on the first question after it is done. The counter must stay at the
                 // one call from Execute.
                 EXPECT_TRUE(d.Command(name)->IsDone()) << name;
                 EXPECT_TRUE(d.Command(name)->IsDone()) << name;
                 EXPECT_EQ(calls, 1) << name;
             }
         }},

        // Converters name their own unit and representation or take the
        // target's.
        {"ConvertersTakeTheTargetsUnitAndRepresentation",
         IntReg("R", 0, "<Unit>px</Unit><Representation>HexNumber</Representation>") +
             "<Float Name=\"F\"><Value>2</Value><Unit>ms</Unit><Representation>Logarithmic</Representation></Float>"
             "<IntConverter Name=\"IC\"><pValue>R</pValue><FormulaTo>FROM</FormulaTo><FormulaFrom>TO</FormulaFrom>"
             "</IntConverter>"
             "<Converter Name=\"C\"><pValue>F</pValue><FormulaTo>FROM</FormulaTo><FormulaFrom>TO</FormulaFrom>"
             "</Converter>"
             "<Converter Name=\"Own\"><pValue>F</pValue><FormulaTo>FROM</FormulaTo><FormulaFrom>TO</FormulaFrom>"
             "<Unit>s</Unit><Representation>Linear</Representation></Converter>",
         [](Device& d) {
             // Both formulas of the converter pass the value on unchanged, so 0x2a arrives as it
             // is, and the hexadecimal text shows that the representation taken from R also
             // governs ToString.
             d.Set32(0, 0x2a);
             EXPECT_EQ(d.Int("IC")->GetUnit(), "px");
             EXPECT_EQ(d.Int("IC")->GetRepresentation(), HexNumber);
             EXPECT_EQ(d.Int("IC")->ToString(), "0x2a");
             EXPECT_EQ(d.Float("C")->GetUnit(), "ms");
             EXPECT_EQ(d.Float("C")->GetRepresentation(), Logarithmic);
             // Own has the same target as C, so the difference in the answers comes from its own
             // two elements alone.
             EXPECT_EQ(d.Float("Own")->GetUnit(), "s");
             EXPECT_EQ(d.Float("Own")->GetRepresentation(), Linear);
         }},

        // An enumeration never takes a value that no entry has.
        {"EnumerationRefusesAValueWithoutEntry",
         IntReg("R", 0) + "<Enumeration Name=\"E\"><EnumEntry Name=\"A\"><Value>1</Value></EnumEntry>"
                          "<EnumEntry Name=\"B\"><Value>2</Value></EnumEntry><pValue>R</pValue></Enumeration>",
         [](Device& d) {
             d.Enum("E")->SetIntValue(2);
             const int writes = d.port.writes;
             EXPECT_THROW(d.Enum("E")->SetIntValue(100), GenICam::InvalidArgumentException);
             // Switching verification off lets a value past a numeric range, but not past the list
             // of entries: a value without an entry is refused either way.
             EXPECT_THROW(d.Enum("E")->SetIntValue(100, false), GenICam::InvalidArgumentException);
             EXPECT_EQ(d.port.writes, writes);
             // Read past the cache, so this is what the register holds: still the 2 from the valid
             // write.
             EXPECT_EQ(d.Enum("E")->GetIntValue(false, true), 2);
         }},

        // An Integer over a Float: values and limits beyond the 64-bit range
        // are errors, an open range stays open, the increment is whole.
        {"IntegerOverAFloatStaysWithinTheInt64Range",
         "<Float Name=\"Huge\"><Value>1e200</Value></Float><Integer Name=\"I\"><pValue>Huge</pValue></Integer>"
         "<Float Name=\"Tiny\"><Value>-1e200</Value></Float><Integer Name=\"T\"><pValue>Tiny</pValue></Integer>"
         "<Float Name=\"Wide\"><Value>1</Value><Min>-1e30</Min><Max>1e30</Max></Float>"
         "<Integer Name=\"W\"><pValue>Wide</pValue></Integer>"
         "<Float Name=\"Stepped\"><Value>0</Value><Min>0</Min><Max>100</Max><Inc>2.1</Inc></Float>"
         "<Integer Name=\"S\"><pValue>Stepped</pValue></Integer>"
         "<Float Name=\"Open\"><Value>3</Value></Float><Integer Name=\"O\"><pValue>Open</pValue></Integer>",
         [](Device& d) {
             // 1e200 is far above the largest 64-bit integer, about 9.2e18, so there is no whole
             // number to return. The value is reported as an error rather than cut down to the
             // limit.
             EXPECT_THROW(d.Int("I")->GetValue(), GenICam::RuntimeException);
             EXPECT_THROW(d.Int("T")->GetValue(), GenICam::RuntimeException);
             // Only the quantity asked for has to fit: the value 1 can be read although neither
             // limit of 1e30 can be expressed.
             EXPECT_EQ(d.Int("W")->GetValue(), 1);
             EXPECT_THROW(d.Int("W")->GetMin(), GenICam::RuntimeException);
             EXPECT_THROW(d.Int("W")->GetMax(), GenICam::RuntimeException);
             // The Float's step of 2.1 is reported as the whole number 2.
             EXPECT_EQ(d.Int("S")->GetInc(), 2);
             EXPECT_EQ(d.Int("S")->GetMax(), 100);
             // A Float without limits differs from one whose limits are too large: here the full
             // 64-bit range is the answer, not an error, and the step is 1.
             EXPECT_EQ(d.Int("O")->GetMin(), kInt64Min);
             EXPECT_EQ(d.Int("O")->GetMax(), kInt64Max);
             EXPECT_EQ(d.Int("O")->GetInc(), 1);
         }},

        // <Node> is a value node like any other.
        {"PlainNodeIsAValue",
         "<Node Name=\"N\"/><Integer Name=\"I\"><Value>1</Value></Integer>"
         "<Integer Name=\"Sel\"><Value>0</Value><pSelected>N</pSelected><pSelected>I</pSelected></Integer>",
         [](Device& d) {
             // The node has neither a value nor a target, yet it reports the value interface and
             // full access.
             EXPECT_EQ(d.Node("N")->GetPrincipalInterfaceType(), intfIValue);
             EXPECT_EQ(d.Mode("N"), RW);
             EXPECT_TRUE(CValuePtr(d.Node("N")).IsValid());
             FeatureList_t features;
             CSelectorPtr(d.Node("Sel"))->GetSelectedFeatures(features);
             EXPECT_EQ(d.Names(features), (std::vector<std::string>{"I", "N"}));
         }},

        // Names qualified by their name space.
        {"QualifiedNamesFindNodesOfThatNameSpace",
         "<Integer Name=\"D\"><Value>1</Value></Integer>"
         "<Integer Name=\"S\" NameSpace=\"Standard\"><Value>2</Value></Integer>",
         [](Device& d) {
             // A node without a name space in the description belongs to Cust, while S is marked
             // as Standard and answers to Std.
             EXPECT_EQ(d.map._GetNode("Cust::D"), d.Node("D"));
             EXPECT_EQ(d.map._GetNode("Std::S"), d.Node("S"));
             // The fully qualified name a node reports must lead back to the same node.
             EXPECT_EQ(d.map._GetNode(d.Node("D")->GetName(true)), d.Node("D"));
             // The prefix is compared as well as the name, so the right name in the wrong name
             // space finds nothing, and neither does a prefix with no name after it.
             EXPECT_EQ(d.map._GetNode("Std::D"), nullptr);
             EXPECT_EQ(d.map._GetNode("Cust::S"), nullptr);
             EXPECT_EQ(d.map._GetNode("Std::"), nullptr);
         }},

        // After a write a node that shows another node's value has a valid
        // cache exactly when the node holding the value has one.
        {"WriteLeavesTheCacheAsValidAsTheTargets",
         "<String Name=\"T\"><Value>abc</Value></String><String Name=\"S\"><pValue>T</pValue></String>" +
             IntReg("R", 0) + IntReg("U", 4, "", "RW", "NoCache") +
             "<Boolean Name=\"B\"><pValue>R</pValue></Boolean><Integer Name=\"I\"><pValue>B</pValue></Integer>"
             "<Boolean Name=\"BU\"><pValue>U</pValue></Boolean><Integer Name=\"IU\"><pValue>BU</pValue></Integer>",
         [](Device& d) {
             d.String("S")->SetValue("xyz");
             // Both nodes are checked: the one that was written through and the one that holds the
             // text.
             EXPECT_TRUE(d.String("T")->IsValueCacheValid());
             EXPECT_TRUE(d.String("S")->IsValueCacheValid());
             EXPECT_EQ(d.String("S")->GetValue(), "xyz");
             d.Int("I")->SetValue(1);
             EXPECT_TRUE(d.Int("I")->IsValueCacheValid());
             const int reads = d.port.reads;
             EXPECT_EQ(d.Int("I")->GetValue(), 1);
             EXPECT_EQ(d.port.reads, reads);
             d.Int("IU")->SetValue(1);
             // U is never cached, and that has to carry up through BU to IU, two nodes away. A
             // valid cache here would hide later changes of the register.
             EXPECT_FALSE(d.Int("IU")->IsValueCacheValid());
         }},

        // A category is as visible as its most visible feature; an empty one
        // is invisible.
        {"CategoryVisibilityFollowsItsFeatures",
         "<Category Name=\"Root\"><pFeature>Exp</pFeature><pFeature>Empty</pFeature><pFeature>Nested</pFeature>"
         "</Category>"
         "<Category Name=\"Exp\"><Visibility>Expert</Visibility><pFeature>B</pFeature><pFeature>G</pFeature>"
         "</Category>"
         "<Category Name=\"GuruOnly\"><pFeature>G</pFeature></Category>"
         "<Category Name=\"Nested\"><pFeature>GuruOnly</pFeature><pFeature>Empty</pFeature></Category>"
         "<Category Name=\"Empty\"/>"
         "<Integer Name=\"B\"><Visibility>Beginner</Visibility><Value>1</Value></Integer>"
         "<Integer Name=\"G\"><Visibility>Guru</Visibility><Value>1</Value></Integer>",
         [](Device& d) {
             // Exp declares Expert itself, but its feature B is open to beginners, and the more
             // visible of the two decides.
             EXPECT_EQ(d.Node("Exp")->GetVisibility(), Beginner);
             EXPECT_EQ(d.Node("GuruOnly")->GetVisibility(), Guru);
             // The empty category beside GuruOnly counts as invisible and so does not change the
             // result.
             EXPECT_EQ(d.Node("Nested")->GetVisibility(), Guru);
             EXPECT_EQ(d.Node("Empty")->GetVisibility(), Invisible);
             EXPECT_EQ(d.Node("Root")->GetVisibility(), Beginner);
             // With B raised to Guru, none of Exp's features is visible below Guru. The change has
             // to reach Root as well, which holds B only through Exp, so an answer worked out
             // earlier must not be kept.
             d.Node("B")->ImposeVisibility(Guru);
             EXPECT_EQ(d.Node("Exp")->GetVisibility(), Guru);
             EXPECT_EQ(d.Node("Root")->GetVisibility(), Guru);
         }},

        // Features shared by many categories are weighed once, not once per
        // path to them.
        {"CategoryVisibilityOfASharedLattice", CategoryLattice(48),
         [](Device& d) {
             // With 48 levels there are 2 to the power 48 paths, about 2.8e14, from C0 to Leaf. A
             // walk along each of them would not come to an end in any useful time, while there
             // are only 98 categories to visit.
             EXPECT_EQ(d.Node("C0")->GetVisibility(), Guru);
             // The second question must give a new answer: results remembered during one walk may
             // not outlive a change at the bottom.
             d.Node("Leaf")->ImposeVisibility(Invisible);
             EXPECT_EQ(d.Node("C0")->GetVisibility(), Invisible);
         }},

        // The constants e and pi in any letter case; a symbol of the node that
        // is spelt like one of them still wins.
        {"FormulaConstantsInAnyLetterCase",
         "<Integer Name=\"A\"><Value>5</Value></Integer>" + Knife("F", "", "pi + Pi + e + E", "SwissKnife") +
             Knife("I", "", "(pI * 100) | 0") +
             Knife("Own", "<pVariable Name=\"pi\">A</pVariable>", "pi + PI", "SwissKnife"),
         [](Device& d) {
             EXPECT_DOUBLE_EQ(d.Float("F")->GetValue(), 2 * kPi + 2 * kE);
             // 3.14159 * 100 is 314.159, and the bitwise operator makes it a whole number. An
             // integer formula that cut pi to 3 first would give 300.
             EXPECT_EQ(d.Int("I")->GetValue(), 314);
             // The node's symbol is matched by its exact spelling: pi is the variable with value
             // 5, while PI is still the constant.
             EXPECT_DOUBLE_EQ(d.Float("Own")->GetValue(), 5 + kPi);
         }},

        // A variable suffix names a property of the node rather than its value.
        {"VariableSuffixesReadVisibilityAccessAndCaching",
         kNotImplemented + IntReg("R", 0, "<Visibility>Guru</Visibility>", "RW", "WriteAround") +
             "<Integer Name=\"Plain\"><Value>7</Value></Integer>" +
             Knife("V", "<pVariable Name=\"P.Visibility\">Plain</pVariable>", "P.Visibility") +
             Knife("A", "<pVariable Name=\"P.AccessMode\">Plain</pVariable>", "P.AccessMode") +
             Knife("C", "<pVariable Name=\"R.CachingMode\">R</pVariable>", "R.CachingMode") +
             Knife("All", "<pVariable Name=\"G\">R</pVariable>",
                   "G.Visibility * 100 + G.AccessMode * 10 + G.CachingMode") +
             Knife("Gone", "<pVariable Name=\"H.AccessMode\">Hidden</pVariable>", "H.AccessMode"),
         [](Device& d) {
             EXPECT_EQ(d.Int("V")->GetValue(), 0);  // Beginner
             EXPECT_EQ(d.Int("A")->GetValue(), 4);  // RW
             EXPECT_EQ(d.Int("C")->GetValue(), 2);  // WriteAround
             // One variable serves all three suffixes here, where the knives above name the suffix
             // in the variable itself. Guru is 2, RW is 4 and WriteAround is 2, so the sum is 200
             // + 40 + 2.
             EXPECT_EQ(d.Int("All")->GetValue(), 242);
             // Asking whether a node is implemented needs no implemented node.
             EXPECT_EQ(d.Mode("Gone"), RO);
             EXPECT_EQ(d.Int("Gone")->GetValue(), 0);  // NI
         }},

        // The error entry named by <pError> turns a write into an exception
        // carrying the entry's texts.
        {"WriteWhileTheErrorEntryReportsAnErrorFails",
         IntReg("R", 0) + IntReg("ErrReg", 8, "", "RO", "NoCache") +
             "<Enumeration Name=\"Err\"><EnumEntry Name=\"NoError\"><Value>0</Value></EnumEntry>"
             "<EnumEntry Name=\"Overheat\"><DisplayName>Sensor too hot</DisplayName>"
             "<Description>Let the sensor cool down</Description><Value>3</Value></EnumEntry>"
             "<EnumEntry Name=\"Busy\"><Value>4</Value></EnumEntry>"
             "<pValue>ErrReg</pValue></Enumeration>"
             "<Integer Name=\"I\"><pError>Err</pError><pValue>R</pValue></Integer>"
             "<Float Name=\"F\"><pError>Err</pError><Value>0</Value></Float>"
             "<Command Name=\"Cmd\"><pError>Err</pError><pValue>R</pValue><CommandValue>1</CommandValue></Command>"
             "<Enumeration Name=\"E\"><pError>Err</pError><EnumEntry Name=\"One\"><Value>1</Value></EnumEntry>"
             "<Value>1</Value></Enumeration>",
         [](Device& d) {
             // The error register starts at 0, the NoError entry, so all four kinds of write
             // succeed first. This shows that the later failures come from the error code and not
             // from the nodes.
             d.Int("I")->SetValue(5);
             d.Float("F")->SetValue(1.5);
             d.Command("Cmd")->Execute();
             d.Enum("E")->FromString("One");
             // ErrReg is not cached, so a code placed in memory counts from the next write on
             // without invalidating a node.
             d.Set32(8, 3);
             // Kept as a list of calls so that each kind of node is tried with the same code and
             // the first call can be used again for the other codes.
             const std::vector<std::function<void()>> writes = {
                 [&] { d.Int("I")->SetValue(6); }, [&] { d.Float("F")->SetValue(2.5); },
                 [&] { d.Command("Cmd")->Execute(); }, [&] { d.Enum("E")->FromString("One"); }};
             for (const auto& write : writes) {
                 const std::string text = DescriptionOf<GenICam::RuntimeException>(write);
                 // The symbolic name, the display name and the description of the entry must all
                 // be found in the message.
                 for (const char* part : {"Overheat", "Sensor too hot", "Let the sensor cool down"})
                     EXPECT_NE(text.find(part), std::string::npos) << text;
             }
             d.Set32(8, 4);  // an entry with no texts but its name
             EXPECT_NE(DescriptionOf<GenICam::RuntimeException>(writes[0]).find("'Busy'"), std::string::npos);
             d.Set32(8, 9);  // a code without an entry
             // No entry has the value 9, so the message falls back to the number. An unknown code
             // still counts as an error.
             EXPECT_NE(DescriptionOf<GenICam::RuntimeException>(writes[0]).find("error code 9"), std::string::npos);
             // The error is not remembered: once the code is back at 0, the next write goes
             // through.
             d.Set32(8, 0);
             d.Int("I")->SetValue(7);
             EXPECT_EQ(d.port.memory[0], 7);
         }},

        // A list of valid values restricts writes and is reported.
        {"ValidValueSetRestrictsAndReportsTheList",
         "<Integer Name=\"I\"><Value>2</Value><Min>0</Min><Max>100</Max><ValidValueSet>1;2;4;200</ValidValueSet>"
         "</Integer><Integer Name=\"V\"><Value>0</Value></Integer>"
         "<IntConverter Name=\"IC\"><pValue>V</pValue><FormulaTo>FROM</FormulaTo><FormulaFrom>TO</FormulaFrom>"
         "<ValidValueSet>1;3;5</ValidValueSet></IntConverter>"
         "<Integer Name=\"Free\"><Value>0</Value></Integer>",
         [](Device& d) {
             EXPECT_EQ(d.Int("I")->GetIncMode(), listIncrement);
             // By default the list is cut to the node's limits, so 200 drops out above the maximum
             // of 100. Passing false returns the list as it was written.
             EXPECT_EQ(d.Int("I")->GetListOfValidValues(), (int64_autovector_t{1, 2, 4}));
             EXPECT_EQ(d.Int("I")->GetListOfValidValues(false), (int64_autovector_t{1, 2, 4, 200}));
             // 3 lies between the limits, so only the list can refuse it.
             EXPECT_THROW(d.Int("I")->SetValue(3), GenICam::OutOfRangeException);
             d.Int("I")->SetValue(4);
             EXPECT_EQ(d.Int("IC")->GetIncMode(), listIncrement);
             EXPECT_EQ(d.Int("IC")->GetListOfValidValues(), (int64_autovector_t{1, 3, 5}));
             // The list belongs to the converter. V behind it has none, yet a write through IC is
             // still held to 1, 3 and 5.
             EXPECT_THROW(d.Int("IC")->SetValue(2), GenICam::OutOfRangeException);
             d.Int("IC")->SetValue(3);
             EXPECT_EQ(d.Int("V")->GetValue(), 3);
             // Without a list the node reports a fixed increment and an empty list, which here
             // means no restriction.
             EXPECT_EQ(d.Int("Free")->GetIncMode(), fixedIncrement);
             EXPECT_TRUE(d.Int("Free")->GetListOfValidValues().empty());
         }},
    };
}

class NodeBehaviour : public ::testing::TestWithParam<SemanticsCase> {};

TEST_P(NodeBehaviour, Holds) { vn_test::RunCase(GetParam()); }

// The generator turns each case's label into the name of its test, so a failure names the case
// instead of a number.
INSTANTIATE_TEST_SUITE_P(Cases, NodeBehaviour, ::testing::ValuesIn(Cases()),
                         [](const auto& tested) { return std::string(tested.param.label); });

// Text forms of integers by their representation, both ways.
struct TextForm {
    const char* representation;
    int64_t value;
    const char* text;
};

// GoogleTest finds this function through the type's namespace and uses it to show the parameter;
// without it the raw bytes of the struct would be printed.
void PrintTo(const TextForm& f, std::ostream* os) { *os << f.representation << " " << f.text; }

class IntegerTextForms : public ::testing::TestWithParam<TextForm> {};

TEST_P(IntegerTextForms, FormatAndParse) {
    Device d;
    const std::string representation =
        std::string("<Representation>") + GetParam().representation + "</Representation>";
    // An 8-byte signed register holds every value of the table.
    d.map._LoadXMLFromString(vn_test::Description(
        "<Integer Name=\"I\"><Value>0</Value>" + representation + "</Integer>" +
        "<IntReg Name=\"R\"><Address>0</Address><Length>8</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>"
        "<Sign>Signed</Sign><Endianess>LittleEndian</Endianess>" +
        representation + "</IntReg>"));
    ASSERT_TRUE(d.map._Connect(&d.port, "Device"));
    for (const char* name : {"I", "R"}) {
        d.Int(name)->SetValue(GetParam().value);
        // Addresses are written from the highest byte down: 0x56789ABC is 86, 120, 154 and 188.
        EXPECT_EQ(d.Int(name)->ToString(), GetParam().text) << name;
        // Puts a different value in place before parsing, or FromString could do nothing and still
        // pass: 1 for the rows whose value is 0, and 0 for the others.
        d.Int(name)->SetValue(GetParam().value == 0 ? 1 : 0);
        d.Int(name)->FromString(GetParam().text);
        EXPECT_EQ(d.Int(name)->GetValue(), GetParam().value) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, IntegerTextForms,
                         ::testing::Values(TextForm{"Boolean", 1, "true"}, TextForm{"Boolean", 0, "false"},
                                           TextForm{"IPV4Address", 0x56789ABC, "86.120.154.188"},
                                           TextForm{"IPV4Address", 0, "0.0.0.0"},
                                           TextForm{"MACAddress", 0x123456789ABC, "12:34:56:78:9a:bc"},
                                           TextForm{"HexNumber", 0x2A, "0x2a"}, TextForm{"PureNumber", -7, "-7"}),
                         [](const auto& tested) {
                             // A representation can occur in more than one row, so the index is
                             // added to keep the names unique, as in Boolean_0 and Boolean_1.
                             return std::string(tested.param.representation) + "_" + std::to_string(tested.index);
                         });

TEST(IntegerTextForms, MalformedAddressesAreInvalid) {
    Device d;
    // Both nodes hold literal values, so no port has to be connected.
    d.map._LoadXMLFromString(vn_test::Description(
        "<Integer Name=\"Ip\"><Value>1</Value><Representation>IPV4Address</Representation></Integer>"
        "<Integer Name=\"Mac\"><Value>1</Value><Representation>MACAddress</Representation></Integer>"));
    // In turn: a part above 255, too few parts, too many, an empty part, letters, and a negative
    // part.
    for (const char* text : {"256.1.1.1", "1.2.3", "1.2.3.4.5", "1..2.3", "a.b.c.d", "1.2.3.-4"})
        EXPECT_THROW(d.Int("Ip")->FromString(text), GenICam::InvalidArgumentException) << text;
    // In turn: five groups, seven groups, a group of three digits, and a last group with a letter
    // that is no hexadecimal digit.
    for (const char* text : {"12:34:56:78:9a", "12:34:56:78:9a:bc:de", "123:4:56:78:9a:bc", "12:34:56:78:9a:bg"})
        EXPECT_THROW(d.Int("Mac")->FromString(text), GenICam::InvalidArgumentException) << text;
    // Text that is refused leaves the former value in place, even where its first parts were well
    // formed.
    EXPECT_EQ(d.Int("Ip")->GetValue(), 1);
    EXPECT_EQ(d.Int("Mac")->GetValue(), 1);
}

// Formula faults: floating-point functions have no place in an
// IntSwissKnife (refused at load), and a division by zero is a logical error.
TEST(FormulaNodes, IntSwissKnifeRefusesFloatingPointFunctionsAtLoad) {
    // The three knives vary the letter case of the function and its place: the last one hides it
    // in a named expression that the formula only refers to.
    for (const std::string& knife : {Knife("K", "", "SIN(1)*10"), Knife("K", "", "sqrt(4)"),
                                     Knife("K", "<Expression Name=\"X\">Exp(1)</Expression>", "X + 1")}) {
        CNodeMapRef map("Device");
        const std::string text =
            DescriptionOf<GenICam::RuntimeException>([&] { map._LoadXMLFromString(vn_test::Description(knife)); });
        EXPECT_NE(text.find("floating-point function"), std::string::npos) << text;
        // A failed load leaves the reference empty, with no half-built map behind it.
        EXPECT_EQ(map._Ptr, nullptr);
    }
    // The counterpart: the same sine is accepted in a floating-point SwissKnife, and functions
    // with whole results are accepted in the integer one, giving 2 + 2 + 3 = 7.
    CNodeMapRef map("Device");
    map._LoadXMLFromString(vn_test::Description(Knife("F", "", "SIN(1)*10", "SwissKnife") +
                                                Knife("K", "", "ABS(-2) + ROUND(2) + TRUNC(3)")));
    EXPECT_EQ(CIntegerPtr(map._GetNode("K"))->GetValue(), 7);
}

TEST(FormulaNodes, DivisionByZeroIsALogicalError) {
    Device d;
    d.map._LoadXMLFromString(vn_test::Description(
        "<Integer Name=\"A\"><Value>5</Value></Integer><Integer Name=\"Z\"><Value>0</Value></Integer>" +
        Knife("Mod", "<pVariable Name=\"A\">A</pVariable>", "A % 0") +
        Knife("Div", "<pVariable Name=\"A\">A</pVariable><pVariable Name=\"Z\">Z</pVariable>", "A / Z") +
        Knife("FloatMod", "<pVariable Name=\"A\">A</pVariable>", "A % 0", "SwissKnife")));
    for (const char* name : {"Mod", "Div"}) {
        // The error belongs to reading the value: loading the description succeeds even where the
        // divisor is a literal zero.
        const std::string text = DescriptionOf<GenICam::LogicalErrorException>([&] { d.Int(name)->GetValue(); });
        EXPECT_NE(text.find("by zero"), std::string::npos) << text;
    }
    // Floating-point arithmetic would yield a NaN for this remainder; the node raises the same
    // error as the integer formulas instead.
    EXPECT_THROW(d.Float("FloatMod")->GetValue(), GenICam::LogicalErrorException);
}

}  // namespace
}  // namespace NodeBehaviour_test
