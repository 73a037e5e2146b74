// Access modes, verification and caching of nodes on a memory port.

#include "Description.h"
#include "MemoryPort.h"

#include "GenApi.h"

#include <gtest/gtest.h>

namespace NodeAccess_test {

using namespace GenApi;
using vn_test::Description;
using vn_test::IntReg;

namespace {

// Holds one port and one node map for each test. Load must come before the helpers that look up
// nodes, since the map starts without a description.
class NodeAccess : public ::testing::Test {
protected:
    void Load(const std::string& nodes) {
        map._LoadXMLFromString(Description(nodes));
        // ASSERT_TRUE returns from Load alone, so after a failed connect the test body still goes
        // on.
        ASSERT_TRUE(map._Connect(&port, "Device"));
    }
    CIntegerPtr Int(const char* name) { return map._GetNode(name); }
    EAccessMode Mode(const char* name) { return CNodePtr(map._GetNode(name))->GetAccessMode(); }

    // Declared before the map, so it is destroyed after it: the map keeps using this port until
    // its own end.
    vn_test::MemoryPort port;
    CNodeMapRef map{"Device"};
};

// F has all three conditions and a writable register behind it, so each step below can be traced
// to the one flag it flips. G and H show the two other sources of a mode, an imposed one and the
// one of the target register.
TEST_F(NodeAccess, ModeCombinesImplementedAvailableLockedRegisterImposedAndPort) {
    Load(IntReg("RwReg", 0) + IntReg("RoReg", 4, "", "RO") +
         "<Integer Name=\"Impl\"><Value>1</Value></Integer>"
         "<Integer Name=\"Avail\"><Value>1</Value></Integer>"
         "<Integer Name=\"Lock\"><Value>0</Value></Integer>"
         "<Integer Name=\"F\"><pIsImplemented>Impl</pIsImplemented><pIsAvailable>Avail</pIsAvailable>"
         "<pIsLocked>Lock</pIsLocked><pValue>RwReg</pValue></Integer>"
         "<Integer Name=\"G\"><ImposedAccessMode>RO</ImposedAccessMode><pValue>RwReg</pValue></Integer>"
         "<Integer Name=\"H\"><pValue>RoReg</pValue></Integer>");
    EXPECT_EQ(Mode("F"), RW);
    // The flags are flipped from the weakest to the strongest and not set back, which shows the
    // order of precedence: with Lock at 1 the answer is RO, with Avail at 0 as well it is NA in
    // spite of the lock, and with Impl at 0 it is NI in spite of both.
    Int("Lock")->SetValue(1);
    EXPECT_EQ(Mode("F"), RO);
    Int("Avail")->SetValue(0);
    EXPECT_EQ(Mode("F"), NA);
    Int("Impl")->SetValue(0);
    EXPECT_EQ(Mode("F"), NI);
    EXPECT_EQ(Mode("G"), RO);
    EXPECT_EQ(Mode("H"), RO);
    // RwReg allows reading and writing by itself, so the RO and then the NA seen below can only
    // come from the port. The map is connected anew after each change of the port's mode, before
    // the node is asked again.
    port.mode = RO;
    ASSERT_TRUE(map._Connect(&port, "Device"));
    EXPECT_EQ(Mode("RwReg"), RO);
    port.mode = NA;
    ASSERT_TRUE(map._Connect(&port, "Device"));
    EXPECT_EQ(Mode("RwReg"), NA);
    CNodePtr(map._GetNode("H"))->ImposeAccessMode(NA);
    EXPECT_EQ(Mode("H"), NA);
}

// What a node answers when its <pIsImplemented>, <pIsAvailable> or <pIsLocked>
// node cannot be read. A flag that cannot be read leaves the node unavailable,
// with two exceptions for <pIsImplemented>: a flag that is not implemented
// itself leaves the node not implemented, and a flag that is merely not
// available still tells its value.
TEST_F(NodeAccess, ConditionNodesThatCannotBeRead) {
    // One combination: the element that names the condition, the flag node it points to, and the
    // mode the node carrying the condition must then report.
    struct Row {
        const char* condition;
        const char* flag;
        EAccessMode expected;
    };
    // The digit in a flag's name is the value it holds. Among the flags that cannot be read it
    // matters in one place only: under pIsImplemented, Na1 gives NA but Na0 gives NI. The
    // write-only flags give the same mode for 1 and for 0, and so do the not implemented ones.
    const Row rows[] = {
        {"pIsImplemented", "Rw1", RW}, {"pIsImplemented", "Rw0", NI}, {"pIsImplemented", "Wo1", NA},
        {"pIsImplemented", "Wo0", NA}, {"pIsImplemented", "Na1", NA}, {"pIsImplemented", "Na0", NI},
        {"pIsImplemented", "Ni1", NI}, {"pIsImplemented", "Ni0", NI},
        {"pIsAvailable", "Rw1", RW},   {"pIsAvailable", "Rw0", NA},   {"pIsAvailable", "Wo1", NA},
        {"pIsAvailable", "Wo0", NA},   {"pIsAvailable", "Na1", NA},   {"pIsAvailable", "Na0", NA},
        {"pIsAvailable", "Ni1", NA},   {"pIsAvailable", "Ni0", NA},
        {"pIsLocked", "Rw1", RO},      {"pIsLocked", "Rw0", RW},      {"pIsLocked", "Wo1", NA},
        {"pIsLocked", "Wo0", NA},      {"pIsLocked", "Na1", NA},      {"pIsLocked", "Na0", NA},
        {"pIsLocked", "Ni1", NA},      {"pIsLocked", "Ni0", NA},
    };
    // Flags holding 1 and 0: readable, write-only registers, not available
    // and not implemented.
    const std::string flags = IntReg("Wo1", 0, "", "WO") + IntReg("Wo0", 4, "", "WO") +
                              "<Integer Name=\"Zero\"><Value>0</Value></Integer>"
                              "<Integer Name=\"Rw1\"><Value>1</Value></Integer>"
                              "<Integer Name=\"Rw0\"><Value>0</Value></Integer>"
                              "<Integer Name=\"Na1\"><pIsAvailable>Zero</pIsAvailable><Value>1</Value></Integer>"
                              "<Integer Name=\"Na0\"><pIsAvailable>Zero</pIsAvailable><Value>0</Value></Integer>"
                              "<Integer Name=\"Ni1\"><pIsImplemented>Zero</pIsImplemented><Value>1</Value></Integer>"
                              "<Integer Name=\"Ni0\"><pIsImplemented>Zero</pIsImplemented><Value>0</Value></Integer>";
    // Each row gets a port and a map of its own, so no cached value or mode carries over from the
    // row before.
    for (const Row& row : rows) {
        vn_test::MemoryPort rowPort;
        // Wo1 is the register at address 0 and its low byte comes first, so this makes it hold 1.
        // Wo0 at address 4 keeps the zero the memory starts with.
        rowPort.memory[0] = 1;
        CNodeMapRef rowMap("Device");
        const std::string tag = row.condition;
        // F has a literal value and no register, so it would be RW but for the single condition
        // spliced in here.
        rowMap._LoadXMLFromString(Description(flags + "<Integer Name=\"F\"><" + tag + ">" + row.flag + "</" + tag +
                                              "><Value>5</Value></Integer>"));
        ASSERT_TRUE(rowMap._Connect(&rowPort, "Device"));
        EXPECT_EQ(CNodePtr(rowMap._GetNode("F"))->GetAccessMode(), row.expected) << tag << " -> " << row.flag;
    }
}

TEST_F(NodeAccess, VerifiedWritesCheckAccessAndRangeUnverifiedWritesGoThrough) {
    Load(IntReg("R", 0) + IntReg("RoReg", 4, "", "RO") +
         "<Integer Name=\"A\"><pValue>R</pValue><Min>10</Min><Max>100</Max><Inc>5</Inc></Integer>"
         "<Integer Name=\"B\"><pValue>RoReg</pValue></Integer>");
    // The three refused values each break one rule only: 5 lies below the minimum though it is a
    // multiple of the step, 105 lies above the maximum though it is on the step, and 12 is within
    // the limits but not among 10, 15, 20 and so on.
    CIntegerPtr a = Int("A");
    EXPECT_THROW(a->SetValue(5), GenICam::OutOfRangeException);
    EXPECT_THROW(a->SetValue(105), GenICam::OutOfRangeException);
    EXPECT_THROW(a->SetValue(12), GenICam::OutOfRangeException);
    // Verification comes before the transfer, so the port has not seen any of the refused values.
    EXPECT_EQ(port.writes, 0);
    a->SetValue(15);
    EXPECT_EQ(a->GetValue(), 15);
    // The second argument switches verification off: 3 is below the minimum and off the step, yet
    // it reaches the register.
    a->SetValue(3, false);
    EXPECT_EQ(port.memory[0], 3);
    EXPECT_THROW(Int("B")->SetValue(7), GenICam::AccessException);
    // The same holds for the access mode: the write that was just refused on a read-only register
    // now arrives at address 4.
    Int("B")->SetValue(7, false);
    EXPECT_EQ(port.memory[4], 7);
}

// Without a port there is nowhere to send the value, so switching verification off does not help
// here as it does for a read-only register on a connected port.
TEST_F(NodeAccess, UnconnectedPortRefusesEvenUnverifiedWrites) {
    map._LoadXMLFromString(Description(IntReg("R", 0)));
    EXPECT_EQ(Mode("R"), NA);
    EXPECT_THROW(Int("R")->SetValue(1, false), GenICam::AccessException);
    // A port name the description does not have is reported by the return value, not by an
    // exception.
    EXPECT_FALSE(map._Connect(&port, "NoSuchPort"));
}

// Compares the port's read counter before and after a read to tell whether a value came from the
// cache or from the register.
TEST_F(NodeAccess, CachingFollowsTheRegistersCachableMode) {
    Load(IntReg("Cached", 0) + IntReg("Uncached", 4, "", "RW", "NoCache") +
         IntReg("Around", 8, "", "RW", "WriteAround") +
         "<Integer Name=\"OverCached\"><pValue>Cached</pValue></Integer>");
    CIntegerPtr cached = Int("OverCached");
    cached->SetValue(5);
    // Taken after the write, so an unchanged counter below shows that the write itself left the
    // value in the cache and that no first read was needed to fill it.
    int reads = port.reads;
    EXPECT_EQ(cached->GetValue(), 5);
    EXPECT_EQ(port.reads, reads);
    EXPECT_TRUE(cached->IsValueCacheValid());
    port.memory[0] = 9;  // the device changed behind our back
    EXPECT_EQ(cached->GetValue(), 5);
    // The second argument makes the read pass over the cache, so the 9 placed in memory shows up
    // at last.
    EXPECT_EQ(cached->GetValue(false, true), 9);
    // The register is invalidated, not the node over it. That node must drop its value too, or the
    // read below would still answer 9 instead of 11.
    CNodePtr(map._GetNode("Cached"))->InvalidateNode();
    port.memory[0] = 11;
    EXPECT_EQ(cached->GetValue(), 11);

    reads = port.reads;
    Int("Uncached")->GetValue();
    Int("Uncached")->GetValue();
    EXPECT_EQ(port.reads, reads + 2);
    EXPECT_EQ(CNodePtr(map._GetNode("Uncached"))->GetCachingMode(), NoCache);

    // A write-around register does not keep what is written, so the first read afterwards costs
    // one transfer, where the register cached by default cost none.
    Int("Around")->SetValue(4);
    reads = port.reads;
    EXPECT_EQ(Int("Around")->GetValue(), 4);
    EXPECT_EQ(port.reads, reads + 1);
}

// Several nodes each own a few bits of one register, so writing one of them has to fetch the
// register and put back the bits of the others unchanged.
TEST_F(NodeAccess, MaskedRegistersShareTheirRegisterWithoutLosingBits) {
    Load(
        "<StructReg Comment=\"Control\"><Address>0x10</Address><Length>4</Length><AccessMode>RW</AccessMode>"
        "<pPort>Device</pPort><Endianess>BigEndian</Endianess>"
        "<StructEntry Name=\"Enable\"><Bit>31</Bit></StructEntry>"
        "<StructEntry Name=\"Mode\"><LSB>27</LSB><MSB>24</MSB></StructEntry>"
        "<StructEntry Name=\"Offset\"><LSB>7</LSB><MSB>0</MSB><Sign>Signed</Sign></StructEntry></StructReg>"
        "<MaskedIntReg Name=\"Low\"><Address>0x20</Address><Length>2</Length><AccessMode>RW</AccessMode>"
        "<pPort>Device</pPort><LSB>0</LSB><MSB>3</MSB></MaskedIntReg>");
    // In this 32-bit register bit 31 is the lowest bit, so bit n has the weight 2 to the power 31
    // - n. Enable gives 0x1, Mode at bits 24 to 27 gives 0xA shifted by 4, that is 0xA0, and
    // Offset at bits 0 to 7 fills the top byte with 0xFF. Together they make 0xFF0000A1.
    Int("Enable")->SetValue(1);
    Int("Mode")->SetValue(0xA);
    Int("Offset")->SetValue(-1);
    // Big-endian bit numbers count from the register's most significant bit.
    EXPECT_EQ(port.Get32BE(0x10), 0xFF0000A1u);
    EXPECT_EQ(Int("Offset")->GetValue(), -1);
    // Limits follow from the width and sign of the field: eight signed bits start at -128, and the
    // four unsigned bits of Mode end at 15. A 16 would need a fifth bit, which belongs to no part
    // of Mode.
    EXPECT_EQ(Int("Offset")->GetMin(), -128);
    EXPECT_EQ(Int("Mode")->GetValue(), 0xA);
    EXPECT_EQ(Int("Mode")->GetMax(), 15);
    EXPECT_THROW(Int("Mode")->SetValue(16), GenICam::OutOfRangeException);
    // Low is little-endian and counts bits from the lowest, so it owns the lower half of this
    // byte. The upper half is set directly in memory and must survive the write: 0xF0 becomes
    // 0xF5.
    port.memory[0x20] = 0xF0;
    Int("Low")->SetValue(5);
    EXPECT_EQ(port.memory[0x20], 0xF5);
}

// Properties come back as text, so the command value is compared with "5" and not with a number.
TEST_F(NodeAccess, PropertiesAsWrittenInTheDescription) {
    Load(IntReg("CmdReg", 0) +
         "<Command Name=\"Cmd\"><Extension> <VORN>{\"a\": \"&lt;b&gt;\"}</VORN></Extension>"
         "<pValue>CmdReg</pValue><CommandValue>5</CommandValue></Command>"
         "<FloatReg Name=\"FR\"><Address>8</Address><Length>8</Length><AccessMode>RW</AccessMode>"
         "<pPort>Device</pPort><Endianess>BigEndian</Endianess></FloatReg>");
    CNodePtr cmd = map._GetNode("Cmd");
    gcstring value, attribute;
    ASSERT_TRUE(cmd->GetProperty("pValue", value, attribute));
    EXPECT_EQ(value, "CmdReg");
    ASSERT_TRUE(cmd->GetProperty("CommandValue", value, attribute));
    EXPECT_EQ(value, "5");
    ASSERT_TRUE(cmd->GetProperty("Extension", value, attribute));
    // The content of the extension is kept as markup with its leading space, but the entities
    // inside the text are resolved to plain angle brackets.
    EXPECT_EQ(value, " <VORN>{\"a\": \"<b>\"}</VORN>");
    // A property the node's own description does not give is reported as false; it is not looked
    // up in CmdReg, the register behind the command.
    EXPECT_FALSE(cmd->GetProperty("Endianess", value, attribute));
    ASSERT_TRUE(CNodePtr(map._GetNode("FR"))->GetProperty("Endianess", value, attribute));
    EXPECT_EQ(value, "BigEndian");
}

TEST_F(NodeAccess, NullPointersRaiseOnUse) {
    Load("<Integer Name=\"A\"><Value>1</Value></Integer>");
    // Asking an Integer node for the float interface raises nothing by itself. It leaves an empty
    // pointer, and the error comes with the first use.
    CFloatPtr notAFloat = map._GetNode("A");
    EXPECT_FALSE(notAFloat.IsValid());
    try {
        notAFloat->GetValue();
        // Reached only if the call above did not throw, which would otherwise let the test pass
        // without looking at the text.
        FAIL();
    } catch (const GenICam::LogicalErrorException& e) {
        EXPECT_STREQ(e.GetDescription(), "NULL pointer dereferenced");
    }
    EXPECT_EQ(map._GetNode("Missing"), nullptr);
    // The helper functions accept an empty pointer and answer false, so callers need no null check
    // of their own before asking.
    EXPECT_FALSE(IsReadable(notAFloat));
    EXPECT_FALSE(IsWritable(CIntegerPtr(map._GetNode("Missing"))));
    EXPECT_TRUE(IsWritable(CIntegerPtr(map._GetNode("A"))));
    EXPECT_TRUE(IsImplemented(map._GetNode("A")));
}

TEST_F(NodeAccess, ValueKindsReadAndWrite) {
    Load(IntReg("BoolReg", 0) + IntReg("EnumReg", 4) + IntReg("Raw", 8) +
         "<Boolean Name=\"B\"><pValue>BoolReg</pValue><OnValue>3</OnValue><OffValue>2</OffValue></Boolean>"
         "<Integer Name=\"Avail\"><Value>1</Value></Integer>"
         "<Enumeration Name=\"E\"><EnumEntry Name=\"One\"><Value>1</Value></EnumEntry>"
         "<EnumEntry Name=\"Two\"><pIsAvailable>Avail</pIsAvailable><Value>2</Value></EnumEntry>"
         "<pValue>EnumReg</pValue></Enumeration>"
         "<String Name=\"S\"><Value>hello</Value></String>"
         "<StringReg Name=\"SR\"><Address>0x40</Address><Length>4</Length><AccessMode>RW</AccessMode>"
         "<pPort>Device</pPort></StringReg>"
         "<Register Name=\"Reg\"><Address>8</Address><Length>4</Length><AccessMode>RW</AccessMode>"
         "<pPort>Device</pPort></Register>"
         "<Integer Name=\"Copied\"><Value>0</Value><pValueCopy>Raw</pValueCopy></Integer>");
    CBooleanPtr b = map._GetNode("B");
    // True is written as the node's OnValue, 3, not as 1.
    b->SetValue(true);
    EXPECT_EQ(port.memory[0], 3);
    EXPECT_TRUE(b->GetValue());
    // 7 is neither the OnValue 3 nor the OffValue 2, so it has no truth value. The read must pass
    // over the cache, which could still answer from the write of true.
    port.memory[0] = 7;
    EXPECT_THROW(b->GetValue(false, true), GenICam::LogicalErrorException);

    CEnumerationPtr e = map._GetNode("E");
    e->FromString("Two");
    EXPECT_EQ(e->GetIntValue(), 2);
    // From here on entry Two exists but is unavailable. It drops out of the list of symbolics, and
    // choosing its value 2 is an access error, while 3 and "Three" match no entry at all and are
    // invalid arguments.
    Int("Avail")->SetValue(0);
    StringList_t symbolics;
    e->GetSymbolics(symbolics);
    EXPECT_EQ(symbolics, StringList_t{"One"});
    EXPECT_THROW(e->SetIntValue(2), GenICam::AccessException);
    EXPECT_THROW(e->SetIntValue(3), GenICam::InvalidArgumentException);
    EXPECT_THROW(e->FromString("Three"), GenICam::InvalidArgumentException);
    EXPECT_EQ(CEnumEntryPtr(e->GetEntryByName("One"))->GetValue(), 1);

    CStringPtr s = map._GetNode("S");
    EXPECT_EQ(s->GetValue(), "hello");
    CStringPtr sr = map._GetNode("SR");
    sr->SetValue("abc");
    EXPECT_EQ(sr->GetValue(), "abc");
    // Five characters do not fit the four-byte register. The length is checked even with
    // verification off, and the read past the cache shows that nothing was written.
    EXPECT_THROW(sr->SetValue("abcde", false), GenICam::OutOfRangeException);
    EXPECT_EQ(sr->GetValue(false, true), "abc");

    // Copied stores a literal value and passes each write on to Raw, its copy target. Reg covers
    // the same four bytes at address 8, so the 0x42 can be seen there, low byte first.
    Int("Copied")->SetValue(0x42);
    CRegisterPtr reg = map._GetNode("Reg");
    uint8_t bytes[4] = {};
    reg->Get(bytes, 4);
    EXPECT_EQ(bytes[0], 0x42);
    EXPECT_EQ(reg->GetAddress(), 8);
    // A buffer shorter than the register is refused rather than filled in part.
    EXPECT_THROW(reg->Get(bytes, 3), GenICam::InvalidArgumentException);
    // Hex text for a register is a row of bytes in address order, not a number: 01 goes to address
    // 8 and 04 to address 11. Stored as a little-endian integer, the same digits would leave 1 at
    // address 11.
    reg->FromString("0x01020304");
    EXPECT_EQ(port.memory[11], 4);
}

TEST_F(NodeAccess, IndexedAddressesAndValuesFollowTheirSelector) {
    Load(
        "<Integer Name=\"Sel\"><Value>0</Value><Min>0</Min><Max>3</Max><pSelected>Gain</pSelected>"
        "<pSelected>Limit</pSelected></Integer>"
        "<IntReg Name=\"GainReg\"><Address>0x100</Address><pIndex Offset=\"4\">Sel</pIndex><Length>4</Length>"
        "<AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>"
        "<Integer Name=\"Gain\"><pValue>GainReg</pValue></Integer>"
        "<Integer Name=\"Limit\"><pIndex>Sel</pIndex><ValueIndexed Index=\"1\">50</ValueIndexed>"
        "<ValueDefault>10</ValueDefault></Integer>");
    // The index is multiplied by its offset and added to the base address: 0x100 + 2 * 4 = 0x108.
    Int("Sel")->SetValue(2);
    Int("Gain")->SetValue(7);
    EXPECT_EQ(port.memory[0x108], 7);
    // Index 2 has no value of its own in Limit, so the default applies; index 1 has one, 50.
    EXPECT_EQ(Int("Limit")->GetValue(), 10);
    // Moving the selector moves GainReg to 0x104, which still holds 0. A cached 7 from the former
    // address must not survive the change.
    Int("Sel")->SetValue(1);
    EXPECT_EQ(Int("Gain")->GetValue(), 0);
    EXPECT_EQ(Int("Limit")->GetValue(), 50);
    FeatureList_t selected, selecting;
    CSelectorPtr(map._GetNode("Sel"))->GetSelectedFeatures(selected);
    // Only Sel declares the relation. The way back from Gain to Sel is derived from it, and it
    // does not make Gain a selector.
    CSelectorPtr(map._GetNode("Gain"))->GetSelectingFeatures(selecting);
    ASSERT_EQ(selected.size(), 2u);
    ASSERT_EQ(selecting.size(), 1u);
    EXPECT_EQ(selecting[0]->GetNode()->GetName(), "Sel");
    EXPECT_TRUE(CSelectorPtr(map._GetNode("Sel"))->IsSelector());
    EXPECT_FALSE(CSelectorPtr(map._GetNode("Gain"))->IsSelector());
}

TEST_F(NodeAccess, ConvertersAndSwissKnivesComputeThroughTheirVariables) {
    Load(IntReg("ExposureReg", 0) +
         "<Integer Name=\"Factor\"><Value>10</Value></Integer>"
         "<Enumeration Name=\"Mode\"><EnumEntry Name=\"Slow\"><Value>4</Value></EnumEntry>"
         "<Value>4</Value></Enumeration>"
         "<Converter Name=\"Exposure\"><pVariable Name=\"F\">Factor</pVariable>"
         "<FormulaTo>FROM * F</FormulaTo><FormulaFrom>TO / F</FormulaFrom><pValue>ExposureReg</pValue>"
         "<Slope>Increasing</Slope></Converter>"
         "<IntConverter Name=\"Half\"><FormulaTo>FROM * 2</FormulaTo><FormulaFrom>TO / 2</FormulaFrom>"
         "<pValue>ExposureReg</pValue></IntConverter>"
         "<SwissKnife Name=\"Knife\"><pVariable Name=\"EXPO\">Exposure</pVariable><pVariable Name=\"M\">Mode"
         "</pVariable><Constant Name=\"C\">0.5</Constant><Expression Name=\"X\">EXPO + C</Expression>"
         "<Formula>X * M.Slow + EXPO.Max * 0</Formula></SwissKnife>");
    CFloatPtr exposure = map._GetNode("Exposure");
    // FROM is the converter's value on its way to the register: 2.5 * 10 = 25. Reading takes the
    // other formula, 25 / 10.
    exposure->SetValue(2.5);
    EXPECT_EQ(port.memory[0], 25);
    EXPECT_DOUBLE_EQ(exposure->GetValue(), 2.5);
    // An integer converter divides whole numbers, so 25 / 2 gives 12.
    EXPECT_EQ(CIntegerPtr(map._GetNode("Half"))->GetValue(), 12);
    // The register's limit passes through the same formula as its value; the increasing slope
    // keeps the maximum a maximum.
    EXPECT_DOUBLE_EQ(exposure->GetMax(), 0xFFFFFFFF / 10.0);
    // X is 2.5 + 0.5 = 3 and M.Slow is the value of that entry, 4, which makes 12. The term with
    // EXPO.Max adds nothing but has to be resolved all the same.
    EXPECT_DOUBLE_EQ(CFloatPtr(map._GetNode("Knife"))->GetValue(), (2.5 + 0.5) * 4);
    EXPECT_EQ(CNodePtr(map._GetNode("Knife"))->GetAccessMode(), RO);
}

TEST_F(NodeAccess, NamesOfTheNodeWinOverBuiltInConstants) {
    Load(
        "<Integer Name=\"Three\"><Value>3</Value></Integer>"
        "<IntSwissKnife Name=\"K\"><pVariable Name=\"E\">Three</pVariable><Constant Name=\"PI\">4</Constant>"
        "<Formula>E * PI + 1E1</Formula></IntSwissKnife>"
        "<SwissKnife Name=\"Builtin\"><Formula>E</Formula></SwissKnife>");
    // E is the variable with value 3 and PI the node's constant 4, so the product is 12. In 1E1
    // the letter belongs to the number 10 and must not be taken for the variable.
    EXPECT_EQ(Int("K")->GetValue(), 3 * 4 + 10);
    EXPECT_NEAR(CFloatPtr(map._GetNode("Builtin"))->GetValue(), 2.718281828, 1e-9);
}

}  // namespace
}  // namespace NodeAccess_test
