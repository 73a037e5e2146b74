// Settings of the packet layer and the board controllers: read when the
// library loads and written into the internal file with their defaults.

#include <gtest/gtest.h>

#include "../VNLogger/SettingsTestSupport.h"
#include "Internal/BoardControllerLoadSettings.h"
#include "Internal/cxp_control_settings.h"
#include "cxp_control.h"

namespace CxpControlSettings_test {
namespace {

// Compares two views of the same defaults: the text entries of the internal settings file, and the
// values the running library uses. The first depends on the library having loaded and written its
// file; the second reads the live settings object, which other code can change through the same
// accessor.
TEST(CxpControlSettings, DefaultsAreWrittenAtLoad) {
    const std::map<std::string, std::string> internal = VNTest::readSettingsFile("internal");
    struct Case {
        const char* key;
        const char* value;
    };
    // The file holds decimal text, so 67 is 0x43 and 4294967295 is 0xFFFFFFFF, the start of an
    // empty range.
    for (const Case c : {Case{"_conf.VNHWLib.CxpControl.RemoteTransferAlignSize4", "1"},
                         Case{"_conf.VNHWLib.CxpControl.s_nCxpControlSlaveChannelWritingACK", "67"},
                         Case{"_debug.VNHWLib.CxpControl.Dumps._LogLevelCMDs", "7"},
                         Case{"_debug.VNHWLib.CxpControl.Dumps.CmdAddressStart", "4294967295"},
                         Case{"_debug.VNHWLib.CxpControl.Dumps.Tessaro-only.VerbosityAcks", "1"},
                         Case{"_debug.VNHWLib.CxpControl.InjectCmdCrcErrors", "0"},
                         Case{"_debug.VNHWMonitorStateMachine_CXPLinks.SwitchToCxp2", "1"}}) {
        const auto entry = internal.find(c.key);
        // Stops the test before a missing key's end iterator is dereferenced.
        ASSERT_NE(internal.end(), entry) << c.key;
        EXPECT_EQ(c.value, entry->second) << c.key;
    }
}

TEST(CxpControlSettings, ValuesInForceAreTheDefaults) {
    // A test in the same process that changed a setting and left it so would make these checks
    // fail.
    const CxpControlSettings& s = cxp_control_settings();
    EXPECT_EQ(1u, s.remoteTransferAlignSize4);
    EXPECT_EQ(0x43u, s.slaveChannelWritingAck);
    EXPECT_FALSE(s.DumpsCommand(0));  // both dump ranges are empty
    EXPECT_FALSE(s.DumpsAck(0xFFFFFFFE));
    EXPECT_EQ(0u, cxp_control_GetInjectAckCrcErrors(nullptr, 0));
    EXPECT_EQ(0u, cxp_control_GetInjectCmdCrcErrors(nullptr, 0));
    EXPECT_EQ(0u, CommandControllerHeartbeatsLogLevel());
    EXPECT_EQ(CXP2_SWITCH_AFTER_TOPOLOGY, CXPLinksSwitchToCxp2());
}

}  // namespace
}  // namespace CxpControlSettings_test
