#include "platform/common.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace {

using platform::common::IsTemporaryName;
using platform::common::NewTemporaryName;

// The same clock reading twice (a coarse clock) still gives a new name.
TEST(TemporaryNames, NewOnEachCallAndTakenBackAsTheTools) {
  std::set<std::string> names;
  for (int i = 0; i < 100; ++i) {
    const std::string name = NewTemporaryName(42);
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(\.saveconv-[a-z0-9]{6})"))) << name;
    EXPECT_TRUE(IsTemporaryName(name)) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 100u);
  EXPECT_TRUE(IsTemporaryName(".saveconv-Ab3xZ9"));
  for (const char* name : {".saveconv-ab3xz", ".saveconv-ab3xz99", ".saveconv-ab-xz9",
                           "saveconv-ab3xz9", ".Saveconv-ab3xz9", ".saveconv-ab3x\xC3\xA9"}) {
    EXPECT_FALSE(IsTemporaryName(name)) << name;
  }
}

}  // namespace
