// The node map's name index: names found after the table grew past any
// reserve, repeated names refused, and names it does not hold not found.

#include "Internal/NameIndex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>

namespace NameIndex_test {

using GenApi::detail::NameIndex;
using GenApi::detail::Node;

namespace {

// Distinct stand-in node addresses; the index never looks behind them.
Node* Fake(std::size_t i) { return reinterpret_cast<Node*>(static_cast<std::uintptr_t>(16 * (i + 1))); }

TEST(NameIndex, GrowsAndFindsEveryName) {
    std::deque<std::string> names;  // stable storage, as the nodes give
    NameIndex index;
    for (std::size_t i = 0; i < 5000; ++i) {
        names.push_back("Node" + std::to_string(i));
        ASSERT_TRUE(index.Insert(names.back(), Fake(i))) << names.back();
    }
    EXPECT_EQ(index.Size(), 5000u);
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(index.Find(names[i]), Fake(i)) << names[i];
    for (const char* absent : {"", "Node", "Node5000", "Node00", "node1", "Node1 "})
        EXPECT_EQ(index.Find(absent), nullptr) << absent;
}

TEST(NameIndex, RefusesARepeatedNameAndKeepsTheFirst) {
    const std::string first = "Width", again = "Width", empty;
    NameIndex index;
    index.Reserve(2);
    EXPECT_TRUE(index.Insert(first, Fake(1)));
    EXPECT_FALSE(index.Insert(again, Fake(2)));
    EXPECT_TRUE(index.Insert(empty, Fake(3)));
    EXPECT_EQ(index.Size(), 2u);
    EXPECT_EQ(index.Find("Width"), Fake(1));
    EXPECT_EQ(index.Find(""), Fake(3));
}

TEST(NameIndex, EmptyIndexFindsNothing) {
    NameIndex index;
    EXPECT_EQ(index.Find("Root"), nullptr);
    EXPECT_EQ(index.Size(), 0u);
}

}  // namespace
}  // namespace NameIndex_test
