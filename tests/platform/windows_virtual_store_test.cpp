// Where Windows keeps what an old program writes under Program Files or the
// Windows folder.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/windows/virtual_store.h"

using platform::windows::VirtualStoreCounterpart;

namespace {

// The first two tests pass these roots and kLocal as arguments, so their expected paths do not
// depend on where the machine keeps its own folders. The first root is also the opening text of
// the second, so a match has to end at a separator or at the end of the path.
const std::string kRoots[] = {"C:\\Program Files", "C:\\Program Files (x86)", "C:\\Windows"};
constexpr const char* kLocal = "C:\\Users\\Player\\AppData\\Local";

TEST(WindowsVirtualStore, FoldersUnderTheRedirectedRootsHaveTheirCounterpart) {
  const struct {
    const char* folder;
    // nullopt means the folder is not redirected. A counterpart is spelled with backslashes and
    // ends in one, even when the folder given has forward slashes or no separator at its end.
    std::optional<std::string> store;
  } cases[] = {
      {"C:\\Program Files\\Game\\",
       "C:\\Users\\Player\\AppData\\Local\\VirtualStore\\Program Files\\Game\\"},
      {"C:\\Program Files (x86)\\Maker\\Game",
       "C:\\Users\\Player\\AppData\\Local\\VirtualStore\\Program Files (x86)\\Maker\\Game\\"},
      {"C:\\Windows\\Game\\", "C:\\Users\\Player\\AppData\\Local\\VirtualStore\\Windows\\Game\\"},
      // The path's own spelling is kept after the root it matched.
      {"c:\\PROGRAM FILES (X86)\\Game\\",
       "C:\\Users\\Player\\AppData\\Local\\VirtualStore\\PROGRAM FILES (X86)\\Game\\"},
      {"C:/Program Files/Game/save",
       "C:\\Users\\Player\\AppData\\Local\\VirtualStore\\Program Files\\Game\\save\\"},
      {"C:\\Program Files", "C:\\Users\\Player\\AppData\\Local\\VirtualStore\\Program Files\\"},
      {"C:\\Program Files\\", "C:\\Users\\Player\\AppData\\Local\\VirtualStore\\Program Files\\"},
      {"C:\\Games\\Game\\", std::nullopt},
      {"D:\\Program Files\\Game\\", std::nullopt},
      {"C:\\Program Files Old\\Game\\", std::nullopt},  // a longer name is no folder under it
      {"C:\\WindowsApps\\Game\\", std::nullopt},
      {"C:\\", std::nullopt},
      {"\\\\server\\share\\Program Files\\Game\\", std::nullopt},
      {"Game\\", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VirtualStoreCounterpart(c.folder, kRoots, kLocal), c.store) << c.folder;
  }
}

// "C:" followed by a separator begins the tested folder too, so matching text alone would accept a
// whole drive as a root. An empty root or local folder likewise has to give nullopt, not a path
// built from nothing.
TEST(WindowsVirtualStore, RootsTheSystemCannotTellRedirectNothing) {
  const struct {
    const char* label;
    std::string root;
    const char* local;
  } cases[] = {
      {"no root", "", kLocal},
      {"a drive's own root", "C:\\", kLocal},
      {"a bare drive", "C:", kLocal},
      {"no local folder", "C:\\Program Files", ""},
  };
  for (const auto& c : cases) {
    // The root stands alone in its array, so no other root can supply a match.
    const std::string roots[] = {c.root};
    EXPECT_EQ(VirtualStoreCounterpart("C:\\Program Files\\Game\\", roots, c.local), std::nullopt)
        << c.label;
  }
  // Separators at the end of the root and the local folder must not be doubled in the result.
  const std::string slashed[] = {"C:/Program Files/"};
  EXPECT_EQ(VirtualStoreCounterpart("C:\\Program Files\\Game", slashed, "C:/Local/"),
            "C:\\Local\\VirtualStore\\Program Files\\Game\\");
}

// The system's own roots: the tool's folder under Program Files maps into
// the user's local application data, whether or not anything is there.
TEST(WindowsVirtualStore, TheSystemsRootsAreFound) {
  // An environment variable holds at most 32767 characters, so with the terminator any value fits.
  // A buffer too small would also return a nonzero size and pass the check below.
  char local[32768];
  char programs[32768];
  ASSERT_GT(GetEnvironmentVariableA("LOCALAPPDATA", local, sizeof local), 0u);
  ASSERT_GT(GetEnvironmentVariableA("ProgramFiles", programs, sizeof programs), 0u);
  // substr(2) drops the drive: "C:\Program Files" leaves "\Program Files", which brings its own
  // separator.
  EXPECT_EQ(platform::VirtualStoreFolderOf(std::string(programs) + "\\saveconv-test\\"),
            platform::JoinPath(local, "VirtualStore") + std::string(programs).substr(2) +
                "\\saveconv-test\\");
  EXPECT_EQ(platform::VirtualStoreFolderOf(local), std::nullopt);
}

}  // namespace
#endif
