#pragma once
// Where an <Integer> or <Float> takes its value: a literal <Value>, a <pValue>
// node, or, with <pIndex>, the <ValueIndexed>/<pValueIndexed> entry whose
// index matches the index node's value (else <ValueDefault>/<pValueDefault>).

#include "Internal/Node.h"

#include <utility>
#include <vector>

namespace GenApi {
namespace detail {

template <class T>
struct ValueSource {
    ValueRef<T> value;
    std::string indexName;
    Node* index = nullptr;
    std::vector<std::pair<int64_t, ValueRef<T>>> indexed;
    ValueRef<T> fallback;
    std::vector<std::string> copyNames;
    std::vector<Node*> copies;

    ValueRef<T>& Current() {
        if (!index) return value;
        const int64_t i = index->ReadInt(false, false);
        for (auto& entry : indexed)
            if (entry.first == i) return entry.second;
        return fallback;
    }
};

}  // namespace detail
}  // namespace GenApi
