// Where descriptions come from and how they load: camera XML URLs, XML file
// paths, and the load of a camera's description on the opened demo grabber.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Description.h"
#include "OpenGrabberSupport.h"
#include "ZipText.h"
#include "common/OtherUsers.h"
#include "parameters/XmlLoad.h"
#include "parameters/XmlSources.h"

namespace XmlSources_test {
namespace {

using namespace FGLibTest;

// One URL and what ParseXmlUrl must make of it. The last three fields are compared only when
// status is FGSTATUS_OK.
struct UrlCase {
    const char* url;
    FGSTATUS status;
    uint8_t zipped;
    uint64_t address;
    uint64_t size;
};

TEST(XmlUrl, PartsEndingsAndSizes) {
    // Address and size are hexadecimal without a prefix. The size must lie between 1 and
    // 0x4000000, which is 64 MiB: 4000000 passes, 4000001 and 0 are refused. The ending is matched
    // in either case, and a missing part or a stray letter such as the g in 80g0 refuses the whole
    // URL.
    const UrlCase cases[] = {
        {"Local:Camera.ZIP;8000;1a2b", FGSTATUS_OK, 1, 0x8000, 0x1A2B},
        {"Local:camera.xml;40400;10", FGSTATUS_OK, 0, 0x40400, 0x10},
        {"Local:camera.Xml;0;4000000", FGSTATUS_OK, 0, 0, 64u << 20},
        {"Local:camera.xml;8000", FGSTATUS_XML_FILE_NOT_LOADED, 0, 0, 0},
        {"Local:camera;8000;100", FGSTATUS_XML_FILE_NOT_LOADED, 0, 0, 0},
        {"Local:camera.txt;8000;100", FGSTATUS_XML_FILE_NOT_LOADED, 0, 0, 0},
        {"Local:camera.xml;8000;ffffffffffffffff", FGSTATUS_XML_FILE_NOT_LOADED, 0, 0, 0},
        {"Local:camera.xml;8000;4000001", FGSTATUS_XML_FILE_NOT_LOADED, 0, 0, 0},
        {"Local:camera.xml;8000;0", FGSTATUS_XML_FILE_NOT_LOADED, 0, 0, 0},
        {"Local:camera.xml;80g0;100", FGSTATUS_XML_FILE_NOT_LOADED, 0, 0, 0},
    };
    for (const UrlCase& c : cases) {
        XmlLocation location;
        // 7 is neither of the two valid values, so a parser that forgets to set the flag is
        // noticed.
        location.zipped = 7;
        EXPECT_EQ(ParseXmlUrl(c.url, location), c.status) << c.url;
        if (c.status != FGSTATUS_OK) continue;
        EXPECT_EQ(location.zipped, c.zipped) << c.url;
        EXPECT_EQ(location.address, c.address) << c.url;
        EXPECT_EQ(location.size, c.size) << c.url;
        EXPECT_EQ(location.url, c.url);
    }
}

// An empty path is accepted and leaves the flag alone. A path without an ending and one with an
// unknown ending are refused with different statuses.
TEST(XmlFilePath, EndingsDecideTheContent) {
    const struct {
        const char* path;
        FGSTATUS status;
        uint8_t zipped;
    } cases[] = {
        {"", FGSTATUS_OK, 9},
        {"/tmp/camera", FGSTATUS_INVALID_VALUES_FILE, 9},
        {"/tmp/camera.XML", FGSTATUS_OK, 0},
        {"/tmp/camera.zip", FGSTATUS_OK, 1},
        {"/tmp/camera.json", FGSTATUS_XML_FILE_NOT_LOADED, 9},
    };
    for (const auto& c : cases) {
        // 9 marks the flag as untouched; the expected 9 in a row means that the call must not
        // write it.
        uint8_t zipped = 9;
        EXPECT_EQ(ValidateXmlFilePath(c.path, &zipped), c.status) << c.path;
        EXPECT_EQ(zipped, c.zipped) << c.path;
    }
}

// The tests rely on this call also removing the dump it returns: a later count of dumps expects
// none left over.
std::string ReadDump(const char* ending) { return TakeCorruptedXmlDump(ending); }

// Opens the grabber and enters a camera handle in its first camera record, so that PerformXmlLoad
// finds a camera for kCamera. A handle with no such record is refused as unknown.
class CameraXmlLoad : public OpenGrabber {
protected:
    void SetUp() override {
        // The base class comes first because it opens the grabber whose record is changed next.
        OpenGrabber::SetUp();
        // A camera record as detection leaves it.
        Record().cameras[0].cameraHandle = kCamera;
    }
    static constexpr CAMHANDLE kCamera = 0x10100;
    // A valid description with one register, Width, which tests look up to see that the load
    // really took place.
    const std::string xml = vn_test::Description(vn_test::IntReg("Width", 0));
};

TEST_F(CameraXmlLoad, ZippedContentNeedsTheZippedFlag) {
    const std::string zipped = vn_test::ZipText(xml, "camera.xml");
    GenApi::CNodeMapRef plain("Device");
    // The fifth argument is the zipped flag. With 0 the archive's bytes are taken as XML text and
    // refused, and the dump must hold those bytes unchanged.
    EXPECT_EQ(PerformXmlLoad(kCamera, plain, zipped, nullptr, 0, XmlOrigin::Camera), FGSTATUS_GENICAM_EXCEPTION);
    EXPECT_EQ(ReadDump(".xml"), zipped);
    EXPECT_FALSE(VNFG_GetGrabberLastErrorDescription(kGrabber).empty());
    // A refused load must leave the reference empty.
    EXPECT_EQ(plain._Ptr, nullptr);

    GenApi::CNodeMapRef map("Device");
    ASSERT_EQ(PerformXmlLoad(kCamera, map, zipped, nullptr, 1, XmlOrigin::Camera), FGSTATUS_OK);
    EXPECT_NE(map._GetNode("Width"), nullptr);
    // A reference that already holds a node map takes no second.
    EXPECT_EQ(PerformXmlLoad(kCamera, map, xml, nullptr, 0, XmlOrigin::Camera), FGSTATUS_GENICAM_EXCEPTION);
}

// The dumps of refused descriptions in the log folder: name and mode of each.
std::vector<std::pair<std::string, mode_t>> Dumps() {
    // Only names with the underscore after the prefix count, so the link CorruptedXmlFile.xml
    // planted in a later test is not taken for a dump. A folder that cannot be opened gives an
    // empty list.
    std::vector<std::pair<std::string, mode_t>> dumps;
    const std::string folder = std::getenv("VORN_ZANDREL_LOGS");
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            struct stat info {};
            // lstat describes the entry itself, so a link would show its own mode and not that of
            // its target. The mask keeps the permission bits and drops the file type.
            if (name.rfind("CorruptedXmlFile_", 0) == 0 && lstat((folder + "/" + name).c_str(), &info) == 0)
                dumps.emplace_back(name, info.st_mode & 07777);
        }
        closedir(dir);
    }
    return dumps;
}

// A refused description is dumped to the log folder only when a camera sent
// it, and only for this process's user; the content of a file is never
// copied there.
TEST_F(CameraXmlLoad, OnlyARefusedDescriptionFromTheCameraIsDumpedForItsUserAlone) {
    const std::string logs = std::getenv("VORN_ZANDREL_LOGS");
    const std::string file = logs + "/refused-description.xml";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the load reads it.
    std::ofstream(file) << "<not a description from a file>";
    // Clears a dump left by an earlier test, which would upset the counts below.
    TakeCorruptedXmlDump(".xml");
    // When a path is given, neither the file's content nor the buffer may be dumped, as the third
    // row shows with both present. The origin is Camera in each row, so the path alone makes the
    // difference.
    const struct {
        const char* what;
        std::string buffer;
        const char* path;
        std::string dumped;
    } cases[] = {
        {"bytes from the camera", "<not a description from the camera>", nullptr,
         "<not a description from the camera>"},
        {"a file", std::string(), file.c_str(), ""},
        {"a file while the camera sent bytes", "<camera bytes>", file.c_str(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GenApi::CNodeMapRef map("Device");
        EXPECT_EQ(PerformXmlLoad(kCamera, map, c.buffer, c.path, 0, XmlOrigin::Camera), FGSTATUS_GENICAM_EXCEPTION);
        // The folder is listed before ReadDump, which takes the dump away.
        const auto dumps = Dumps();
        ASSERT_EQ(dumps.size(), c.dumped.empty() ? 0u : 1u);
        // Rows that expect no dump get here with an empty list, where front() would be undefined.
        if (!dumps.empty()) {
            EXPECT_EQ(dumps.front().second, 0600u) << dumps.front().first;
        }
        EXPECT_EQ(ReadDump(".xml"), c.dumped);
    }
    ::unlink(file.c_str());
}

// A root process is given a path through another user's link to a file
// only root may read: the refused content stays where it is, and nothing of
// it reaches the log folder that the group reads.
TEST_F(CameraXmlLoad, ARootOnlyFileReachedThroughAnotherUsersLinkIsNotCopied) {
    if (!OtherUsers::Available()) GTEST_SKIP() << OtherUsers::SkipText();
    const std::string logs = std::getenv("VORN_ZANDREL_LOGS");
    const std::string secret = logs + "/root-only.xml";
    const std::string link = logs + "/planted.xml";
    std::ofstream(secret) << "secret of root";
    // The mode is set explicitly because a new file's mode otherwise depends on the process's
    // umask.
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    ASSERT_TRUE(OtherUsers::PlantSymlink(link, secret, OtherUsers::Role::Other));
    TakeCorruptedXmlDump(".xml");
    GenApi::CNodeMapRef map("Device");
    // The buffer is empty, so the link is the only source of content.
    EXPECT_EQ(PerformXmlLoad(kCamera, map, std::string(), link.c_str(), 0, XmlOrigin::Camera),
              FGSTATUS_GENICAM_EXCEPTION);
    EXPECT_TRUE(Dumps().empty());
    EXPECT_EQ(ReadDump(".xml").find("secret"), std::string::npos);
    ::unlink(link.c_str());
    ::unlink(secret.c_str());
}

// Another user of the log folder's group plants a link where a dump used to
// go: the dump of a camera's refused description never follows it, and
// lands in a new file of its own.
TEST_F(CameraXmlLoad, TheDumpFollowsNoPlantedLink) {
    if (!OtherUsers::Available()) GTEST_SKIP() << OtherUsers::SkipText();
    const std::string logs = std::getenv("VORN_ZANDREL_LOGS");
    const std::string victim = logs + "/victim.txt";
    std::ofstream(victim) << "victim";
    // The link bears the plain name without a suffix; a dump written to that name through the link
    // would overwrite victim.txt.
    ASSERT_TRUE(OtherUsers::PlantSymlink(logs + "/CorruptedXmlFile.xml", victim, OtherUsers::Role::Other));
    GenApi::CNodeMapRef map("Device");
    // The tag is never closed, so the text cannot be parsed and the load has to take the dump
    // path.
    EXPECT_EQ(PerformXmlLoad(kCamera, map, "<RegisterDescription", nullptr, 0, XmlOrigin::Camera),
              FGSTATUS_GENICAM_EXCEPTION);
    std::ifstream in(victim);
    // The extra parentheses around the first argument keep this from being read as a function
    // declaration.
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "victim");
    ::unlink((logs + "/CorruptedXmlFile.xml").c_str());
    // The link has been removed by now, so this text must come from a separate dump file.
    EXPECT_EQ(ReadDump(".xml"), "<RegisterDescription");
    ::unlink(victim.c_str());
}

// Without buffer or path the load fails for an ordinary camera; once the record is marked virtual,
// the same call succeeds with a description that has a Root node. The same map serves both calls,
// so the failure must have left it empty.
TEST_F(CameraXmlLoad, ACameraWithoutContentNeedsToBeVirtual) {
    GenApi::CNodeMapRef map("Device");
    EXPECT_EQ(PerformXmlLoad(kCamera, map, std::string(), nullptr, 0, XmlOrigin::Camera), FGSTATUS_MEMORY_ERROR);
    Record().cameras[0].info.virtualCamera = 1;
    ASSERT_EQ(PerformXmlLoad(kCamera, map, std::string(), nullptr, 0, XmlOrigin::Camera), FGSTATUS_OK);
    EXPECT_NE(map._GetNode("Root"), nullptr);
}

// Valid XML is passed each time, so only the handle or the path can cause the refusal. A path
// without an ending fails on its form, one with a good ending on reading the file, and neither
// falls back to the buffer.
TEST_F(CameraXmlLoad, HandlesAndPathsAreCheckedFirst) {
    GenApi::CNodeMapRef map("Device");
    EXPECT_EQ(PerformXmlLoad(0, map, xml, nullptr, 0, XmlOrigin::Camera), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(PerformXmlLoad(0x10200, map, xml, nullptr, 0, XmlOrigin::Camera),
              FGSTATUS_UNKNOWN_HANDLE);  // no camera there
    EXPECT_EQ(PerformXmlLoad(kCamera, map, xml, "/tmp/camera", 0, XmlOrigin::Camera), FGSTATUS_INVALID_VALUES_FILE);
    EXPECT_EQ(PerformXmlLoad(kCamera, map, xml, "/nonexistent/camera.xml", 0, XmlOrigin::Camera),
              FGSTATUS_FILE_READ_ERROR);
    // One check covers all four refusals, since none of them may attach a node map.
    EXPECT_EQ(map._Ptr, nullptr);
}

TEST_F(CameraXmlLoad, TheGrabbersUrlNamesItsXmlText) {
    EXPECT_EQ(Record().grabberXmlUrl, GrabberXmlUrl(Record().grabberXml.size()));
    // Searching from position 0 with rfind tests for a prefix; the part left out is the size,
    // which is parsed back below.
    EXPECT_EQ(Record().grabberXmlUrl.rfind("Local:GenTL_Interface_XML.xml;88888888;", 0), 0u);
    XmlLocation location;
    ASSERT_EQ(ParseXmlUrl(Record().grabberXmlUrl, location), FGSTATUS_OK);
    // The size in the URL has to equal the length of the XML text, because a reader of the URL
    // learns from it how many bytes to fetch.
    EXPECT_EQ(location.size, Record().grabberXml.size());
}

}  // namespace
}  // namespace XmlSources_test
