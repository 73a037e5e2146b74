// The log file's channel: rotation by size into time-stamped files, the
// newest few kept, and names planted in the shared log folder never followed.
#include <Poco/Message.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../common/OtherUsers.h"
#include "Internal/VNLogFileChannel.h"

namespace VNLogFileChannel_test {

using VNLoggerInternal::VNLogFileChannel;

namespace {

class LogFileChannel : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/vnchanXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_path = m_folder + "/VORN_Test[1]_20240101_000000.log";
    }
    void TearDown() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }

    // A channel on the log path with a tiny rotation size, opened.
    Poco::AutoPtr<VNLogFileChannel> Open(uint64_t rotateBytes, unsigned keep) {
        Poco::AutoPtr<VNLogFileChannel> channel(new VNLogFileChannel(m_path, rotateBytes, keep, 0640));
        channel->open();
        return channel;
    }

    static void Log(Poco::Channel& channel, const std::string& text) {
        channel.log(Poco::Message("test", text, Poco::Message::PRIO_ERROR));
    }

    static std::string Content(const std::string& path) {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // The names of the folder's files beginning with the log file's name.
    std::vector<std::string> LogFiles() {
        std::vector<std::string> names;
        const std::string base = m_path.substr(m_folder.size() + 1);
        if (DIR* dir = opendir(m_folder.c_str())) {
            while (const dirent* e = readdir(dir))
                if (std::string(e->d_name).rfind(base, 0) == 0) names.push_back(e->d_name);
            closedir(dir);
        }
        return names;
    }

    std::string m_folder;
    std::string m_path;
};

TEST_F(LogFileChannel, RotatesBySizeAndKeepsTheNewestRotatedFiles) {
    std::ofstream(m_path) << "from an earlier run\n";
    auto channel = Open(100, 2);
    ASSERT_TRUE(channel->isOpen());
    EXPECT_EQ(Content(m_path), "") << "a file with records is rotated at open";
    std::string all;
    for (int n = 0; n < 40; ++n) {
        const std::string record = "record number " + std::to_string(n);
        Log(*channel, record);
        all += record + "\n";
    }
    const std::vector<std::string> files = LogFiles();
    ASSERT_EQ(files.size(), 3u) << "the log file and the two newest rotated ones";
    std::string kept;
    for (const std::string& name : files) {
        struct stat info {};
        ASSERT_EQ(lstat((m_folder + "/" + name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << name;
        EXPECT_EQ(info.st_mode & 0777, 0640u) << name;
        if (name.size() > m_path.size() - m_folder.size() - 1) {
            // UTC time to the millisecond, and a number when that name was taken.
            const std::string stamp = name.substr(m_path.size() - m_folder.size(), 17);
            EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << name;
        }
        EXPECT_LE(Content(m_folder + "/" + name).size(), 100u + 20u) << name;
        kept += Content(m_folder + "/" + name);
    }
    EXPECT_NE(all.find(Content(m_path)), std::string::npos);
    EXPECT_LT(kept.size(), all.size()) << "older rotated files were removed";
}

// Another member of the log folder's group plants a link at the log path:
// when the channel opens, or after it took the open file away (a folder
// without the sticky bit). The link's target never receives a record; in
// the second case the records go on into the open file.
TEST_F(LogFileChannel, APlantedLinkAtTheLogPathIsNeverFollowed) {
    if (!OtherUsers::Available()) GTEST_SKIP() << OtherUsers::SkipText();
    const std::string victim = m_folder + "/victim";
    std::ofstream(victim) << "victim\n";
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);

    // A link to an existing file, and to one that the opener would create.
    const std::string created = m_folder + "/created-through-the-link";
    for (const std::string& target : {victim, created}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(OtherUsers::PlantSymlink(m_path, target, OtherUsers::Role::Other));
        {
            auto channel = Open(100, 2);
            EXPECT_FALSE(channel->isOpen());
            for (int n = 0; n < 20; ++n) Log(*channel, "record at open " + std::to_string(n));
        }
        EXPECT_EQ(Content(victim), "victim\n");
        EXPECT_NE(access(created.c_str(), F_OK), 0) << "a file was created through the link";
        ASSERT_EQ(unlink(m_path.c_str()), 0);
    }

    auto channel = Open(100, 2);
    ASSERT_TRUE(channel->isOpen());
    Log(*channel, "first record");
    const std::string moved = m_folder + "/moved-away";
    ASSERT_EQ(rename(m_path.c_str(), moved.c_str()), 0);
    ASSERT_TRUE(OtherUsers::PlantSymlink(m_path, victim, OtherUsers::Role::Other));
    for (int n = 0; n < 20; ++n) Log(*channel, "record after the plant " + std::to_string(n));
    EXPECT_EQ(Content(victim), "victim\n");
    EXPECT_NE(Content(moved).find("record after the plant 19"), std::string::npos) << Content(moved);
    struct stat info {};
    ASSERT_EQ(lstat(m_path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the planted link was left as it was";
}

}  // namespace
}  // namespace VNLogFileChannel_test
