// The arguments as the Windows build takes them from its wide command line.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/arguments.h"

using platform::windows::ArgumentAsGiven;
using platform::windows::ArgumentsOf;

namespace {

TEST(WindowsArguments, AQuoteLeftAtTheEndOfAPathIsDropped) {
  const struct {
    const wchar_t* split;  // as CommandLineToArgvW gives it
    const char* taken;
  } cases[] = {
      {L"C:\\Save\\\"", "C:\\Save\\"},
      {L"C:\\Save Data\"", "C:\\Save Data"},
      {L"\u30BB\u30FC\u30D6 \u30C7\u30FC\u30BF\"",
       "\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96 \xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF"},
      // The backslash the quote took was the root's.
      {L"D:\"", "D:\\"},
      {L"d:\"", "d:\\"},
      {L"D:", "D:"},  // no quote: the drive's working folder, as given
      {L"C:\\Save\\", "C:\\Save\\"},
      {L"a\"b", "a\"b"},  // only a quote at the end
      {L"a\"\"", "a\""},  // and only one
      {L"1:\"", "1:"},    // no drive
      {L"\"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ArgumentAsGiven(c.split), c.taken) << c.taken;
}

TEST(WindowsArguments, QuotedPathsEndingInTheirSeparatorArriveWhole) {
  const struct {
    const wchar_t* commandLine;
    std::vector<std::string> args;
  } cases[] = {
      {L"saveconv.exe", {}},
      {L"saveconv.exe \"C:\\Save Data\\\"", {"C:\\Save Data"}},
      {L"\"C:\\Tools\\saveconv.exe\" \"\u30BB\u30FC\u30D6 \u30C7\u30FC\u30BF\\\"",
       {"\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96 \xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF"}},
      {L"saveconv.exe \"D:\\\"", {"D:\\"}},
      // A doubled backslash is the separator kept, as the rule intends.
      {L"saveconv.exe \"C:\\Save Data\\\\\"", {"C:\\Save Data\\"}},
      {L"saveconv.exe C:\\Save\\", {"C:\\Save\\"}},
      {L"saveconv.exe --restore \"C:\\Game\\Backup01\\\"", {"--restore", "C:\\Game\\Backup01"}},
      {L"saveconv.exe --check \"C:\\Game\"", {"--check", "C:\\Game"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ArgumentsOf(c.commandLine), c.args) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
#endif
