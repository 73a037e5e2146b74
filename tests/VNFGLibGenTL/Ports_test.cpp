// Ports: the producer's own descriptions behind the system and buffer ports,
// the register windows and their edges, stacked access, the remote device's
// registers and description, the port information of every kind, and the
// CoaXPress-to-PFNC pixel-format table.

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "GenTLFixture.h"
#include "GenApi.h"
#include "NodeMapRef.h"
#include "PixelFormatMap.h"
#include "VNTestFolder.h"

namespace Ports_test {
namespace {

using namespace GenTLTest;

// Start address of the description window, for the system port and the buffer port alike.
constexpr uint64_t kWindow = 0x88888888;

// The parts of a parsed local URL; address and size hold the values of its hexadecimal digits.
struct Url {
    std::string file;
    uint64_t address = 0;
    uint64_t size = 0;
};

// "Local:<file>;<address>;<size>" with hexadecimal numbers.
bool ParseLocalUrl(const std::string& url, Url* out) {
    // "Local:a.xml;88888888;1F4" gives the file a.xml, the address 0x88888888 and the size 500.
    // Text after the size is accepted and ignored. A URL of another form returns false and leaves
    // *out as it was.
    std::smatch match;
    static const std::regex form("^[Ll]ocal:([^;]+);([0-9A-Fa-f]+);([0-9A-Fa-f]+).*$");
    if (!std::regex_match(url, match, form)) return false;
    out->file = match[1];
    out->address = std::stoull(match[2], nullptr, 16);
    out->size = std::stoull(match[3], nullptr, 16);
    return true;
}

// Asks twice: with a null buffer for the length, then with a string of that length for the text. A
// failure of either call gives an empty string, which ParseLocalUrl rejects.
std::string PortUrl(PORT_HANDLE port) {
    size_t size = 0;
    if (GenTL().GCGetPortURL(port, nullptr, &size) != GC_ERR_SUCCESS) return "";
    std::string url(size, '\0');
    if (GenTL().GCGetPortURL(port, url.data(), &size) != GC_ERR_SUCCESS) return "";
    // The reported size counts the terminator, which must not stay in the string: the callers
    // compare and parse the bare text.
    url.resize(size - 1);
    return url;
}

// The whole description behind a local URL, read in pieces of 1000 bytes.
std::string ReadDescription(PORT_HANDLE port, const Url& url) {
    // A description of 2500 bytes arrives as 1000, 1000 and 500: the last request still asks for
    // 1000 and relies on the port to shorten it at the end of the window.
    std::string data;
    while (data.size() < url.size) {
        char piece[1000];
        size_t size = sizeof piece;
        // A read that succeeds with no bytes also ends the loop, which would otherwise repeat for
        // ever. The callers notice a short result by comparing its size with the URL's.
        if (GenTL().GCReadPort(port, url.address + data.size(), piece, &size) != GC_ERR_SUCCESS || size == 0) break;
        data.append(piece, size);
    }
    return data;
}

// Error output is merged into the result, so a caller can take an empty string to mean that the
// tool had nothing to complain about.
std::string RunCommand(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, pipe) != nullptr) output += line;
        // Marks a non-zero exit, so a tool that fails without printing is not mistaken for a quiet
        // success.
        if (pclose(pipe) != 0) output += "<failed>";
    }
    return output;
}

class Ports : public Stream {
protected:
    void SetUp() override {
        // The base set-up comes first because the port query and the allocation use the device and
        // the stream it opens.
        Stream::SetUp();
        ASSERT_EQ(GenTL().DevGetPort(device, &remote), GC_ERR_SUCCESS);
        buffer = Allocate(1)[0];
    }
    PORT_HANDLE remote = nullptr;
    BUFFER_HANDLE buffer = nullptr;
};

TEST_P(Ports, SystemDescriptionIsAGenICamXmlThatLoadsAndValidates) {
    Url url;
    ASSERT_TRUE(ParseLocalUrl(PortUrl(tl), &url)) << PortUrl(tl);
    EXPECT_EQ(url.file, "VN_SystemGenTL.xml");
    EXPECT_EQ(url.address, kWindow);
    const std::string xml = ReadDescription(tl, url);
    ASSERT_EQ(xml.size(), url.size) << "the URL carries the real size";
    // With a start position of 0, rfind can match at the beginning only, so this is a prefix test.
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u);

    GenApi::CNodeMapRef map;
    ASSERT_NO_THROW(map._LoadXMLFromString(xml.c_str()));
    GenApi::CStringPtr vendor = map._GetNode("TLVendorName");
    // The pointer is invalid when the node is missing or of another type, so it is checked before
    // it is dereferenced.
    ASSERT_TRUE(vendor.IsValid());
    EXPECT_EQ(std::string(vendor->GetValue().c_str()), "VORN Instruments");
    GenApi::CIntegerPtr minor = map._GetNode("GenTLVersionMinor");
    ASSERT_TRUE(minor.IsValid());
    EXPECT_EQ(minor->GetValue(), 5);

    const std::string path = VNTest::FreshFolder() + "/VN_SystemGenTL.xml";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before xmllint opens it.
    std::ofstream(path, std::ios::binary) << xml;
    EXPECT_EQ(RunCommand("xmllint --noout " + path), "");
}

TEST_P(Ports, BufferDescriptionIsAZipWithOneEntry) {
    Url url;
    ASSERT_TRUE(ParseLocalUrl(PortUrl(buffer), &url)) << PortUrl(buffer);
    EXPECT_EQ(url.file, "VN_BufferGenTL.zip");
    const std::string zip = ReadDescription(buffer, url);
    // The archive may hold zero bytes; ReadDescription appends by length, so they survive and the
    // sizes can be compared.
    ASSERT_EQ(zip.size(), url.size);
    const std::string path = VNTest::FreshFolder() + "/VN_BufferGenTL.zip";
    std::ofstream(path, std::ios::binary) << zip;
    const std::string test = RunCommand("unzip -t " + path);
    EXPECT_NE(test.find("testing: VN_TLBufferGenTL.xml"), std::string::npos) << test;
    EXPECT_NE(test.find("No errors"), std::string::npos) << test;
    // Lists one entry name per line, so comparing the whole output rules out a second entry.
    EXPECT_EQ(RunCommand("unzip -Z1 " + path), "VN_TLBufferGenTL.xml\n") << "one entry";
    GenApi::CNodeMapRef map;
    EXPECT_NO_THROW(map._LoadXMLFromZIPData(zip.data(), zip.size()));
}

// The first and last byte of each description window, and the addresses
// just outside; writes are refused and report no bytes.
TEST_P(Ports, DescriptionWindowEdges) {
    // The casts give both handles one type, as the braced list needs.
    for (PORT_HANDLE port : {static_cast<PORT_HANDLE>(tl), static_cast<PORT_HANDLE>(buffer)}) {
        Url url;
        ASSERT_TRUE(ParseLocalUrl(PortUrl(port), &url));
        char bytes[16];
        size_t size = sizeof bytes;
        // Sixteen bytes are asked for at the last address of the window; the read succeeds with
        // the single byte left there.
        EXPECT_EQ(GenTL().GCReadPort(port, kWindow + url.size - 1, bytes, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(size, 1u) << "up to the end only";
        size = sizeof bytes;
        // The first address past the window is an error and not an empty read, and so is the
        // address just below its start.
        EXPECT_EQ(GenTL().GCReadPort(port, kWindow + url.size, bytes, &size), GC_ERR_INVALID_ADDRESS);
        EXPECT_EQ(GenTL().GCReadPort(port, kWindow - 1, bytes, &size), GC_ERR_INVALID_ADDRESS);
        EXPECT_EQ(GenTL().GCReadPort(port, kWindow, nullptr, &size), GC_ERR_INVALID_PARAMETER);
        // Non-zero before the write, so the 0 that follows shows the refused call reported that
        // nothing was written.
        size = 4;
        EXPECT_EQ(GenTL().GCWritePort(port, kWindow, bytes, &size), GC_ERR_NOT_IMPLEMENTED);
        EXPECT_EQ(size, 0u);
        // The entry names an address the plain read accepts, so the refusal below concerns stacked
        // access itself and not the address.
        PORT_REGISTER_STACK_ENTRY entry{kWindow, bytes, 4};
        size_t entries = 1;
        EXPECT_EQ(GenTL().GCReadPortStacked(port, &entry, &entries), GC_ERR_NOT_IMPLEMENTED);
    }
}

TEST_P(Ports, RemotePortReachesTheCameraRegistersAndDescription) {
    // The bootstrap register at 0 as the library reads it and as the port does.
    uint32_t direct = 0;
    // The library's call takes a 32-bit size and the port call a size_t, hence the two size
    // variables.
    uint32_t size32 = sizeof direct;
    ASSERT_EQ(VNFG_CameraReadReg(kDemoCamera, 0, &direct, &size32), FGSTATUS_OK);
    uint32_t value = 0;
    size_t size = sizeof value;
    ASSERT_EQ(GenTL().GCReadPort(remote, 0, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, direct);
    EXPECT_EQ(size, 4u);
    ASSERT_EQ(GenTL().GCReadPort(stream, 0, &value, &size), GC_ERR_SUCCESS) << "the stream's port is the camera's";
    EXPECT_EQ(value, direct);

    const std::string url = PortUrl(remote);
    ASSERT_FALSE(url.empty());
    Url local;
    // The contents are checked for a local URL; for another kind only the URL's length and the
    // information queries below are tested.
    if (ParseLocalUrl(url, &local)) {
        const std::string description = ReadDescription(remote, local);
        ASSERT_EQ(description.size(), local.size);
        // "PK" opens a ZIP archive: the camera may supply its description as plain XML or zipped.
        EXPECT_TRUE(description.rfind("<?xml", 0) == 0 || description.rfind("PK", 0) == 0);
    }
    size_t urlSize = 0;
    INFO_DATATYPE type = 0;
    ASSERT_EQ(GenTL().GCGetPortURLInfo(remote, 0, URL_INFO_URL, &type, nullptr, &urlSize), GC_ERR_SUCCESS);
    EXPECT_EQ(urlSize, url.size() + 1);
    // The port has one URL, at index 0, so index 1 is the first one out of range.
    EXPECT_EQ(GenTL().GCGetPortURLInfo(remote, 1, URL_INFO_URL, &type, nullptr, &urlSize), GC_ERR_INVALID_INDEX);
    EXPECT_EQ(GenTL().GCGetPortURLInfo(remote, 0, URL_INFO_SCHEMA_VER_MAJOR, &type, nullptr, &urlSize),
              GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(urlSize, 0u);
}

// A stacked read stops at its first failing entry and reports how many
// entries were done.
TEST_P(Ports, StackedAccessStopsAtItsFirstFailure) {
    // Each word starts with its own pattern, so an unchanged pattern tells that its entry was not
    // read.
    uint32_t words[3] = {0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC};
    const uint64_t unreachable = 0xFFFFFFFFFFFFFF00ull;
    uint32_t probe = 0;
    uint32_t probeSize = sizeof probe;
    // Proves first that the camera refuses this address; otherwise the failure expected of the
    // second entry would mean nothing.
    ASSERT_NE(VNFG_CameraReadReg(kDemoCamera, unreachable, &probe, &probeSize), FGSTATUS_OK);
    // The third entry repeats the readable address of the first, so it stays untouched because the
    // access stopped and not because it would fail.
    PORT_REGISTER_STACK_ENTRY entries[3] = {{0, &words[0], 4}, {unreachable, &words[1], 4}, {0, &words[2], 4}};
    size_t count = 3;
    EXPECT_EQ(GenTL().GCReadPortStacked(remote, entries, &count), GC_ERR_ACCESS_DENIED);
    // The count goes in as 3 and comes back as 1: the entries completed before the failing one.
    EXPECT_EQ(count, 1u);
    EXPECT_NE(words[0], 0xAAAAAAAAu) << "the first entry was read";
    EXPECT_EQ(words[2], 0xCCCCCCCCu) << "the third was not";
    // No entries is a valid request that does nothing, and a count of 1 stops short of the
    // unreachable second entry, so both calls succeed.
    count = 0;
    EXPECT_EQ(GenTL().GCReadPortStacked(remote, entries, &count), GC_ERR_SUCCESS);
    count = 1;
    EXPECT_EQ(GenTL().GCReadPortStacked(remote, entries, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(GenTL().GCReadPortStacked(remote, nullptr, &count), GC_ERR_INVALID_PARAMETER);
}

TEST_P(Ports, InformationOfEveryKind) {
    Producer& p = GenTL();
    struct Kind {
        PORT_HANDLE port;
        const char* module;
        bool bigEndian;
    };
    // The stream and the remote device are the big-endian ports; reading the stream's port reaches
    // the camera's registers too, as the remote port test shows.
    const Kind kinds[] = {
        {tl, "TLSystem", false},        {iface, "TLInterface", false}, {device, "TLDevice", false},
        {stream, "TLDataStream", true}, {buffer, "TLBuffer", false},   {remote, "Device", true},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.module);
        auto text = [&](PORT_INFO_CMD command) {
            return InfoText(
                [&](INFO_DATATYPE* t, void* b, size_t* s) { return p.GCGetPortInfo(kind.port, command, t, b, s); });
        };
        auto flag = [&](PORT_INFO_CMD command) {
            return InfoNumber(
                [&](INFO_DATATYPE* t, void* b, size_t* s) { return p.GCGetPortInfo(kind.port, command, t, b, s); });
        };
        EXPECT_EQ(text(PORT_INFO_MODULE), kind.module);
        EXPECT_EQ(text(PORT_INFO_PORTNAME), "Device");
        EXPECT_EQ(flag(PORT_INFO_BIG_ENDIAN), kind.bigEndian ? 1u : 0u);
        EXPECT_EQ(flag(PORT_INFO_LITTLE_ENDIAN), kind.bigEndian ? 0u : 1u) << "exactly one byte order";
        uint32_t urls = 0;
        EXPECT_EQ(p.GCGetNumPortURLs(kind.port, &urls), GC_ERR_SUCCESS);
        EXPECT_EQ(urls, 1u);
    }
    EXPECT_EQ(
        InfoText([&](INFO_DATATYPE* t, void* b, size_t* s) { return p.GCGetPortInfo(iface, PORT_INFO_ID, t, b, s); }),
        "FG0");
    // Closed last, since the loop above still needs the device's ports. The remote handle obtained
    // from the device is refused from here on.
    ASSERT_EQ(p.DevClose(device), GC_ERR_SUCCESS);
    uint32_t urls = 0;
    EXPECT_EQ(p.GCGetNumPortURLs(remote, &urls), GC_ERR_INVALID_HANDLE) << "the port of a closed device";
}

// One parameter value, so each test of this fixture runs once.
INSTANTIATE_TEST_SUITE_P(Modes, Ports, ::testing::Values(true), ModeName);

// Every pair of the CoaXPress-to-PFNC table whose format Aravis's list also
// names carries Aravis's value.
TEST(PixelFormatMap, AgreesWithAravisWhereBothNameTheFormat) {
    std::ifstream header(VNFG_TEST_ARVENUMS_H);
    ASSERT_TRUE(header.good());
    std::map<std::string, uint32_t> aravis;
    // "#define ARV_PIXEL_FORMAT_MONO_8 ((ArvPixelFormat) 0x01080001u)" gives the name MONO_8 and
    // the value 0x01080001. Lines of another form are passed over.
    static const std::regex define(
        "#define\\s+ARV_PIXEL_FORMAT_(\\w+)\\s+\\(\\(ArvPixelFormat\\)\\s*0x([0-9a-fA-F]+)u?\\)");
    std::string line;
    while (std::getline(header, line)) {
        std::smatch match;
        if (std::regex_search(line, match, define)) aravis[match[1]] = std::stoul(match[2], nullptr, 16);
    }
    const std::pair<uint32_t, const char*> names[] = {
        {0x0101, "MONO_8"},
        {0x0102, "MONO_10"},
        {0x0103, "MONO_12"},
        {0x0104, "MONO_14"},
        {0x0105, "MONO_16"},
        {0x0311, "BAYER_GR_8"},
        {0x0312, "BAYER_GR_10"},
        {0x0313, "BAYER_GR_12"},
        {0x0314, "BAYER_GR_14"},
        {0x0315, "BAYER_GR_16"},
        {0x0321, "BAYER_RG_8"},
        {0x0322, "BAYER_RG_10"},
        {0x0323, "BAYER_RG_12"},
        {0x0324, "BAYER_RG_14"},
        {0x0325, "BAYER_RG_16"},
        {0x0331, "BAYER_GB_8"},
        {0x0332, "BAYER_GB_10"},
        {0x0333, "BAYER_GB_12"},
        {0x0334, "BAYER_GB_14"},
        {0x0335, "BAYER_GB_16"},
        {0x0341, "BAYER_BG_8"},
        {0x0342, "BAYER_BG_10"},
        {0x0343, "BAYER_BG_12"},
        {0x0344, "BAYER_BG_14"},
        {0x0345, "BAYER_BG_16"},
        {0x0241, "RGB_8_PLANAR"},
        {0x0242, "RGB_10_PLANAR"},
        {0x0243, "RGB_12_PLANAR"},
        {0x0245, "RGB_16_PLANAR"},
        {0x0401, "RGB_8_PACKED"},
        {0x0402, "RGB_10_PACKED"},
        {0x0403, "RGB_12_PACKED"},
        {0x0404, "RGB_14_PACKED"},
        {0x0405, "RGB_16_PACKED"},
        {0x0501, "RGBA_8_PACKED"},
        {0x0502, "RGBA_10_PACKED"},
        {0x0503, "RGBA_12_PACKED"},
        {0x0504, "RGBA_14_PACKED"},
        {0x0505, "RGBA_16_PACKED"},
        {0x0611, "YUV_411_PACKED"},
        {0x0621, "YUV_422_YUYV_PACKED"},
        {0x0631, "YUV_444_PACKED"},
        {0x0721, "YCBCR_601_422_8"},
        {0x0722, "YCBCR_601_422_10"},
        {0x0723, "YCBCR_601_422_12"},
        {0x0821, "YCBCR_709_422_8"},
        {0x0822, "YCBCR_709_422_10"},
        {0x0823, "YCBCR_709_422_12"},
    };
    const auto& map = cxp2GenICamPixelFormatMap();
    // The list above holds 48 different codes. With this size, and each code found in the loop,
    // the table contains exactly these codes and no others.
    ASSERT_EQ(map.size(), 48u);
    int compared = 0;
    for (const auto& [cxp, name] : names) {
        SCOPED_TRACE(name);
        ASSERT_EQ(map.count(cxp), 1u);
        const auto known = aravis.find(name);
        // A name the header lacks is skipped and not counted; its code has still been checked to
        // be in the table.
        if (known == aravis.end()) continue;
        EXPECT_EQ(map.at(cxp), known->second);
        ++compared;
    }
    // Guards against an empty comparison: if the pattern stopped matching the header, every name
    // would be skipped and the loop would pass without checking a value.
    EXPECT_GE(compared, 30);
}

}  // namespace
}  // namespace Ports_test
