/*
 * Checks, outside Windows, that platform::SystemLanguageIsJapanese answers from the locale
 * environment variables. Each row of a table is put into the environment by a scope object, the
 * question is asked, and the old values return before the next row.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

#ifndef _WIN32

namespace {

// Sets the locale variables for one case and puts them back after it.
class LocaleForScope {
 public:
  LocaleForScope(const char* all, const char* messages, const char* lang) {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // Copied into a string because the setenv and unsetenv calls below may invalidate what
      // getenv returned; nullopt keeps an unset variable apart from an empty one.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    Set("LC_ALL", all);
    Set("LC_MESSAGES", messages);
    Set("LANG", lang);
  }
  ~LocaleForScope() {
    // saved_ was filled in the order of kNames, so one index serves both.
    for (size_t i = 0; i < std::size(kNames); ++i) {
      Set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
  }
  LocaleForScope(const LocaleForScope&) = delete;
  LocaleForScope& operator=(const LocaleForScope&) = delete;

 private:
  static void Set(const char* name, const char* value) {
    // Null removes the variable, while "" leaves it set but empty; the table has rows for both.
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty
// decides, as it does for a program's messages.
TEST(SystemLanguage, LcAllThenLcMessagesThenLang) {
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    bool japanese;
  };
  // In the first row LC_ALL's "C" decides, so the Japanese LANG does not count.
  const Case cases[] = {
      {"C", nullptr, "ja_JP.UTF-8", false}, {nullptr, "ja_JP.UTF-8", "en_US.UTF-8", true},
      {"", "", "ja_JP.UTF-8", true},        {"ja_JP.UTF-8", "en_US.UTF-8", "en_US.UTF-8", true},
      {nullptr, "C", "ja_JP.UTF-8", false}, {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "ja", true},
  };
  for (const Case& c : cases) {
    const LocaleForScope locale(c.all, c.messages, c.lang);
    EXPECT_EQ(platform::SystemLanguageIsJapanese(), c.japanese)
        << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

}  // namespace

#endif
