/*
 * Runs integer reads and writes under the map's lock, where ReadInt and WriteInt make the access
 * check, and renders a value as decimal text.
 */
#include "Internal/IidcNode.h"

#include "Internal/NodeMapImpl.h"

namespace GenApi {
namespace detail {

void IidcNode::SetValue(int64_t Value, bool Verify) {
    WithLock(m_map, [&] { WriteInt(Value, Verify); });
}

int64_t IidcNode::GetValue(bool, bool) {
    return WithLock(m_map, [&] { return ReadInt(false, false); });
}

gcstring IidcNode::ToString(bool Verify, bool IgnoreCache) { return std::to_string(GetValue(Verify, IgnoreCache)); }

}  // namespace detail
}  // namespace GenApi
