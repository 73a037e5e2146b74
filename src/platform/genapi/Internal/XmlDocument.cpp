#include "Internal/XmlDocument.h"

#include "Internal/Throw.h"

#include <Poco/Exception.h>
#include <Poco/SAX/Attributes.h>
#include <Poco/SAX/ContentHandler.h>
#include <Poco/SAX/InputSource.h>
#include <Poco/SAX/Locator.h>
#include <Poco/SAX/SAXException.h>
#include <Poco/SAX/SAXParser.h>
#include <Poco/Zip/ZipArchive.h>
#include <Poco/Zip/ZipStream.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

namespace GenApi {
namespace detail {

const XmlElement* XmlElement::Child(std::string_view childName) const {
    for (const auto& c : children)
        if (c->name == childName) return c.get();
    return nullptr;
}

const std::string* XmlElement::Attribute(std::string_view attributeName) const {
    for (const auto& a : attributes)
        if (a.first == attributeName) return &a.second;
    return nullptr;
}

std::string XmlElement::TrimmedText() const {
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    auto b = std::find_if_not(text.begin(), text.end(), isSpace);
    auto e = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
    return b < e ? std::string(b, e) : std::string();
}

namespace {

// Builds the element tree from SAX events.
class TreeBuilder : public Poco::XML::ContentHandler {
public:
    // Deeper nesting than any description needs is refused (after the parse,
    // so that no exception crosses the parser).
    static constexpr std::size_t kMaxDepth = 256;

    std::unique_ptr<XmlElement> root;
    int tooDeepLine = 0;

    void setDocumentLocator(const Poco::XML::Locator* loc) override { m_locator = loc; }
    void startDocument() override {}
    void endDocument() override {}

    void startElement(const Poco::XML::XMLString&, const Poco::XML::XMLString& localName,
                      const Poco::XML::XMLString& qname, const Poco::XML::Attributes& attrs) override {
        if (m_skipDepth > 0 || m_stack.size() >= kMaxDepth) {
            if (m_skipDepth++ == 0 && tooDeepLine == 0) tooDeepLine = m_locator ? m_locator->getLineNumber() : -1;
            return;
        }
        if (m_rawDepth > 0) {
            AppendRawStart(qname.empty() ? localName : qname, attrs);
            ++m_rawDepth;
            return;
        }
        auto element = std::make_unique<XmlElement>();
        element->name = localName.empty() ? qname : localName;
        element->line = m_locator ? m_locator->getLineNumber() : 0;
        for (int i = 0; i < attrs.getLength(); ++i) {
            const auto& n = attrs.getLocalName(i);
            element->attributes.emplace_back(n.empty() ? attrs.getQName(i) : n, attrs.getValue(i));
        }
        XmlElement* raw = element.get();
        if (m_stack.empty()) {
            root = std::move(element);
        } else {
            m_stack.back()->children.push_back(std::move(element));
        }
        m_stack.push_back(raw);
        if (raw->name == "Extension") m_rawDepth = 1;
    }

    void endElement(const Poco::XML::XMLString&, const Poco::XML::XMLString& localName,
                    const Poco::XML::XMLString& qname) override {
        if (m_skipDepth > 0) {
            --m_skipDepth;
            return;
        }
        if (m_rawDepth > 1) {
            --m_rawDepth;
            m_stack.back()->text += "</" + (qname.empty() ? localName : qname) + ">";
            return;
        }
        m_rawDepth = 0;
        m_stack.pop_back();
    }

    void characters(const Poco::XML::XMLChar ch[], int start, int length) override {
        if (!m_stack.empty() && m_skipDepth == 0)
            m_stack.back()->text.append(ch + start, static_cast<std::size_t>(length));
    }
    void ignorableWhitespace(const Poco::XML::XMLChar ch[], int start, int length) override {
        characters(ch, start, length);
    }
    void processingInstruction(const Poco::XML::XMLString&, const Poco::XML::XMLString&) override {}
    void startPrefixMapping(const Poco::XML::XMLString&, const Poco::XML::XMLString&) override {}
    void endPrefixMapping(const Poco::XML::XMLString&) override {}
    void skippedEntity(const Poco::XML::XMLString&) override {}

private:
    void AppendRawStart(const Poco::XML::XMLString& qname, const Poco::XML::Attributes& attrs) {
        std::string& t = m_stack.back()->text;
        t += "<" + qname;
        for (int i = 0; i < attrs.getLength(); ++i)
            t += " " + (attrs.getQName(i).empty() ? attrs.getLocalName(i) : attrs.getQName(i)) + "=\"" +
                 attrs.getValue(i) + "\"";
        t += ">";
    }

    const Poco::XML::Locator* m_locator = nullptr;
    std::vector<XmlElement*> m_stack;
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

}  // namespace

std::unique_ptr<XmlDocument> XmlDocument::FromText(const std::string& text) {
    TreeBuilder builder;
    try {
        Poco::XML::SAXParser parser;
        parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACES, true);
        parser.setContentHandler(&builder);
        std::istringstream in(text);
        Poco::XML::InputSource source(in);
        parser.parse(&source);
    } catch (const Poco::XML::SAXParseException& e) {
        VN_GENAPI_THROW(RuntimeException, "Malformed XML description: " + e.message() + " (line " +
                                              std::to_string(e.getLineNumber()) + ", column " +
                                              std::to_string(e.getColumnNumber()) + ")");
    } catch (const Poco::Exception& e) {
        VN_GENAPI_THROW(RuntimeException, "Malformed XML description: " + e.displayText());
    }
    if (!builder.root) VN_GENAPI_THROW(RuntimeException, "Malformed XML description: no root element");
    if (builder.tooDeepLine != 0)
        VN_GENAPI_THROW(RuntimeException, "XML description nests elements deeper than " +
                                              std::to_string(TreeBuilder::kMaxDepth) + " levels (line " +
                                              std::to_string(builder.tooDeepLine) + ")");
    auto doc = std::unique_ptr<XmlDocument>(new XmlDocument);
    doc->m_root = std::move(builder.root);
    return doc;
}

std::unique_ptr<XmlDocument> XmlDocument::FromZip(const void* data, std::size_t size) {
    if (data == nullptr || size == 0) VN_GENAPI_THROW(InvalidArgumentException, "Zipped XML description is empty");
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
