// The GUI settings helpers over INI stores published on the application
// object: which store and key a setting name and feature type give, the
// write-back of every read, the non-default map and the round trip of a save.
#include <gtest/gtest.h>

#include <cmath>

#include "PublishedSettings.h"

namespace GuiSettings_test {

// userStore names the one store that must end up holding the key; the other has to stay empty.
struct KeyCase {
    int featureType;
    const char* name;
    bool userStore;
    const char* key;
};

class GuiSettings : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so cleared() runs before every test body although
    // the object behind the reference is shared.
    PublishedSettings& s = PublishedSettings::cleared();
};

TEST_F(GuiSettings, KeyRulesSelectStoreAndKey) {
    // Types 0 to 3 each choose a group in the internal store, while type 4 uses "_conf" again but
    // in the user store. Types outside that range, here 7 and -1, get the bare prefix
    // "_wrong_type", and the first dot of the name becomes the slash: "GUI.X.Y" gives
    // "_wrong_typeGUI/X.Y". In all groups "(Default)" turns into ".Default", which explains the
    // double dot in the third row.
    const KeyCase cases[] = {
        {0, "GUI.A.B", false, "_alpha/GUI.A.B"},
        {1, "GUI.A.B", false, "_beta/GUI.A.B"},
        {2, "GUI.PictureWindow.Grid.(Default)", false, "_conf/GUI.PictureWindow.Grid..Default"},
        {3, "PictureWindow.DontUseNativeDialog", false, "_debug/PictureWindow.DontUseNativeDialog"},
        {4, "CameraParametersForm.BookmarkedProperties", true, "_conf/CameraParametersForm.BookmarkedProperties"},
        {7, "GUI.X.Y", false, "_wrong_typeGUI/X.Y"},
        {-1, "GUI.(Default).Z", false, "_wrong_typeGUI/.Default.Z"},
        {2, "NoDots", false, "_conf/NoDots"},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(c.featureType));
        // Each read writes its key back, so without emptying both stores the exact key lists below
        // would include the keys of earlier cases. The non-default map is deliberately not
        // emptied, as the check after the loop covers all cases together.
        s.internal.clear();
        s.user.clear();
        // The key is absent here, so 17 comes back as the default and is also written to the
        // store.
        EXPECT_EQ(InitSetting<int>(c.featureType, c.name, 17), 17);
        QSettings& expected = c.userStore ? s.user : s.internal;
        QSettings& other = c.userStore ? s.internal : s.user;
        EXPECT_EQ(expected.allKeys(), QStringList{c.key});
        EXPECT_TRUE(other.allKeys().isEmpty());
        EXPECT_EQ(expected.value(c.key).toInt(), 17);
    }
    EXPECT_TRUE(s.nonDefault.isEmpty());  // defaults only
}

TEST_F(GuiSettings, EveryTypeReadsStoredValuesAndWritesThemBack) {
    s.internal.setValue("_conf/I", 5);
    // 1 << 40 has only zeros in its low 32 bits, so a detour through a 32-bit integer would show
    // up as 0.
    s.internal.setValue("_conf/L", qlonglong(1) << 40);
    s.internal.setValue("_conf/D", 2.5);
    s.internal.setValue("_conf/B", true);
    s.internal.setValue("_conf/S", "text");
    s.internal.setValue("_conf/SL", QStringList{"a", "b"});
    s.internal.setValue("_conf/BA", QByteArray("\x01\x02", 2));
    s.internal.sync();
    EXPECT_EQ(InitSetting<int>(2, "I", 0), 5);
    EXPECT_EQ(InitSetting<long long>(2, "L", 0), 1LL << 40);
    EXPECT_EQ(InitSetting<double>(2, "D", 0.0), 2.5);
    EXPECT_TRUE(InitSetting<bool>(2, "B", false));
    EXPECT_EQ(InitSetting<QString>(2, "S", QString()), "text");
    EXPECT_EQ(InitSetting<QStringList>(2, "SL", QStringList()), (QStringList{"a", "b"}));
    EXPECT_EQ(InitSetting<QByteArray>(2, "BA", QByteArray()), QByteArray("\x01\x02", 2));
    // Each of the seven reads returned something other than its default, so each left one entry.
    EXPECT_EQ(s.nonDefault.size(), 7);
    // The map is looked up by the full key with its group, and an entry holds the default passed
    // by the caller beside the value read.
    const SettingState state = s.nonDefault.value(SettingFullKey{"_conf/L"});
    EXPECT_EQ(state.defaultValue.toLongLong(), 0);
    EXPECT_EQ(state.value.toLongLong(), 1LL << 40);
}

TEST_F(GuiSettings, UnconvertibleValueGivesEmptyValueWrittenBackAndRecorded) {
    s.internal.setValue("_conf/GUI.Count", "not a number");
    // The default 3 is no fallback for text that cannot be converted: the result is int's empty
    // value 0. As 0 differs from 3, the read is recorded too.
    EXPECT_EQ(InitSetting<int>(2, "GUI.Count", 3), 0);
    EXPECT_EQ(s.internal.value("_conf/GUI.Count").toString(), "0");
    ASSERT_EQ(s.nonDefault.size(), 1);
    EXPECT_EQ(s.nonDefault.firstKey().key, "_conf/GUI.Count");
    EXPECT_EQ(s.nonDefault.first().defaultValue.toInt(), 3);
    EXPECT_EQ(s.nonDefault.first().value.toInt(), 0);
}

TEST_F(GuiSettings, NonDefaultMapKeepsOneEntryPerKeyWithTheLatestRead) {
    s.internal.setValue("_conf/GUI.Zoom", 2);
    EXPECT_EQ(InitSetting<int>(2, "GUI.Zoom", 1), 2);
    s.internal.setValue("_conf/GUI.Zoom", 4);
    EXPECT_EQ(InitSetting<int>(2, "GUI.Zoom", 1), 4);
    // A user setting of the same name shares the entry.
    s.user.setValue("_conf/GUI.Zoom", 8);
    // Type 4 reads the user store, but its full key is also "_conf/GUI.Zoom". The map key does not
    // carry the store, so 8 replaces the 4 recorded from the internal store.
    EXPECT_EQ(InitSetting<int>(4, "GUI.Zoom", 1), 8);
    ASSERT_EQ(s.nonDefault.size(), 1);
    EXPECT_EQ(s.nonDefault.first().value.toInt(), 8);
    // A read that equals the default leaves the earlier entry alone.
    s.internal.setValue("_conf/GUI.Zoom", 1);
    // The entry therefore tells of the last read that differed from the default, not of the last
    // read: it still says 8 after this read of 1.
    EXPECT_EQ(InitSetting<int>(2, "GUI.Zoom", 1), 1);
    EXPECT_EQ(s.nonDefault.first().value.toInt(), 8);
}

TEST_F(GuiSettings, NaNNeverEqualsItsDefault) {
    const double nan = std::nan("");
    // Nothing is stored, so the default itself comes back. NaN compares unequal even to itself,
    // hence the read counts as non-default and is recorded.
    EXPECT_TRUE(std::isnan(InitSetting<double>(3, "GUI.Nan", nan)));
    EXPECT_EQ(s.nonDefault.size(), 1);
}

TEST_F(GuiSettings, SaveThenInitReturnsTheSavedValueAndTouchesNoMap) {
    SaveSetting<bool>(2, "GUI.Flag", true);
    SaveSetting<int>(0, "GUI.Count", 42);
    SaveSetting<QString>(4, "GUI.Name", QStringLiteral("Zoë"));
    SaveSetting<QStringList>(4, "GUI.List", QStringList{"x"});
    // Only reads fill the map; the four saves above leave it empty, and the four reads below, each
    // with a default unlike the saved value, bring it to 4.
    EXPECT_TRUE(s.nonDefault.isEmpty());
    EXPECT_EQ(s.internal.value("_conf/GUI.Flag").toBool(), true);
    EXPECT_TRUE(InitSetting<bool>(2, "GUI.Flag", false));
    EXPECT_EQ(InitSetting<int>(0, "GUI.Count", 0), 42);
    EXPECT_EQ(InitSetting<QString>(4, "GUI.Name", QString()), QStringLiteral("Zoë"));
    EXPECT_EQ(InitSetting<QStringList>(4, "GUI.List", QStringList()), QStringList{"x"});
    EXPECT_EQ(s.nonDefault.size(), 4);
    // Through the INI file and back.
    s.user.sync();
    QSettings reread(s.user.fileName(), QSettings::IniFormat);
    EXPECT_EQ(reread.value("_conf/GUI.Name").toString(), QStringLiteral("Zoë"));
}

}  // namespace GuiSettings_test
