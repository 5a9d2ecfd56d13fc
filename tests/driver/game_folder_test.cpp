// The game folder an installed game's saves are really in.
#ifdef _WIN32
#include "driver/game_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// A folder of its own under Program Files, and where the VirtualStore keeps
// what an old game writes there; both removed afterwards.
struct InstalledFolder {
  // Empty when no folder could be made; the test then skips, and the destructor leaves this path
  // alone.
  fs::path installed;
  std::optional<std::string> store;

  InstalledFolder() {
    const char* programs = std::getenv("ProgramFiles");
    if (!programs) return;
    std::random_device random;
    installed = fs::path(programs) / ("saveconv-test-" + std::to_string(random()));
    std::error_code error;
    // create_directory also returns false when the folder already exists. Clearing the path in
    // that case keeps the destructor from deleting a folder this object did not make.
    if (!fs::create_directory(installed, error)) installed.clear();
    if (!installed.empty()) store = platform::VirtualStoreFolderOf(installed.string());
  }
  ~InstalledFolder() {
    std::error_code error;
    if (!installed.empty()) fs::remove_all(installed, error);
    // The store may never have been made, as in the first row; remove_all on a path that does not
    // exist is no error.
    if (store) fs::remove_all(*store, error);
  }
  // A copy would remove the same two folders when it is destroyed, while the first object still
  // uses them.
  InstalledFolder(const InstalledFolder&) = delete;
  InstalledFolder& operator=(const InstalledFolder&) = delete;
};

void Write(const fs::path& path) { std::ofstream(path, std::ios::binary) << "x"; }

TEST(VirtualizedGameFolder, TheVirtualStoreFolderOnceItHoldsASave) {
  const struct {
    const char* label;
    // A null function means the VirtualStore folder is not even created, unlike the row whose
    // function does nothing and leaves it empty.
    std::function<void(const fs::path&)> fill;  // the VirtualStore folder made, given
    bool virtualized;
  } cases[] = {
      {"no folder there", nullptr, false},
      {"an empty folder", [](const fs::path&) {}, false},
      {"no save in it", [](const fs::path& store) { Write(store / "readme.txt"); }, false},
      {"a folder named like a save",
       [](const fs::path& store) { fs::create_directory(store / "a.sav"); }, false},
      {"a save", [](const fs::path& store) { Write(store / "a.sav"); }, true},
      {"settings", [](const fs::path& store) { Write(store / "Game.INI"); }, true},
      {"a save of another kind", [](const fs::path& store) { Write(store / "b.pxsave"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const InstalledFolder folder;
    // The skip leaves the whole test, not just this row.
    if (folder.installed.empty()) GTEST_SKIP() << "no folder can be made under Program Files";
    ASSERT_TRUE(folder.store);
    // The installed folder holds a save in all rows, so only the content of the VirtualStore
    // folder can change the answer.
    Write(folder.installed / "a.sav");
    if (c.fill) {
      fs::create_directories(*folder.store);
      c.fill(*folder.store);
    }
    const std::string gameFolder = platform::JoinPath(folder.installed.string(), "");
    // The expected result is either the store's path or the very string passed in.
    EXPECT_EQ(VirtualizedGameFolder(gameFolder), c.virtualized ? *folder.store : gameFolder);
  }
}

}  // namespace
#endif
