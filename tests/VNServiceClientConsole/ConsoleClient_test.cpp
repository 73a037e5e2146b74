// The service console client as a user runs it: one request to the running
// service, the options that send nothing, and the installation date that the
// grabber library's restart check reads.

#include <gtest/gtest.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ServiceTestSupport.h"
#include "StartupDiagnostics.h"
#include "VNTestCommand.h"
#include "VNTestFolder.h"

namespace ConsoleClient_test {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

VNTest::CommandRun Console(std::vector<std::string> arguments, const std::vector<std::string>& environment = {}) {
    arguments.insert(arguments.begin(), CONSOLE_CLIENT_PROGRAM);
    return VNTest::RunCommand(arguments, environment);
}

// The value of `key` in a settings file, empty when it is not there.
std::string SettingIn(const std::string& file, const std::string& key) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return std::string();
}

TEST(ConsoleClient, RequestToTheRunningServiceLogsItsReply) {
    ServiceTest::Configure();
    ServiceTest::ServiceProcess service;
    ASSERT_TRUE(service.WaitUntilServing());

    const VNTest::CommandRun run = Console({"-a", ServiceTest::EndpointName(), "-r", "T:Ping:", "-d", "0"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "Performing request 'T:Ping:' on address '" + ServiceTest::EndpointName() +
                                         "' with post-delay: 0"))
        << run.output;
    EXPECT_TRUE(Contains(run.output, "Reply: 'T:ACK:'")) << run.output;
    EXPECT_TRUE(Contains(run.output, "slept: '0'")) << run.output;
}

// What the program writes to standard error alone.
VNTest::CommandRun ConsoleErrors(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"/bin/sh", "-c", "\"$0\" \"$@\" 2>&1 >/dev/null", CONSOLE_CLIENT_PROGRAM});
    return VNTest::RunCommand(arguments);
}

// A request and an address are sent as typed: "${...}" is no variable.
// Nobody serves that address: no reply comes.
TEST(ConsoleClient, RequestAndAddressAreTakenLiterally) {
    const std::string address = "VNConsoleLiteral_${system.pid}_" + std::to_string(::getpid());
    const VNTest::CommandRun run = Console({"-a", address, "-r", "T:Echo:${system.osName}", "-d", "0"});
    EXPECT_EQ(run.exitCode, 69) << run.output;
    EXPECT_TRUE(Contains(run.output, "Performing request 'T:Echo:${system.osName}' on address '" + address + "'"))
        << run.output;
}

// No reply (nobody serves the endpoint): the records and the delay as
// always, then standard error names the endpoint and the status is 69.
TEST(ConsoleClient, NoReplyIsSaidOnStandardErrorAndEndsWith69) {
    const std::string endpoint = "VNConsoleNobody_" + ServiceTest::Unique();
    const VNTest::CommandRun run = Console({"-a", endpoint, "-r", "T:Ping:", "-d", "1"});
    EXPECT_EQ(run.exitCode, 69) << run.output;
    EXPECT_TRUE(Contains(run.output, "Reply: ''")) << run.output;
    EXPECT_TRUE(Contains(run.output, "slept: '1'")) << run.output;

    const VNTest::CommandRun errors = ConsoleErrors({"-a", endpoint, "-r", "T:Ping:", "-d", "0"});
    EXPECT_EQ(errors.exitCode, 69) << errors.output;
    // The line closes what standard error shows (the library's error records come before it).
    const std::string said = "\nVNServiceClientConsole: no reply came from the endpoint '" + endpoint + "' (" +
                             VNIPC::EndpointPath(endpoint) + ")\n";
    EXPECT_TRUE(errors.output.size() >= said.size() &&
                errors.output.compare(errors.output.size() - said.size(), said.size(), said) == 0)
        << errors.output;

    const VNTest::CommandRun bare = ConsoleErrors({});
    EXPECT_EQ(bare.exitCode, 0);
    EXPECT_EQ(bare.output, "");
}

TEST(ConsoleClient, OptionsThatSendNothing) {
    // No service listens on this endpoint: a request sent would log an empty
    // reply; none of these cases may get that far.
    const std::string endpoint = "VNConsoleNobody_" + ServiceTest::Unique();
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string text;  // empty: the program prints nothing of its own
    };
    const Case cases[] = {
        {{"-a", endpoint, "-r", "T:Ping:"}, 0, "NotFoundException: request.postdelay"},
        {{"-r", "T:Ping:", "-d", "0"}, 0, ""},
        {{"--help=x"}, 0, "VORN Instruments Service Client CLI."},
        {{"-a", endpoint, "-r", "T:Ping:", "-d", "0", "-hx"}, 0, "OPTIONS"},
        {{"--bogus"}, 78, ""},
        {{"--help"}, 78, ""},  // help takes an argument
        {{"-a", endpoint, "-a", endpoint}, 78, ""},
        {{"-a", endpoint, "-r", "T:Ping:", "-d", "soon"}, 70, ""},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& argument : c.arguments) name += argument + " ";
        SCOPED_TRACE(name);
        const VNTest::CommandRun run = Console(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        if (!c.text.empty()) {
            EXPECT_TRUE(Contains(run.output, c.text)) << run.output;
        }
        EXPECT_FALSE(Contains(run.output, "Performing request")) << run.output;
    }
}

TEST(ConsoleClient, InstallDateIsWhatTheRestartCheckReads) {
    const std::string home = VNTest::FreshFolder();
    ASSERT_FALSE(home.empty());
    // With a request as well, only the dates are written.
    const VNTest::CommandRun run =
        Console({"-t", "-a", "VNConsoleNobody", "-r", "T:Ping:", "-d", "0"}, {"HOME=" + home, "VORN_SETTINGS_PATH_SUFFIX="});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(Contains(run.output, "Performing request")) << run.output;

    const std::string file = home + "/.config/VORN Instruments/internal/VNFGLib.conf";
    const std::string text = SettingIn(file, "_conf.ZLInstallDate");
    const std::string milliseconds = SettingIn(file, "_conf.ZLInstallDateInMilisec");
    ASSERT_EQ(text.size(), std::string("DD-MM-YYYY_hh:mm:ss").size()) << text;
    // One line number on the record, the logger's.
    EXPECT_TRUE(Contains(run.output, "{handleInstallDate}[315]: Installation date : " + text)) << run.output;
    ASSERT_FALSE(milliseconds.empty());
    const uint64_t installMs = std::stoull(milliseconds, nullptr, 0);
    const uint64_t nowMs = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    EXPECT_LE(installMs, nowMs);
    EXPECT_GT(installMs + 600000, nowMs);  // written by the run just made

    // Installed during this boot: the computer has run longer than the time
    // since installation, so the check asks for a restart; once the computer
    // has restarted (an uptime shorter than that time) it no longer does.
    struct sysinfo info {};
    ASSERT_EQ(::sysinfo(&info), 0);
    const auto now = std::chrono::system_clock::now();
    const uint64_t sinceInstallMs = nowMs - installMs;
    EXPECT_TRUE(IsRestartRequired(static_cast<uint64_t>(info.uptime) * 1000 + sinceInstallMs + 1000, installMs, now));
    EXPECT_FALSE(IsRestartRequired(0, installMs, now + std::chrono::seconds(1)));
}

}  // namespace
}  // namespace ConsoleClient_test
