/*
 * Exercises the helpers for hexadecimal text, files at names that may already be taken,
 * page-rounded allocation, loading a file into a string, module paths and elapsed time. The file
 * tests build a fresh folder, plant links, FIFOs, folders or foreign files in it, call the helper
 * and then compare content, errno or a fingerprint taken beforehand. What needs a file of another
 * owner depends on the privilege of the test run. The tests share no state beyond the small
 * functions that read a file or describe what is at a path.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../common/OtherUsers.h"
#include "VNExclusiveFile.h"
#include "VNLoadFile.h"
#include "VNRegularFile.h"
#include "VNTestFolder.h"
#include "VNUtilities.h"

namespace Utilities_test {

TEST(VNLoggerHexString, ParsesPrefixedDigitsOnly) {
    struct Case {
        const char* text;
        uint64_t value64;
        uint32_t value32;
    };
    // The prefix is required, so "1F" gives 0. Digits are read up to the first character that is
    // not hexadecimal: "0x12zz" gives 0x12. Text without usable digits also gives 0, so a caller
    // can't tell it from a real zero.
    const Case cases[] = {
        {"0x1F", 0x1F, 0x1F},
        {"1F", 0, 0},
        {"0x", 0, 0},
        {"0x12zz", 0x12, 0x12},
        {"0xFFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFF},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HexString2Uint64(c.text), c.value64);
        // The signed variant returns the same bits: sixteen F digits are the largest uint64_t and,
        // signed, -1.
        EXPECT_EQ(HexString2Int64(c.text), static_cast<int64_t>(c.value64));
        // Only values that fit into 32 bits are compared, which leaves the 32-bit result for
        // sixteen F digits open.
        if (c.value64 <= 0xFFFFFFFF) {
            EXPECT_EQ(HexString2Uint32(c.text), c.value32);
        }
    }
}

// Returns the bytes as they are. A file that can't be opened gives an empty string, just like an
// empty file, so existence has to be checked separately.
std::string ContentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file for a shared folder is made afresh: a planted link and an existing
// file at its name are passed over and left as they were.
TEST(VNLoggerExclusiveFile, PassesOverTakenNamesAndNeverFollowsALink) {
    const std::string folder = VNTest::FreshFolder();
    ASSERT_FALSE(folder.empty());
    const std::string victim = folder + "/victim";
    std::ofstream(victim) << "victim";
    // The names are occupied in the order in which they are tried: Dump.bin by a link to a real
    // file, Dump_1.bin by a dangling link and Dump_2.bin by a plain file. The first free name is
    // therefore Dump_3.bin.
    ASSERT_EQ(::symlink(victim.c_str(), (folder + "/Dump.bin").c_str()), 0);
    ASSERT_EQ(::symlink((folder + "/missing").c_str(), (folder + "/Dump_1.bin").c_str()), 0);
    std::ofstream(folder + "/Dump_2.bin") << "earlier";

    std::string path;
    const int fd = VORN::CreateExclusiveFile(folder, "Dump", ".bin", 0640, &path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(path, folder + "/Dump_3.bin");
    EXPECT_TRUE(VORN::WriteWholeFile(fd, "dump", 4));
    EXPECT_EQ(::close(fd), 0);
    EXPECT_EQ(ContentOf(path), "dump");
    EXPECT_EQ(ContentOf(victim), "victim");
    EXPECT_EQ(ContentOf(folder + "/Dump_2.bin"), "earlier");
    struct stat info {};
    EXPECT_NE(::stat((folder + "/missing").c_str(), &info), 0) << "a dangling link's target is not created";

    // Only a taken name leads on to the next number. A folder that doesn't exist ends in -1, with
    // the system's errno kept for the caller.
    EXPECT_EQ(VORN::CreateExclusiveFile(folder + "/nofolder", "Dump", ".bin", 0640, &path), -1);
    EXPECT_EQ(errno, ENOENT);
}

// A file of a fixed name is written only when it is the user's own plain
// file (or missing); anything else is left as it was.
TEST(VNLoggerExclusiveFile, AFixedNameIsWrittenOnlyWhenItIsTheUsersOwnFile) {
    const std::string folder = VNTest::FreshFolder();
    ASSERT_FALSE(folder.empty());
    const std::string victim = folder + "/victim";
    std::ofstream(victim) << "victim";
    ASSERT_EQ(::symlink(victim.c_str(), (folder + "/link").c_str()), 0);
    std::ofstream(folder + "/own") << "earlier";
    std::ofstream(folder + "/linked") << "linked";
    // A second hard link raises the link count to 2. Writing through one name would change the
    // other as well, so the file is refused although the user owns it.
    ASSERT_EQ(::link((folder + "/linked").c_str(), (folder + "/linked2").c_str()), 0);
    std::ofstream(folder + "/foreign") << "foreign";
    // Only root can give a file away. In any other run "foreign" stays the user's own file, and
    // the table then expects it to be written.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((folder + "/foreign").c_str(), 61234, 61234), 0);
    }
    const struct {
        const char* name;
        bool written;
        const char* left;  // content of a refused file afterwards
    } cases[] = {
        {"missing", true, ""}, {"own", true, ""}, {"link", false, "victim"}, {"linked", false, "linked"},
        {"foreign", !root, "foreign"},
    };
    for (const auto& c : cases) {
        const std::string path = folder + "/" + c.name;
        const int fd = VORN::OpenOwnFileForWriting(path, 0644);
        EXPECT_EQ(fd >= 0, c.written) << c.name;
        if (fd < 0) {
            // For "link" this reads through to the target, so it shows that the victim kept its
            // content.
            EXPECT_EQ(ContentOf(path), c.left) << c.name;
            continue;
        }
        EXPECT_TRUE(VORN::WriteWholeFile(fd, "new", 3));
        ::close(fd);
        // "own" held "earlier" before; exactly "new" shows that the old content was cut off and
        // not merely overwritten at the front, which would give "newlier".
        EXPECT_EQ(ContentOf(path), "new") << c.name;
    }
}

// Kind, mode, size and inode of what is at `path`, to show it was left alone.
std::string Fingerprint(const std::string& path) {
    struct stat info {};
    // lstat() describes a link itself, so a link that was replaced by a file shows up as a change.
    if (::lstat(path.c_str(), &info) != 0) return "missing";
    // The inode number reveals a new file renamed over the old one even when its mode and size are
    // the same.
    return std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " + std::to_string(info.st_ino);
}

// A FIFO (or a folder) planted where a file is read or written: every opener
// refuses it at once instead of waiting for a peer that never comes, and
// leaves it as it was; a regular file is read and written as before.
TEST(VNLoggerRegularFiles, OpenersRefuseWhatIsNoRegularFileWithoutBlocking) {
    const std::string folder = VNTest::FreshFolder();
    ASSERT_FALSE(folder.empty());
    const std::string fifo = folder + "/fifo";
    const std::string dir = folder + "/dir";
    const std::string file = folder + "/file";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    std::ofstream(file) << "text";
    // Each entry returns false only for a refusal with the expected error. A failure for another
    // reason counts as "taken" and fails the test too.
    const struct {
        const char* what;
        std::function<bool(const std::string&)> opens;  // true when the path was taken as a file
    } openers[] = {
        {"OpenRegularFile read",
         [](const std::string& path) {
             // A plain read-only open of a FIFO waits until a writer appears, so an opener that
             // blocks would hang the test here.
             const int fd = VORN::OpenRegularFile(path, O_RDONLY);
             if (fd >= 0) ::close(fd);
             return fd >= 0 || errno != EINVAL;
         }},
        {"OpenRegularFile write",
         [](const std::string& path) {
             // Without a reader, a non-blocking open of a FIFO for writing fails with ENXIO, and
             // opening a folder for writing fails with EISDIR. The helper has to report both as
             // EINVAL.
             const int fd = VORN::OpenRegularFile(path, O_WRONLY | O_NOFOLLOW);
             if (fd >= 0) ::close(fd);
             return fd >= 0 || errno != EINVAL;
         }},
        {"ReadRegularFile",
         [](const std::string& path) {
             std::string text;
             return VORN::ReadRegularFile(path, &text) || errno != EINVAL;
         }},
        {"OpenOwnFileForWriting",
         [](const std::string& path) {
             // This opener refuses with EPERM where the others use EINVAL.
             const int fd = VORN::OpenOwnFileForWriting(path, 0600);
             if (fd >= 0) ::close(fd);
             return fd >= 0 || errno != EPERM;
         }},
        {"Load_File_As_String",
         [](const std::string& path) {
             std::string text;
             // The loader has result codes of its own, so errno is not looked at: a path that
             // exists but is no regular file is a failed read, not a failed open.
             return Load_File_As_String(path, &text) != VN_LOADFILE_READ_FAILED;
         }},
        {"ReplaceRegularFile",
         [](const std::string& path) { return VORN::ReplaceRegularFile(path, "x", 1) || errno != EINVAL; }},
    };
    for (const auto& opener : openers) {
        SCOPED_TRACE(opener.what);
        for (const std::string& planted : {fifo, dir}) {
            // Taken before the call, so that a FIFO or folder that was removed, truncated or made
            // anew is noticed afterwards.
            const std::string before = Fingerprint(planted);
            EXPECT_FALSE(opener.opens(planted)) << planted;
            EXPECT_EQ(Fingerprint(planted), before);
        }
    }
    std::string text;
    ASSERT_TRUE(VORN::ReadRegularFile(file, &text, O_NOFOLLOW));
    EXPECT_EQ(text, "text");
    const int fd = VORN::OpenRegularFile(file, O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    // Non-blocking mode is useful only during the open; the caller must not inherit it with the
    // descriptor.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "an ordinary descriptor";
    EXPECT_TRUE(VORN::WriteWholeFile(fd, "+", 1));
    ::close(fd);
    EXPECT_EQ(ContentOf(file), "text+");
}

// A file written by a caller's name: another user's link planted at the name
// (pointing at a file only root may write), a FIFO and a folder are refused
// and left as they were; a regular file is replaced whole with its mode, a
// new one created, and no temporary file is left behind.
TEST(VNLoggerRegularFiles, AReplacedFileNeverFollowsALinkNorReplacesOtherKinds) {
    const std::string folder = VNTest::FreshFolder();
    ASSERT_FALSE(folder.empty());
    const std::string victim = folder + "/root-only";
    std::ofstream(victim) << "root's";
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    const std::string link = folder + "/link";
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    if (OtherUsers::Available()) {
        // lchown() changes the owner of the link itself. chown() would follow it and give the
        // root-only file away instead.
        ASSERT_EQ(::lchown(link.c_str(), OtherUsers::Id(OtherUsers::Role::Other), 0), 0);
    }
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string dir = folder + "/dir";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    for (const std::string& planted : {link, fifo, dir}) {
        SCOPED_TRACE(planted);
        const std::string before = Fingerprint(planted);
        // Cleared so that the EINVAL below comes from this call and not from the previous round.
        errno = 0;
        EXPECT_FALSE(VORN::ReplaceRegularFile(planted, "new", 3));
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(Fingerprint(planted), before);
    }
    EXPECT_EQ(ContentOf(victim), "root's");

    const std::string own = folder + "/own";
    // Longer than its replacement, so that a leftover tail of the old content would be seen.
    std::ofstream(own) << "old content, longer";
    ASSERT_EQ(::chmod(own.c_str(), 0640), 0);
    ASSERT_TRUE(VORN::ReplaceRegularFile(own, "new", 3));
    EXPECT_EQ(ContentOf(own), "new");
    struct stat info {};
    ASSERT_EQ(::stat(own.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions, which must be those of the
    // replaced file.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // A missing target and a length of zero are both valid: the result is a new, empty file.
    ASSERT_TRUE(VORN::ReplaceRegularFile(folder + "/fresh", "", 0));
    EXPECT_EQ(ContentOf(folder + "/fresh"), "");
    EXPECT_FALSE(VORN::ReplaceRegularFile(folder + "/missing/file", "x", 1));
    EXPECT_EQ(errno, ENOENT);

    std::vector<std::string> names;
    if (DIR* listing = ::opendir(folder.c_str())) {
        // Names that begin with a dot are kept when they are longer than two characters. That
        // skips "." and ".." but would still list a hidden temporary file, which then fails the
        // comparison.
        while (const dirent* entry = ::readdir(listing))
            if (entry->d_name[0] != '.' || std::strlen(entry->d_name) > 2) names.push_back(entry->d_name);
        ::closedir(listing);
    }
    // readdir() promises no order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dir", "fifo", "fresh", "link", "own", "root-only"}));
}

TEST(VNLoggerIsNumericTest, AcceptsDigitsOnly) {
    // Empty text counts as numeric, so a caller that needs at least one digit must check for that
    // itself. Signs and blanks are refused.
    EXPECT_EQ(IsNumeric(""), 1);
    EXPECT_EQ(IsNumeric("0123456789"), 1);
    EXPECT_EQ(IsNumeric("12a"), 0);
    EXPECT_EQ(IsNumeric("-1"), 0);
    EXPECT_EQ(IsNumeric(" 1"), 0);
}

TEST(VNLoggerAlignedMalloc, RoundsUpToWholePages) {
    struct Case {
        std::size_t size;
        std::size_t alignment;
        std::size_t usable;
    };
    // The size grows to a multiple of 4096 whatever the alignment: 1 becomes 4096, 8192 stays as
    // it is and 4097 becomes 8192.
    const Case cases[] = {{1, 64, 4096}, {8192, 4096, 8192}, {4097, 4096, 8192}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        void* memory = _aligned_malloc(c.size, c.alignment);
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % c.alignment, 0u);
        std::memset(memory, 0xA5, c.usable);  // the sanitizer catches a short block
        // The block is released with plain free(), so the allocation must come from a function
        // whose blocks free() accepts.
        std::free(memory);
    }
    // A size whose rounding would wrap gets no (tiny) block.
    EXPECT_EQ(_aligned_malloc(SIZE_MAX - 100, 4096), nullptr);
}

class VNLoggerLoadFileTest : public ::testing::Test {
protected:
    // HOME must be set, because a std::string can't be built from a null pointer.
    std::string path(const char* name) const { return std::string(std::getenv("HOME")) + "/" + name; }
    void write(const std::string& file, const std::string& content) const {
        std::ofstream(file, std::ios::binary) << content;
    }
};

TEST_F(VNLoggerLoadFileTest, ReadsWholeFilesBinarySafe) {
    // The explicit length of 6 is needed: without it the string would end at the NUL after "a".
    // CR, LF and 0xFF would show a translation of line ends or characters.
    const std::string content("a\0b\r\n\xff", 6);
    write(path("binary"), content);
    write(path("empty"), "");
    // Starts with text so that a loader that appends instead of replacing is noticed; loading the
    // empty file must then clear it again.
    std::string out = "old";
    EXPECT_EQ(Load_File_As_String(path("binary"), &out), VN_LOADFILE_SUCCESS);
    EXPECT_EQ(out, content);
    EXPECT_EQ(Load_File_As_String(path("empty"), &out), VN_LOADFILE_SUCCESS);
    EXPECT_EQ(out, "");
}

TEST_F(VNLoggerLoadFileTest, FailureLeavesOutputUntouched) {
    std::string out = "old";
    EXPECT_EQ(Load_File_As_String(path("missing"), &out), VN_LOADFILE_CANNOT_OPEN);
    // A folder exists but can't be read as a file, so it gets another code than the missing path
    // above.
    EXPECT_EQ(Load_File_As_String(std::getenv("HOME"), &out), VN_LOADFILE_READ_FAILED);  // a folder
    EXPECT_EQ(out, "old");
}

TEST(VNLoggerModulePath, NamesTheModuleThatHoldsTheCode) {
    // The two functions answer for different modules: get_path() for the logger library,
    // get_this_path() for the test program, whose folder is also the common bin directory.
    const std::string library = get_path();
    EXPECT_NE(library.find("libVNLogger.so"), std::string::npos) << library;
    const std::string self = get_this_path();
    EXPECT_NE(self.find("VNLogger_tests"), std::string::npos) << self;
    EXPECT_EQ(VN_GetCommonBinDirectory(), self.substr(0, self.rfind('/')));
}

TEST(VNLoggerModulePath, DirectoryIsTheTextBeforeTheLastSlash) {
    EXPECT_EQ(VN_ModuleDirectory("/opt/x/lib/libVNFGLib.so"), "/opt/x/lib");
    // Without a slash the whole text comes back unchanged. A file directly below the root gives an
    // empty string, not "/".
    EXPECT_EQ(VN_ModuleDirectory("libVNFGLib.so"), "libVNFGLib.so");
    EXPECT_EQ(VN_ModuleDirectory("/libVNFGLib.so"), "");
}

TEST(VNLoggerTimeElapsed, TruncatesTowardZero) {
    const auto start = std::chrono::steady_clock::time_point();
    const auto end = start + std::chrono::microseconds(2999);
    EXPECT_EQ(VNTimeElapsedMs(start, end), 2);
    EXPECT_EQ(VNTimeElapsedUs(start, end), 2999);
    // -2999 microseconds are -2.999 ms and give -2; rounding down would give -3.
    EXPECT_EQ(VNTimeElapsedMs(end, start), -2);
}

}  // namespace Utilities_test
