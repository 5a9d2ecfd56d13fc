/*
 * Checks how a command line becomes a mode, a path and a backup, and how a given path becomes a
 * game folder. ParseOptions looks at the disk to tell files, folders and backups apart, so the
 * first test builds a small tree before its table of argument lists. A row expects either a mode
 * with its path, backup and check flag, or a refusal with the argument it names. The second test
 * passes paths in both separator styles to GameFolder.
 */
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

TEST(ParseOptions, OptionsPathsBackupsAndEverythingElse) {
  TempFolder temp;
  const std::string game = temp.path.string();
  const std::string save = temp / "save01.sav";
  const std::string other = temp / "b.sav";
  // These files have to exist: a path where nothing is gets refused with kPathNotFound, as the
  // rows with missing show.
  std::ofstream(save) << "x";
  std::ofstream(other) << "x";
  std::filesystem::create_directory(temp.path / "Save");
  const std::string subfolder = temp / "Save";
  const std::string missing = temp / "missing.sav";
  std::filesystem::create_directory(temp.path / "Backup01");
  const std::string backup = temp / "Backup01";
  // Given a file inside a backup, --restore takes the folder that holds it. The expected value is
  // therefore Backup01 with a separator at the end, while the folder given directly keeps its own
  // spelling.
  const std::string inBackup = (temp.path / "Backup01" / "a.sav").string();
  std::ofstream(inBackup) << "x";
  std::filesystem::create_directory(temp.path / "Kept");
  const std::string recorded = temp / "Kept";
  // The record makes Kept a backup although its name does not say so. Save, which holds no record,
  // is taken as a game folder under --restore.
  std::ofstream(temp.path / "Kept" / "saveconv-log.txt") << "x";
  const std::string sep(1, platform::kPathSeparator);

  using R = Refusal;
  struct Case {
    std::vector<std::string> args;
    Mode mode;
    std::string path;    // "" for none
    std::string backup;  // "" for none
    // True only where --check accompanies --restore, since the mode is then kRestore and the flag
    // alone tells a forecast from a real restore. With plain --check the mode says it and this
    // stays false.
    bool check = false;
    R refusal = R::kUnknownArgument;
    std::string refused = "";
  };
  // Some rows pin which complaint wins. An unknown option beats --help, and conflicting options
  // are reported before the stray x. When a game folder and a backup's path are both given, the
  // game folder is the one refused, even though it comes first: --restore with Save and Backup01
  // names Save.
  const Case cases[] = {
      {{}, Mode::kConvert, "", ""},
      {{"-h"}, Mode::kHelp, "", ""},
      {{"--help", "--help"}, Mode::kHelp, "", ""},
      {{"--version"}, Mode::kVersion, "", ""},
      {{"--check"}, Mode::kCheck, "", ""},
      {{"--check", game}, Mode::kCheck, game, ""},
      {{save, "--check"}, Mode::kCheck, save, ""},
      // A dropped file or folder, or several from one folder.
      {{save}, Mode::kConvert, save, ""},
      {{save, other}, Mode::kConvert, save, ""},
      {{subfolder}, Mode::kConvert, subfolder, ""},
      {{backup}, Mode::kConvert, backup, ""},  // the run itself refuses it
      // A restore, foretold or not, with a game folder or a backup, in any order.
      {{"--restore"}, Mode::kRestore, "", ""},
      {{"--restore", "--check"}, Mode::kRestore, "", "", true},
      {{"--check", "--restore", "Backup03"}, Mode::kRestore, "", "Backup03", true},
      {{"--restore", "Backup03"}, Mode::kRestore, "", "Backup03"},
      {{"Backup03", "--restore"}, Mode::kRestore, "", "Backup03"},
      {{"--restore", subfolder}, Mode::kRestore, subfolder, ""},
      {{subfolder, "--restore"}, Mode::kRestore, subfolder, ""},
      {{subfolder, "--restore", "Backup03"}, Mode::kRestore, subfolder, "Backup03"},
      {{"--restore", backup}, Mode::kRestore, "", backup},
      {{"--restore", recorded}, Mode::kRestore, "", recorded},
      {{"--restore", inBackup}, Mode::kRestore, "", game + sep + "Backup01" + sep},
      // Anything else names itself and does nothing.
      {{"--chek"}, Mode::kRefused, "", "", false, R::kUnknownArgument, "--chek"},
      {{"-check"}, Mode::kRefused, "", "", false, R::kUnknownArgument, "-check"},
      {{"-H"}, Mode::kRefused, "", "", false, R::kUnknownArgument, "-H"},
      {{"--HELP"}, Mode::kRefused, "", "", false, R::kUnknownArgument, "--HELP"},
      {{""}, Mode::kRefused, "", "", false, R::kUnknownArgument, ""},
      {{"--help", "--chek"}, Mode::kRefused, "", "", false, R::kUnknownArgument, "--chek"},
      // A path where nothing is: any argument that is not in an option's form.
      {{missing}, Mode::kRefused, "", "", false, R::kPathNotFound, missing},
      {{"--check", missing}, Mode::kRefused, "", "", false, R::kPathNotFound, missing},
      {{"missing"}, Mode::kRefused, "", "", false, R::kPathNotFound, "missing"},
      {{"/x"},
       Mode::kRefused,
       "",
       "",
       false,
       platform::kSlashHelpOption ? R::kUnknownArgument : R::kPathNotFound,
       "/x"},
      {{"--help", "--version"},
       Mode::kRefused,
       "",
       "",
       false,
       R::kConflictingOptions,
       "--help --version"},
      {{"--restore", "--help", "x"},
       Mode::kRefused,
       "",
       "",
       false,
       R::kConflictingOptions,
       "--restore --help"},
      {{"--check", "-h"}, Mode::kRefused, "", "", false, R::kConflictingOptions, "--check -h"},
      {{save, subfolder}, Mode::kRefused, "", "", false, R::kSecondPath, subfolder},
      {{"--restore", subfolder, game}, Mode::kRefused, "", "", false, R::kSecondPath, game},
      {{"--restore", subfolder, backup}, Mode::kRefused, "", "", false, R::kSecondPath, subfolder},
      // Under --restore an option's form is no backup's name either.
      {{"--restore", "--chek"}, Mode::kRefused, "", "", false, R::kUnknownArgument, "--chek"},
      {{"--restore", "-x"}, Mode::kRefused, "", "", false, R::kUnknownArgument, "-x"},
      {{"--restore", "Backup01", "Backup02"},
       Mode::kRefused,
       "",
       "",
       false,
       R::kSecondBackup,
       "Backup02"},
  };
  for (const Case& c : cases) {
    const Options options = ParseOptions(c.args);
    const std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(options.mode, c.mode) << label;
    // For a refusal, refused holds the argument as typed, or the two conflicting options in the
    // order given, such as "--restore --help". Path, backup and check are not compared on these
    // rows.
    if (c.mode == Mode::kRefused) {
      EXPECT_EQ(options.refusal, c.refusal) << label;
      EXPECT_EQ(options.refused, c.refused) << label;
    } else {
      // An absent path and an empty one compare alike here, which lets the table write "" for
      // none.
      EXPECT_EQ(options.path.value_or(""), c.path) << label;
      EXPECT_EQ(options.backup.value_or(""), c.backup) << label;
      EXPECT_EQ(options.check, c.check) << label;
    }
  }

  // Whether /? asks for help depends on the platform: where kSlashHelpOption is false, it must be
  // refused like other arguments that name nothing.
  const std::vector<std::string> slash = {"/?"};
  EXPECT_EQ(ParseOptions(slash).mode, platform::kSlashHelpOption ? Mode::kHelp : Mode::kRefused);
}

// A file given is worked on in the folder that holds it, whichever separator
// comes last; a folder given is the game folder itself.
TEST(GameFolder, TheFolderGivenOrTheFileGivensFolderOrTheDefault) {
  TempFolder temp;
  std::filesystem::create_directories(temp.path / "Game" / "Save");
  // Only a.sav is created. The row for missing.sav shows that a path to nothing still yields the
  // folder it would be in, whereas Game, an existing folder, yields itself plus a separator.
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
  // The separators inside the given path must come back unchanged; GameFolder cuts the string
  // after the last one and does not rewrite the others.
  for (const auto& c : cases) EXPECT_EQ(GameFolder(c.given), c.folder) << c.given;
  EXPECT_EQ(GameFolder(std::nullopt), platform::DefaultGameFolder());
  // A bare name has no separator to cut at, so its parent is the working folder.
  EXPECT_EQ(ParentFolder("a.sav"), platform::WorkingFolder());
}

}  // namespace
