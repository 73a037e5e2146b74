// The programs of the system and the IPC folder their endpoints live in: one
// too long for a socket's address is refused by each with a message naming
// the folder and the limit and a failing exit status, never an abort; a
// service that cannot start says why on standard error.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ServiceTestSupport.h"
#include "VNTestEnvironment.h"

namespace ProgramsIpcFolder_test {
namespace {

using ServiceTest::ServiceProcess;

constexpr int kExitUnavailable = 69;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ProgramsIpcFolder : public ::testing::Test {
protected:
    void SetUp() override { ServiceTest::Configure(); }
    void TearDown() override {
        if (!m_folder.empty()) ::rmdir(m_folder.c_str());
    }

    // A fresh folder of `length` characters under /tmp, made the IPC folder.
    const std::string& UseFolderOfLength(size_t length) {
        const std::string stem = "/tmp/vnlong" + std::to_string(::getpid()) + "_";
        m_folder = stem + std::string(length - stem.size(), 'x');
        ::mkdir(m_folder.c_str(), 0700);
        m_ipc.Set(m_folder.c_str());
        return m_folder;
    }

    VNTest::ScopedVariable m_ipc{"VORN_ZANDREL_IPC", nullptr};
    VNTest::ScopedVariable m_display{"QT_QPA_PLATFORM", "offscreen"};
    std::string m_folder;
};

// A folder of 101 characters: the service's "VNDaemon" has a path of 114
// bytes, which the messaging engine would take and then fail on.
TEST_F(ProgramsIpcFolder, EveryProgramRefusesAFolderTooLongForItsEndpoints) {
    ServiceTest::SetText(VNSettings::FT_CONF, "VNServiceIpcAddress", "VNDaemon");
    const std::string folder = UseFolderOfLength(101);
    struct Case {
        const char* program;
        std::vector<std::string> options;
        int exitCode;
    };
    const Case cases[] = {
        {VNSERVICE_PROGRAM, {}, kExitUnavailable},
        {CONSOLE_CLIENT_PROGRAM, {"-a", "VNDaemon", "-r", "T:Ping:", "-d", "0"}, kExitUnavailable},
        {HARDWARE_UPDATE_PROGRAM, {"-s"}, 1},
        {ZANDREL_PROGRAM, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        ServiceProcess program(c.options, c.program);
        EXPECT_EQ(program.Wait(), c.exitCode) << program.Output();
        const std::string output = program.Output();
        EXPECT_TRUE(Contains(output, "the IPC folder '" + folder + "' is too long")) << output;
        EXPECT_TRUE(Contains(output, "at most 107")) << output;
    }
}

// The folder is missing: the service cannot bind its endpoint, keeps its log
// records and names the path on standard error.
TEST_F(ProgramsIpcFolder, AServiceThatCannotBindSaysWhereOnStandardError) {
    const std::string folder = "/tmp/vnmissing" + std::to_string(::getpid());
    m_ipc.Set(folder.c_str());
    ServiceProcess service;
    EXPECT_EQ(service.Wait(), kExitUnavailable) << service.Output();
    EXPECT_TRUE(Contains(service.Output(), "VNService: cannot bind the request endpoint '" + ServiceTest::EndpointPath() +
                                               "': No such file or directory"))
        << service.Output();
    const std::string log = service.LogText();
    EXPECT_TRUE(Contains(log, "Couldn't bind the request endpoint '" + ServiceTest::EndpointName() + "'")) << log;
    EXPECT_TRUE(Contains(log, "[63]: Service initialization failed, terminating task...")) << log;
}

}  // namespace
}  // namespace ProgramsIpcFolder_test
