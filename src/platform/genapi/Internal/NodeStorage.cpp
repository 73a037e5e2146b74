#include "Internal/NodeStorage.h"

#include "Internal/Node.h"

#include <algorithm>
#include <cstdint>

namespace GenApi {
namespace detail {

void NodeDestroyer::operator()(Node* node) const { node->~Node(); }

void* NodeStorage::Allocate(std::size_t size, std::size_t alignment) {
    const std::size_t skip = (alignment - reinterpret_cast<std::uintptr_t>(m_next) % alignment) % alignment;
    if (m_next == nullptr || skip + size > m_left) {
        // Blocks come from operator new[], aligned for any node type.
        const std::size_t blockSize = std::max(kBlockSize, size + alignment);
        m_blocks.emplace_back(new std::byte[blockSize]);
        m_next = m_blocks.back().get();
        m_left = blockSize;
        return Allocate(size, alignment);
    }
    m_next += skip;
    m_left -= skip;
    void* room = m_next;
    m_next += size;
    m_left -= size;
    return room;
}

}  // namespace detail
}  // namespace GenApi
