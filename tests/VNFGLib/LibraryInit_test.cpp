// Initialisation outcomes. The library initialises once per process and never
// goes back, so each test here needs a process of its own, with its own HOME
// (an empty settings file) and endpoint names: CTest runs each of them in a
// fresh process (OWN_PROCESS in CMakeLists.txt), and in a whole run of the
// program each starts one (VN_TEST_OWN_PROCESS).

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "FGLibTestSupport.h"
#include "VNTestProcess.h"
#include "VNTestWait.h"
#include "VNFGLibInit.h"
#include "VNIPCEndpoint.h"
#include "core/LibraryInit.h"
#include "parameters/VN_NODES.h"
#include "parameters/VN_NodeContext.h"

extern char** environ;

namespace LibraryInit_test {
namespace {

constexpr const char* kNanocat = "/usr/bin/nanocat";

void SetServiceLessRun(uint32_t value) {
    FGLibTest::SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", value);
}

// nanocat bound as the service, answering every request with `reply`.
class NanocatService {
public:
    NanocatService(const std::string& endpoint, const std::string& reply) : m_path(VNIPC::EndpointPath(endpoint)) {
        const std::string address = VNIPC::EndpointAddress(endpoint);
        std::vector<std::string> args = {kNanocat, "--rep", "--bind", address, "--data", reply};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, kNanocat, nullptr, nullptr, argv.data(), environ) != 0) m_pid = -1;
    }
    ~NanocatService() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::unlink(m_path.c_str());
    }

    // Waits until nanocat has bound its endpoint.
    bool Bound() const {
        struct stat info {};
        return m_pid > 0 && VNTest::WaitUntil([&] { return ::stat(m_path.c_str(), &info) == 0; });
    }

private:
    std::string m_path;
    pid_t m_pid = -1;
};

TEST(InitProcess, WithoutServiceOnlyServiceLessRunOneGoesOn) {
    VN_TEST_OWN_PROCESS();
    FGLibTest::UseServiceEndpoint(FGLibTest::UniqueName("VNFGNoService"), 300);
    SetServiceLessRun(0);
    EXPECT_EQ(VNFGLib_Initialize(nullptr), FGSTATUS_SERVICE_NOTRUNNING);
    SetServiceLessRun(2);
    EXPECT_EQ(VNFGLib_Initialize(nullptr), FGSTATUS_SERVICE_NOTRUNNING);
    EXPECT_FALSE(VNFGLib_IsInitialized());
    SetServiceLessRun(1);
    EXPECT_EQ(VNFGLib_Initialize(nullptr), FGSTATUS_OK);
    EXPECT_TRUE(VNFGLib_IsInitialized());
}

TEST(InitProcess, AServiceThatAcknowledgesThePingLetsTheInitialisationGoOn) {
    VN_TEST_OWN_PROCESS();
    if (::access(kNanocat, X_OK) != 0) GTEST_SKIP() << kNanocat << " is not installed";
    const std::string endpoint = FGLibTest::UniqueName("VNFGNanocat");
    FGLibTest::UseServiceEndpoint(endpoint, 2000);
    NanocatService service(endpoint, "T:ACK:");
    ASSERT_TRUE(service.Bound());
    EXPECT_EQ(VNFGLib_Initialize(nullptr), FGSTATUS_OK);
}

TEST(InitProcess, RecordsOutOfRangeAreRefusedAndAValidOneThenApplies) {
    VN_TEST_OWN_PROCESS();
    SetServiceLessRun(1);
    const VNFGLib_InitParameters bad[] = {{3, 0, 0, 0}, {1, 0, 1, 0}, {1, 2, 0, 0}};
    for (VNFGLib_InitParameters params : bad) {
        EXPECT_EQ(VNFGLib_Initialize(&params), FGSTATUS_INVALID_VALUE) << params.version;
        EXPECT_FALSE(VNFGLib_IsInitialized());
        EXPECT_EQ(VNFGLib_PublicParameters().version, 1u);
        EXPECT_EQ(VNFGLib_PublicParameters().concurrency_mode, 0u);
    }
    VNFGLib_InitParameters good{2, 1, 0, 1};
    EXPECT_EQ(VNFGLib_Initialize(&good), FGSTATUS_OK);
    EXPECT_EQ(VNFGLib_PublicParameters().version, 2u);
    EXPECT_EQ(VNFGLib_PublicParameters().concurrency_mode, 1u);
    EXPECT_EQ(VNFGLib_PublicParameters().noVideoStreamProcess, 1u);

    // Once done, a different record changes nothing.
    VNFGLib_InitParameters other{1, 0, 0, 0};
    EXPECT_EQ(VNFGLib_Initialize(&other), FGSTATUS_OK);
    EXPECT_EQ(VNFGLib_PublicParameters().version, 2u);
}

TEST(InitProcess, VersionOneIgnoresTheNoVideoFlag) {
    VN_TEST_OWN_PROCESS();
    SetServiceLessRun(1);
    VNFGLib_InitParameters params{1, 0, 0, 1};
    EXPECT_EQ(VNFGLib_Initialize(&params), FGSTATUS_OK);
    EXPECT_EQ(VNFGLib_PublicParameters().noVideoStreamProcess, 0u);
}

// The full start-up asks a missing service for its state: a short wait.
void UseMissingService() { FGLibTest::UseServiceEndpoint(FGLibTest::UniqueName("VNFGNoService"), 200); }

TEST(InitProcess, ConcurrentFirstCallersRunTheStartUpOnce) {
    VN_TEST_OWN_PROCESS();
    UseMissingService();
    VNFGLib_InitInternalParameters internal{};
    internal.runWithoutService = 1;
    std::vector<std::thread> threads;
    std::vector<FGSTATUS> results(4, FGSTATUS_UNKNOWN_ERROR);
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = VNFGLib_InitializeInternal(nullptr, &internal); });
    for (std::thread& t : threads) t.join();
    for (FGSTATUS result : results) EXPECT_EQ(result, FGSTATUS_OK);
    EXPECT_TRUE(VNFGLib_IsInitialized());
}

// Every setting read when the library loads or initialises stands in the
// settings file with its default afterwards.
TEST(InitProcess, LoadAndInitialisationWriteEveryKeyWithItsDefault) {
    VN_TEST_OWN_PROCESS();
    UseMissingService();
    VNFGLib_InitParameters params{1, 0, 0, 0};
    VNFGLib_InitInternalParameters internal{};
    internal.runWithoutService = 1;
    ASSERT_EQ(VNFGLib_InitializeInternal(&params, &internal), FGSTATUS_OK);

    const std::map<std::string, std::string> expected = {
        // read at load
        {"_conf.LogLevel.Messages.SetLeds", "8"},
        {"_beta.VNFGLib.ConcurrentCallsDetector.(Default)", "1"},
        {"_alpha.XML_Parameters.GetParameterProperties", "4112"},
        {"_debug.ExceptionHandler.(Default)", "2"},
        {"_debug.ExceptionHandler.SetUnhandledExceptionFilter", "1"},
        {"_debug.ExceptionHandler.AddVectoredExceptionHandler", "0"},
        {"_debug.ExceptionHandler.AddVectoredContinueHandler", "0"},
        {"_conf.Serialize.VNFGSTREAMS.CollectionMutex", "1"},
        {"_conf.PRIntIOControllerData", "0"},
        {"_alpha.Discovery.Silent.BlockCameraConfigInitialParams", "false"},
        {"_debug.VNFGLib.AllowBufferAnnounceSizeMismatch", "0"},
        {"_debug.XML_Parameters.VerifyScriptedReflector", "0"},
        {"_beta.XML_Parameters.InvalidateAllAfterGettingDefinitions", "0"},
        {"_alpha.Discovery.Silent.BlockSetCameraValue", "false"},
        {"_debug.InjectDelay.VNFG_SetGrabberValue", "0"},
        {"_debug.XML_Parameters.GetParameterAddressFromTransport", "0"},
        {"_debug.InjectDelay.VNFG_GetGrabberValue", "0"},
        {"_conf.StopBeforeStart", "0"},
        // read by the initialisation
        {"_debug.VNFGLib.ServiceLessRun", "0"},
        {"_debug.GetParameter", "0"},
        {"_debug.SetParameter", "0"},
        {"_debug.ParameterCallbackOperator", "0"},
        {"_debug.ParameterTraverseNode", "0"},
        {"_debug.ParameterTraceNode", "0"},
        {"_conf.Serialize.BuffersQueue", "1"},
        {"_conf.Serialize.BuffersQueueLockType", "1"},
        {"_conf.LogLevel.Messages.CameraStartStop", "7"},
        {"_conf.Param.TLParamsLocked", "1"},
    };
    const std::map<std::string, std::string> file = FGLibTest::InternalSettingsFile();
    for (const auto& key : expected) {
        const auto found = file.find(key.first);
        ASSERT_NE(found, file.end()) << key.first;
        EXPECT_EQ(found->second, key.second) << key.first;
    }
    for (const char* key : {"_conf.ThreadPriorities.-Policies", "_conf.ThreadPriorities.-VNPriorities",
                            "_conf.ThreadPriorities.-sched_priorities"})
        EXPECT_EQ(file.count(key), 1u) << key;
}

// This program exports a hook of the plug-in's name; the library looks hooks
// up in its plug-in alone, and there is none beside the library here.
TEST(InitProcess, HooksExportedByTheProgramAreNotTaken) {
    VN_TEST_OWN_PROCESS();
    UseMissingService();
    VNFGLib_InitInternalParameters internal{};
    internal.runWithoutService = 1;
    ASSERT_EQ(VNFGLib_InitializeInternal(nullptr, &internal), FGSTATUS_OK);
    EXPECT_EQ(VNFGLib_InternalParameters().pluginHandle, nullptr);
    EXPECT_EQ(VNFGLib_InternalParameters().VNFGCAMERA_INFO2_Update, nullptr);
}

TEST(InitProcess, WithoutARecordTheThreadPriorityDescriptionsStayOut) {
    VN_TEST_OWN_PROCESS();
    SetServiceLessRun(1);
    ASSERT_EQ(VNFGLib_Initialize(nullptr), FGSTATUS_OK);
    EXPECT_EQ(FGLibTest::InternalSettingsFile().count("_conf.ThreadPriorities.-Policies"), 0u);
}

// The debug setting ParameterTraceNode, read when the library initialises,
// switches the tracing of the features that the hosting program lists.
TEST(InitProcess, ParameterTraceNodeSwitchesTheTracingOfListedFeatures) {
    VN_TEST_OWN_PROCESS();
    SetServiceLessRun(1);
    FGLibTest::SetSetting<int32_t>(VNSettings::FT_DEBUG, "ParameterTraceNode", 1);
    ASSERT_EQ(VNFGLib_Initialize(nullptr), FGSTATUS_OK);
    s_DebugParameterTraceNodeNames = {VORN::kcstring("Width")};
    VN_NODES nodes;
    EXPECT_TRUE(nodes.InitNodeContext("Width").descriptor.isTraced);
    EXPECT_FALSE(nodes.InitNodeContext("Height").descriptor.isTraced) << "only listed features are traced";
    s_DebugParameterTraceNodeNames.clear();
}

}  // namespace

// The hook that the initialisation must not find in the program's symbols.
extern "C" __attribute__((visibility("default"))) bool VNFGCAMERA_INFO2_Update(VNFGCAMERA_INFO2*) { return true; }

}  // namespace LibraryInit_test
