// Descriptions that cannot be built give a GenICam exception that names the
// problem, and leave the node-map reference empty.

#include "DemoCameraXml.h"
#include "Description.h"
#include "MemoryPort.h"
#include "VNTestFuzz.h"
#include "ZipText.h"

#include <Poco/Checksum.h>
#include <Poco/DateTime.h>
#include <Poco/Path.h>
#include <Poco/Zip/Compress.h>

#include "Internal/XmlDocument.h"

#include "GenApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace LoadErrors_test {

using namespace GenApi;
using vn_test::Description;
using vn_test::IntReg;

namespace {

// Gives the node-map loader faulty XML and faulty zip archives, and checks that a refused load
// raises a GenICam exception and leaves the reference empty. A parameterised suite covers single
// faults in the XML, with string helpers building the deep and long inputs. The zip tests make
// archives through Poco or byte by byte, then change chosen fields, and two randomised tests
// damage whole inputs. Loads that must succeed stand beside the refusals, so a loader that refuses
// everything fails as well.
std::string NestedGroups(int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<Group Comment=\"g\">";
        close += "</Group>";
    }
    return Description(open + "<Integer Name=\"A\"><Value>1</Value></Integer>" + close);
}

// N0 holds the literal and each later node points to the one before it, so reading the last node
// has to walk the whole chain. A length of 600 gives N0 to N599 with 599 references, past the 512
// nodes that the expected message names, and without any cycle.
std::string LongChain(int length) {
    std::string nodes = "<Integer Name=\"N0\"><Value>1</Value></Integer>";
    for (int i = 1; i < length; ++i)
        nodes +=
            "<Integer Name=\"N" + std::to_string(i) + "\"><pValue>N" + std::to_string(i - 1) + "</pValue></Integer>";
    return Description(nodes);
}

// The label becomes the last part of the test's name, so it must be unique in the suite and hold
// only letters, digits and underscores, as GoogleTest requires.
struct BadDescription {
    const char* label;
    std::string xml;
    const char* expected;  // part of the exception's description
};

class LoadErrors : public ::testing::TestWithParam<BadDescription> {};

// FAIL() returns from the test at once, so the checks after the handler run only when a GenICam
// exception was caught. An exception of another type passes the handler and GoogleTest reports it
// as a failure.
TEST_P(LoadErrors, RaiseANamedErrorAndLeaveTheReferenceEmpty) {
    CNodeMapRef map("Device");
    try {
        map._LoadXMLFromString(GetParam().xml);
        FAIL() << "loaded";
    } catch (const GenICam::GenericException& e) {
        EXPECT_NE(std::string(e.GetDescription()).find(GetParam().expected), std::string::npos) << e.GetDescription();
    }
    // A failed load must not leave a half-built map behind. The lookup then raises AccessException
    // because there is no map to search, whatever name is asked for.
    EXPECT_EQ(map._Ptr, nullptr);
    EXPECT_THROW(map._GetNode("X"), GenICam::AccessException);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadErrors,
    ::testing::Values(
        BadDescription{"Malformed", "<RegisterDescription><Integer Name=\"A\"></RegisterDescription>", "line"},
        BadDescription{"Empty", "", "Malformed XML"},
        BadDescription{"WrongRoot", "<Camera/>", "root element is <Camera>"},
        BadDescription{"UnknownType", Description("<Widget Name=\"W\"/>"), "unknown node type <Widget>"},
        BadDescription{"MissingName", Description("<Integer><Value>1</Value></Integer>"), "without a Name"},
        BadDescription{"Duplicate",
                       Description("<Integer Name=\"A\"><Value>1</Value></Integer>"
                                   "<Integer Name=\"A\"><Value>2</Value></Integer>"),
                       "'A' (line 3) is defined twice"},
        BadDescription{"UnknownReference", Description("<Integer Name=\"A\"><pValue>Nowhere</pValue></Integer>"),
                       "Node 'A' (line 3): <pValue> names unknown node 'Nowhere'"},
        BadDescription{"UnknownInvalidator",
                       Description("<Integer Name=\"A\"><pInvalidator>Q</pInvalidator><Value>1</Value></Integer>"),
                       "<pInvalidator> names unknown node 'Q'"},
        BadDescription{"ValueCycle",
                       Description("<Integer Name=\"A\"><pValue>B</pValue></Integer>"
                                   "<Integer Name=\"B\"><pMax>A</pMax><Value>1</Value></Integer>"),
                       "reference cycle"},
        BadDescription{"SelfReference", Description("<Integer Name=\"A\"><pValue>A</pValue></Integer>"),
                       "reference cycle A -> A"},
        BadDescription{"CategoryCycle",
                       Description("<Category Name=\"Root\"><pFeature>C</pFeature></Category>"
                                   "<Category Name=\"C\"><pFeature>Root</pFeature></Category>"),
                       "reference cycle"},
        BadDescription{"NotANumber", Description("<Integer Name=\"A\"><Value>ten</Value></Integer>"),
                       "<Value> holds no integer: 'ten'"},
        BadDescription{"NoValue", Description("<Integer Name=\"A\"><Min>0</Min></Integer>"), "has no <Value>"},
        BadDescription{"PortIsNoPort",
                       Description("<Integer Name=\"P\"><Value>0</Value></Integer>"
                                   "<IntReg Name=\"R\"><Address>0</Address><Length>4</Length>"
                                   "<pPort>P</pPort></IntReg>"),
                       "<pPort> names 'P', which is no port"},
        BadDescription{"RegisterWithoutLength",
                       Description("<IntReg Name=\"R\"><Address>0</Address><pPort>Device</pPort></IntReg>"),
                       "register has no <Length>"},
        BadDescription{"BitsOutsideRegister",
                       Description("<MaskedIntReg Name=\"M\"><Address>0</Address><Length>1</Length>"
                                   "<pPort>Device</pPort><Bit>9</Bit></MaskedIntReg>"),
                       "bit number outside the register"},
        BadDescription{"FormulaSyntax",
                       Description("<IntSwissKnife Name=\"K\"><Formula>1 + * 2</Formula></IntSwissKnife>"), "Node 'K'"},
        BadDescription{"FormulaUnknownSymbol",
                       Description("<IntSwissKnife Name=\"K\"><Formula>X + 1</Formula></IntSwissKnife>"),
                       "unknown symbol 'X'"},
        BadDescription{"NestedTooDeep", NestedGroups(300), "nests elements deeper than 256 levels"},
        BadDescription{"ChainTooLong", LongChain(600), "references nest deeper than 512 nodes"},
        BadDescription{"BooleanOnValueIsItsOffValue",
                       Description("<Boolean Name=\"B\"><Value>1</Value><OnValue>1</OnValue><OffValue>1</OffValue>"
                                   "</Boolean>"),
                       "<OnValue> and <OffValue> are both 1"},
        BadDescription{"VariableNamesAMissingEntry",
                       Description("<Enumeration Name=\"M\"><EnumEntry Name=\"A\"><Value>0</Value></EnumEntry>"
                                   "<Value>0</Value></Enumeration><IntSwissKnife Name=\"K\">"
                                   "<pVariable Name=\"M.Entry.B\">M</pVariable><Formula>M.Entry.B</Formula>"
                                   "</IntSwissKnife>"),
                       "names entry 'B', which 'M' does not have"},
        BadDescription{"AddressFormulaWithUnknownSymbol",
                       Description("<IntReg Name=\"R\"><IntSwissKnife><Formula>X * 4</Formula></IntSwissKnife>"
                                   "<Length>4</Length><pPort>Device</pPort></IntReg>"),
                       "Node 'R' (line 3): formula 'X * 4' uses unknown symbol 'X'"},
        BadDescription{"LiteralAddressesOverflow",
                       Description("<IntReg Name=\"R\"><Address>0x7FFFFFFFFFFFFFFF</Address><Address>1</Address>"
                                   "<Length>4</Length><pPort>Device</pPort></IntReg>"),
                       "register address overflows the 64-bit range"},
        // With several faults, the one reported is the first the load meets:
        // references of every node, then cycles, then the dependants node by
        // node (invalidators and a register's address in map order).
        BadDescription{"UnknownReferenceAfterAddressOverflow",
                       Description("<IntReg Name=\"R\"><Address>0x7FFFFFFFFFFFFFFF</Address><Address>1</Address>"
                                   "<Length>4</Length><pPort>Device</pPort></IntReg>"
                                   "<Integer Name=\"A\"><pValue>Nowhere</pValue></Integer>"),
                       "<pValue> names unknown node 'Nowhere'"},
        BadDescription{"AddressOverflowBeforeUnknownInvalidator",
                       Description("<IntReg Name=\"R\"><Address>0x7FFFFFFFFFFFFFFF</Address><Address>1</Address>"
                                   "<Length>4</Length><pPort>Device</pPort></IntReg>"
                                   "<Integer Name=\"A\"><pInvalidator>Q</pInvalidator><Value>1</Value></Integer>"),
                       "register address overflows the 64-bit range"},
        BadDescription{"UnknownInvalidatorBeforeAddressOverflow",
                       Description("<Integer Name=\"A\"><pInvalidator>Q</pInvalidator><Value>1</Value></Integer>"
                                   "<IntReg Name=\"R\"><Address>0x7FFFFFFFFFFFFFFF</Address><Address>1</Address>"
                                   "<Length>4</Length><pPort>Device</pPort></IntReg>"),
                       "<pInvalidator> names unknown node 'Q'"},
        BadDescription{"UnknownErrorNode",
                       Description("<Integer Name=\"A\"><pError>Nope</pError><Value>1</Value></Integer>"),
                       "<pError> names unknown node 'Nope'"},
        BadDescription{"ErrorNodeWithoutNumber",
                       Description("<String Name=\"S\"><Value>x</Value></String>"
                                   "<Integer Name=\"A\"><pError>S</pError><Value>1</Value></Integer>"),
                       "<pError> names node 'S', which has no numeric value"},
        BadDescription{"MalformedValidValueSet",
                       Description("<Integer Name=\"V\"><Value>0</Value></Integer><IntConverter Name=\"C\">"
                                   "<pValue>V</pValue><FormulaTo>FROM</FormulaTo><FormulaFrom>TO</FormulaFrom>"
                                   "<ValidValueSet>1;two</ValidValueSet></IntConverter>"),
                       "<ValidValueSet> holds no integer list: '1;two'"},
        BadDescription{"BadEnumValue",
                       Description("<Integer Name=\"A\"><Value>1</Value><Visibility>Everyone</Visibility></Integer>"),
                       "invalid value 'Everyone' of <Visibility>"}),
    [](const auto& tested) { return std::string(tested.param.label); });

// Cut or damaged descriptions load or fail with a GenICam exception, and
// nothing else: no crash, no other exception type.
TEST(LoadErrors, DamagedDescriptionsFailCleanly) {
    const std::string good = vn_test::DemoCameraXml();
    // The fixed seed keeps the damage the same from run to run with one standard library. Another
    // library may map the same generator to other positions, because the standard leaves the
    // algorithm of uniform_int_distribution open.
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> position(0, good.size() - 1);
    const char garbage[] = {'<', '>', '/', '"', 'x', '0', '&', ' '};
    for (int round = 0; round < 60; ++round) {
        std::string damaged = good;
        // Even rounds cut the text and odd rounds overwrite characters, 30 of each. The new length
        // lies between 0 and size - 1, so a cut loses at least one character and may leave
        // nothing.
        if (round % 2 == 0) {
            damaged.resize(position(random));
        } else {
            // The array has no terminating null, so its size is exactly the eight characters
            // listed, and the remainder picks one of them. Most are markup characters, which are
            // likely to break tags, attributes or entities.
            for (int k = 0; k < 3; ++k) damaged[position(random)] = garbage[position(random) % sizeof garbage];
        }
        CNodeMapRef map;
        try {
            map._LoadXMLFromString(damaged);
        } catch (const GenICam::GenericException&) {
            EXPECT_EQ(map._Ptr, nullptr);
            // A refused description has no map to read, so the round ends here. Going on would
            // raise AccessException from the empty reference outside any handler.
            continue;
        }
        // What loads can be used.
        vn_test::MemoryPort port;
        map._Connect(&port);
        NodeList_t nodes;
        map._GetNodes(nodes);
        for (INode* node : nodes) {
            // A damaged description may load and still hold values that cannot be read, so a
            // GenICam exception from one node is accepted and the walk goes on. The handler sits
            // inside the loop so that one bad node does not hide the rest.
            try {
                if (CValuePtr value = node; value.IsValid() && IsReadable(node) && !CCommandPtr(node).IsValid())
                    value->ToString();
            } catch (const GenICam::GenericException&) {
            }
        }
    }
}

// Both calls use one reference, so the second also shows that a refused archive does not block
// another attempt. A null pointer is expected to raise the more specific InvalidArgumentException,
// not just any GenICam error.
TEST(LoadErrors, ZipDataThatIsNoArchive) {
    CNodeMapRef map;
    const std::string junk = "this is not a zip archive at all";
    EXPECT_THROW(map._LoadXMLFromZIPData(junk.data(), junk.size()), GenICam::GenericException);
    EXPECT_THROW(map._LoadXMLFromZIPData(nullptr, 0), GenICam::InvalidArgumentException);
    EXPECT_EQ(map._Ptr, nullptr);
}

// Sets the uncompressed size that an archive's headers claim for its entries.
void ClaimUncompressedSize(std::string& zip, uint32_t size) {
    // Zip headers store numbers with the lowest byte first: 4096 is written as 00 10 00 00.
    auto put32 = [&zip](std::size_t at, uint32_t value) {
        for (int k = 0; k < 4; ++k) zip[at + k] = static_cast<char>(value >> (8 * k));
    };
    // The size is kept in up to three places, and all are changed so that they agree: the local
    // header (30 bytes, field at 22), the central directory entry (46 bytes, field at 24) and the
    // data descriptor that may follow the data (16 bytes with its signature, field at 12). The
    // length checks keep each write inside the archive.
    for (std::size_t at = 0; at + 30 <= zip.size(); ++at) {
        if (zip.compare(at, 4, "PK\x03\x04") == 0) put32(at + 22, size);
        if (zip.compare(at, 4, "PK\x01\x02") == 0 && at + 46 <= zip.size()) put32(at + 24, size);
        if (zip.compare(at, 4, "PK\x07\x08") == 0 && at + 16 <= zip.size()) put32(at + 12, size);
    }
}

// Reads as a description whose one text holds `padding` spaces, without
// holding it in memory.
class PaddedDescription : public std::streambuf {
public:
    explicit PaddedDescription(std::size_t padding)
        : m_head(vn_test::Description("<Integer Name=\"A\"><Value>1</Value><Description>")),
          m_tail("</Description></Integer></RegisterDescription>\n"),
          m_padding(padding) {
        // This needs "<Port" to be in the text. If it were not, find would return npos and resize
        // would throw.
        m_head.resize(m_head.find("<Port"));  // Description() closes the document after the nodes
        std::fill(std::begin(m_spaces), std::end(m_spaces), ' ');
    }

private:
    // Hands out the text in pieces: the head, the spaces in blocks, the tail, then end of file.
    // m_part stays 1 while spaces remain, so the tail waits for the last of them. A padding of 150
    // KiB gives blocks of 64, 64 and 22 KiB, and a padding of 0 goes straight from head to tail.
    // No piece is empty, so there is a character to return each time. As underflow requires, that
    // character is returned but not consumed.
    int_type underflow() override {
        if (m_part == 0) {
            ++m_part;
            setg(m_head.data(), m_head.data(), m_head.data() + m_head.size());
        } else if (m_padding > 0) {
            const std::size_t n = std::min(m_padding, sizeof m_spaces);
            m_padding -= n;
            setg(m_spaces, m_spaces, m_spaces + n);
        } else if (m_part == 1) {
            ++m_part;
            setg(m_tail.data(), m_tail.data(), m_tail.data() + m_tail.size());
        } else {
            return traits_type::eof();
        }
        return traits_type::to_int_type(*gptr());
    }

    // The stream's read pointers point straight into m_head, m_spaces and m_tail, so none of them
    // may change once reading has begun. One block of spaces is filled once and handed out again
    // and again, and m_padding counts the spaces still to come.
    std::string m_head, m_tail;
    std::size_t m_padding;
    int m_part = 0;
    char m_spaces[64 * 1024];
};

std::string ZippedPaddedDescription(std::size_t padding) {
    PaddedDescription text(padding);
    std::istream in(&text);
    std::ostringstream out(std::ios::binary);
    // The second argument tells Poco that it may seek in the output, which a string stream allows.
    Poco::Zip::Compress compress(out, true);
    compress.addFile(in, Poco::DateTime(), Poco::Path("Huge.xml"), Poco::Zip::ZipCommon::CM_DEFLATE,
                     Poco::Zip::ZipCommon::CL_SUPERFAST);
    // Closing writes the central directory, so it has to come before the text is taken from the
    // stream.
    compress.close();
    return out.str();
}

TEST(LoadErrors, ZippedDescriptionInflatingBeyondTheLimitIsRefused) {
    // The spaces alone reach the limit, and the markup around them takes the document over it.
    std::string zip = ZippedPaddedDescription(GenApi::detail::XmlDocument::kMaxZippedDocumentSize);
    // The first round leaves the headers as Poco wrote them. The second makes them claim 4096
    // bytes while the data still inflates past the limit, so a check that trusts the claimed size
    // alone would let it through. The order matters because the archive is changed in place.
    for (const bool lyingHeader : {false, true}) {
        if (lyingHeader) ClaimUncompressedSize(zip, 4096);
        CNodeMapRef map;
        try {
            map._LoadXMLFromZIPData(zip.data(), zip.size());
            FAIL() << "loaded";
        } catch (const GenICam::RuntimeException& e) {
            EXPECT_NE(std::string(e.GetDescription()).find("inflates to more than 64 MiB"), std::string::npos)
                << e.GetDescription();
        }
        EXPECT_EQ(map._Ptr, nullptr);
    }
    // Just below the limit loads.
    const std::string fits = ZippedPaddedDescription(1024 * 1024);
    CNodeMapRef map;
    map._LoadXMLFromZIPData(fits.data(), fits.size());
    EXPECT_NE(map._GetNode("A"), nullptr);
}

// A stored (uncompressed) archive of the given entries, written by hand so
// that an entry may have a name no archiver writes.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    // Local headers with their data collect in one string and the matching directory entries in
    // the other, because the directory has to follow the last entry's data.
    std::string zip, directory;
    auto put16 = [](std::string& out, uint32_t value) {
        out += static_cast<char>(value & 0xFF);
        out += static_cast<char>((value >> 8) & 0xFF);
    };
    auto put32 = [&put16](std::string& out, uint32_t value) {
        put16(out, value & 0xFFFF);
        put16(out, value >> 16);
    };
    // Month and day count from 1 in this format, so an all-zero field would be no valid date. The
    // value is 32 + 1 = 33, with the year counted from 1980.
    constexpr uint32_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
    for (const auto& entry : entries) {
        Poco::Checksum crc(Poco::Checksum::TYPE_CRC32);
        crc.update(entry.second.data(), static_cast<unsigned>(entry.second.size()));
        const auto size = static_cast<uint32_t>(entry.second.size());
        // Taken before the header is added, since the directory entry must point to the first byte
        // of the local header.
        const auto offset = static_cast<uint32_t>(zip.size());
        // Written lowest byte first, this number gives the bytes "PK", 3, 4. The fields that
        // follow must keep the order and widths of the zip format: a missing one would shift all
        // later fields. Method 0 means stored, which is why the compressed and the uncompressed
        // size are the same number.
        put32(zip, 0x04034b50);
        put16(zip, 20), put16(zip, 0), put16(zip, 0), put16(zip, 0), put16(zip, kDosDate);
        put32(zip, crc.checksum()), put32(zip, size), put32(zip, size);
        put16(zip, static_cast<uint32_t>(entry.first.size())), put16(zip, 0);
        zip += entry.first + entry.second;
        // The fixed part of a directory entry is 46 bytes and ends with the offset of the local
        // header. The name comes after it, and its length was written earlier.
        put32(directory, 0x02014b50);
        put16(directory, 20), put16(directory, 20), put16(directory, 0), put16(directory, 0), put16(directory, 0);
        put16(directory, kDosDate);
        put32(directory, crc.checksum()), put32(directory, size), put32(directory, size);
        put16(directory, static_cast<uint32_t>(entry.first.size()));
        put16(directory, 0), put16(directory, 0), put16(directory, 0), put16(directory, 0);
        put32(directory, 0), put32(directory, offset);
        directory += entry.first;
    }
    // The directory starts where the last entry's data ends, so its offset is read before it is
    // appended.
    const auto directoryOffset = static_cast<uint32_t>(zip.size());
    zip += directory;
    // The end record is 22 bytes without a comment. Later tests change its fields by their
    // distance from its start: total entries at 10, directory size at 12, directory offset at 16
    // and comment length at 20.
    put32(zip, 0x06054b50);
    put16(zip, 0), put16(zip, 0);
    put16(zip, static_cast<uint32_t>(entries.size())), put16(zip, static_cast<uint32_t>(entries.size()));
    put32(zip, static_cast<uint32_t>(directory.size())), put32(zip, directoryOffset), put16(zip, 0);
    return zip;
}

// An entry without a name is no file of the description: it is passed over
// (the zip library would look one byte before its name), and an archive of
// nothing else holds no file.
TEST(LoadErrors, ZipEntriesWithoutANameArePassedOver) {
    const std::string xml = Description("<Integer Name=\"A\"><Value>7</Value></Integer>");
    {
        // The nameless entry comes first, so a loader that simply took the first entry would fail
        // here. The description sits in "notes.txt", which shows that the name need not end in
        // ".xml".
        const std::string zip = StoredZip({{"", ""}, {"notes.txt", xml}});
        CNodeMapRef map;
        map._LoadXMLFromZIPData(zip.data(), zip.size());
        CIntegerPtr a = map._GetNode("A");
        ASSERT_TRUE(a.IsValid());
        EXPECT_EQ(a->GetValue(), 7);
    }
    // The entry is tried empty and with a valid description, because the missing name alone must
    // decide, not the content.
    for (const std::string& content : {std::string(), xml}) {
        const std::string zip = StoredZip({{"", content}});
        CNodeMapRef map;
        try {
            map._LoadXMLFromZIPData(zip.data(), zip.size());
            FAIL() << "loaded";
        } catch (const GenICam::RuntimeException& e) {
            EXPECT_NE(std::string(e.GetDescription()).find("holds no file"), std::string::npos) << e.GetDescription();
        }
        EXPECT_EQ(map._Ptr, nullptr);
    }
}

// Overwrites bytes in place, lowest byte first, and never lengthens the string, so the whole field
// must already lie inside it. At most 8 bytes make sense, since a shift by 64 or more is
// undefined.
void Put(std::string& zip, std::size_t at, std::uint64_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) zip[at + static_cast<std::size_t>(k)] = static_cast<char>(value >> (8 * k));
}

// Returns a string of exactly the given width with its zero bytes kept, so fields can be joined
// with +. Field(44, 8) is the byte 0x2C followed by seven zero bytes.
std::string Field(std::uint64_t value, int bytes) {
    std::string out(static_cast<std::size_t>(bytes), '\0');
    Put(out, 0, value, bytes);
    return out;
}

// The archive with a zip64 end record and its locator put before its end
// record; the record claims `recordSize` bytes after its size field, the
// locator points to the record at `recordOffset` (its own place if none).
std::string WithZip64End(std::string zip, std::uint64_t recordSize, std::uint64_t recordOffset = ~0ull) {
    const std::size_t end = zip.rfind("PK\x05\x06");
    // Only the low byte of the entry count is read, so the archive passed in must have at most 255
    // entries.
    const std::size_t entries = static_cast<unsigned char>(zip[end + 10]);
    // The record is 56 bytes long. Its size field leaves out the signature and the field itself,
    // so the true value is 56 - 12 = 44. The directory's size and offset are copied from the
    // 32-bit end record and widened with four zero bytes each.
    std::string record = "PK\x06\x06" + Field(44, 8) + Field(45, 2) + Field(45, 2) + Field(0, 4) + Field(0, 4) +
                         Field(entries, 8) + Field(entries, 8) + zip.substr(end + 12, 4) + Field(0, 4) +
                         zip.substr(end + 16, 4) + Field(0, 4);
    // Replaces the true size with the claimed one and leaves the record's real length as it is, so
    // the two can be made to disagree.
    Put(record, 4, recordSize, 8);
    const std::string locator =
        "PK\x06\x07" + Field(0, 4) + Field(recordOffset == ~0ull ? end : recordOffset, 8) + Field(1, 4);
    // The record goes in exactly where the old end record began, which is why that position is the
    // locator's default target. Everything before it keeps its place, so the offsets in the
    // directory stay right.
    return zip.substr(0, end) + record + locator + zip.substr(end);
}

// Archives whose end records lie about sizes or places, or are missing: the
// zip library allocated what a zip64 end record claims (a changed byte of
// the end record's signature makes one that claims 2^49 bytes), so each is
// refused before it is read, with the error any bad archive gets.
TEST(LoadErrors, ZipArchivesWithBadEndRecordsAreRefused) {
    const std::string xml = Description("<Integer Name=\"A\"><Value>7</Value></Integer>");
    // Two entries matter for the changed signature below. Read as a zip64 record, the eight bytes
    // after it are 00 00 00 00 02 00 02 00, a size of 2^49 + 2^33.
    const std::string stored = StoredZip({{"camera.xml", xml}, {"b.txt", "b"}});
    const std::size_t end = stored.rfind("PK\x05\x06");
    // Takes the archive by value, so each case starts from the same unchanged bytes.
    auto changed = [](std::string zip, std::size_t at, std::uint64_t value, int bytes) {
        Put(zip, at, value, bytes);
        return zip;
    };
    // A zip64 end record within the archive ahead of the entries' own.
    const std::string planted = stored.substr(0, end) + "PK\x06\x06" + Field(std::uint64_t{1} << 48, 8) +
                                std::string(44, '\0') + stored.substr(end);
    // Each case breaks one thing. Writing 0x0606 at end + 2 turns the signature's 5, 6 into 6, 6,
    // so no ordinary end record is left to find. A comment length of 40 does not fit because
    // nothing follows the record, and 65535 entries cannot fit in a directory made for two. The
    // cuts leave 10 bytes of the end record in one case and 12 bytes of the whole archive in the
    // other.
    const struct {
        const char* label;
        std::string zip;
        const char* error;
    } cases[] = {
        {"end record turned into a zip64 one", changed(stored, end + 2, 0x0606, 2), "no end-of-central-directory"},
        {"zip64 end record of 2^48 bytes", WithZip64End(stored, std::uint64_t{1} << 48), "zip64 end record"},
        {"zip64 end record of 1 GiB", WithZip64End(stored, std::uint64_t{1} << 30), "zip64 end record"},
        {"zip64 end record too short", WithZip64End(stored, 20), "zip64 end record size 20"},
        {"zip64 locator pointing past the end", WithZip64End(stored, 44, std::uint64_t{1} << 40), "zip64 end locator"},
        {"zip64 record planted before the end", planted, "zip64 end record at offset"},
        {"directory offset past the end", changed(stored, end + 16, 0x7FFFFFF0, 4), "central directory"},
        {"directory size past the end", changed(stored, end + 12, 0x7FFFFFF0, 4), "central directory"},
        {"more entries than the directory holds", changed(stored, end + 10, 0xFFFF, 2), "more entries"},
        {"comment longer than what follows", changed(stored, end + 20, 40, 2), "no end-of-central-directory"},
        {"cut before the end record", stored.substr(0, end + 10), "no end-of-central-directory"},
        {"shorter than an end record", stored.substr(0, 12), "too short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CNodeMapRef map;
        try {
            map._LoadXMLFromZIPData(c.zip.data(), c.zip.size());
            // ADD_FAILURE does not leave the test, so the remaining cases still run, and the trace
            // names the one that failed.
            ADD_FAILURE() << "loaded";
        } catch (const GenICam::RuntimeException& e) {
            const std::string text = e.GetDescription();
            EXPECT_NE(text.find("Bad zipped XML description: "), std::string::npos) << text;
            EXPECT_NE(text.find(c.error), std::string::npos) << text;
        }
        EXPECT_EQ(map._Ptr, nullptr);
    }
    // A sound zip64 end record and locator load, as an archive with a
    // comment does.
    for (const std::string& zip : {WithZip64End(stored, 44), changed(stored + "note", end + 20, 4, 2)}) {
        // The first archive has the correct record size of 44. The second has four bytes, "note",
        // after the end record and a comment length of 4 to match.
        CNodeMapRef map;
        map._LoadXMLFromZIPData(zip.data(), zip.size());
        CIntegerPtr a = map._GetNode("A");
        ASSERT_TRUE(a.IsValid());
        EXPECT_EQ(a->GetValue(), 7);
    }
}

// A bounded fuzz of zipped descriptions under a fixed seed: bytes of stored
// and deflated archives (one with a nameless entry) changed and cut; every
// load builds the map or raises a GenICam exception and leaves it empty.
TEST(LoadErrors, FuzzedZippedDescriptionsFailCleanly) {
    const std::string xml = Description("<Integer Name=\"A\"><Value>7</Value></Integer>");
    const std::vector<std::string> seeds = {StoredZip({{"camera.xml", xml}}), StoredZip({{"", ""}, {"b.txt", xml}}),
                                            vn_test::ZipText(xml, "camera.xml")};
    const std::uint32_t seed = VNTest::FuzzSeed(40010);
    const int cases = VNTest::FuzzCases(3000);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    // The damage below uses the generator's raw output and remainders only, and the standard fixes
    // that output for a given seed. The seed in the trace and in the printed line is therefore
    // what a repeated run needs.
    std::mt19937 random(seed);
    // Ten seconds for the default count, and as much more as a longer run asks.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10) * std::max(1, cases / 3000);
    int loads = 0;
    // The clock is read only between cases, so a slow load can run past the deadline. The
    // allowance grows in whole steps: 100 or 3500 cases get 10 seconds, 6000 get 20.
    for (int i = 0; i < cases && std::chrono::steady_clock::now() < deadline; ++i) {
        std::string zip = seeds[static_cast<std::size_t>(i) % seeds.size()];
        // Makes one to eight changes, about a quarter of them zero bytes. This has to come before
        // the cut, which may leave an empty string, and a remainder by its size would then divide
        // by zero.
        for (unsigned changes = 1 + random() % 8; changes > 0; --changes)
            zip[random() % zip.size()] = random() % 4 == 0 ? '\0' : static_cast<char>(random());
        if (random() % 10 == 0) zip.resize(random() % zip.size());
        CNodeMapRef map;
        try {
            map._LoadXMLFromZIPData(zip.data(), zip.size());
        } catch (const GenICam::GenericException&) {
            EXPECT_EQ(map._Ptr, nullptr) << "case " << i;
        }
        // Counts each finished attempt, whether the archive was loaded or refused.
        ++loads;
    }
    // Makes sure the deadline did not end the run almost at once. With 3000 cases at least 101
    // must have run, and with 10 cases all ten.
    EXPECT_GT(loads, std::min(100, cases - 1));
    std::printf("%d fuzzed descriptions loaded (seed %u)\n", loads, static_cast<unsigned>(seed));
}

TEST(LoadErrors, SecondLoadIntoOneReferenceFails) {
    CNodeMapRef map;
    map._LoadXMLFromString(Description("<Integer Name=\"A\"><Value>1</Value></Integer>"));
    try {
        map._LoadXMLFromString(Description(""));
        FAIL();
    } catch (const GenICam::GenericException& e) {
        EXPECT_STREQ(e.GetDescription(), "Node map already created");
    }
    // The second description has no node A, so finding it shows that the first map is still in
    // place and was not replaced or cleared.
    EXPECT_NE(map._GetNode("A"), nullptr);
}

TEST(LoadErrors, EmptyReferenceRaisesReferenceNotValid) {
    CNodeMapRef map;
    try {
        NodeList_t nodes;
        map._GetNodes(nodes);
        FAIL();
    } catch (const GenICam::AccessException& e) {
        EXPECT_STREQ(e.GetDescription(), "Feature not present (reference not valid)");
        EXPECT_NE(std::string(e.what()).find("AccessException"), std::string::npos);
    }
    // The device name can be read without a map, and a reference made without a name answers
    // "Device".
    EXPECT_EQ(map._GetDeviceName(), "Device");
}

// How the text is read: prefixes leave element and attribute names, namespace
// declarations are no attributes, an extension keeps its inner markup
// unprefixed, and errors name the line of the element, whatever the line ends.
TEST(LoadErrors, ReaderKeepsLocalNamesAndLines) {
    CNodeMapRef map;
    map._LoadXMLFromString(
        "<?xml version=\"1.0\"?>\r\n<g:RegisterDescription xmlns:g=\"http://www.genicam.org/GenApi/Version_1_1\" "
        "xmlns:v=\"urn:vendor\">\r\n<g:Integer g:Name=\"A\" v:Tag=\"t\"><g:Value>1</g:Value>"
        "<g:Extension><v:Hint v:Level=\"2\">x &amp; y</v:Hint></g:Extension></g:Integer>\r\n"
        "<g:Port Name=\"Device\"/>\r\n</g:RegisterDescription>\r\n");
    // Finding the node by "A" shows that the prefixed g:Name attribute was taken as its Name.
    CIntegerPtr a = map._GetNode("A");
    ASSERT_TRUE(a.IsValid());
    EXPECT_EQ(a->GetValue(), 1);
    gcstring value, attribute;
    ASSERT_TRUE(a->GetNode()->GetProperty("Extension", value, attribute));
    // The entity is resolved in the returned text, so the ampersand stands there as a plain
    // character.
    EXPECT_EQ(value, "<Hint Level=\"2\">x & y</Hint>");
    gcstring_vector names;
    a->GetNode()->GetPropertyNames(names);
    // The vendor's Tag attribute and the namespace declarations are not in the list, and the
    // comparison also fixes the order of the names.
    EXPECT_EQ(names, (gcstring_vector{"Name", "Value", "Extension"}));

    const std::pair<const char*, const char*> cases[] = {
        {"\n", "(line 4)"}, {"\r\n", "(line 4)"}, {"\n\n\n", "(line 10)"}};
    for (const auto& c : cases) {
        const std::string end = c.first;
        CNodeMapRef bad;
        try {
            bad._LoadXMLFromString("<RegisterDescription>" + end + "<Integer Name=\"A\"><Value>1</Value></Integer>" +
                                   end + "<Port Name=\"Device\"/>" + end +
                                   "<Integer Name=\"B\"><pValue>Gone</pValue></Integer>" + end +
                                   "</RegisterDescription>");
            ADD_FAILURE() << "loaded";
        } catch (const GenICam::RuntimeException& e) {
            EXPECT_NE(std::string(e.GetDescription()).find(std::string("Node 'B' ") + c.second), std::string::npos)
                << e.GetDescription();
        }
    }
}

TEST(LoadErrors, DivisionByZeroInAFormulaIsAnException) {
    CNodeMapRef map;
    // The load stands outside the try block and must succeed, because the divisor comes from
    // another node and the fault shows only when the formula is evaluated.
    map._LoadXMLFromString(
        Description("<Integer Name=\"Zero\"><Value>0</Value></Integer>"
                    "<IntSwissKnife Name=\"K\"><pVariable Name=\"Z\">Zero</pVariable>"
                    "<Formula>10 / Z</Formula></IntSwissKnife>"));
    CIntegerPtr k = map._GetNode("K");
    try {
        // Z takes the value 0 from its node, so this works out 10 / 0. A plain integer division by
        // zero is undefined in C++, so the evaluator has to notice it first, and the error must
        // name the node K.
        k->GetValue();
        FAIL();
    } catch (const GenICam::GenericException& e) {
        EXPECT_NE(std::string(e.GetDescription()).find("Node 'K'"), std::string::npos) << e.GetDescription();
    }
}

}  // namespace
}  // namespace LoadErrors_test
