/*
 * Compares the two ways of learning whether a target can be replaced: platform::CheckReplacement,
 * which only asks, and FileReplacement::Begin, which starts the work. Each case builds its own
 * scratch folder, counts its entries, asks, counts again, then begins and abandons a replacement
 * and counts a last time. A stray or missing entry shows as a changed count.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "platform/platform.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path) { std::ofstream(path, std::ios::binary) << "x"; }

// Takes the write bits from owner, group and others; on Windows this sets the read-only attribute.
void ReadOnly(const fs::path& path) {
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

// The question asked without writing must get the answer that Begin gives,
// refusal for refusal; Begin's temporary file goes again when it is
// abandoned.
TEST(CheckReplacement, AgreesWithBeginWithoutMakingAnything) {
  using platform::Refusal;
  struct Case {
    const char* label;
    std::function<void(const fs::path& folder)> make;  // makes folder/"target"
    Refusal refusal;
    const char* target = "target";
  };
  const Case cases[] = {
      {"writable file", [](const fs::path& f) { Write(f / "target"); }, Refusal::kNone},
      {"nothing there yet", [](const fs::path&) {}, Refusal::kNone},
      {"read-only file",
       [](const fs::path& f) {
         Write(f / "target");
         ReadOnly(f / "target");
       },
       Refusal::kReadOnly},
      {"folder", [](const fs::path& f) { fs::create_directory(f / "target"); },
       Refusal::kNotRegularFile},
#ifndef _WIN32
      {"link to a writable file",
       [](const fs::path& f) {
         Write(f / "real");
         // The link's text is relative, so it resolves against the link's own folder.
         fs::create_symlink("real", f / "target");
       },
       Refusal::kNone},
      {"link to a read-only file",
       [](const fs::path& f) {
         Write(f / "real");
         ReadOnly(f / "real");
         fs::create_symlink("real", f / "target");
       },
       Refusal::kReadOnly},
      {"link that leads nowhere",
       [](const fs::path& f) { fs::create_symlink("gone", f / "target"); },
       Refusal::kNotRegularFile},
      {"folder that does not exist", [](const fs::path&) {}, Refusal::kFolder, "missing/target"},
#endif
  };
  for (const Case& c : cases) {
    TempFolder scratch;
    c.make(scratch.path);
    const std::string target = (scratch.path / c.target).string();
    // Reads the folder anew on each call and counts its direct entries only.
    const auto entries = [&] {
      return std::distance(fs::directory_iterator(scratch.path), fs::directory_iterator());
    };
    // Taken after make, so what the case itself created is counted in.
    const auto before = entries();
    EXPECT_EQ(platform::CheckReplacement(target), c.refusal) << c.label;
    EXPECT_EQ(entries(), before) << c.label;
    {
      // The inner scope destroys the replacement before the recount.
      platform::FileReplacement replacement;
      EXPECT_EQ(replacement.Begin(target), c.refusal) << c.label;
    }
    EXPECT_EQ(entries(), before) << c.label;
  }
}

}  // namespace
