#include "Internal/XmlDocument.h"

#include "Internal/NameHash.h"
#include "Internal/Throw.h"

#include <Poco/Exception.h>
#include <Poco/Zip/ZipArchive.h>
#include <Poco/Zip/ZipStream.h>

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace GenApi {
namespace detail {

const XmlElement* XmlElement::Child(std::string_view childName) const {
    for (const auto& c : children)
        if (c->name == childName) return c;
    return nullptr;
}

const std::string_view* XmlElement::Attribute(std::string_view attributeName) const {
    for (const auto& a : attributes)
        if (a.first == attributeName) return &a.second;
    return nullptr;
}

std::string_view XmlElement::TrimmedView() const {
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t b = 0, e = text.size();
    while (b < e && isSpace(text[b])) ++b;
    while (e > b && isSpace(text[e - 1])) --e;
    return text.substr(b, e - b);
}

void XmlDocument::GrowNames() {
    std::vector<std::string_view> old(std::max<std::size_t>(64, 2 * m_names.size()));
    old.swap(m_names);
    const std::size_t mask = m_names.size() - 1;
    for (std::string_view name : old) {
        if (name.empty()) continue;
        std::size_t i = NameHash(name) & mask;
        while (!m_names[i].empty()) i = (i + 1) & mask;
        m_names[i] = name;
    }
}

std::string_view XmlDocument::NewName(std::string_view name) {
    if (name.empty()) return std::string_view();
    if (2 * (m_nameCount + 1) > m_names.size()) GrowNames();
    const std::size_t mask = m_names.size() - 1;
    for (std::size_t i = NameHash(name) & mask;; i = (i + 1) & mask) {
        std::string_view& slot = m_names[i];
        if (slot == name) return slot;
        if (slot.empty()) {
            slot = NewText(name);
            ++m_nameCount;
            return slot;
        }
    }
}

namespace {

// Builds the element tree from the events of an expat parser. Names keep
// their local part only ("Integer" of "g:Integer"), and namespace
// declarations are no attributes. An element's line is counted from the
// offset of its start tag.
class TreeBuilder {
public:
    // Deeper nesting than any description needs is refused (after the parse,
    // so that no exception crosses the parser).
    static constexpr std::size_t kMaxDepth = 256;

    TreeBuilder(XML_Parser parser, XmlDocument& document, const std::string& text)
        : m_parser(parser), m_document(document), m_text(text) {
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &TreeBuilder::OnStart, &TreeBuilder::OnEnd);
        XML_SetCharacterDataHandler(parser, &TreeBuilder::OnText);
    }

    XmlElement* root = nullptr;
    int tooDeepLine = 0;
    // An exception raised inside a handler (out of memory), carried past the
    // parser's C frames.
    std::exception_ptr failure;

private:
    static const char* LocalName(const char* name) {
        const char* local = std::strrchr(name, ':');
        return local ? local + 1 : name;
    }

    static bool IsNamespaceDeclaration(const char* name) {
        return std::strncmp(name, "xmlns", 5) == 0 && (name[5] == '\0' || name[5] == ':');
    }

    template <class F>
    static void Guarded(void* self, F&& f) {
        auto* builder = static_cast<TreeBuilder*>(self);
        try {
            f(*builder);
        } catch (...) {
            builder->failure = std::current_exception();
            XML_StopParser(builder->m_parser, XML_FALSE);
        }
    }

    static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** attributes) {
        Guarded(self, [&](TreeBuilder& b) { b.Start(LocalName(name), attributes); });
    }
    static void XMLCALL OnEnd(void* self, const XML_Char* name) {
        Guarded(self, [&](TreeBuilder& b) { b.End(LocalName(name)); });
    }
    static void XMLCALL OnText(void* self, const XML_Char* text, int length) {
        Guarded(self, [&](TreeBuilder& b) { b.Text(text, length); });
    }

    int Line() const { return static_cast<int>(XML_GetCurrentLineNumber(m_parser)); }

    // The line of a start tag from its offset in the text. Start tags come in
    // document order: the lines are counted on from the previous one.
    int LineAt(long long index) {
        const std::size_t offset = std::min(static_cast<std::size_t>(std::max(index, 0LL)), m_text.size());
        while (m_position < offset) {
            const void* newline = std::memchr(m_text.data() + m_position, '\n', offset - m_position);
            if (!newline) {
                m_position = offset;
                break;
            }
            ++m_line;
            m_position = static_cast<std::size_t>(static_cast<const char*>(newline) - m_text.data()) + 1;
        }
        return m_line;
    }

    void Start(const char* name, const XML_Char** attributes) {
        if (m_skipDepth > 0 || m_stack.size() >= kMaxDepth) {
            if (m_skipDepth++ == 0 && tooDeepLine == 0) tooDeepLine = Line();
            return;
        }
        if (m_rawDepth > 0) {
            AppendRawStart(name, attributes);
            ++m_rawDepth;
            return;
        }
        XmlElement* element = m_document.NewElement();
        element->name = m_document.NewName(name);
        element->line = LineAt(XML_GetCurrentByteIndex(m_parser));
        std::size_t count = 0;
        for (const XML_Char** a = attributes; *a; a += 2) count += IsNamespaceDeclaration(a[0]) ? 0 : 1;
        element->attributes = m_document.NewAttributes(count);
        auto* attribute = element->attributes.begin();
        for (const XML_Char** a = attributes; *a; a += 2) {
            if (IsNamespaceDeclaration(a[0])) continue;
            attribute->first = m_document.NewName(LocalName(a[0]));
            attribute->second = m_document.NewText(a[1]);
            ++attribute;
        }
        if (m_stack.empty())
            root = element;
        else
            m_levels[m_stack.size() - 1].children.push_back(element);
        m_stack.push_back(element);
        // The children and the text are gathered per level and handed over,
        // sized, when the element ends.
        if (m_levels.size() < m_stack.size()) m_levels.resize(m_stack.size());
        m_levels[m_stack.size() - 1].children.clear();
        m_levels[m_stack.size() - 1].text.clear();
        if (element->name == "Extension") m_rawDepth = 1;
    }

    void End(const char* name) {
        if (m_skipDepth > 0) {
            --m_skipDepth;
            return;
        }
        if (m_rawDepth > 1) {
            --m_rawDepth;
            std::string& t = m_levels[m_stack.size() - 1].text;
            t += "</";
            t += name;
            t += ">";
            return;
        }
        m_rawDepth = 0;
        Level& level = m_levels[m_stack.size() - 1];
        m_stack.back()->children = m_document.NewChildren(level.children.size());
        std::copy(level.children.begin(), level.children.end(), m_stack.back()->children.begin());
        m_stack.back()->text = m_document.NewText(level.text);
        level.children.clear();
        level.text.clear();
        m_stack.pop_back();
    }

    void Text(const char* text, int length) {
        if (!m_stack.empty() && m_skipDepth == 0)
            m_levels[m_stack.size() - 1].text.append(text, static_cast<std::size_t>(length));
    }

    void AppendRawStart(const char* name, const XML_Char** attributes) {
        std::string& t = m_levels[m_stack.size() - 1].text;
        t += "<";
        t += name;
        for (const XML_Char** a = attributes; *a; a += 2) {
            if (IsNamespaceDeclaration(a[0])) continue;
            t += " ";
            t += LocalName(a[0]);
            t += "=\"";
            t += a[1];
            t += "\"";
        }
        t += ">";
    }

    XML_Parser m_parser;
    XmlDocument& m_document;
    const std::string& m_text;
    std::size_t m_position = 0;
    int m_line = 1;
    // The open elements, and what each of them has gathered so far.
    struct Level {
        std::vector<XmlElement*> children;
        std::string text;
    };
    std::vector<XmlElement*> m_stack;
    std::vector<Level> m_levels;
    int m_rawDepth = 0;
    int m_skipDepth = 0;
};

[[noreturn]] void RefuseTooLarge() {
    VN_GENAPI_THROW(RuntimeException, "Zipped XML description inflates to more than " +
                                          std::to_string(XmlDocument::kMaxZippedDocumentSize / (1024 * 1024)) +
                                          " MiB; refused");
}

bool EndsWithXml(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".xml";
}

[[noreturn]] void RefuseArchive(const std::string& why) {
    VN_GENAPI_THROW(RuntimeException, "Bad zipped XML description: " + why);
}

// Little-endian fields of an archive held in memory; the caller checks bounds.
class ZipBytes {
public:
    ZipBytes(const void* data, std::size_t size) : m_data(static_cast<const unsigned char*>(data)), m_size(size) {}

    std::size_t Size() const { return m_size; }
    bool Fits(std::uint64_t at, std::uint64_t length) const { return at <= m_size && length <= m_size - at; }
    std::uint64_t Get(std::size_t at, int bytes) const {
        std::uint64_t value = 0;
        for (int k = bytes - 1; k >= 0; --k) value = (value << 8) | m_data[at + static_cast<std::size_t>(k)];
        return value;
    }
    bool HasSignature(std::size_t at, std::uint32_t signature) const {
        return Fits(at, 4) && Get(at, 4) == signature;
    }

private:
    const unsigned char* m_data;
    std::size_t m_size;
};

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint32_t kEndRecord = 0x06054b50;
constexpr std::uint32_t kEndRecord64 = 0x06064b50;
constexpr std::uint32_t kEndLocator64 = 0x07064b50;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kEndLocator64Size = 20;
constexpr std::uint64_t kEndRecord64FixedSize = 44;  // the fields after the record's own size field

// A zip64 end record at `at` must lie whole within the archive: the zip
// library allocates the size the record claims before it reads the record.
void CheckEndRecord64Size(const ZipBytes& zip, std::size_t at) {
    if (!zip.Fits(at, 12) || !zip.Fits(at + 12, zip.Get(at + 4, 8)))
        RefuseArchive("zip64 end record at offset " + std::to_string(at) + " claims more bytes than the archive holds");
}

// The end of the central directory, and the zip64 locator and record when
// there are any: sizes, offsets and counts within the archive.
void CheckArchiveEnd(const ZipBytes& zip) {
    if (zip.Size() < kEndRecordSize) RefuseArchive("too short for a zip archive");
    // The end record is the last record; only its comment may follow it.
    std::size_t end = zip.Size() - kEndRecordSize;
    const std::size_t lowest = end > 0xFFFF ? end - 0xFFFF : 0;
    while (!(zip.HasSignature(end, kEndRecord) && zip.Get(end + 20, 2) == zip.Size() - end - kEndRecordSize)) {
        if (end == lowest) RefuseArchive("no end-of-central-directory record");
        --end;
    }
    std::uint64_t entries = zip.Get(end + 10, 2), directorySize = zip.Get(end + 12, 4),
                  directoryOffset = zip.Get(end + 16, 4);
    std::size_t directoryEnd = end;
    if (end >= kEndLocator64Size && zip.HasSignature(end - kEndLocator64Size, kEndLocator64)) {
        const std::size_t locator = end - kEndLocator64Size;
        const std::uint64_t record = zip.Get(locator + 8, 8);
        if (!zip.Fits(record, 12 + kEndRecord64FixedSize) || record + 12 + kEndRecord64FixedSize > locator ||
            !zip.HasSignature(static_cast<std::size_t>(record), kEndRecord64))
            RefuseArchive("zip64 end locator points to no zip64 end record");
        const auto at = static_cast<std::size_t>(record);
        const std::uint64_t recordSize = zip.Get(at + 4, 8);
        if (recordSize < kEndRecord64FixedSize || recordSize != locator - at - 12)
            RefuseArchive("zip64 end record size " + std::to_string(recordSize) + " does not match the archive");
        entries = zip.Get(at + 32, 8);
        directorySize = zip.Get(at + 40, 8);
        directoryOffset = zip.Get(at + 48, 8);
        directoryEnd = at;
    }
    if (directoryOffset > directoryEnd || directorySize > directoryEnd - directoryOffset)
        RefuseArchive("central directory lies outside the archive");
    if (entries > directorySize / 46) RefuseArchive("more entries than the central directory holds");
}

// Walks the records from the start of the archive as the zip library reads
// them, and checks each zip64 end record met on the way. Where the walk
// cannot follow the library (data whose end only a data descriptor marks,
// or bytes that are no record), every zip64 end record signature from there
// on is checked.
void CheckZip64Records(const ZipBytes& zip) {
    std::size_t at = 0;
    while (at < zip.Size()) {
        if (zip.HasSignature(at, kLocalHeader) && zip.Fits(at, 30)) {
            const std::uint64_t flags = zip.Get(at + 6, 2), compressed = zip.Get(at + 18, 4);
            const std::uint64_t next = std::uint64_t{at} + 30 + zip.Get(at + 26, 2) + zip.Get(at + 28, 2) + compressed;
            if ((flags & 0x8) != 0 || compressed == 0xFFFFFFFF || next > zip.Size()) break;
            at = static_cast<std::size_t>(next);
        } else if (zip.HasSignature(at, kDirectoryEntry) && zip.Fits(at, 46)) {
            at += 46 + zip.Get(at + 28, 2) + zip.Get(at + 30, 2) + zip.Get(at + 32, 2);
        } else if (zip.HasSignature(at, kEndRecord64)) {
            CheckEndRecord64Size(zip, at);
            at += 12 + zip.Get(at + 4, 8) + kEndLocator64Size;
        } else if (zip.HasSignature(at, kEndRecord)) {
            return;
        } else {
            break;
        }
    }
    for (std::size_t p = at; zip.Fits(p, 4); ++p)
        if (zip.HasSignature(p, kEndRecord64)) CheckEndRecord64Size(zip, p);
}

}  // namespace

std::unique_ptr<XmlDocument> XmlDocument::FromText(const std::string& text) {
    std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(
        XML_ParserCreate(nullptr), &XML_ParserFree);
    if (!parser) throw std::bad_alloc();
    auto doc = std::unique_ptr<XmlDocument>(new XmlDocument);
    TreeBuilder builder(parser.get(), *doc, text);
    // The parser copies what it is given into a buffer of its own, and parses
    // small pieces more slowly than a whole text (a 7 MB description took about
    // a tenth longer in pieces of 64 KiB): a description of up to 16 MiB goes
    // in one piece, a larger one in pieces of 16 MiB, so that the parser's copy
    // stays bounded (a call takes at most INT_MAX bytes).
    constexpr std::size_t kChunk = std::size_t{16} << 20;
    std::size_t offset = 0;
    XML_Status status = XML_STATUS_OK;
    do {
        const std::size_t length = std::min(kChunk, text.size() - offset);
        const bool last = offset + length == text.size();
        status = XML_Parse(parser.get(), text.data() + offset, static_cast<int>(length), last ? XML_TRUE : XML_FALSE);
        offset += length;
    } while (status == XML_STATUS_OK && offset < text.size());
    if (builder.failure) std::rethrow_exception(builder.failure);
    if (status != XML_STATUS_OK)
        VN_GENAPI_THROW(RuntimeException, std::string("Malformed XML description: ") +
                                              XML_ErrorString(XML_GetErrorCode(parser.get())) + " (line " +
                                              std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
                                              std::to_string(XML_GetCurrentColumnNumber(parser.get())) + ")");
    if (!builder.root) VN_GENAPI_THROW(RuntimeException, "Malformed XML description: no root element");
    if (builder.tooDeepLine != 0)
        VN_GENAPI_THROW(RuntimeException, "XML description nests elements deeper than " +
                                              std::to_string(TreeBuilder::kMaxDepth) + " levels (line " +
                                              std::to_string(builder.tooDeepLine) + ")");
    doc->m_root = builder.root;
    return doc;
}

std::unique_ptr<XmlDocument> XmlDocument::FromZip(const void* data, std::size_t size) {
    if (data == nullptr || size == 0) VN_GENAPI_THROW(InvalidArgumentException, "Zipped XML description is empty");
    // The zip library trusts the sizes in the archive's end records: check
    // them before it reads the archive.
    const ZipBytes bytes(data, size);
    CheckArchiveEnd(bytes);
    CheckZip64Records(bytes);
    std::string xml;
    try {
        std::istringstream in(std::string(static_cast<const char*>(data), size));
        Poco::Zip::ZipArchive archive(in);
        auto chosen = archive.headerEnd();
        for (auto it = archive.headerBegin(); it != archive.headerEnd(); ++it) {
            // An entry without a name is no file of ours; the zip library's
            // file test would look one byte before its name.
            if (it->second.getFileName().empty()) continue;
            if (!it->second.isFile()) continue;
            if (chosen == archive.headerEnd()) chosen = it;
            if (EndsWithXml(it->first)) {
                chosen = it;
                break;
            }
        }
        if (chosen == archive.headerEnd()) VN_GENAPI_THROW(RuntimeException, "Zipped XML description holds no file");
        if (chosen->second.getUncompressedSize() > kMaxZippedDocumentSize) RefuseTooLarge();
        in.clear();
        Poco::Zip::ZipInputStream zin(in, chosen->second, true);
        // The size in the archive's header may lie: count what inflates.
        char chunk[64 * 1024];
        while (zin.read(chunk, sizeof chunk) || zin.gcount() > 0) {
            if (xml.size() + static_cast<std::size_t>(zin.gcount()) > kMaxZippedDocumentSize) RefuseTooLarge();
            xml.append(chunk, static_cast<std::size_t>(zin.gcount()));
        }
    } catch (const GenICam::GenericException&) {
        throw;
    } catch (const Poco::Exception& e) {
        VN_GENAPI_THROW(RuntimeException, "Bad zipped XML description: " + e.displayText());
    } catch (const std::exception& e) {
        VN_GENAPI_THROW(RuntimeException, std::string("Bad zipped XML description: ") + e.what());
    }
    return FromText(xml);
}

}  // namespace detail
}  // namespace GenApi
