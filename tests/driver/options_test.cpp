#include "driver/options.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

TEST(ChosenMode, FirstOptionDecidesAndOtherArgumentsAreIgnored) {
  struct Case {
    std::vector<std::string_view> args;
    Mode mode;
  };
  const Case cases[] = {
      {{}, Mode::kConvert},
      {{"-h"}, Mode::kHelp},
      {{"--help"}, Mode::kHelp},
      {{"--version"}, Mode::kVersion},
      {{"--check"}, Mode::kCheck},
      {{"C:\\Games\\Demo\\a.sav", "--check"}, Mode::kCheck},
      // A file dropped onto the executable arrives as its path.
      {{"C:\\Games\\Demo\\save01.sav"}, Mode::kConvert},
      {{"C:\\Games\\Demo\\a.sav", "C:\\Games\\Demo\\b.sav"}, Mode::kConvert},
      {{"C:\\Games\\Demo\\a.sav", "--version", "--help"}, Mode::kVersion},
      {{"-H"}, Mode::kConvert},
      {{"--HELP"}, Mode::kConvert},
      {{"-help"}, Mode::kConvert},
      {{"--versions"}, Mode::kConvert},
      {{""}, Mode::kConvert},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChosenMode(c.args), c.mode) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
