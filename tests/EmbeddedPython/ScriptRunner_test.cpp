// The script runner: one run with the device and trigger in scope, the
// trigger object built from the step and the value, failures that give their
// status and are logged once per distinct text, the namespace shared by the
// runs, runs from several threads and a run nested in a script's own write.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "EmbPyTestSupport.h"
#include "VNEmbeddedPythonLeaks.h"
#include "VNTestProcess.h"
#include "VNTestWait.h"
#include "parameters/VN_NODES.h"
#include "parameters/VN_NodeContext.h"
#include "records/GrabberTable.h"
#include "sequences/SequenceLoader.h"

namespace ScriptRunner_test {
namespace {

using namespace EmbPyTest;

Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

class ScriptRunner : public EmbPyGrabber {};

TEST_F(ScriptRunner, AScriptRunsWithTheDeviceAndTriggerInScopeAndPrintsToTheLog) {
    EXPECT_EQ(EmbPyFactory(), EmbPyFactory());
    ASSERT_EQ(RunScript("import VNEmbPy, sys\n"
                        "print(type(vndevice).__name__, type(vntrigger).__name__, vntrigger.value)\n"
                        "print(isinstance(sys.stdout, VNEmbPy.PythonStdIoRedirect), sys.stdout.isatty())\n",
                        Json::Value(5)),
              FGSTATUS_OK);
    EXPECT_EQ(records.Printed(), (std::vector<std::string>{"VNPyDevice VNTrigger 5", "True False"}));
    EXPECT_EQ(records.Count("success: true!"), 1);
}

TEST_F(ScriptRunner, TheTriggerObjectFollowsTheStepsKindAndTheValuesJsonType) {
    struct Case {
        uint32_t kind;
        const char* id;
        const char* value;
        const char* printed;
    };
    const Case cases[] = {
        {SequenceStep::ParameterChange, R"("ExposureTime")", "5", "('ExposureTime', 5)"},
        {SequenceStep::ParameterChange, R"("Gain")", "2.5", "('Gain', 2.5)"},
        {SequenceStep::ParameterChange, R"("Gain")", R"("abc é")", "('Gain', 'abc é')"},
        {SequenceStep::ParameterChange, R"("Gain")", "true", "('Gain', True)"},
        {SequenceStep::ParameterChange, R"("Gain")", "null", "('Gain', None)"},
        {SequenceStep::ParameterChange, R"("Gain")", "[1, 2]", "('Gain', None)"},
        {SequenceStep::ParameterChange, R"("Gain")", R"({"a": 1})", "('Gain', None)"},
        {SequenceStep::ParameterChange, R"("Gain")", "-9223372036854775808", "('Gain', -9223372036854775808)"},
        {SequenceStep::ParameterChange, R"("Gain")", "18446744073709551615", "('Gain', 18446744073709551615)"},
        {SequenceStep::ParameterChange, "7", "1", "(None, 1)"},
        {SequenceStep::AddressAccess, "7", "1", "(7, 1)"},
        {SequenceStep::AddressAccess, R"("Latch")", "1", "(None, 1)"},
        {0, R"("Gain")", "1", "(None, 1)"},
    };
    ScriptFile script("print(repr((vntrigger.ID, vntrigger.value)))\n");
    for (const Case& c : cases) {
        records.Clear();
        auto step = ScriptStep(script.Name(), kGrabber, static_cast<SequenceStep::TriggerType>(c.kind),
                               ParseJson(c.id));
        EXPECT_EQ(Perform(*step, ParseJson(c.value)), FGSTATUS_OK) << c.value;
        EXPECT_EQ(records.Printed(), std::vector<std::string>{c.printed}) << c.kind << " " << c.id << " " << c.value;
    }
}

TEST_F(ScriptRunner, TheTriggersPropertiesAreReadOnlyAndKeepTheirObjects) {
    ASSERT_EQ(RunScript("print(vntrigger.value is vntrigger.value)\n"
                        "try:\n    vntrigger.ID = 1\nexcept AttributeError:\n    print('read-only')\n",
                        Json::Value("text")),
              FGSTATUS_OK);
    EXPECT_EQ(records.Printed(), (std::vector<std::string>{"True", "read-only"}));
}

// Each failure gives FGSTATUS_UNKNOWN_ERROR and one error record with its
// text, however often it recurs; the next script still runs.
TEST_F(ScriptRunner, FailuresGiveTheirStatusAndOneRecordPerDistinctText) {
    const std::string outside = std::string(std::getenv("HOME")) + "/outside_" + std::to_string(getpid()) + ".py";
    std::ofstream(outside) << "print('outside')\n";
    struct Case {
        std::string what;
        std::string name;
        std::string record;
    };
    ScriptFile syntax("x = (\n");
    ScriptFile raising("def f():\n    raise ValueError('no such mode')\nf()\n");
    ScriptFile exiting("import sys\nsys.exit(3)\n");
    ScriptFile undefined("print(no_such_name_anywhere)\n");
    const std::string missing = ScriptFile::FreshName();
    const std::string link = ScriptFile::FreshName();
    ASSERT_EQ(symlink(outside.c_str(), (GrabberLibraryFolder() + "/" + link).c_str()), 0);
    const std::string notPlain = "../" + ScriptFile::FreshName();
    const std::string folder = ScriptFile::FreshName();
    ASSERT_EQ(mkdir((GrabberLibraryFolder() + "/" + folder).c_str(), 0700), 0);
    const Case cases[] = {
        {"syntax error", syntax.Name(), "SyntaxError"},
        {"raises", raising.Name(), "no such mode"},
        {"exits", exiting.Name(), "SystemExit"},
        {"undefined name", undefined.Name(), "NameError"},
        {"missing", missing, "cannot be read: No such file or directory"},
        {"symbolic link out", link, "resolves outside the library's folder"},
        {"not a plain name", notPlain, "is not a plain file name"},
        {"a folder", folder, "is not a regular file"},
    };
    const int descriptors = OpenDescriptors();
    for (const Case& c : cases) {
        records.Clear();
        auto step = ScriptStep(c.name);
        EXPECT_EQ(Perform(*step), FGSTATUS_UNKNOWN_ERROR) << c.what;
        EXPECT_EQ(Perform(*step), FGSTATUS_UNKNOWN_ERROR) << c.what;
        EXPECT_EQ(records.Count(c.record), 1) << c.what;
        EXPECT_EQ(records.Count("success: false!"), 2) << c.what;
        EXPECT_EQ(RunScript("print('still runs')\n"), FGSTATUS_OK) << c.what;
    }
    // Other threads of the library may close theirs meanwhile, never open any here.
    EXPECT_LE(OpenDescriptors(), descriptors) << "no script left a descriptor open";
    rmdir((GrabberLibraryFolder() + "/" + folder).c_str());
    unlink((GrabberLibraryFolder() + "/" + link).c_str());
    unlink(outside.c_str());
    EXPECT_EQ(records.Count("outside"), 0) << "the script outside never ran";
}

TEST_F(ScriptRunner, ATracebackNamesTheScriptFileAndLine) {
    ScriptFile script("x = 1\ny = x / 0\n");
    ASSERT_EQ(Perform(*ScriptStep(script.Name())), FGSTATUS_UNKNOWN_ERROR);
    EXPECT_EQ(records.Count("<class 'ZeroDivisionError'>: division by zero: "), 1);
    EXPECT_EQ(records.Count("File \"" + script.Path() + "\", line 2"), 1);
}

TEST_F(ScriptRunner, AGlobalOfOneStepIsSeenByTheNextAndDeviceAndTriggerAreRebound) {
    ASSERT_EQ(RunScript("shared_value = 41\nfirst_device = vndevice\nfirst_trigger = vntrigger\n", Json::Value(1)),
              FGSTATUS_OK);
    ASSERT_EQ(RunScript("print(shared_value + 1, vndevice is first_device, vntrigger is first_trigger,"
                        " vntrigger.value)\n",
                        Json::Value(2)),
              FGSTATUS_OK);
    EXPECT_EQ(records.Printed(), std::vector<std::string>{"42 False False 2"});
}

// The script checks that no other run is inside it while it runs; the
// threads' runs interleave only if the runner lets them overlap.
TEST_F(ScriptRunner, RunsFromTwoThreadsFollowOneAnother) {
    ScriptFile script(
        "inside = globals().get('inside', 0)\n"
        "assert inside == 0, 'two runs overlap'\n"
        "inside = 1\n"
        "for i in range(200):\n"
        "    status, word = vndevice.RegisterRead(0x200024)\n"
        "runs = globals().get('runs', 0) + 1\n"
        "inside = 0\n");
    ASSERT_EQ(RunScript("runs = 0\ninside = 0\n"), FGSTATUS_OK);
    constexpr int kRuns = 20;
    std::atomic<int> failures{0};
    auto work = [&] {
        auto step = ScriptStep(script.Name());
        for (int i = 0; i < kRuns; ++i) failures += Perform(*step, Json::Value(i)) != FGSTATUS_OK;
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    ASSERT_EQ(RunScript("print(runs)\n"), FGSTATUS_OK);
    EXPECT_EQ(records.Printed(), std::vector<std::string>{std::to_string(2 * kRuns)});
}

// A script's feature write that triggers another scripted step performs it
// inside the first run, on the same thread; the first script then finds its
// own device, trigger and output again.
TEST_F(ScriptRunner, AStepTriggeredByAScriptsOwnWriteRunsInsideIt) {
    ScriptFile inner("print('inner', vntrigger.ID, vntrigger.value)\n");
    VN_NodeContext& context = FG_HANDLES[0].nodes.InitNodeContext("CameraDiscoveryDelay");
    InitializeTriggerAndSequence(ParseJson(R"({"value": 77})"),
                                 ParseJson(R"([{"execute": ")" + inner.Name() + R"("}])"), FG_HANDLES[0],
                                 &context);
    ASSERT_EQ(RunScript("import sys\nprint('outer')\nout = sys.stdout\ndevice = vndevice\nsys.stdout.write('half ')\n"
                        "vndevice.CameraDiscoveryDelay = 77\n"
                        "print('line', vntrigger.value, sys.stdout is out, vndevice is device)\n",
                        Json::Value("outer value")),
              FGSTATUS_OK);
    EXPECT_EQ(records.Printed(), (std::vector<std::string>{"outer", "inner CameraDiscoveryDelay 77",
                                                           "half line outer value True True"}));
    EXPECT_EQ(VNFG_SetGrabberValueInt(kGrabber, "CameraDiscoveryDelay", 16), FGSTATUS_OK);
}

// A step triggered by a library write runs once the write has released the
// node map: another thread reaches the grabber's features from inside the
// step (a Python thread the script starts and waits for). Held through the
// step, the node map would be taken in the opposite order to a script's own
// write (script runner, then node map), and a script on another thread
// writing a feature would wait for the writer while the writer waits for it.
TEST_F(ScriptRunner, AStepTriggeredByALibraryWriteRunsWithTheNodeMapReleased) {
    ScriptFile inner("import threading\n"
                     "seen = []\n"
                     "reader = threading.Thread(target=lambda: seen.append(vndevice.CameraDiscoveryDelay))\n"
                     "reader.start()\n"
                     "reader.join()\n"
                     "print('seen', seen)\n");
    VN_NodeContext& context = FG_HANDLES[0].nodes.InitNodeContext("CameraDiscoveryDelay");
    InitializeTriggerAndSequence(ParseJson(R"({"value": 79})"),
                                 ParseJson(R"([{"execute": ")" + inner.Name() + R"("}])"), FG_HANDLES[0],
                                 &context);
    EXPECT_EQ(VNFG_SetGrabberValueInt(kGrabber, "CameraDiscoveryDelay", 79), FGSTATUS_OK);
    EXPECT_EQ(records.Printed(), std::vector<std::string>{"seen [79]"});
    // The other order in the same run: a script's own write.
    EXPECT_EQ(RunScript("vndevice.CameraDiscoveryDelay = 16\n"), FGSTATUS_OK);
}

// A Python thread of a script that performs a step (its write triggers one)
// waits for the runner without the interpreter's lock: the step runs once
// the script that started the thread has ended, and the write returns.
TEST_F(ScriptRunner, AStepPerformedByAScriptsPythonThreadRunsAfterTheScript) {
    SetSetting<uint32_t>(VNSettings::FT_CONF, "VNEmbPy.ScriptTimeLimitMs", 2000);
    ScriptFile inner("print('inner', vntrigger.value)\n");
    VN_NodeContext& context = FG_HANDLES[0].nodes.InitNodeContext("CameraDiscoveryDelay");
    InitializeTriggerAndSequence(ParseJson(R"({"value": 83})"),
                                 ParseJson(R"([{"execute": ")" + inner.Name() + R"("}])"), FG_HANDLES[0], &context);
    ASSERT_EQ(RunScript("import threading\n"
                        "def write(device):\n"
                        "    print('written', device.SetValue('CameraDiscoveryDelay', 83))\n"
                        "writer = threading.Thread(target=write, args=(vndevice,))\n"
                        "writer.start()\n"
                        "print('outer')\n"),
              FGSTATUS_OK);
    EXPECT_TRUE(VNTest::WaitUntil([this] { return records.Printed().size() == 3; }));
    EXPECT_EQ(records.Printed(), (std::vector<std::string>{"outer", "inner 83", "written (12288,)"}));
    EXPECT_EQ(RunScript("writer.join()\n"), FGSTATUS_OK);
    EXPECT_EQ(VNFG_SetGrabberValueInt(kGrabber, "CameraDiscoveryDelay", 16), FGSTATUS_OK);
    SetSetting<uint32_t>(VNSettings::FT_CONF, "VNEmbPy.ScriptTimeLimitMs", 10000);
}

// A script that does not end within the time limit is interrupted, also
// when it catches Exception, and its step returns the time-limit status; the
// feature write that triggered it returns that status, and later runs are
// not hit by the interruption (the script was stopped, not left running).
TEST_F(ScriptRunner, AScriptBeyondItsTimeLimitIsInterruptedAndReleasesTheWrite) {
    SetSetting<uint32_t>(VNSettings::FT_CONF, "VNEmbPy.ScriptTimeLimitMs", 300);
    struct Case {
        const char* what;
        const char* text;
    };
    const Case cases[] = {
        {"loops", "while True:\n    pass\n"},
        {"catches Exception", "while True:\n    try:\n        while True:\n            pass\n"
                              "    except Exception:\n        pass\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        records.Clear();
        ScriptFile script(c.text);
        EXPECT_EQ(Perform(*ScriptStep(script.Name())), FGSTATUS_SCRIPT_TIME_LIMIT);
        // On a loaded machine the stopped script may end just after its step
        // returned.
        EXPECT_TRUE(VNTest::WaitUntil(
            [this] { return records.Count("ran longer than its limit of 300 ms and was interrupted") == 1; }));
        EXPECT_TRUE(VNTest::WaitUntil([] { return RunScript("pass\n") == FGSTATUS_OK; }));
        EXPECT_EQ(RunScript("total = 0\nfor i in range(100000):\n    total += i\nprint('after', total)\n"),
                  FGSTATUS_OK);
        EXPECT_EQ(records.Printed().back(), "after 4999950000");
    }

    // The write that triggers a looping step returns, and the grabber's
    // features are reachable again.
    ScriptFile looping("while True:\n    pass\n");
    VN_NodeContext& context = FG_HANDLES[0].nodes.InitNodeContext("CameraDiscoveryDelay");
    InitializeTriggerAndSequence(ParseJson(R"({"value": 78})"),
                                 ParseJson(R"([{"execute": ")" + looping.Name() + R"("}])"), FG_HANDLES[0],
                                 &context);
    EXPECT_EQ(VNFG_SetGrabberValueInt(kGrabber, "CameraDiscoveryDelay", 78), FGSTATUS_SCRIPT_TIME_LIMIT);
    std::thread other([] { EXPECT_EQ(VNFG_SetGrabberValueInt(kGrabber, "CameraDiscoveryDelay", 16), FGSTATUS_OK); });
    other.join();
    SetSetting<uint32_t>(VNSettings::FT_CONF, "VNEmbPy.ScriptTimeLimitMs", 10000);
}

// A Python thread that a script left calling the device stops before the
// library's records go at the process's exit: the process ends cleanly
// (the grabber still open, as a program leaves it).
TEST_F(ScriptRunner, APythonThreadLeftCallingTheDeviceDoesNotOutliveTheLibraryAtExit) {
    VN_TEST_OWN_PROCESS();
    ASSERT_EQ(RunScript("import threading\n"
                        "polled = 0\n"
                        "def poll(device):\n"
                        "    global polled\n"
                        "    while True:\n"
                        "        device.CameraDiscoveryDelay\n"
                        "        polled += 1\n"
                        "threading.Thread(target=poll, args=(vndevice,), daemon=True).start()\n"),
              FGSTATUS_OK);
    ASSERT_TRUE(VNTest::WaitUntil([] { return RunScript("assert polled > 20\n") == FGSTATUS_OK; }));
    std::exit(0);
}

class ScriptOutput : public EmbPyGrabber {};

TEST_F(ScriptOutput, EveryLineOfOutputIsOneRecord) {
    struct Case {
        const char* script;
        std::vector<std::string> printed;
    };
    const Case cases[] = {
        {"print('a', 'b', 3)\n", {"a b 3"}},
        {"import sys\nsys.stdout.write('one\\ntwo\\r\\n')\n", {"one", "two"}},
        {"import sys\nsys.stdout.write('par')\nsys.stdout.write('tial\\n')\n", {"partial"}},
        {"import sys\nsys.stdout.write('\\n\\n\\r\\n')\n", {}},
        {"import sys\nsys.stdout.write('no line end')\n", {"no line end"}},
        {"import sys\nsys.stdout.write('flushed')\nsys.stdout.flush()\nprint('next')\n", {"flushed", "next"}},
        {"import sys\nprint('error', file=sys.stderr)\n", {"error"}},
        {"print('caf\\u00e9 \\udc80')\n", {"café \\udc80"}},
        {"import sys\ntry:\n    sys.stdout.write(b'x')\nexcept TypeError:\n    print('str only')\n", {"str only"}},
        {"import sys\nprint(sys.stdout.write('abc\\n'))\n", {"abc", "4"}},
    };
    for (const Case& c : cases) {
        records.Clear();
        EXPECT_EQ(RunScript(c.script), FGSTATUS_OK) << c.script;
        EXPECT_EQ(records.Printed(), c.printed) << c.script;
    }
}

TEST_F(ScriptOutput, APartialLineOfAFailingScriptIsStillLogged) {
    ASSERT_EQ(RunScript("import sys\nsys.stdout.write('before failing')\nraise KeyError('k')\n"),
              FGSTATUS_UNKNOWN_ERROR);
    EXPECT_EQ(records.Printed(), std::vector<std::string>{"before failing"});
}

}  // namespace
}  // namespace ScriptRunner_test
