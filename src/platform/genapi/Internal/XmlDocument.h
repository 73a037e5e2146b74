#pragma once
// A light element tree of a GenICam XML description, read with expat.
// Namespace prefixes are dropped from element names. The content of an
// <Extension> element is kept as its raw inner markup text.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace GenApi {
namespace detail {

// An element of the tree; the document owns every element.
struct XmlElement {
    std::string name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlElement*> children;
    int line = 0;

    const XmlElement* Child(std::string_view childName) const;
    const std::string* Attribute(std::string_view attributeName) const;
    // The character data with surrounding white space removed.
    std::string TrimmedText() const;
};

class XmlDocument {
public:
    // Parse errors raise a GenICam RuntimeException that names the line.
    static std::unique_ptr<XmlDocument> FromText(const std::string& text);
    // The archive must hold an XML document (the first entry ending in ".xml",
    // else the first entry) of at most kMaxZippedDocumentSize bytes; a larger
    // one is refused before it is inflated further.
    static std::unique_ptr<XmlDocument> FromZip(const void* data, std::size_t size);

    static constexpr std::size_t kMaxZippedDocumentSize = 64 * 1024 * 1024;

    const XmlElement& Root() const { return *m_root; }

    // A new element owned by the document. Elements are kept in blocks, in
    // document order, so that a node's properties lie close together.
    XmlElement* NewElement();

private:
    // Sets each element's line from its start tag's offset in the text.
    void NumberLines(const std::string& text, const std::vector<long long>& offsets);

    static constexpr std::size_t kBlockElements = 512;
    std::vector<std::unique_ptr<XmlElement[]>> m_blocks;
    std::size_t m_usedInLastBlock = kBlockElements;
    XmlElement* m_root = nullptr;
};

}  // namespace detail
}  // namespace GenApi
