// Log file names and the archive of earlier runs' log files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "../common/OtherUsers.h"
#include "Internal/VNLogArchive.h"

namespace VNLogArchive_test {

using namespace VNLoggerInternal;
using testing::UnorderedElementsAre;
using testing::UnorderedElementsAreArray;

namespace {

// std::tm counts years from 1900 and months from 0, so January 2024 is stored as 124 and 0.
std::time_t localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // -1 lets mktime() find out whether daylight saving time applies on that day; a fixed 0 would
    // shift summer times by an hour.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Gives each test an empty folder of its own and removes it afterwards. m_archive is only a path
// at first: a test makes the folder itself or leaves that to ArchiveEarlierRuns().
class LogFolder : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/vnlogXXXXXX";
        // mkdtemp() replaces the six X in place, so the folder's name can be taken from `pattern`
        // only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_archive = m_folder + "/Archive";
    }

    // rm removes a symbolic link itself and not what it points to.
    void TearDown() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }

    // The stream is a temporary and closes at the end of the statement. That matters, since a log
    // file that is still open somewhere would not be moved or deleted.
    static void touch(const std::string& path) { std::ofstream(path) << "record\n"; }

    // Collects names without looking at their kind, leaving out those that begin with a dot. A
    // missing folder gives an empty set, and the set makes comparisons independent of readdir()'s
    // order.
    static std::set<std::string> files(const std::string& folder) {
        std::set<std::string> names;
        if (DIR* dir = opendir(folder.c_str())) {
            while (const dirent* e = readdir(dir))
                if (e->d_name[0] != '.') names.insert(e->d_name);
            closedir(dir);
        }
        return names;
    }

    static bool exists(const std::string& path) {
        // stat() follows links, so a dangling link counts as missing.
        struct stat info {};
        return stat(path.c_str(), &info) == 0;
    }

    std::string m_folder;
    std::string m_archive;
};

// Names that are not the program "Service"'s files (another program whose
// short name begins alike, a name that merely contains ours, a name without
// "["): never moved or deleted.
const char* const kOtherPrograms[] = {
    "VORN_ServiceController[77]_20240101_000000.log",
    "old_VORN_Service[12]_20240101_000000.log",
    "VORN_Service.log",
};

}  // namespace

TEST(LogFileName, CarriesProgramProcessAndLocalStartTime) {
    const std::time_t when = localTime(2024, 1, 31, 13, 5, 9);
    EXPECT_EQ(LogFilePath("/var/log/VORN_Instruments", "Service", true, 4711, when),
              "/var/log/VORN_Instruments/VORN_Service[4711]_20240131_130509.log");
    // Without the process part, the process number and time are ignored and the name is the same
    // for each run.
    EXPECT_EQ(LogFilePath("/logs", "Service", false, 4711, when), "/logs/VORN_Service.log");
    EXPECT_EQ(LogFileNameTime("VORN_Service[4711]_20240131_130509.log", "Service"), when);
    // Text after ".log" doesn't disturb the time, which is taken from the part before it.
    EXPECT_EQ(LogFileNameTime("VORN_Service[4711]_20240131_130509.log.20240201120000", "Service"), when);
    // A single character that is no digit makes the time unreadable, and the result is -1.
    EXPECT_EQ(LogFileNameTime("VORN_Service[4711]_2024013x_130509.log", "Service"), -1);
    // The program name must be followed directly by "[": "ServiceController" begins with "Service"
    // but is another program.
    EXPECT_EQ(LogFileNameTime("VORN_ServiceController[1]_20240131_130509.log", "Service"), -1);
}

TEST_F(LogFolder, EarlierRunsMoveIntoTheArchiveOrAreDeletedByPolicy) {
    struct Case {
        uint32_t policy;
        bool archived;
    };
    // At this step the policy decides only between deleting and moving. The limits on number and
    // age belong to PurgeArchive(), so the three keeping policies give the same result here.
    const Case cases[] = {{LOGFILES_DELETE_UNUSED, false},
                          {LOGFILES_KEEP_ALL, true},
                          {LOGFILES_KEEP_LATEST, true},
                          {LOGFILES_KEEP_MAX_AGE, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        // Clears the files and the archive of the previous case. The star stands outside the
        // quotes so that the shell expands it.
        std::system(("rm -rf '" + m_folder + "'/*").c_str());
        const std::string own1 = "VORN_Service[10]_20231231_235959.log";
        // A name with a suffix after ".log" is still one of the program's own and goes the same
        // way as the plain one.
        const std::string own2 = "VORN_Service[11]_20240101_000001.log.20240101000500";
        touch(m_folder + "/" + own1);
        touch(m_folder + "/" + own2);
        for (const char* other : kOtherPrograms) touch(m_folder + "/" + other);

        ArchiveEarlierRuns(m_folder, "Service", c.policy);

        std::set<std::string> expected(std::begin(kOtherPrograms), std::end(kOtherPrograms));
        if (c.archived) {
            expected.insert("Archive");
            EXPECT_THAT(files(m_archive), UnorderedElementsAre(own1, own2));
        } else {
            // Deleting needs no archive, so the folder must not be created either.
            EXPECT_FALSE(exists(m_archive));
        }
        EXPECT_EQ(files(m_folder), expected);
    }
}

TEST_F(LogFolder, AFileThatAProcessHasOpenStaysInPlace) {
    const std::string open = m_folder + "/VORN_Service[20]_20240101_000000.log";
    const std::string closed = m_folder + "/VORN_Service[21]_20240102_000000.log";
    // The stream lives until the end of the test, so this process holds the file open during both
    // calls below.
    std::ofstream held(open);
    held << "still writing\n";
    held.flush();
    touch(closed);

    // The deleting policy already removes `closed` in the first round; the second checks that a
    // move leaves the open file alone as well.
    for (uint32_t policy : {LOGFILES_DELETE_UNUSED, LOGFILES_KEEP_LATEST}) {
        ArchiveEarlierRuns(m_folder, "Service", policy);
        EXPECT_TRUE(exists(open));
    }
    EXPECT_FALSE(exists(closed));
}

TEST_F(LogFolder, KeepLatestKeepsTheNewestAcrossTheTurnOfTheYear) {
    mkdir(m_archive.c_str(), 0775);
    // The process numbers run against the dates: sorted by name, January's [1] comes first and
    // November's [9] last. Only the full date with its year makes January 2024 the newest, since
    // month and day alone (0101 against 1231) would put December ahead.
    const std::string december = "VORN_Service[3]_20231231_235959.log";
    const std::string january = "VORN_Service[1]_20240101_000000.log";
    const std::string november = "VORN_Service[9]_20231130_120000.log";
    // Without a time in its name the file can't be ranked, so it is neither counted nor deleted.
    const std::string undated = "VORN_Service[5].log";
    for (const std::string& name : {december, january, november, undated}) touch(m_archive + "/" + name);
    for (const char* other : kOtherPrograms) touch(m_archive + "/" + other);

    PurgeArchive(m_archive, "Service", LOGFILES_KEEP_LATEST, 3, 0, 0);
    // Four files of this program and three of others make 7.
    EXPECT_EQ(files(m_archive).size(), 7u) << "three dated files are within Number 3";

    // With Number 1 only January stays of the dated files; December and November go.
    PurgeArchive(m_archive, "Service", LOGFILES_KEEP_LATEST, 1, 0, 0);
    std::set<std::string> expected(std::begin(kOtherPrograms), std::end(kOtherPrograms));
    expected.insert(january);
    expected.insert(undated);
    EXPECT_EQ(files(m_archive), expected);
}

TEST_F(LogFolder, KeepMaxAgeDeletesFromTheOldestWhileOldEnough) {
    mkdir(m_archive.c_str(), 0775);
    // Measured from the reference 13:05:09, the three files are 7200, 3600 and 1800 seconds old.
    const std::string twoHours = "VORN_Service[1]_20240131_110509.log";
    const std::string oneHour = "VORN_Service[2]_20240131_120509.log";
    const std::string halfHour = "VORN_Service[3]_20240131_123509.log";
    for (const std::string& name : {twoHours, oneHour, halfHour}) touch(m_archive + "/" + name);
    touch(m_archive + "/VORN_ServiceController[4]_20200101_000000.log");

    // The reference time is passed in, so the result doesn't depend on the clock.
    const std::time_t reference = localTime(2024, 1, 31, 13, 5, 9);
    PurgeArchive(m_archive, "Service", LOGFILES_KEEP_ALL, 0, 0, reference);
    EXPECT_EQ(files(m_archive).size(), 4u) << "policy 1 purges nothing";

    // The limit of 3600 seconds is inclusive: the files of 7200 and of exactly 3600 seconds go,
    // the one of 1800 stays. The other program's file stays although it is the oldest.
    PurgeArchive(m_archive, "Service", LOGFILES_KEEP_MAX_AGE, 0, 3600, reference);
    EXPECT_THAT(files(m_archive), UnorderedElementsAre(halfHour, "VORN_ServiceController[4]_20200101_000000.log"));
}

// The archive folder is made writable by its owner alone, even under a
// umask that leaves a group's files open to the group.
TEST_F(LogFolder, TheArchiveFolderIsPrivateWhateverTheUmask) {
    touch(m_folder + "/VORN_Service[3]_20200103_000000.log");
    // The umask applies to the whole process, so it is put back right after the call, before an
    // assertion can leave the test. Under 002 a folder made with mode 0775 would stay writable by
    // the group.
    const mode_t saved = umask(002);
    ArchiveEarlierRuns(m_folder, "Service", LOGFILES_KEEP_LATEST);
    umask(saved);
    struct stat info {};
    ASSERT_EQ(lstat(m_archive.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    EXPECT_EQ(files(m_archive).size(), 1u);
}

// A member of the group put a file named like this program's logs, dated in
// the future, into an archive folder open to the group: it is neither
// counted among the latest nor removed, and this user's own newest files
// stay.
TEST_F(LogFolder, KeepLatestCountsAndRemovesOnlyItsOwnFiles) {
    // Making a file that belongs to someone else needs privilege, so the test is skipped where
    // other users can't be acted for.
    if (!OtherUsers::Available()) GTEST_SKIP() << OtherUsers::SkipText();
    ASSERT_EQ(mkdir(m_archive.c_str(), 0775), 0);
    // mkdir() applies the umask to its mode, so chmod() sets the exact bits. The leading 1 is the
    // sticky bit, which in a shared folder lets users remove only their own files, apart from the
    // folder's owner and root.
    ASSERT_EQ(chmod(m_archive.c_str(), 01775), 0);
    const std::string future = "VORN_Service[9]_20991231_235959.log";
    touch(m_archive + "/" + future);
    ASSERT_TRUE(OtherUsers::Plant(m_archive + "/" + future, OtherUsers::Role::Other, 0644));
    const std::string oldest = "VORN_Service[1]_20240101_000000.log";
    const std::string newer = "VORN_Service[2]_20240102_000000.log";
    const std::string newest = "VORN_Service[3]_20240103_000000.log";
    for (const std::string& name : {oldest, newer, newest}) touch(m_archive + "/" + name);

    // Two files are to be kept. If the foreign file of 2099 were counted, it would take one of the
    // two places and `newer` would be deleted along with `oldest`.
    PurgeArchive(m_archive, "Service", LOGFILES_KEEP_LATEST, 2, 0, 0);
    EXPECT_THAT(files(m_archive), UnorderedElementsAre(future, newer, newest));
}

// "Archive" planted as a link by another member of the log folder's group:
// nothing is moved into or removed from where it points.
TEST_F(LogFolder, AnArchiveThatIsALinkIsNotUsed) {
    const std::string elsewhere = m_folder + "/elsewhere";
    mkdir(elsewhere.c_str(), 0775);
    const std::string kept = "VORN_Service[1]_20200101_000000.log";
    touch(elsewhere + "/" + kept);
    touch(elsewhere + "/VORN_Service[2]_20200102_000000.log");
    // The link leads to an existing folder, so code that followed it would meet no error and would
    // move and delete files there.
    ASSERT_EQ(symlink(elsewhere.c_str(), m_archive.c_str()), 0);
    const std::string earlier = "VORN_Service[3]_20200103_000000.log";
    touch(m_folder + "/" + earlier);

    ArchiveEarlierRuns(m_folder, "Service", LOGFILES_KEEP_LATEST);
    // Number 0 keeps no dated file, so both logs in `elsewhere` would go if the link were
    // followed.
    PurgeArchive(m_archive, "Service", LOGFILES_KEEP_LATEST, 0, 0, 0);

    EXPECT_TRUE(exists(m_folder + "/" + earlier)) << "left in the log folder";
    EXPECT_EQ(files(elsewhere).size(), 2u) << "nothing moved in or removed";
}

// What a member of the log folder's group may plant: files and links named
// like this user's logs in the log folder, and files in the archive under
// the names this user's logs will take. Only this user's own regular files
// move, and none of them over a file of another owner.
TEST_F(LogFolder, OnlyOwnRegularFilesMoveAndNeverOverAnotherOwnersFile) {
    if (!OtherUsers::Available()) GTEST_SKIP() << OtherUsers::SkipText();
    const uid_t other = OtherUsers::Id(OtherUsers::Role::Other);
    ASSERT_EQ(mkdir(m_archive.c_str(), 01775), 0);
    const std::string secret = m_folder + "/secret";
    // The target of the planted link exists, so the link can't be passed over merely because it
    // dangles.
    std::ofstream(secret) << "secret\n";
    struct Case {
        const char* what;
        std::string name;
        bool ownLog;           // else a file of the other user
        bool link;             // a link of the other user to `secret`
        bool archivedByOther;  // Archive/<name> already holds the other user's file
        bool moved;
    };
    // Rows are also addressed by their index below (1 and 3 for the preparation, 2 to 5 for the
    // checks), so new rows belong at the end.
    const Case cases[] = {
        {"own log", "VORN_Service[1]_20240101_000000.log", true, false, false, true},
        {"own log over an own archived file", "VORN_Service[2]_20240101_000000.log", true, false, false, true},
        {"another user's file named like a log", "VORN_Service[3]_20240101_000000.log", false, false, false, false},
        {"another user's file over an archived log", "VORN_Service[4]_20240101_000000.log", false, false, false,
         false},
        {"another user's link named like a log", "VORN_Service[5]_20240101_000000.log", false, true, false, false},
        {"own log where the archive holds another user's file", "VORN_Service[6]_20240101_000000.log", true, false,
         true, false},
    };
    // This user's own archived file may be replaced, so the log of the same name is still expected
    // to move.
    touch(m_archive + "/" + cases[1].name);  // an archived log of this user
    // The text differs from the "record" that touch() writes, so a replacement by the planted file
    // can be told from the content.
    std::ofstream(m_archive + "/" + cases[3].name) << "archived\n";
    for (const Case& c : cases) {
        const std::string path = m_folder + "/" + c.name;
        if (c.link) {
            ASSERT_TRUE(OtherUsers::PlantSymlink(path, secret, OtherUsers::Role::Other));
        } else {
            touch(path);
            if (!c.ownLog) {
                // The file is made by this user and then handed over; lchown() acts on the path
                // itself and would not follow a link.
                ASSERT_EQ(lchown(path.c_str(), other, other), 0);
            }
        }
        if (c.archivedByOther) {
            std::ofstream(m_archive + "/" + c.name) << "planted\n";
            ASSERT_EQ(lchown((m_archive + "/" + c.name).c_str(), other, other), 0);
        }
    }

    ArchiveEarlierRuns(m_folder, "Service", LOGFILES_KEEP_LATEST);

    // Gives the owner or -1 when nothing is there. lstat() makes a link report its own owner
    // rather than that of `secret`.
    const auto ownerOf = [](const std::string& path) -> long {
        struct stat info {};
        return lstat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_uid) : -1;
    };
    const long self = static_cast<long>(geteuid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const long inFolder = ownerOf(m_folder + "/" + c.name);
        const long inArchive = ownerOf(m_archive + "/" + c.name);
        if (c.moved) {
            // Moved means gone from the log folder and present in the archive under this user's
            // ownership; a copy that left the source behind would fail here.
            EXPECT_EQ(inFolder, -1);
            EXPECT_EQ(inArchive, self);
        } else {
            EXPECT_EQ(inFolder, c.ownLog ? self : static_cast<long>(other)) << "left in the log folder";
        }
        if (c.archivedByOther) {
            // The planted file in the archive must survive, which is why this user's log of the
            // same name has to stay in the log folder.
            EXPECT_EQ(inArchive, static_cast<long>(other)) << "the archive keeps it";
        }
    }
    // Rows 2 and 4 had nothing in the archive beforehand, so an entry there could only be the
    // other user's file or link moved in.
    EXPECT_EQ(ownerOf(m_archive + "/" + cases[2].name), -1);
    EXPECT_EQ(ownerOf(m_archive + "/" + cases[4].name), -1);
    std::ifstream kept(m_archive + "/" + cases[3].name);
    const std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "archived\n") << "an archived log was replaced by another user's file";

    // Deleting by policy takes no file of another user either.
    ArchiveEarlierRuns(m_folder, "Service", LOGFILES_DELETE_UNUSED);
    // The foreign files and the link are still in the log folder after the first call, so this
    // second call meets them again.
    for (const Case& c : cases) {
        if (!c.ownLog) {
            EXPECT_EQ(ownerOf(m_folder + "/" + c.name), static_cast<long>(other)) << c.what;
        }
    }
    // The logs of rows 0 and 1 have moved to the archive by now. Row 5 is the only own log left in
    // the folder, so it shows that the policy does delete.
    EXPECT_EQ(ownerOf(m_folder + "/" + cases[5].name), -1) << "own log deleted";
}

}  // namespace VNLogArchive_test
