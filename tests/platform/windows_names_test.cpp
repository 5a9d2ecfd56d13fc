// Names on Windows: UTF-8 inside the tool, UTF-16 at the system's calls.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/wide.h"
#include "tests/support/replace_file.h"

namespace fs = std::filesystem;
using platform::windows::Cp932FromUtf8;
using platform::windows::Narrow;
using platform::windows::SystemPath;
using platform::windows::Widen;

namespace {

TEST(WindowsNames, UnicodeAndUnpairedSurrogatesRoundTrip) {
  const std::wstring names[] = {
      L"plain.sav",
      L"\u30BB\u30FC\u30D6\u0030\u0031.sav",  // セーブ01
      L"caf\u00E9.sav",
      L"\U0001F600.sav",
      std::wstring(L"lone\xD800.sav"),
      std::wstring(L"trail\xDC00 lead\xDBFF.sav"),
      std::wstring(L"\xDC00\xD800.sav"),  // trail before lead: two lone halves
  };
  for (const std::wstring& name : names) {
    EXPECT_EQ(Widen(Narrow(name)), name) << Narrow(name);
  }
  EXPECT_EQ(Narrow(L"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Narrow(std::wstring(1, wchar_t(0xD800))), "\xED\xA0\x80");
}

TEST(WindowsNames, InvalidUtf8BecomesReplacementCharacters) {
  const struct {
    std::string utf8;
    std::wstring wide;
  } cases[] = {
      {"\xFF", L"\uFFFD"},
      {"a\xC3", L"a\uFFFD"},                              // cut short
      {"\xC0\xAF", L"\uFFFD\uFFFD"},                      // overlong
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xE3\x81\x82", L"\u3042"},
  };
  for (const auto& c : cases) EXPECT_EQ(Widen(c.utf8), c.wide) << c.utf8;
}

TEST(WindowsNames, Cp932FormOfANameShowsWhatItLacksAsQuestionMarks) {
  const struct {
    std::string utf8;
    std::string cp932;
  } cases[] = {
      {"a.sav", "a.sav"},
      {"\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96"
       "01.sav",
       "\x83\x5A\x81\x5B\x83\x75"
       "01.sav"},
      {"caf\xC3\xA9.sav", "caf?.sav"},    // no "e" in its place
      {"\xF0\x9F\x98\x80.sav", "?.sav"},  // one "?" for the whole character
      {"\xED\xA0\x80.sav", "?.sav"},      // an unpaired surrogate
      {"bad\xFF.sav", "bad?.sav"},
      {"\xEF\xBD\xB1", "\xB1"},  // half-width katakana: one byte
  };
  for (const auto& c : cases) EXPECT_EQ(Cp932FromUtf8(c.utf8), c.cp932) << c.utf8;
}

struct TempFolder {
  std::wstring path;
  TempFolder() {
    std::random_device random;
    path = (fs::temp_directory_path() /
            ("saveconv-names-" + std::to_string(random()) + std::to_string(random())))
               .wstring();
    fs::create_directory(path);
  }
  ~TempFolder() {
    std::error_code error;
    fs::remove_all(L"\\\\?\\" + path, error);
  }
};

void WriteWide(const std::wstring& path, const std::string& text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

// A copy made through the one write path, committed.
void Copy(const std::string& from, const std::string& to) {
  platform::FileReplacement copy;
  ASSERT_EQ(copy.BeginCopy(from, to), platform::Refusal::kNone) << to;
  copy.Commit();
}

// Every name the file system holds is listed, read, copied and replaced,
// whatever the system's ANSI code page.
TEST(WindowsNames, EveryNameTheFileSystemHoldsIsUsable) {
  TempFolder temp;
  const std::wstring names[] = {L"\u30BB\u30FC\u30D6\u0030\u0031.sav", L"caf\u00E9.sav",
                                L"\U0001F600.sav", L"two words.sav",
                                std::wstring(L"lone\xD800.sav")};
  std::vector<std::string> expected;
  for (const std::wstring& name : names) {
    // Wine keeps names as UTF-8 on the host, which cannot hold a lone
    // surrogate: such a name is refused there, and then never listed.
    HANDLE file = CreateFileW((temp.path + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    DWORD written = 0;
    WriteFile(file, "old", 3, &written, nullptr);
    CloseHandle(file);
    expected.push_back(Narrow(name));
  }
  ASSERT_GE(expected.size(), 4u);
  CreateDirectoryW((temp.path + L"\\Backup01").c_str(), nullptr);
  std::vector<std::string> listed = platform::ListWithExtension(Narrow(temp.path), "sav");

  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(listed, expected);

  const std::string folder = Narrow(temp.path) + "\\";
  for (const std::string& name : listed) {
    EXPECT_TRUE(platform::PathExists(folder + name)) << name;
    Copy(folder + name, folder + "Backup01\\" + name);
    EXPECT_EQ(platform::ReadWholeFile(folder + "Backup01\\" + name),
              std::vector<uint8_t>({'o', 'l', 'd'}));
    EXPECT_TRUE(ReplaceWholeFile(folder + name, std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(platform::ReadWholeFile(folder + name), std::vector<uint8_t>({'n', 'e', 'w'}));
  }
}

// Paths beyond MAX_PATH, in a folder nested deep enough.
TEST(WindowsNames, LongPaths) {
  TempFolder temp;
  std::string folder = Narrow(temp.path);
  while (folder.size() < 400) {
    folder += "\\" + std::string(60, 'd');
    ASSERT_NO_THROW(platform::MakeFolder(folder)) << folder.size();
  }
  const std::string save = folder + "\\a.sav";
  EXPECT_EQ(SystemPath(save).substr(0, 4), L"\\\\?\\");
  EXPECT_EQ(SystemPath("C:\\short\\a.sav"), L"C:\\short\\a.sav");
  WriteWide(SystemPath(save), "old");
  EXPECT_TRUE(platform::PathExists(save));
  ASSERT_NO_THROW(platform::MakeFolder(folder + "\\Backup01"));
  Copy(save, folder + "\\Backup01\\a.sav");
  EXPECT_EQ(platform::ReadWholeFile(folder + "\\Backup01\\a.sav"),
            std::vector<uint8_t>({'o', 'l', 'd'}));
  platform::FileReplacement replacement;
  ASSERT_EQ(replacement.Begin(save), platform::Refusal::kNone);
  replacement.Write(std::vector<uint8_t>{'n', 'e', 'w'});
  EXPECT_NO_THROW(replacement.Flush());
  replacement.Commit();
  EXPECT_EQ(platform::ReadWholeFile(save), std::vector<uint8_t>({'n', 'e', 'w'}));
}

// From 248 characters on a folder's path leaves no room for an 8.3 name
// within MAX_PATH, and creating it fails without the prefix; each length of
// that window is made, and a file written in it.
TEST(WindowsNames, PathsNearMaxPathGetThePrefix) {
  TempFolder temp;
  const std::string base = Narrow(temp.path) + "\\";
  for (size_t length = 244; length <= 262; ++length) {
    SCOPED_TRACE(length);
    const std::string folder = base + std::string(length - base.size(), 'f');
    ASSERT_EQ(folder.size(), length);
    EXPECT_EQ(SystemPath(folder).starts_with(L"\\\\?\\"), length >= 248);
    ASSERT_NO_THROW(platform::MakeFolder(folder));
    EXPECT_TRUE(ReplaceWholeFile(folder + "\\a.sav", std::vector<uint8_t>{'x'}));
    EXPECT_EQ(platform::ReadWholeFile(folder + "\\a.sav"), std::vector<uint8_t>{'x'});
    EXPECT_TRUE(platform::RemoveFile(folder + "\\a.sav"));
    EXPECT_TRUE(platform::RemoveEmptyFolder(folder));
  }
}

}  // namespace
#endif
