// Sequence steps, scripted register reflectors, trigger-bound sequences and
// the board's scripted-reflector lock, on the simulated demo grabber.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ChildTest.h"
#include "Description.h"
#include "FGLibTestSupport.h"
#include "VNEmbeddedPythonLeaks.h"
#include "VNFGLib.h"
#include "core/LibrarySettings.h"
#include "device/VNFG_Device.h"
#include "grabber/GrabberOpen.h"
#include "parameters/DeviceXmlParameterReflector.h"
#include "parameters/ParameterExtensions.h"
#include "parameters/VN_NODES.h"
#include "parameters/VN_NodeContext.h"
#include "ports/VN_GenApi_Transport_Abstract.h"
#include "records/GrabberTable.h"
#include "sequences/ScriptedAddressReflector.h"
#include "sequences/ScriptedReflectorLock.h"
#include "sequences/SequenceLoader.h"
#include "sequences/SequenceSteps.h"

namespace Sequences_test {
namespace {

using namespace FGLibTest;

// A parse failure is recorded against the running test together with the text, but it doesn't stop
// the test: the function still returns whatever value the reader left. Steps built from malformed
// JSON therefore show up as a failure here first and as wrong counts later.
Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

// One grabber is opened for the whole suite, so board registers, variables and node contexts keep
// what earlier tests put there. That is why tests set a register to a known value before they
// check that a sequence changed it or left it alone.
class Sequences : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 0);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "Serialize.ScriptedAddressReflector.ReadWriteMutex", 7);
        unsigned ids[8] = {};
        // A fatal assertion here leaves the function before the open. s_handle then keeps its
        // initial 0, a value that SetUp refuses.
        ASSERT_GE(VNFG_Scan(ids, 8), 1);
        s_handle = VNFG_OpenEx(0, nullptr);
    }
    static void TearDownTestSuite() {
        EXPECT_EQ(VNFG_Close(s_handle), FGSTATUS_OK);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 1);
    }
    // The helpers mix two ways to reach the grabber: Board and SetBoard go through s_handle, while
    // record() takes entry 0 of FG_HANDLES. Both have to mean the same grabber, so a test doesn't
    // start with any handle but 0x10000.
    void SetUp() override { ASSERT_EQ(s_handle, 0x10000u); }

    static FG_HANDLE_INFO& record() { return FG_HANDLES[0]; }
    // Uses EXPECT because a function that returns a value can't hold a fatal assertion. After a
    // failed read the caller gets the word as it stands, which starts at 0, and the failure is
    // already on record.
    static uint32_t Board(uint64_t address) {
        uint32_t word = 0;
        EXPECT_EQ(VNFG_DeviceDirectHardwareRead(s_handle, address, reinterpret_cast<uint8_t*>(&word), 4), FGSTATUS_OK);
        return word;
    }
    // The fatal assertion ends this helper alone; the calling test runs on after a failed write.
    static void SetBoard(uint64_t address, uint32_t word) {
        ASSERT_EQ(VNFG_DeviceDirectHardwareWrite(s_handle, address, reinterpret_cast<uint8_t*>(&word), 4), FGSTATUS_OK);
    }
    // The pointer is borrowed, since get() passes on no ownership. Reflectors built on it have to
    // be gone before the device gives up its transport.
    static IVirtualVariables* Variables() { return record().device->RegistersTransport().get(); }

    static FGHANDLE s_handle;
    // googletest makes a new fixture object for each test, so each test has its own lock.
    // Reflectors take its address, and as a member it outlives those that are local to a test
    // body.
    ScriptedReflectorLock lock{3, "unused"};
};
FGHANDLE Sequences::s_handle = 0;

TEST_F(Sequences, AReadSequenceWritesAVariableToOneRegisterAndReadsAnother) {
    (*Variables())["Shadow"].value = 0x1234;
    SetBoard(0x200024, 0xCAFE);
    ScriptedAddressReflector reflector(s_handle, Variables(), record().nodes.InitNodeContext("x"), &lock);
    // The second step's address is the logical hardware-space form of 0x200024.
    reflector.AddReadSequenceStep(ParseJson(R"([{"address": "0x200020", "value": "Shadow"},
        {"address": 5, "operation": "read"},
        {"address": "0xA0200024", "operation": "read"}])"));
    // Three entries give two steps. The entry whose address is the bare number 5 makes none, and
    // its neighbours are still built.
    ASSERT_EQ(reflector.ReadStepCount(), 2u);
    uint32_t word = 0;
    // The address 0x9000 appears in no step. What the caller receives is set by the sequence: the
    // first step sends 0x1234 from Shadow to 0x200020, and the reading step fills the word with
    // 0xCAFE from 0x200024.
    ASSERT_EQ(reflector.ReflectRead(&word, 0x9000, 4), FGSTATUS_OK);
    EXPECT_EQ(Board(0x200020), 0x1234u);
    EXPECT_EQ(word, 0xCAFEu);
}

TEST_F(Sequences, AReadingStepStopsAWriteSequenceAfterTheStepsBeforeIt) {
    ScriptedAddressReflector reflector(s_handle, Variables(), record().nodes.InitNodeContext("x"), &lock);
    // An entry without a value passes on the word being written, and an address such as Latch
    // names a variable instead of a register. So 0x77 goes to Latch, then to 0x200028, and the
    // third entry stops the run before 0x20002C.
    reflector.AddWriteSequenceStep(ParseJson(R"([{"address": "Latch"}, {"address": "0x200028"},
        {"address": "Latch", "operation": "read"}, {"address": "0x20002C"}])"));
    // Cleared because the board keeps its registers between tests; a leftover value would look as
    // if the last step had run.
    SetBoard(0x20002C, 0);
    const uint32_t word = 0x77;
    EXPECT_EQ(reflector.ReflectWrite(&word, 0x9000, 4), FGSTATUS_OPERATION_BLOCKED);
    EXPECT_EQ((*Variables())["Latch"].value, 0x77u);
    EXPECT_EQ(Board(0x200028), 0x77u);
    EXPECT_EQ(Board(0x20002C), 0u);
    // The reading variable step serves a read sequence.
    reflector.AddReadSequenceStep(ParseJson(R"([{"address": "Latch", "operation": "read"}])"));
    uint32_t read = 0;
    // Nothing was rolled back when the write sequence was blocked, so Latch still holds 0x77 and
    // this read delivers it.
    EXPECT_EQ(reflector.ReflectRead(&read, 0x9000, 4), FGSTATUS_OK);
    EXPECT_EQ(read, 0x77u);
}

TEST_F(Sequences, TriggerStepsAreBuiltByTheirFirstMemberAndBadOnesSkipped) {
    DeviceXmlParameterReflector reflector("CameraDiscoveryDelay", false, Json::Value(16));
    const Json::Value name("CameraDiscoveryDelay");
    EXPECT_FALSE(InitializeSequence(ParseJson(R"([{"parameter": 5}])"), name, record(), &reflector));
    // Covers the refusals in one array: script names that hold a path or nothing, a call name that
    // isn't a string, an entry with no known member and an entry that isn't an object. With no
    // step left to build, the result is false.
    EXPECT_FALSE(InitializeSequence(ParseJson(R"([{"execute": "../x.py"}, {"execute": "a/x.py"}, {"execute": ""},
        {"VNHW_Call": 3}, {"other": 1}, 4])"),
                                    name, record(), &reflector));
    EXPECT_EQ(reflector.StepCount(), 0u);
    // The first entry has both an address and an execute member. Four entries giving four steps
    // show that such an entry makes one step, not one for each member.
    EXPECT_TRUE(InitializeSequence(ParseJson(R"([{"address": "0x200030", "execute": "x.py", "value": 9},
        {"execute": "x.py"}, {"VNHW_Call": "BarWatchAdd"}, {"parameter": "DeviceUserIDWrite"}])"),
                                   name, record(), &reflector));
    EXPECT_EQ(reflector.StepCount(), 4u);
}

TEST_F(Sequences, MalformedHexadecimalTextMakesNoStep) {
    DeviceXmlParameterReflector trigger("CameraDiscoveryDelay", false, Json::Value(16));
    ScriptedAddressReflector reflector(s_handle, Variables(), record().nodes.InitNodeContext("x"), &lock);
    // The whole text has to be a number. "0x" has no digits, "0x12zz" isn't cut down to 0x12, and
    // the blank at the end of "0x200030 " isn't dropped.
    for (const char* text : {"0x", "0x12zz", "0x200030 ", "zz", ""}) {
        const std::string address = std::string(R"([{"address": ")") + text + R"("}])";
        EXPECT_FALSE(InitializeSequence(ParseJson(address), Json::Value("CameraDiscoveryDelay"), record(), &trigger))
            << text;
        // The address is good this time, so the value alone decides. An entry with one bad half
        // makes no step at all, which keeps a misread number from being written to the register.
        const std::string value = std::string(R"([{"address": "0x200030", "value": ")") + text + R"("}])";
        EXPECT_FALSE(InitializeSequence(ParseJson(value), Json::Value("CameraDiscoveryDelay"), record(), &trigger))
            << text;
    }
    // The third entry is the good one. The last has the same address but a malformed value, so the
    // count stays at 1.
    reflector.AddWriteSequenceStep(ParseJson(R"([{"address": "0x"}, {"address": "0x12zz"}, {"address": "0x200030"},
        {"address": "0x200030", "value": "0xq"}])"));
    EXPECT_EQ(reflector.WriteStepCount(), 1u) << "only the well-formed step";
    EXPECT_EQ(trigger.StepCount(), 0u);
}

// The status of the failing step becomes the result of the whole read, and the steps after it are
// not run.
TEST_F(Sequences, AFailedHardwareReadEndsItsSequence) {
    ScriptedAddressReflector reflector(s_handle, Variables(), record().nodes.InitNodeContext("x"), &lock);
    // Beyond the simulated board's BAR 0, then a readable register.
    reflector.AddReadSequenceStep(ParseJson(R"([{"address": "0x1FFFFFF0", "operation": "read"},
        {"address": "0x200024", "operation": "read"}])"));
    ASSERT_EQ(reflector.ReadStepCount(), 2u);
    SetBoard(0x200024, 0xCAFE);
    // A marker that neither step would deliver. If the second step ran, the word would be 0xCAFE;
    // any other change would mean that the failed read had written to the caller's buffer.
    uint32_t word = 0x5555;
    EXPECT_EQ(reflector.ReflectRead(&word, 0x9000, 4), FGSTATUS_HARDWARE_ERROR);
    EXPECT_EQ(word, 0x5555u) << "the second step did not run";
}

TEST_F(Sequences, ScriptsAreNamedByAPlainFileNameBesideTheLibrary) {
    SequenceStep_Script step(SequenceStep::ParameterChange, Json::Value("X"), s_handle);
    // A name that holds a slash, or that is just "..", could lead out of the library's folder. The
    // same step object is used for the whole list, so the empty path after each try also shows
    // that no refused name is kept.
    for (const char* refused : {"", "../x.py", "a/x.py", "/x.py", ".."}) {
        EXPECT_FALSE(step.SetScriptName(refused)) << refused;
        EXPECT_TRUE(step.ScriptPath().empty());
    }
    // Five refusals before this don't spoil the step; it still accepts a good name.
    ASSERT_TRUE(step.SetScriptName("x.py"));
    EXPECT_EQ(step.ScriptPath(), GrabberLibraryFolder() + "/x.py");
    // The path is absolute, so finding the script doesn't depend on the working directory of the
    // process.
    EXPECT_EQ(step.ScriptPath()[0], '/');
}

// The embedded-Python library beside the grabber library runs the script
// steps of a triggered sequence; a refused name makes no step.
TEST_F(Sequences, AScriptStepRunsItsScriptBesideTheLibrary) {
    // The process id keeps test runs that share the library folder from overwriting or deleting
    // each other's script.
    const std::string name = "sequences_test_" + std::to_string(getpid()) + ".py";
    const std::string path = GrabberLibraryFolder() + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before anything can run it. The script adds 1 to the trigger's value, so the 22 checked
    // below proves both that it ran and that it was given the 21.
    std::ofstream(path) << "vndevice.RegisterWrite(0x200038, vntrigger.value + 1)\n";
    VN_NodeContext& context = record().nodes.InitNodeContext("CameraDiscoveryDelay");
    // The test doesn't take this sequence off the shared node again. Tests on this feature
    // therefore need trigger values of their own: 21 here, 16 in the hexadecimal test.
    InitializeTriggerAndSequence(ParseJson(R"({"value": 21})"),
                                 ParseJson(R"([{"execute": "../x.py"}, {"execute": ")" + name + R"("}])"), record(),
                                 &context);
    SetBoard(0x200038, 0);
    // The script file is deleted as soon as this call returns, so the test relies on the sequence
    // running inside the call.
    ASSERT_EQ(VNFG_SetGrabberValueInt(s_handle, "CameraDiscoveryDelay", 21), FGSTATUS_OK);
    unlink(path.c_str());
    EXPECT_EQ(Board(0x200038), 22u);
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so this lookup
    // can't cause the load that it checks. A handle it does return counts as one more reference,
    // which dlclose gives back.
    void* library = dlopen((GrabberLibraryFolder() + "/libVNEmbPy.so").c_str(), RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_NE(library, nullptr) << "loaded from the grabber library's folder";
    if (library != nullptr) dlclose(library);
}

TEST_F(Sequences, AHexadecimalTriggerValueTriggersOnItsNumber) {
    VN_NodeContext& context = record().nodes.InitNodeContext("CameraDiscoveryDelay");
    const std::size_t before = context.reflectors.size();
    InitializeTriggerAndSequence(ParseJson(R"({"value": "0x10"})"),
                                 ParseJson(R"([{"address": "0x200034", "value": "0x5A"}])"), record(), &context);
    // A trigger with its sequence adds exactly one reflector to the node's context.
    ASSERT_EQ(context.reflectors.size(), before + 1);
    SetBoard(0x200034, 0);
    // The value 15 lies just below the trigger and must leave the register at 0. The next set uses
    // 16, the number that "0x10" stands for, and writes 0x5A; reading the text as decimal 10 would
    // miss it.
    ASSERT_EQ(VNFG_SetGrabberValueInt(s_handle, "CameraDiscoveryDelay", 15), FGSTATUS_OK);
    EXPECT_EQ(Board(0x200034), 0u);
    ASSERT_EQ(VNFG_SetGrabberValueInt(s_handle, "CameraDiscoveryDelay", 16), FGSTATUS_OK);
    EXPECT_EQ(Board(0x200034), 0x5Au);
}

TEST_F(Sequences, BoundSequencesSkipWhatTheyCannotBind) {
    // An object in place of the outer array is refused as a whole. A bad entry inside an array, as
    // in the next call, is passed over and the result is still OK.
    EXPECT_EQ(InitializeBoundSequences(0, 255, ParseJson(R"({"a": 1})")), FGSTATUS_WRONG_PARAMETER_TYPE);
    VN_NodeContext& context = record().nodes.InitNodeContext("SegmentsPerBuffer");
    const std::size_t before = context.reflectors.size();
    // Of the four entries, the first isn't an object, the second has a number as its trigger and
    // the third names a feature that doesn't exist. The last one binds, hence the single new
    // reflector.
    EXPECT_EQ(InitializeBoundSequences(0, 255, ParseJson(R"([1, {"Trigger": 1, "Sequence": []},
        {"Trigger": {"parameter": "NoSuchFeature"}, "Sequence": [{"parameter": "DeviceUserIDWrite"}]},
        {"Trigger": {"parameter": "SegmentsPerBuffer"}, "Sequence": [{"parameter": "DeviceUserIDWrite"}]}])")),
              FGSTATUS_OK);
    EXPECT_EQ(context.reflectors.size(), before + 1);
}

// Accesses of 1 to 3 bytes move only their bytes (each buffer is exactly as
// long as its access): a read gets the register's or variable's first bytes,
// a write gives them the word of its bytes.
TEST_F(Sequences, AccessesShorterThanAWordMoveOnlyTheirBytes) {
    SetBoard(0x200020, 0xA1B2C3D4);
    (*Variables())["Narrow"].value = 0x11223344;
    ScriptedAddressReflector board(s_handle, Variables(), record().nodes.InitNodeContext("x"), &lock);
    board.AddReadSequenceStep(ParseJson(R"([{"address": "0xA0200020", "operation": "read"}])"));
    // One write runs both steps, so the loop can compare the register and the variable against the
    // same expected word.
    board.AddWriteSequenceStep(ParseJson(R"([{"address": "0x200028"}, {"address": "Narrow"}])"));
    ScriptedAddressReflector variable(s_handle, Variables(), record().nodes.InitNodeContext("y"), &lock);
    variable.AddReadSequenceStep(ParseJson(R"([{"address": "Narrow", "operation": "read"}])"));
    // These are the bytes of 0xA1B2C3D4 from the lowest up, as little-endian memory holds them. A
    // read of 2 bytes has to give D4 C3.
    const uint8_t registerBytes[4] = {0xD4, 0xC3, 0xB2, 0xA1};
    // Indexed by the access length; entry 0 is never used. Bytes that the caller doesn't supply
    // become zero instead of keeping their old content: a 1-byte write turns Narrow from
    // 0x11223344 into 0x5A, not 0x1122335A.
    const uint32_t written[4] = {0, 0x5A, 0x5A5A, 0x5A5A5A};
    for (long length : {1L, 2L, 3L}) {
        SCOPED_TRACE(testing::Message() << length << " bytes");
        std::vector<uint8_t> bytes(static_cast<std::size_t>(length));
        ASSERT_EQ(board.ReflectRead(bytes.data(), 0x9000, length), FGSTATUS_OK);
        EXPECT_EQ(bytes, std::vector<uint8_t>(registerBytes, registerBytes + length));
        const std::vector<uint8_t> fives(static_cast<std::size_t>(length), 0x5A);
        ASSERT_EQ(board.ReflectWrite(fives.data(), 0x9000, length), FGSTATUS_OK);
        EXPECT_EQ(Board(0x200028), written[length]);
        EXPECT_EQ((*Variables())["Narrow"].value, written[length]);
        // Another reflector reads back what the first one stored, because both work on the same
        // set of variables.
        ASSERT_EQ(variable.ReflectRead(bytes.data(), 0x9000, length), FGSTATUS_OK);
        EXPECT_EQ(bytes, fives);
    }
}

TEST_F(Sequences, AScriptedReflectorServesItsAddressOnTheGrabberPort) {
    VN_NodeContext& context = record().nodes.InitNodeContext("ScriptedFeature");
    // The port answers at hw_address, while the steps work on 0x200038. A write to 0xC0F00000
    // therefore has to appear in that other register.
    const Json::Value description = ParseJson(R"({"hw_address": "0xC0F00000",
        "ReadSequence": [{"address": "0x200038", "operation": "read"}],
        "WriteSequence": [{"address": "0x200038"}]})");
    ASSERT_EQ(record().device->InstallScriptedReflector(description, context), VN_RESULT_VNFGLibXml_OK);
    uint32_t word = 0x4321;
    uint32_t size = 4;
    ASSERT_EQ(VNFG_GrabberWriteReg(s_handle, 0xC0F00000, &word, &size), FGSTATUS_OK);
    EXPECT_EQ(Board(0x200038), 0x4321u);
    // Changed behind the reflector's back, so the read below must run its sequence; a remembered
    // 0x4321 would fail the check.
    SetBoard(0x200038, 0x99);
    ASSERT_EQ(VNFG_GrabberReadReg(s_handle, 0xC0F00000, &word, &size), FGSTATUS_OK);
    EXPECT_EQ(word, 0x99u);
    // A verified register address that differs refuses the reflector.
    VN_NodeContext& verified = record().nodes.InitNodeContext("VerifiedFeature");
    // The description below asks for 0xC0F00200. That doesn't match this 0xC0F00100, so the
    // install ends with INVALID_CONFIG.
    verified.verifiedAddress = 0xC0F00100;
    EXPECT_EQ(record().device->InstallScriptedReflector(ParseJson(R"({"hw_address": "0xC0F00200"})"), verified),
              VN_RESULT_VNFGLibXml_INVALID_CONFIG);
}

TEST_F(Sequences, AnExtensionFromTheFileInstallsOnceAndTheXmlOneWins) {
    VN_NodeContext& context = record().nodes.InitNodeContext("ExtendedFeature");
    context.descriptor.name = "ExtendedFeature";
    record().parameterExtensions = ParseJson(R"({"ExtendedFeature": {"ScriptedReflector":
        {"hw_address": "0xC0F00400", "WriteSequence": [{"address": "0x20003C"}]}}})");
    ASSERT_EQ(ProcessParameterJsonExtension(record(), context), VN_RESULT_VNFGLibXml_OK);
    EXPECT_NE(context.properties.flags & PARAMETER_PROPERTIES_EXTENSION_PROCESSED, 0u);
    // Processed once: a second walk installs nothing (the port would refuse
    // a second reflector at the address).
    ASSERT_EQ(ProcessParameterJsonExtension(record(), context), VN_RESULT_VNFGLibXml_OK);
    const uint32_t word = 0x66;
    uint32_t size = 4;
    ASSERT_EQ(VNFG_GrabberWriteReg(s_handle, 0xC0F00400, &word, &size), FGSTATUS_OK);
    EXPECT_EQ(Board(0x20003C), 0x66u);
    // The record is shared by the suite, so an entry left here would still be there for the tests
    // that follow.
    record().parameterExtensions = Json::Value();
}

// Runs in a child whose settings take the commands' extensions from the XML
// (read when the library loads): the open's flat pass over a node map binds a
// command's trigger and sequence, once, and executing the command runs it.
TEST_F(Sequences, DISABLED_AFlatPassBindsACommandsSequence) {
    // Stops the test at once if it is run by hand without the setting that FlatOpenPass prepares.
    ASSERT_EQ(VNFGLib_LoadSettings().getParameterProperties, 0x10u);
    // Executed on the node map itself, not through the library: a change
    // the trigger takes only when it reflects internal changes.
    const std::string extension = R"({"DeviceXmlParameterReflector":
        {"Trigger": {"value": 3, "ReflectInternalChanges": true},
        "Sequence": [{"address": "0x200034", "value": "0x5A"}]}})";
    VN_NODES nodes;
    nodes.primary.reset(new GenApi::CNodeMapRef("Device"));
    // Executing Fire writes its command value 3 to FireValue, and 3 is also the trigger's value.
    // Malformed has a number where the reflector's object belongs, so it must end up with no
    // reflector and must not stop the pass from binding Fire.
    nodes.primary->_LoadXMLFromString(vn_test::Description(
        "<Integer Name=\"FireValue\"><Value>0</Value></Integer>"
        "<Command Name=\"Fire\"><Extension><VORN>" + extension + "</VORN></Extension>"
        "<pValue>FireValue</pValue><CommandValue>3</CommandValue></Command>"
        "<Command Name=\"Malformed\"><Extension><VORN>{\"DeviceXmlParameterReflector\": 1}</VORN></Extension>"
        "<pValue>FireValue</pValue><CommandValue>4</CommandValue></Command>").c_str());
    // The pass runs twice over the same nodes. Without a guard against repeats, Fire would have
    // two reflectors and run its sequence twice.
    TraverseGrabberNodesFlat(record(), nodes);
    TraverseGrabberNodesFlat(record(), nodes);
    EXPECT_EQ(nodes.InitNodeContext("Fire").reflectors.size(), 1u) << "bound once";
    EXPECT_TRUE(nodes.InitNodeContext("Malformed").reflectors.empty());
    SetBoard(0x200034, 0);
    GenApi::CCommandPtr(nodes.primary->_GetNode("Fire"))->Execute();
    EXPECT_EQ(Board(0x200034), 0x5Au);
}

TEST(FlatOpenPass, BindsACommandsSequence) {
    // The setting is read when the library loads, which has already happened in this process.
    // Storing it and starting a child is what brings it into effect.
    SetSetting<uint32_t>(VNSettings::FT_ALPHA, "XML_Parameters.GetParameterProperties", 0x10);
    const int status = RunDisabledTestInChild("Sequences.DISABLED_AFlatPassBindsACommandsSequence");
    // Put back before the status is checked, so the setting is restored whether or not the child
    // passed.
    SetSetting<uint32_t>(VNSettings::FT_ALPHA, "XML_Parameters.GetParameterProperties", 4112);
    EXPECT_EQ(status, 0) << "the child's output is above";
}

TEST(ScriptedReflectorLock, AKilledHolderFreesItForTheNextProcessAtOnce) {
    const std::string name = UniqueName("VORN_Bus9_Slot9_Func9_ScriptedReflectors");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The pipe is made before the fork so that both processes share it. The child's byte tells the
    // parent that the lock is really held; without it the kill could come first, and the test
    // would pass without ever meeting a held lock.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ScriptedReflectorLock held(7, name);
        held.lock();
        const char byte = 1;
        if (write(ready[1], &byte, 1) != 1) _exit(1);
        // Keeps the lock held until the signal arrives. SIGKILL can't be caught, so neither an
        // unlock nor a destructor runs in the child.
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    // Created while the child is still alive and holding the lock, so this object starts out on a
    // lock that is taken.
    ScriptedReflectorLock mine(7, name);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    // Once the child has been reaped, the system has closed its files. The lock call after this
    // therefore meets a holder that is gone, not one still dying.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    mine.lock();  // blocks for ever if the dead holder kept it
    mine.unlock();
    close(ready[0]);
    close(ready[1]);
    unlink(mine.FilePath().c_str());
}

}  // namespace
}  // namespace Sequences_test
