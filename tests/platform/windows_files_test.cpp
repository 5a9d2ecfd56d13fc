// Windows: what a replacement keeps of the old file, the temporary files and
// the flushes.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/replace_file.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

DWORD Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

constexpr DWORD kShown = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

TEST(WindowsReplacement, KeepsHiddenAndSystemAndMarksTheFileWritten) {
  for (DWORD before :
       {DWORD(FILE_ATTRIBUTE_NORMAL), DWORD(FILE_ATTRIBUTE_HIDDEN),
        DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), DWORD(FILE_ATTRIBUTE_SYSTEM)}) {
    SCOPED_TRACE(before);
    TempFolder temp;
    Write(temp / "a.sav", "old");
    ASSERT_TRUE(SetFileAttributesA((temp / "a.sav").c_str(), before));
    ASSERT_TRUE(ReplaceWholeFile(temp / "a.sav", Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(platform::ReadWholeFile(temp / "a.sav"), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(Attributes(temp / "a.sav") & kShown, before & kShown);
    EXPECT_TRUE(Attributes(temp / "a.sav") & FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(SortedNames(temp.path), std::vector<std::string>{"a.sav"});
  }
}

TEST(WindowsReplacement, NewNameIsAPlainVisibleFile) {
  TempFolder temp;
  ASSERT_TRUE(ReplaceWholeFile(temp / "b.sav", Bytes{'x'}));
  EXPECT_EQ(Attributes(temp / "b.sav") & kShown, 0u);
}

// While it is written, the new file is hidden and no save pattern lists it.
TEST(WindowsReplacement, TemporaryFileIsHiddenAndNeverListed) {
  TempFolder temp;
  Write(temp / "a.sav", "old");
  platform::FileReplacement replacement;
  ASSERT_EQ(replacement.Begin(temp / "a.sav"), platform::Refusal::kNone);
  replacement.Write(Bytes{'n', 'e', 'w'});
  std::vector<std::string> names = SortedNames(temp.path);
  ASSERT_EQ(names.size(), 2u);
  const std::string tempName = names[0] == "a.sav" ? names[1] : names[0];
  EXPECT_TRUE(std::regex_match(tempName, std::regex(R"(\.saveconv-[a-z0-9]{6})"))) << tempName;
  EXPECT_TRUE(Attributes(temp / tempName) & FILE_ATTRIBUTE_HIDDEN);
  const fs::path saved = fs::current_path();
  fs::current_path(temp.path);
  for (const char* pattern : {"*.ini", "*.sav", "*.pxsave"}) {
    for (const std::string& name : platform::ListMatches(pattern)) EXPECT_EQ(name, "a.sav");
  }
  fs::current_path(saved);
  replacement.Commit();
  EXPECT_EQ(SortedNames(temp.path), std::vector<std::string>{"a.sav"});
}

TEST(WindowsStaleTemporaryFiles, OnlyTheToolsOwnOlderThanAnHour) {
  TempFolder temp;
  const auto now = fs::file_time_type::clock::now();
  const struct {
    const char* name;
    std::chrono::minutes age;
    bool removed;
  } cases[] = {
      {".saveconv-abc123", std::chrono::minutes(120), true},
      {".saveconv-zz9zz9", std::chrono::minutes(61), true},
      {".saveconv-young1", std::chrono::minutes(10), false},
      {".saveconv-abc", std::chrono::minutes(120), false},  // not the tool's shape
      {".saveconv-abc123.sav", std::chrono::minutes(120), false},
      {"svc1234.tmp", std::chrono::minutes(120), false},
      {"a.sav", std::chrono::minutes(120), false},
  };
  for (const auto& c : cases) {
    Write(temp / c.name, "x");
    SetFileAttributesA((temp / c.name).c_str(), FILE_ATTRIBUTE_HIDDEN);
    fs::last_write_time(temp.path / c.name, now - c.age);
  }
  for (const std::string& folder : {temp.path.string(), temp.path.string() + "\\"}) {
    platform::RemoveStaleTemporaryFiles(folder);
  }
  for (const auto& c : cases) EXPECT_EQ(fs::exists(temp.path / c.name), !c.removed) << c.name;
}

TEST(WindowsFlushFiles, WritableAndReadOnlyFilesAndAMissingOne) {
  TempFolder temp;
  Write(temp / "a.sav", "a");
  Write(temp / "b.sav", "b");
  SetFileAttributesA((temp / "b.sav").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(platform::FlushFiles({temp / "a.sav", temp / "b.sav"}));
  EXPECT_TRUE(Attributes(temp / "b.sav") & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(platform::FlushFiles({temp / "a.sav", temp / "missing.sav"}));
  EXPECT_NO_THROW(platform::FlushFolder(temp.path.string()));
}

TEST(WindowsCopy, OnlyRegularFilesAndNothingLeftWhenItFails) {
  TempFolder temp;
  fs::create_directory(temp.path / "x.sav");
  EXPECT_FALSE(platform::CopyFileReplacing(temp / "x.sav", temp / "copy.sav"));
  EXPECT_FALSE(platform::CopyFileReplacing(temp / "missing.sav", temp / "copy.sav"));
  EXPECT_EQ(SortedNames(temp.path), std::vector<std::string>{"x.sav"});
}

}  // namespace
#endif
