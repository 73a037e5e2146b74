#include "Internal/NodeStorage.h"

#include "Internal/Node.h"

namespace GenApi {
namespace detail {

void NodeDestroyer::operator()(Node* node) const { node->~Node(); }

}  // namespace detail
}  // namespace GenApi
