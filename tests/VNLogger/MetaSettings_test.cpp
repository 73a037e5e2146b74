// The program hook GetVNMetaSettings, defined by this test program. Its record
// only overrides keys of this test, so the other tests of the program see the
// store as without a hook.

#include <gtest/gtest.h>

#include "Internal/VNSettingsStore.h"
#include "SettingsTestSupport.h"
#include "VNSettings.h"

namespace MetaSettings_test {
namespace {

VNSettings::FullKey overriddenKey() {
    VNSettings::FullKey key;
    key.scope = VNSettings::SCOPE_GLOBAL;
    key.type = VNSettings::FT_CONF;
    key.valueType = VNSettings::VT_UINT32;
    key.name = "Test.Override.Level";
    return key;
}

}  // namespace

extern "C" VNMetaSettings* GetVNMetaSettings() {
    // Built on the first call, which comes from the library's own load-time
    // initialisers, before this program's.
    static VNMetaSettings* meta = [] {
        auto* record = new VNMetaSettings;
        record->kind = 1;
        record->overrides[overriddenKey()] = {VORN::kcstring("8"), VORN::kcstring("3")};
        return record;
    }();
    return meta;
}

TEST(VNLoggerMetaSettings, OverrideReplacesTheCallersDefault) {
    ASSERT_EQ(Get_GetVNMetaSettings(), &GetVNMetaSettings);
    // The override applies to a missing key: an earlier run of this test in
    // the process has written it.
    GetPocoAbstractConfiguration(VNSettings::FT_CONF)->remove("_conf.Test.Override.Level");
    uint32_t value = 0;
    EXPECT_EQ(VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "Test.Override.Level", value, 6,
                                        true, nullptr),
              0u);
    EXPECT_EQ(value, 8u);
    EXPECT_EQ(VNTest::readSettingsFile("internal")["_conf.Test.Override.Level"], "3");

    // Another value type of the same name is not overridden.
    int32_t other = 0;
    EXPECT_EQ(VNSettings::Get<int32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "Test.Override.Level", other, 6,
                                       false, nullptr),
              0u);
    EXPECT_EQ(other, 3);  // the file's value now
}

}  // namespace MetaSettings_test
