/*
 * Checks that a name's extension is matched whole and without regard to ASCII case, by running a
 * table of names through platform::HasExtension.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "platform/platform.h"

namespace {

TEST(HasExtension, ExactlyTheExtensionIgnoringCase) {
  struct Case {
    std::string_view name;
    std::string_view extension;
    bool listed;
  };
  // In the last row the literal is split after \xa0, because the "a" that follows would otherwise
  // be read as one more hex digit.
  const Case cases[] = {
      {"a.sav", "sav", true},
      {"a.SAV", "sav", true},
      {"b.Pxsave", "pxsave", true},
      {"c.ini", "ini", true},
      {"two.dots.sav", "sav", true},
      {".sav", "sav", true},  // the wildcard's view: an empty stem
      {"x.savedata", "sav", false},
      {"y.sav~", "sav", false},
      {"z.sav.bak", "sav", false},
      {"w.sa", "sav", false},
      {"sav", "sav", false},
      {"a.sav.", "sav", false},
      {"a.pxsave", "sav", false},
      {"a.sav", "pxsave", false},
      {"a.\xc5\xa0"
       "av",
       "sav", false},  // only ASCII letters fold
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::HasExtension(c.name, c.extension), c.listed)
        << c.name << " as " << c.extension;
  }
}

}  // namespace
