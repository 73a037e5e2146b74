// The access-rule handler of a register port, and the BAR 0 reflector.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PortTestSupport.h"
#include "ports/AddressAccessRuleHandler.h"
#include "ports/Bar0BasedReflector32.h"

namespace AccessRules_test {
namespace {

using Action = AbstractAddressAccessRule::Action;
constexpr Action Pass = AbstractAddressAccessRule::Pass;
constexpr Action Handled = AbstractAddressAccessRule::Handled;
constexpr Action Convert = AbstractAddressAccessRule::Convert;
constexpr Action Error = AbstractAddressAccessRule::Error;

// A rule that answers one action for reads and one for writes and writes its
// name into a shared log when consulted.
class ScriptedRule : public AbstractAddressAccessRule {
public:
    // Takes the name by value and moves it in, but binds the log by reference, so the log has to
    // outlive every rule built on it.
    ScriptedRule(std::string name, std::vector<std::string>& log, Action read, Action write)
        : m_name(std::move(name)), m_log(log), m_read(read), m_write(write) {}
    Action ReadAction(void*, long, long) override {
        // The R: or W: prefix lets one shared log show both which rule was asked and for which
        // direction.
        m_log.push_back("R:" + m_name);
        return m_read;
    }
    Action WriteAction(const void*, long, long) override {
        m_log.push_back("W:" + m_name);
        return m_write;
    }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
    Action m_read;
    Action m_write;
};

// A rule that overrides WriteAction alone.
class WriteOnlyRule : public AbstractAddressAccessRule {
public:
    // ReadAction stays the inherited one, so reads go through the base class's default answer.
    Action WriteAction(const void*, long, long) override { return Error; }
};

struct RuleSpec {
    // Any negative value registers the rule for all addresses, since the test checks for less than
    // zero.
    long address;  // -1: global
    Action read;
    Action write;
};

struct HandlerCase {
    const char* name;
    std::vector<RuleSpec> rules;
    Action expectedRead;
    Action expectedWrite;
    // Each entry is a direction prefix plus the rule's position in the rules list, so "W:1" is a
    // write put to the second rule.
    std::vector<std::string> consulted;  // reads, then writes
};

class RuleHandlerTable : public ::testing::TestWithParam<HandlerCase> {};

// Builds a handler from the case's rules, then makes one read and one write of 4 bytes at 0x100
// and compares both answers and the log. The read has to come first, because the expected log
// lists reads before writes.
TEST_P(RuleHandlerTable, AnswersAndConsultsInOrder) {
    const HandlerCase& c = GetParam();
    // Declared ahead of the handler so that it is destroyed after it, as the rules held there
    // refer to this vector.
    std::vector<std::string> log;
    AddressAccessRuleHandler handler;
    int n = 0;
    for (const RuleSpec& spec : c.rules) {
        // The counter advances for each rule, global or not, so names follow the table order even
        // when a rule is skipped.
        auto rule = std::make_shared<ScriptedRule>(std::to_string(n++), log, spec.read, spec.write);
        if (spec.address < 0)
            handler.AddRule(rule);
        else
            handler.AddRule(spec.address, rule);
    }
    uint32_t value = 0;
    ParameterConverter* converter = nullptr;
    EXPECT_EQ(c.expectedRead, handler.ReadAction(&value, 0x100, 4, &converter));
    EXPECT_EQ(c.expectedWrite, handler.WriteAction(&value, 0x100, 4, &converter));
    // A Convert answer from a scripted rule brings no converter with it, so the pointer must still
    // be null.
    EXPECT_EQ(nullptr, converter);
    EXPECT_EQ(c.consulted, log);
}

// A later answer replaces an earlier one until Handled or Error stops the walk. In
// ErrorEndsTheConsultation the read stops at global rule 0, while the write passes over that rule
// and stops at rule 1, so rule 2 is not asked in either direction.
INSTANTIATE_TEST_SUITE_P(
    Rules, RuleHandlerTable,
    ::testing::Values(HandlerCase{"NoRulesPass", {}, Pass, Pass, {}},
                      HandlerCase{"GlobalRulesAreConsultedOnReadsOnly", {{-1, Error, Error}}, Error, Pass, {"R:0"}},
                      HandlerCase{"LaterPassHidesEarlierConvert",
                                  {{-1, Convert, Pass}, {0x100, Pass, Pass}},
                                  Pass,
                                  Pass,
                                  {"R:0", "R:1", "W:1"}},
                      HandlerCase{"ConvertStandsWhenLast",
                                  {{-1, Pass, Pass}, {0x100, Convert, Convert}},
                                  Convert,
                                  Convert,
                                  {"R:0", "R:1", "W:1"}},
                      HandlerCase{"HandledEndsTheConsultation",
                                  {{0x100, Handled, Handled}, {0x100, Error, Error}},
                                  Handled,
                                  Handled,
                                  {"R:0", "W:0"}},
                      HandlerCase{"ErrorEndsTheConsultation",
                                  {{-1, Error, Pass}, {0x100, Handled, Error}, {0x100, Pass, Pass}},
                                  Error,
                                  Error,
                                  {"R:0", "W:1"}},
                      HandlerCase{"RulesOfOtherAddressesAreSkipped",
                                  {{0x104, Error, Error}, {0x100, Convert, Handled}},
                                  Convert,
                                  Handled,
                                  {"R:1", "W:1"}}),
    [](const ::testing::TestParamInfo<HandlerCase>& tested) { return std::string(tested.param.name); });

TEST(RuleHandler, RuleWithoutReadActionResetsTheResultOnReads) {
    std::vector<std::string> log;
    AddressAccessRuleHandler handler;
    handler.AddRule(std::make_shared<ScriptedRule>("convert", log, Convert, Pass));
    // The inherited ReadAction answers Pass, which replaces the Convert of the global rule
    // consulted before it.
    handler.AddRule(0x100, std::make_shared<WriteOnlyRule>());
    uint32_t value = 0;
    EXPECT_EQ(Pass, handler.ReadAction(&value, 0x100, 4, nullptr));
    EXPECT_EQ(Error, handler.WriteAction(&value, 0x100, 4, nullptr));
    // No address rule matches 0x104, so the global Convert stands, which shows that the Pass at
    // 0x100 came from the second rule.
    EXPECT_EQ(Convert, handler.ReadAction(&value, 0x104, 4, nullptr));
}

// ---- BAR 0 reflector ----------------------------------------------------------

class Bar0ReflectorTest : public PortTest::GrabberPortTest {};

TEST_F(Bar0ReflectorTest, MovesOneByteSwappedWord) {
    PoCXPControllerReflector reflector(handle, 0x10);
    // The constructor's 0x10 is an offset: the register lies at 0x300000 + 0x10.
    EXPECT_EQ(0x300010u, reflector.RegisterAddress());
    const uint32_t value = 0x11223344;
    // The port address 0x4010 does not select the register; the word goes to the reflector's own
    // address with its bytes reversed.
    EXPECT_EQ(FGSTATUS_OK, reflector.ReflectWrite(&value, 0x4010, 4));
    EXPECT_EQ(0x44332211u, Bar0(0x300010));

    SetBar0(0x300010, 0xA1B2C3D4);
    uint32_t read = 0;
    EXPECT_EQ(FGSTATUS_OK, reflector.ReflectRead(&read, 0x4010, 4));
    EXPECT_EQ(0xD4C3B2A1u, read);

    // This class takes the full BAR 0 address, and with equal byte orders on both sides the word
    // arrives unswapped.
    Bar0BasedReflector32 sameOrder(handle, 0x300010, AbstractAddressReflector::LittleEndian,
                                   AbstractAddressReflector::LittleEndian);
    EXPECT_EQ(FGSTATUS_OK, sameOrder.ReflectRead(&read, 0x4010, 4));
    EXPECT_EQ(0xA1B2C3D4u, read);
}

TEST_F(Bar0ReflectorTest, RefusesPartialAndUnalignedAccessesAndHardwareFailures) {
    SetBar0(0x300010, 0x5A5A5A5A);
    PoCXPControllerReflector reflector(handle, 0x10);
    const uint32_t value = 0x11223344;
    uint32_t read = 0xCAFE;
    // Size and alignment are tried separately: 2 bytes at an aligned address, then 4 bytes at
    // 0x4012, which is 2 past a word boundary. Refused writes give 0x201E and refused reads
    // 0x201D.
    EXPECT_EQ(0x201Eu, reflector.ReflectWrite(&value, 0x4010, 2));
    EXPECT_EQ(0x201Eu, reflector.ReflectWrite(&value, 0x4012, 4));
    EXPECT_EQ(0x201Du, reflector.ReflectRead(&read, 0x4010, 2));
    EXPECT_EQ(0x201Du, reflector.ReflectRead(&read, 0x4012, 4));
    // The register and the read buffer keep their starting values, so a refusal has no partial
    // effect.
    EXPECT_EQ(0x5A5A5A5Au, Bar0(0x300010));
    EXPECT_EQ(0xCAFEu, read);

    // Well-formed accesses through this handle fail with the same two codes, so a caller cannot
    // tell a hardware failure from a refused access by the status.
    PoCXPControllerReflector closedBoard(VNHWHANDLE(0x107), 0x10);
    EXPECT_EQ(0x201Eu, closedBoard.ReflectWrite(&value, 0x4010, 4));
    EXPECT_EQ(0x201Du, closedBoard.ReflectRead(&read, 0x4010, 4));
    EXPECT_EQ(0xCAFEu, read);
}

}  // namespace
}  // namespace AccessRules_test
