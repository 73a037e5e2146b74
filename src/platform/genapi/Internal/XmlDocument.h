#pragma once
// A light element tree of a GenICam XML description, read with expat.
// Namespace prefixes are dropped from element names. The content of an
// <Extension> element is kept as its raw inner markup text.

#include "Internal/BlockArena.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace GenApi {
namespace detail {

// A run of items in storage the document owns.
template <class T>
struct XmlSpan {
    T* first = nullptr;
    std::size_t count = 0;
    T* begin() const { return first; }
    T* end() const { return first + count; }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
};

using XmlAttribute = std::pair<std::string_view, std::string_view>;

// An element of the tree; the document owns every element, the storage of
// its attributes and children, and the characters of its names and texts.
// Nothing of it needs ending: the document's memory goes in blocks.
struct XmlElement {
    std::string_view name;
    std::string_view text;
    XmlSpan<XmlAttribute> attributes;
    XmlSpan<XmlElement*> children;
    int line = 0;

    const XmlElement* Child(std::string_view childName) const;
    const std::string_view* Attribute(std::string_view attributeName) const;
    // The character data with surrounding white space removed: as a view of
    // the document's characters, and as a copy.
    std::string_view TrimmedView() const;
    std::string TrimmedText() const { return std::string(TrimmedView()); }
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
    XmlElement* NewElement() { return m_elements.Take(1).begin(); }
    // Room for an element's attributes and children, in blocks as well.
    XmlSpan<XmlAttribute> NewAttributes(std::size_t count) { return m_attributes.Take(count); }
    XmlSpan<XmlElement*> NewChildren(std::size_t count) { return m_children.Take(count); }
    // An element or attribute name kept by the document, once however often
    // it occurs (a description uses a few dozen names hundreds of thousands
    // of times).
    std::string_view NewName(std::string_view name);
    // A copy of the characters kept by the document.
    std::string_view NewText(std::string_view text) {
        if (text.empty()) return std::string_view();
        char* room = static_cast<char*>(m_arena.Allocate(text.size(), 1));
        std::memcpy(room, text.data(), text.size());
        return std::string_view(room, text.size());
    }

private:
    XmlDocument() = default;

    // Items made in runs from the document's arena; they need no ending, so
    // they go with the arena.
    template <class T>
    class Pool {
        static_assert(std::is_trivially_destructible_v<T>, "pool items are never ended");

    public:
        Pool(BlockArena& arena, std::size_t blockItems) : m_arena(arena), m_blockItems(blockItems) {}
        Pool(const Pool&) = delete;
        Pool& operator=(const Pool&) = delete;

        XmlSpan<T> Take(std::size_t count) {
            if (count == 0) return XmlSpan<T>();
            if (count > m_left) {
                const std::size_t size = std::max(count, m_blockItems);
                m_next = static_cast<T*>(m_arena.Allocate(size * sizeof(T), alignof(T)));
                m_left = size;
            }
            std::uninitialized_value_construct_n(m_next, count);
            XmlSpan<T> span{m_next, count};
            m_next += count;
            m_left -= count;
            return span;
        }
    private:
        BlockArena& m_arena;
        std::size_t m_blockItems;
        T* m_next = nullptr;
        std::size_t m_left = 0;
    };

    void GrowNames();

    BlockArena m_arena;
    XmlElement* m_root = nullptr;
    // The names kept so far, in a table with open addressing (an empty view:
    // a free slot), at most half full.
    std::vector<std::string_view> m_names;
    std::size_t m_nameCount = 0;
    Pool<XmlElement> m_elements{m_arena, 512};
    Pool<XmlAttribute> m_attributes{m_arena, 1024};
    Pool<XmlElement*> m_children{m_arena, 1024};
};

}  // namespace detail
}  // namespace GenApi
