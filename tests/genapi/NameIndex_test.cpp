// The node map's name index: names found after the table grew past any
// reserve, repeated names refused, and names it does not hold not found.

#include "Internal/NameIndex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace NameIndex_test {

using GenApi::detail::NameIndex;

namespace {

// Distinct positions, none of them the first.
uint32_t Fake(std::size_t i) { return static_cast<uint32_t>(3 * i + 1); }

// The index keeps its own copy of each name: the caller's text may change.
TEST(NameIndex, GrowsAndFindsEveryName) {
    NameIndex index;
    std::string name;
    for (std::size_t i = 0; i < 5000; ++i) {
        name = "Node" + std::to_string(i);
        ASSERT_TRUE(index.Insert(name, Fake(i))) << name;
    }
    name.assign(name.size(), '#');
    EXPECT_EQ(index.Size(), 5000u);
    for (std::size_t i = 0; i < 5000; ++i) EXPECT_EQ(index.Find("Node" + std::to_string(i)), Fake(i)) << i;
    for (const char* absent : {"", "Node", "Node5000", "Node00", "node1", "Node1 "})
        EXPECT_EQ(index.Find(absent), NameIndex::kNotFound) << absent;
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
    EXPECT_EQ(index.Find("Root"), NameIndex::kNotFound);
    EXPECT_EQ(index.Size(), 0u);
}

}  // namespace
}  // namespace NameIndex_test
