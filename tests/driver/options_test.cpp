#include "driver/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/game_folder.h"
#include "platform/platform.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(ParseOptions, OptionsPathsAndEverythingElse) {
  TempFolder temp;
  const std::string game = temp.path.string();
  const std::string save = temp / "save01.sav";
  const std::string other = temp / "b.sav";
  std::ofstream(save) << "x";
  std::ofstream(other) << "x";
  std::filesystem::create_directory(temp.path / "Save");
  const std::string subfolder = temp / "Save";
  const std::string missing = temp / "missing.sav";

  struct Case {
    std::vector<std::string> args;
    Mode mode;
    std::string path;  // "" for none
    std::string unknown;
  };
  const Case cases[] = {
      {{}, Mode::kConvert, "", ""},
      {{"-h"}, Mode::kHelp, "", ""},
      {{"--help"}, Mode::kHelp, "", ""},
      {{"--version"}, Mode::kVersion, "", ""},
      {{"--check"}, Mode::kCheck, "", ""},
      {{"--check", game}, Mode::kCheck, game, ""},
      {{save, "--check"}, Mode::kCheck, save, ""},
      {{"--restore"}, Mode::kRestore, "", ""},
      // A dropped file or folder, or several from one folder.
      {{save}, Mode::kConvert, save, ""},
      {{save, other}, Mode::kConvert, save, ""},
      {{subfolder}, Mode::kConvert, subfolder, ""},
      {{save, "--version", "--help"}, Mode::kVersion, save, ""},
      // Anything else names itself and does nothing.
      {{"--chek"}, Mode::kUnknownArgument, "", "--chek"},
      {{"--dry-run"}, Mode::kUnknownArgument, "", "--dry-run"},
      {{"-check"}, Mode::kUnknownArgument, "", "-check"},
      {{"-x"}, Mode::kUnknownArgument, "", "-x"},
      {{"-H"}, Mode::kUnknownArgument, "", "-H"},
      {{"--HELP"}, Mode::kUnknownArgument, "", "--HELP"},
      {{"--versions"}, Mode::kUnknownArgument, "", "--versions"},
      {{""}, Mode::kUnknownArgument, "", ""},
      {{"--help", "--chek"}, Mode::kUnknownArgument, "", "--chek"},
      {{missing}, Mode::kUnknownArgument, "", missing},
      {{"--check", missing}, Mode::kUnknownArgument, "", missing},
      {{save, subfolder}, Mode::kUnknownArgument, "", subfolder},  // a second folder
  };
  for (const Case& c : cases) {
    const Options options = ParseOptions(c.args);
    const std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(options.mode, c.mode) << label;
    if (c.mode == Mode::kUnknownArgument) {
      EXPECT_EQ(options.unknownArgument, c.unknown) << label;
    } else {
      EXPECT_EQ(options.path.value_or(""), c.path) << label;
    }
  }

  const std::vector<std::string> slash = {"/?"};
  EXPECT_EQ(ParseOptions(slash).mode,
            platform::kSlashHelpOption ? Mode::kHelp : Mode::kUnknownArgument);
}

TEST(ParseOptions, RestoreTakesTheNextArgumentAsItsBackupFolder) {
  const std::vector<std::string> named = {"--restore", "Backup03"};
  const Options options = ParseOptions(named);
  EXPECT_EQ(options.mode, Mode::kRestore);
  EXPECT_EQ(options.backup.value_or(""), "Backup03");
  const std::vector<std::string> bare = {"--restore", "--help"};
  EXPECT_FALSE(ParseOptions(bare).backup);
}

// A file given is worked on in the folder that holds it, whichever separator
// comes last; a folder given is the game folder itself.
TEST(GameFolder, TheFolderGivenOrTheFileGivensFolderOrTheDefault) {
  TempFolder temp;
  std::filesystem::create_directories(temp.path / "Game" / "Save");
  std::ofstream(temp.path / "Game" / "Save" / "a.sav") << "x";
  const std::string sep(1, platform::kPathSeparator);
  const std::string game = temp / "Game";
  const struct {
    std::string given;
    std::string folder;
  } cases[] = {
      {game, game + sep},
      {game + sep, game + sep},
      {game + sep + "Save" + sep + "a.sav", game + sep + "Save" + sep},
      {game + sep + "Save" + sep + "missing.sav", game + sep + "Save" + sep},
#ifdef _WIN32
      {game + "/Save/a.sav", game + "/Save/"},
      {game + "/Save\\a.sav", game + "/Save\\"},
#else
      // A backslash is part of a Linux name.
      {game + "/Save\\a.sav", game + "/"},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(GameFolder(c.given), c.folder) << c.given;
  EXPECT_EQ(GameFolder(std::nullopt), platform::DefaultGameFolder());
  EXPECT_EQ(ParentFolder("a.sav"), platform::WorkingFolder());
}

}  // namespace
