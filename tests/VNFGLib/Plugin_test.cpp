// The optional plug-in beside the library: found by its absolute path in the
// "__Plugins" folder, its hooks taken from it alone.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "core/Plugin.h"

namespace Plugin_test {
namespace {

class PluginFolder : public testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/vnfg_plugin.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

    // Copies the built test plug-in to the name and subfolder the loader looks for. Call it once
    // per test: a second mkdir of the same folder fails.
    void InstallTestPlugin() {
        ASSERT_EQ(::mkdir((folder + "/__Plugins").c_str(), 0755), 0);
        std::ifstream source(VNFG_TEST_PLUGIN_PATH, std::ios::binary);
        std::ofstream copy(folder + "/__Plugins/VNFGLib_Plugin.dll", std::ios::binary);
        copy << source.rdbuf();
    }

    std::string folder;
    // Value-initialised, so a handle or hook that is non-null after the load was set by the load.
    VNFGLib_InitInternalParameters record{};
};

TEST_F(PluginFolder, APluginSuppliesItsHooks) {
    InstallTestPlugin();
    VNFGLib_LoadPlugin(folder, record);
    ASSERT_NE(record.pluginHandle, nullptr);
    ASSERT_NE(record.VNFGCAMERA_INFO2_Update, nullptr);
    EXPECT_NE(record.VNFGCAMERA_XML_Path_Update, nullptr);
    EXPECT_NE(record.VNFGCAMERA_XML_Content_Update, nullptr);
    // Zeroed, so the user ID checked below can only come from the hook.
    VNFGCAMERA_INFO2 info{};
    EXPECT_TRUE(record.VNFGCAMERA_INFO2_Update(&info));
    EXPECT_STREQ(info.deviceUserID, "from the test plug-in");
}

TEST_F(PluginFolder, WithoutAPluginEveryHookStaysNull) {
    // A dummy non-null pointer, never called: finding null afterwards shows that the loader clears
    // old hooks instead of leaving them untouched.
    record.VNFGCAMERA_INFO2_Update = reinterpret_cast<VNFGCAMERA_INFO2_Update_t>(1);
    VNFGLib_LoadPlugin(folder, record);
    EXPECT_EQ(record.pluginHandle, nullptr);
    EXPECT_EQ(record.VNFGCAMERA_INFO2_Update, nullptr);
    EXPECT_EQ(record.VNFGCAMERA_XML_Path_Update, nullptr);
    EXPECT_EQ(record.VNFGCAMERA_XML_Content_Update, nullptr);
}

// The plug-in is installed and would be reachable as "./__Plugins" from the new working directory,
// so the null handle comes from the path being relative, not from a missing file.
TEST_F(PluginFolder, ARelativeFolderIsNotSearched) {
    InstallTestPlugin();
    // The working directory belongs to the whole process, so it is put back before TearDown
    // removes the folder.
    char* before = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    VNFGLib_LoadPlugin(".", record);
    EXPECT_EQ(record.pluginHandle, nullptr);
    EXPECT_EQ(::chdir(before), 0);
    ::free(before);
}

TEST(PluginLibraryFolder, IsTheAbsoluteFolderOfTheLibrary) {
    // Resolves symbolic links as well, since the comparison below is an exact string match.
    char* resolved = ::realpath(VNFG_TEST_BIN_DIR, nullptr);
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(VNFGLib_LibraryFolder(), resolved);
    ::free(resolved);
}

}  // namespace
}  // namespace Plugin_test
