#include "platform/common.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::common::IsTemporaryName;
using platform::common::NewTemporaryName;
using platform::common::WriteWhole;

// The same clock reading twice (a coarse clock) still gives a new name.
TEST(TemporaryNames, NewOnEachCallAndTakenBackAsTheTools) {
  std::set<std::string> names;
  for (int i = 0; i < 100; ++i) {
    const std::string name = NewTemporaryName(42);
    // ".saveconv-" and six lower-case letters or digits.
    const std::string tail = name.substr(std::min<size_t>(name.size(), 10));
    EXPECT_TRUE(name.starts_with(".saveconv-") && tail.size() == 6 &&
                tail.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") == std::string::npos)
        << name;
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

// A write cut short goes on with the rest; one that takes nothing, or fails,
// ends the text there.
TEST(WriteWhole, GoesOnWhereCutShortAndStopsWhereNothingIsTaken) {
  for (const int stop : {0, -1}) {
    std::vector<std::string> writes;
    std::vector<int> taken = {3, 1, 4, stop, 5};
    WriteWhole(std::string_view("0123456789abcdef"), [&](std::string_view rest) {
      writes.emplace_back(rest);
      const int n = taken.front();
      taken.erase(taken.begin());
      return n;
    });
    EXPECT_EQ(writes, (std::vector<std::string>{"0123456789abcdef", "3456789abcdef", "456789abcdef",
                                                "89abcdef"}));
  }
  std::vector<std::wstring> writes;
  WriteWhole(std::wstring_view(L"ab"), [&](std::wstring_view rest) {
    writes.emplace_back(rest);
    return rest.size();
  });
  EXPECT_EQ(writes, std::vector<std::wstring>{L"ab"});
}

}  // namespace
