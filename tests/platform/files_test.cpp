#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/support/bytes.h"
#include "tests/support/replace_file.h"
#include "tests/support/temp_folder.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#if defined(__linux__) && defined(__x86_64__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cstddef>
#endif

namespace fs = std::filesystem;

namespace {

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes ToBytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(ToolFolder, IsTheFolderOfTheRunningProgram) {
  std::string folder = platform::ToolFolder();
#ifdef _WIN32
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  EXPECT_TRUE(platform::PathExists(folder + "test_platform.exe"));
#else
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(fs::exists(folder + "test_platform"));
#endif
}

TEST(ListWithExtension, ExtensionIgnoringCaseFilesAndFolders) {
  TempFolder temp;
  // Windows' wildcard may match the last two through their short names.
  for (const char* name :
       {"a.sav", "c.Sav", "B.SAV", "a.sav.bak", "sav", "save.ini", "x.savs", "y.savedata"}) {
    Write(temp / name, "x");
  }
  fs::create_directory(temp.path / "x.sav");

  std::vector<std::string> sav = platform::ListWithExtension(temp.path.string(), "sav");
  std::vector<std::string> expected = {"B.SAV", "a.sav", "c.Sav", "x.sav"};
#ifdef _WIN32
  std::sort(sav.begin(), sav.end());  // the platform's own order
#endif
  EXPECT_EQ(sav, expected);
  EXPECT_EQ(platform::ListWithExtension(temp / "", "ini"), std::vector<std::string>{"save.ini"});
  EXPECT_TRUE(platform::ListWithExtension(temp.path.string(), "pxsave").empty());
  EXPECT_TRUE(platform::ListWithExtension(temp / "missing", "sav").empty());
}

// A link is what it leads to; one leading nowhere is something, but neither
// a file nor a folder, and has no time. IsLink sees the link itself.
TEST(KindOfPath, LinksFollowedOnBothSystems) {
  using platform::Kind;
  using platform::KindOfPath;
  TempFolder temp;
  Write(temp / "file", "x");
  fs::create_directory(temp.path / "folder");
  fs::last_write_time(temp.path / "file",
                      fs::file_time_type::clock::now() - std::chrono::hours(48));
  EXPECT_EQ(KindOfPath(temp / "file"), Kind::kFile);
  EXPECT_EQ(KindOfPath(temp / "folder"), Kind::kFolder);
  EXPECT_EQ(KindOfPath(temp / "missing"), Kind::kNothing);
  EXPECT_EQ(KindOfPath(temp / "missing/file"), Kind::kNothing);
  EXPECT_EQ(KindOfPath((temp.path / "file" / "inside").string()), Kind::kNothing);
  for (const char* name : {"file", "folder", "missing"}) {
    EXPECT_FALSE(platform::IsLink(temp / name)) << name;
  }
#ifdef _WIN32
  EXPECT_EQ(KindOfPath("NUL"), Kind::kOther);
  const auto link = [](const fs::path& to, const fs::path& at, bool folder) {
    const DWORD flags =
        (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    return CreateSymbolicLinkW(at.c_str(), to.c_str(), flags) != 0;
  };
#else
  ASSERT_EQ(mkfifo((temp / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(KindOfPath(temp / "fifo"), Kind::kOther);
  const auto link = [](const fs::path& to, const fs::path& at, bool) {
    return symlink(to.c_str(), at.c_str()) == 0;
  };
#endif
  ASSERT_TRUE(link(temp.path / "file", temp.path / "to file", false));
  ASSERT_TRUE(link(temp.path / "folder", temp.path / "to folder", true));
  ASSERT_TRUE(link(temp.path / "missing", temp.path / "nowhere", false));
  // Wine says it made them, and makes nothing.
  if (!platform::PathExists(temp / "to file")) GTEST_SKIP() << "no symbolic links here";
  EXPECT_EQ(KindOfPath(temp / "to file"), Kind::kFile);
  EXPECT_EQ(KindOfPath(temp / "to folder"), Kind::kFolder);
  EXPECT_EQ(KindOfPath(temp / "nowhere"), Kind::kOther);
  for (const char* name : {"to file", "to folder", "nowhere"}) {
    EXPECT_TRUE(platform::IsLink(temp / name)) << name;
  }
}

TEST(PathExists, FilesFoldersAndNothing) {
  TempFolder temp;
  Write(temp / "file", "x");
  EXPECT_TRUE(platform::PathExists(temp / "file"));
  EXPECT_TRUE(platform::PathExists(temp.path.string()));
  EXPECT_FALSE(platform::PathExists(temp / "missing"));
  EXPECT_FALSE(platform::PathExists(temp / "missing/file"));
#ifndef _WIN32
  fs::create_symlink(temp / "missing", temp / "dangling");
  EXPECT_TRUE(platform::PathExists(temp / "dangling"));
#endif
}

// Some room on the temporary folder's volume, never more than the volume
// holds, with the folder's separator or without; nothing where no folder is.
TEST(FreeSpace, SomeOnAFolderNoneWhereNothingIs) {
  TempFolder temp;
  const std::optional<uint64_t> free = platform::FreeSpace(temp.path.string());
  ASSERT_TRUE(free);
  EXPECT_GT(*free, 0u);
  EXPECT_TRUE(platform::FreeSpace(temp / ""));
#ifndef _WIN32
  struct statvfs volume {};
  ASSERT_EQ(statvfs(temp.path.c_str(), &volume), 0);
  EXPECT_LE(*free, uint64_t{volume.f_blocks} * volume.f_frsize);
#endif
  EXPECT_FALSE(platform::FreeSpace(temp / "missing"));
  EXPECT_FALSE(platform::FreeSpace(temp / "missing/folder"));
}

#ifndef _WIN32
// A 1 MiB volume has at most 1 MiB to write, and half of it written takes
// that much away. Mounted in a child's own mount namespace, so that nothing
// stays mounted however the test ends; needs root.
TEST(FreeSpace, OfASmallVolumeIsWhatItHoldsLessWhatIsWritten) {
  constexpr uint64_t kMiB = 1 << 20;
  TempFolder temp;
  struct Seen {
    bool mounted = false;
    std::optional<uint64_t> empty;
    std::optional<uint64_t> halfFull;
  };
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Seen seen;
    seen.mounted = unshare(CLONE_NEWNS) == 0 &&
                   mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   mount("tmpfs", temp.path.c_str(), "tmpfs", 0, "size=1m") == 0;
    if (seen.mounted) {
      seen.empty = platform::FreeSpace(temp.path.string());
      Write(temp / "half", std::string(kMiB / 2, 'x'));
      seen.halfFull = platform::FreeSpace(temp.path.string());
    }
    _exit(write(channel[1], &seen, sizeof seen) == sizeof seen ? 0 : 1);
  }
  close(channel[1]);
  Seen seen;
  const ssize_t got = read(channel[0], &seen, sizeof seen);
  close(channel[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof seen));
  if (!seen.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  ASSERT_TRUE(seen.empty);
  EXPECT_LE(*seen.empty, kMiB);
  ASSERT_GT(*seen.empty, kMiB / 2);
  ASSERT_TRUE(seen.halfFull);
  EXPECT_LE(*seen.halfFull, *seen.empty - kMiB / 2);
}
#endif

TEST(MakeFolder, CreatesOnceAndNeedsItsParent) {
  TempFolder temp;
  EXPECT_NO_THROW(platform::MakeFolder(temp / "Backup01"));
  EXPECT_TRUE(fs::is_directory(temp.path / "Backup01"));
  EXPECT_THROW(platform::MakeFolder(temp / "Backup01"), platform::FileError);
  EXPECT_THROW(platform::MakeFolder(temp / "missing/Backup01"), platform::FileError);
  Write(temp / "Backup02", "");
  EXPECT_THROW(platform::MakeFolder(temp / "Backup02"), platform::FileError);
}

// A copy as the backup makes it: the refusal, or kNone once it is in place.
platform::Refusal Copy(const std::string& from, const std::string& to) {
  platform::FileReplacement copy;
  const platform::Refusal refusal = copy.BeginCopy(from, to);
  if (refusal == platform::Refusal::kNone) copy.Commit();
  return refusal;
}

TEST(BeginCopy, CopiesAndReplaces) {
  TempFolder temp;
  Write(temp / "from", "new");
  Write(temp / "to", "old and longer");
  ASSERT_EQ(Copy(temp / "from", temp / "to"), platform::Refusal::kNone);
  EXPECT_EQ(Read(temp / "to"), "new");
  ASSERT_EQ(Copy(temp / "from", temp / "fresh"), platform::Refusal::kNone);
  EXPECT_EQ(Read(temp / "fresh"), "new");
  EXPECT_EQ(Read(temp / "from"), "new");
  EXPECT_EQ(SortedNames(temp.path), (std::vector<std::string>{"fresh", "from", "to"}));
}

// A source that cannot be read throws; a target folder that is missing is
// refused. Neither leaves anything behind.
TEST(BeginCopy, FolderOrMissingSourceThrowsMissingTargetFolderIsRefused) {
  TempFolder temp;
  fs::create_directory(temp.path / "x.sav");
  Write(temp / "file", "x");
  EXPECT_THROW(Copy(temp / "x.sav", temp / "copy"), platform::FileError);
  EXPECT_THROW(Copy(temp / "missing", temp / "copy"), platform::FileError);
  EXPECT_EQ(Copy(temp / "file", temp / "missing/copy"), platform::Refusal::kFolder);
  EXPECT_EQ(SortedNames(temp.path), (std::vector<std::string>{"file", "x.sav"}));
}

TEST(BeginCopy, KeepsModificationTime) {
  TempFolder temp;
  Write(temp / "from", "data");
  auto then = fs::last_write_time(temp / "from") - std::chrono::hours(24 * 400);
  fs::last_write_time(temp / "from", then);
  ASSERT_EQ(Copy(temp / "from", temp / "to"), platform::Refusal::kNone);
  EXPECT_EQ(fs::last_write_time(temp / "to"), then);
}

#ifndef _WIN32
// Onto the source itself, or a link to it, the copy is the source's own
// bytes again: never a truncated source.
TEST(BeginCopy, KeepsPermissionBitsAndNeverTruncatesItsSource) {
  TempFolder temp;
  Write(temp / "from", "data");
  Write(temp / "to", "old");
  chmod((temp / "from").c_str(), 0640);
  chmod((temp / "to").c_str(), 0666);
  ASSERT_EQ(Copy(temp / "from", temp / "to"), platform::Refusal::kNone);
  EXPECT_EQ(fs::status(temp.path / "to").permissions(), fs::perms(0640));

  EXPECT_EQ(Copy(temp / "from", temp / "from"), platform::Refusal::kNone);
  EXPECT_EQ(Read(temp / "from"), "data");
  fs::create_symlink(temp / "from", temp / "link");
  EXPECT_EQ(Copy(temp / "from", temp / "link"), platform::Refusal::kNone);
  EXPECT_EQ(Read(temp / "from"), "data");
  EXPECT_TRUE(fs::is_symlink(temp.path / "link"));
  EXPECT_EQ(SortedNames(temp.path), (std::vector<std::string>{"from", "link", "to"}));
}
#endif

#ifndef _WIN32
// A FIFO would block an ordinary open until a writer comes; a socket or a
// device is no file to copy either. Each is refused at once, and nothing is
// left in the target's folder.
TEST(BeginCopy, RefusesFifoSocketAndDeviceWithoutBlocking) {
  TempFolder temp;
  ASSERT_EQ(mkfifo((temp / "fifo.sav").c_str(), 0644), 0);
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = temp / "socket.sav";
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  fs::create_directory(temp.path / "backup");

  for (const std::string& source : {temp / "fifo.sav", socketPath, std::string("/dev/null")}) {
    SCOPED_TRACE(source);
    try {
      Copy(source, temp / "backup/x.sav");
      ADD_FAILURE() << "copied";
    } catch (const platform::FileError& error) {
      EXPECT_EQ(error.cause(), platform::Cause::kNotRegularFile) << error.what();
      EXPECT_EQ(error.path(), source);
      // A test that found it, not a call that failed, has no code to give.
      if (error.call() == "fstat") {
        EXPECT_EQ(error.code().value(), 0);
      }
    }
    try {
      platform::ReadWholeFile(source);
      ADD_FAILURE() << "read";
    } catch (const platform::FileError& error) {
      EXPECT_EQ(error.cause(), platform::Cause::kNotRegularFile);
    }
    EXPECT_TRUE(fs::is_empty(temp.path / "backup"));
  }
  close(listener);
}

// Runs what in a child whose files may not grow past 1000 bytes, so that the
// limit does not reach this process: the child's exit code (what returned),
// or -1 when it did not exit normally.
int ExitCodeUnderFileSizeLimit(const std::function<int()>& what) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(what());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A copy that fails part-way (here: the file size limit) leaves nothing
// under the target's name, or the old target as it was, and no temporary
// file. Run in a child so the limit does not reach this process.
TEST(BeginCopy, FailurePartWayLeavesNoPartialCopy) {
  TempFolder temp;
  Write(temp / "from", std::string(5000, 'x'));
  fs::create_directory(temp.path / "backup");
  Write(temp / "backup/old", "old");
  const int code = ExitCodeUnderFileSizeLimit([&] {
    int copied = 0;
    for (const char* name : {"backup/new", "backup/old"}) {
      try {
        Copy(temp / "from", temp / name);
        ++copied;
      } catch (const platform::FileError&) {
      }
    }
    return copied;
  });
  EXPECT_EQ(code, 0) << "copies past the size limit that succeeded";
  EXPECT_EQ(SortedNames(temp.path / "backup"), std::vector<std::string>{"old"});
  EXPECT_EQ(Read(temp / "backup/old"), "old");
}

// Flushed before its rename, the new file is already what it will be, in
// bytes and metadata; the target is not touched until Commit.
TEST(FileReplacement, FlushSetsTheMetadataAndLeavesTheTargetUntilCommit) {
  TempFolder temp;
  Write(temp / "a.sav", "old");
  chmod((temp / "a.sav").c_str(), 0640);
  Write(temp / "from", "copied");
  chmod((temp / "from").c_str(), 0604);
  const auto then = fs::last_write_time(temp / "from") - std::chrono::hours(24 * 400);
  fs::last_write_time(temp / "from", then);
  fs::create_directory(temp.path / "backup");

  platform::FileReplacement save;
  platform::FileReplacement copy;
  ASSERT_EQ(save.Begin(temp / "a.sav"), platform::Refusal::kNone);
  save.Write(ToBytes("new"));
  ASSERT_EQ(copy.BeginCopy(temp / "from", temp / "backup/from"), platform::Refusal::kNone);
  save.StartFlush();
  copy.StartFlush();
  save.Flush();
  copy.Flush();
  const std::vector<std::string> names = SortedNames(temp.path);
  ASSERT_EQ(names.size(), 4u);  // the temporary file sorts first
  EXPECT_EQ(Read(temp / names[0]), "new");
  EXPECT_EQ(fs::status(temp.path / names[0]).permissions(), fs::perms(0640));
  const std::vector<std::string> copies = SortedNames(temp.path / "backup");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(copies[0], "from");
  EXPECT_EQ(fs::status(temp.path / "backup" / copies[0]).permissions(), fs::perms(0604));
  EXPECT_EQ(fs::last_write_time(temp.path / "backup" / copies[0]), then);
  EXPECT_EQ(Read(temp / "a.sav"), "old");

  save.Commit(platform::FolderFlush::kNo);
  copy.Commit(platform::FolderFlush::kNo);
  EXPECT_EQ(Read(temp / "a.sav"), "new");
  EXPECT_EQ(Read(temp / "backup/from"), "copied");
  EXPECT_EQ(SortedNames(temp.path), (std::vector<std::string>{"a.sav", "backup", "from"}));
  EXPECT_EQ(SortedNames(temp.path / "backup"), std::vector<std::string>{"from"});
}

TEST(FlushFolder, ThrowsForWhatIsNoFolder) {
  TempFolder temp;
  Write(temp / "a", "a");
  EXPECT_NO_THROW(platform::FlushFolder(temp.path.string()));
  EXPECT_NO_THROW(platform::FlushFolder(temp.path.string() + "/"));
  EXPECT_THROW(platform::FlushFolder(temp / "missing"), platform::FileError);
  EXPECT_THROW(platform::FlushFolder(temp / "a"), platform::FileError);
}

// Only the tool's own temporary names (".saveconv-" and six letters or
// digits) and only regular files, however young: the sweep runs under the
// folder's lock, when no other run can be writing them.
TEST(RemoveStaleTemporaryFiles, RemovesEveryFileOfTheToolsOwnNameAndNothingElse) {
  TempFolder temp;
  struct Case {
    const char* name;
    bool removed;
  };
  const Case cases[] = {
      {".saveconv-Ab3xZ9", true},   {".saveconv-000000", true},
      {".saveconv-Ab3xZ9x", false}, {".saveconv-Ab3xZ", false},
      {".saveconv-Ab3-Z9", false},  {"saveconv-Ab3xZ9", false},
      {".saveconv.lock", false},    {"a.sav", false},
  };
  for (const Case& c : cases) Write(temp / c.name, "x");
  // Written a moment ago, as by a run killed just now.
  fs::last_write_time(temp.path / ".saveconv-000000", fs::file_time_type::clock::now());
  fs::create_directory(temp.path / ".saveconv-folder");
  fs::create_symlink("a.sav", temp.path / ".saveconv-link01");

  platform::RemoveStaleTemporaryFiles(temp.path.string());
  for (const Case& c : cases) {
    EXPECT_EQ(fs::exists(temp.path / c.name), !c.removed) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(temp.path / ".saveconv-folder"));
  EXPECT_TRUE(fs::is_symlink(temp.path / ".saveconv-link01"));
  platform::RemoveStaleTemporaryFiles(temp / "missing");
}
#endif

// Nothing for a file over the limit, without reading it; a file that cannot
// be read is the call's failure, and a folder has no code of its own.
TEST(ReadWholeFile, ReadsFilesOnlyAndUpToTheLimit) {
  TempFolder temp;
  std::string content("\x05\x00\x29\x00\x00\x00\xff", 7);
  Write(temp / "save", content);
  Write(temp / "empty", "");
  EXPECT_EQ(platform::ReadWholeFile(temp / "save"), ToBytes(content));
  EXPECT_EQ(platform::ReadWholeFile(temp / "save", 7), ToBytes(content));
  EXPECT_EQ(platform::ReadWholeFile(temp / "save", 6), std::nullopt);
  EXPECT_EQ(platform::ReadWholeFile(temp / "empty"), Bytes{});
  const struct {
    std::string path;
    platform::Cause cause;
    bool hasCode;
  } failing[] = {{temp / "missing", platform::Cause::kOther, true},
                 {temp.path.string(), platform::Cause::kNotRegularFile, false}};
  for (const auto& c : failing) {
    try {
      platform::ReadWholeFile(c.path);
      ADD_FAILURE() << "read " << c.path;
    } catch (const platform::FileError& error) {
      EXPECT_EQ(error.path(), c.path);
      EXPECT_EQ(error.cause(), c.cause) << c.path;
      EXPECT_EQ(error.HasCode(), c.hasCode) << c.path;
    }
  }
}

// Pieces in order, never past the size the file had when it was opened:
// bytes appended since are not read, and the file is whole.
TEST(FileReader, ReadsInPiecesUpToTheSizeItHadWhenOpened) {
  TempFolder temp;
  Write(temp / "save", "0123456789");
  platform::FileReader file(temp / "save");
  {
    std::ofstream more(temp / "save", std::ios::binary | std::ios::app);
    more << "appended";
  }
  EXPECT_EQ(file.size(), 10u);
  Bytes piece(4);
  std::string read;
  for (size_t n; (n = file.Read(piece)) > 0;) read.append(piece.begin(), piece.begin() + n);
  EXPECT_EQ(read, "0123456789");
  EXPECT_TRUE(file.whole());
  EXPECT_THROW(platform::FileReader(temp.path.string()), platform::FileError);
}

#ifndef _WIN32
// Kernel attribute files report a size of one page but hold a few bytes: a
// real read that yields less than the size says.
TEST(ReadWholeFile, ShortReadIsNothing) {
  const std::string path = "/sys/devices/system/cpu/online";
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || info.st_size <= static_cast<off_t>(Read(path).size())) {
    GTEST_SKIP() << "no file that reads short";
  }
  EXPECT_EQ(platform::ReadWholeFile(path), std::nullopt);
  platform::FileReader file(path);
  Bytes all(static_cast<size_t>(file.size()));
  EXPECT_LT(file.Read(all), all.size());
  EXPECT_FALSE(file.whole());
}
#endif

TEST(ReplaceFile, ReplacesOrCreatesAndLeavesNoTemporaryFile) {
  TempFolder temp;
  Write(temp / "a.sav", "old content, longer than the new");
  ASSERT_TRUE(ReplaceWholeFile(temp / "a.sav", ToBytes("new")));
  EXPECT_EQ(Read(temp / "a.sav"), "new");
  ASSERT_TRUE(ReplaceWholeFile(temp / "b.sav", ToBytes("fresh")));
  EXPECT_EQ(Read(temp / "b.sav"), "fresh");
  ASSERT_TRUE(ReplaceWholeFile(temp / "c.sav", {}));
  EXPECT_EQ(Read(temp / "c.sav"), "");
  EXPECT_EQ(SortedNames(temp.path), (std::vector<std::string>{"a.sav", "b.sav", "c.sav"}));
}

TEST(ReplaceFile, ReadOnlyTargetOrMissingFolderWritesNothing) {
  TempFolder temp;
  Write(temp / "a.sav", "old");
  fs::permissions(temp.path / "a.sav",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_FALSE(ReplaceWholeFile(temp / "a.sav", ToBytes("new")));
  EXPECT_EQ(Read(temp / "a.sav"), "old");
  EXPECT_FALSE(ReplaceWholeFile(temp / "missing/a.sav", ToBytes("new")));
  EXPECT_EQ(SortedNames(temp.path), std::vector<std::string>{"a.sav"});
}

TEST(FileReplacement, WrittenInPiecesOrAbandonedBeforeCommit) {
  TempFolder temp;
  Write(temp / "a.sav", "old");
  {
    platform::FileReplacement abandoned;
    ASSERT_EQ(abandoned.Begin(temp / "a.sav"), platform::Refusal::kNone);
    abandoned.Write(ToBytes("half"));
  }
  EXPECT_EQ(Read(temp / "a.sav"), "old");
  EXPECT_EQ(SortedNames(temp.path), std::vector<std::string>{"a.sav"});

  platform::FileReplacement pieces;
  ASSERT_EQ(pieces.Begin(temp / "a.sav"), platform::Refusal::kNone);
  for (const char* piece : {"one ", "", "two ", "three"}) pieces.Write(ToBytes(piece));
  EXPECT_EQ(Read(temp / "a.sav"), "old");
  pieces.Commit();
  EXPECT_EQ(Read(temp / "a.sav"), "one two three");
  EXPECT_EQ(SortedNames(temp.path), std::vector<std::string>{"a.sav"});
}

// Whatever ends a replacement (a refusal, a failure, a commit) leaves no
// temporary file and nothing to go on with.
TEST(FileReplacement, OnceRefusedFailedOrCommittedTakesNoMoreCalls) {
  TempFolder temp;
  Write(temp / "a.sav", "old");
  fs::create_directory(temp.path / "folder.sav");
  platform::FileReplacement replacement;
  const auto over = [&](const char* after) {
    EXPECT_THROW(replacement.Write(ToBytes("x")), std::logic_error) << after;
    EXPECT_THROW(replacement.Commit(), std::logic_error) << after;
  };
  EXPECT_EQ(replacement.Begin(temp / "folder.sav"), platform::Refusal::kNotRegularFile);
  over("a refused Begin");
  EXPECT_THROW(static_cast<void>(replacement.BeginCopy(temp / "missing.sav", temp / "b.sav")),
               platform::FileError);
  over("a failed BeginCopy");
  // A folder takes the new name between Begin and Commit: the move fails.
  ASSERT_EQ(replacement.Begin(temp / "b.sav"), platform::Refusal::kNone);
  replacement.Write(ToBytes("new"));
  fs::create_directory(temp.path / "b.sav");
  EXPECT_THROW(replacement.Commit(), platform::FileError);
  over("a failed Commit");
  ASSERT_EQ(replacement.Begin(temp / "a.sav"), platform::Refusal::kNone);
  replacement.Write(ToBytes("new"));
  replacement.Commit();
  over("a Commit");
  EXPECT_EQ(Read(temp / "a.sav"), "new");
  EXPECT_EQ(SortedNames(temp.path), (std::vector<std::string>{"a.sav", "b.sav", "folder.sav"}));
}

#ifndef _WIN32
// A second Begin on the same replacement drops the first one's temporary
// file; a replacement that has failed, or has been committed, takes no more
// writes.
TEST(FileReplacement, BeginTwiceOrWriteAfterTheEndLeavesNothing) {
  TempFolder temp;
  Write(temp / "a.sav", "old");
  {
    platform::FileReplacement twice;
    ASSERT_EQ(twice.Begin(temp / "a.sav"), platform::Refusal::kNone);
    twice.Write(ToBytes("first"));
    ASSERT_EQ(twice.Begin(temp / "b.sav"), platform::Refusal::kNone);
    EXPECT_EQ(SortedNames(temp.path).size(), 2u);
    twice.Write(ToBytes("second"));
    twice.Commit();
    EXPECT_THROW(twice.Write(ToBytes("late")), std::logic_error);
  }
  EXPECT_EQ(Read(temp / "a.sav"), "old");
  EXPECT_EQ(Read(temp / "b.sav"), "second");
  EXPECT_EQ(SortedNames(temp.path), (std::vector<std::string>{"a.sav", "b.sav"}));
}

TEST(ReplaceFile, KeepsPermissionBits) {
  TempFolder temp;
  Write(temp / "a.sav", "old");
  chmod((temp / "a.sav").c_str(), 0640);
  ASSERT_TRUE(ReplaceWholeFile(temp / "a.sav", ToBytes("new")));
  EXPECT_EQ(fs::status(temp.path / "a.sav").permissions(), fs::perms(0640));
}

TEST(ReplaceFile, WritesThroughASymbolicLink) {
  TempFolder temp;
  fs::create_directory(temp.path / "saves");
  Write(temp / "saves/a.sav", "old");
  fs::create_symlink("saves/a.sav", temp.path / "link.sav");
  ASSERT_TRUE(ReplaceWholeFile(temp / "link.sav", ToBytes("new")));
  EXPECT_TRUE(fs::is_symlink(temp.path / "link.sav"));
  EXPECT_EQ(Read(temp / "saves/a.sav"), "new");
  EXPECT_EQ(SortedNames(temp.path / "saves"), std::vector<std::string>{"a.sav"});
  EXPECT_EQ(SortedNames(temp.path), (std::vector<std::string>{"link.sav", "saves"}));
}

// A write that fails part-way (here: the file size limit) must throw, leave
// the old file whole and remove the temporary file. Run in a child so the
// limit does not reach this process.
TEST(ReplaceFile, FailedWriteThrowsAndKeepsTheOriginal) {
  TempFolder temp;
  Write(temp / "a.sav", "old");
  const int code = ExitCodeUnderFileSizeLimit([&] {
    try {
      if (ReplaceWholeFile(temp / "a.sav", Bytes(5000, 'x'))) return 3;
    } catch (const std::runtime_error&) {
      return 0;
    } catch (...) {
      return 2;
    }
    return 1;
  });
  EXPECT_EQ(code, 0) << "1: no exception, 2: another exception, 3: reported as written";
  EXPECT_EQ(Read(temp / "a.sav"), "old");
  EXPECT_EQ(SortedNames(temp.path), std::vector<std::string>{"a.sav"});
}
#endif

#ifndef _WIN32
constexpr uid_t kUser = 4321;
constexpr int kNotThatUser = 100;

// Runs what in a child that has become kUser (its group kUser alone): the
// child's exit code, or kNotThatUser when it could not change.
int ExitCodeAsAnotherUser(const std::function<int()>& what) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(kUser, kUser, kUser) != 0 ||
        setresuid(kUser, kUser, kUser) != 0) {
      _exit(kNotThatUser);
    }
    _exit(what());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::pair<uid_t, gid_t> OwnerOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return {info.st_uid, info.st_gid};
}

// Run as an ordinary user, Begin cannot give the new file another owner or a
// group the user is not in, nor make one in a folder closed to the user:
// those saves are refused with nothing made, and CheckReplacement says so
// beforehand. Needs root to make the files and the user.
TEST(FileReplacement, RefusedWhereTheOwnerCannotBeKeptOrTheFolderTakesNoFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  TempFolder temp;
  chmod(temp.path.c_str(), 0777);
  struct Case {
    const char* name;
    uid_t uid;
    gid_t gid;
    platform::Refusal refusal;
  };
  const Case cases[] = {
      {"own.sav", kUser, kUser, platform::Refusal::kNone},
      {"other_user.sav", 1234, 1234, platform::Refusal::kOwner},
      {"other_group.sav", kUser, 5678, platform::Refusal::kOwner},
      {"closed/own.sav", kUser, kUser, platform::Refusal::kFolder},
  };
  fs::create_directory(temp.path / "closed");
  for (const Case& c : cases) {
    Write(temp / c.name, "old");
    ASSERT_EQ(chown((temp / c.name).c_str(), c.uid, c.gid), 0);
    chmod((temp / c.name).c_str(), 0666);
  }
  ASSERT_EQ(chown((temp / "closed").c_str(), kUser, kUser), 0);
  chmod((temp / "closed").c_str(), 0555);
  const int wrong = ExitCodeAsAnotherUser([&] {
    int wrong = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
      platform::FileReplacement replacement;
      const std::string path = temp / cases[i].name;
      if (platform::CheckReplacement(path) != cases[i].refusal ||
          replacement.Begin(path) != cases[i].refusal) {
        wrong |= 1 << i;
      }
    }
    return wrong;
  });
  ASSERT_NE(wrong, kNotThatUser) << "could not become another user";
  EXPECT_EQ(wrong, 0) << "bit i: case i answered wrongly";
  EXPECT_EQ(SortedNames(temp.path),
            (std::vector<std::string>{"closed", "other_group.sav", "other_user.sav", "own.sav"}));
  EXPECT_EQ(SortedNames(temp.path / "closed"), std::vector<std::string>{"own.sav"});
  for (const Case& c : cases) EXPECT_EQ(Read(temp / c.name), "old") << c.name;
}

// A copy under a new name (a backup) takes its source's owner and group
// where the system allows it, as root; an ordinary user's copy is its own.
// A copy onto an existing file (a restore) keeps that file's owner.
TEST(BeginCopy, KeepsTheOwnerWhereTheSystemAllows) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  TempFolder temp;
  chmod(temp.path.c_str(), 0777);
  Write(temp / "a.sav", "original");
  ASSERT_EQ(chown((temp / "a.sav").c_str(), 1234, 5678), 0);
  chmod((temp / "a.sav").c_str(), 0644);
  Write(temp / "current.sav", "current");
  ASSERT_EQ(chown((temp / "current.sav").c_str(), 1111, 2222), 0);
  fs::create_directory(temp.path / "Backup01");
  fs::create_directory(temp.path / "Backup02");
  ASSERT_EQ(chown((temp / "Backup02").c_str(), kUser, kUser), 0);

  ASSERT_EQ(Copy(temp / "a.sav", temp / "Backup01/a.sav"), platform::Refusal::kNone);
  EXPECT_EQ(OwnerOf(temp / "Backup01/a.sav"), std::make_pair(uid_t{1234}, gid_t{5678}));
  ASSERT_EQ(Copy(temp / "a.sav", temp / "current.sav"), platform::Refusal::kNone);
  EXPECT_EQ(Read(temp / "current.sav"), "original");
  EXPECT_EQ(OwnerOf(temp / "current.sav"), std::make_pair(uid_t{1111}, gid_t{2222}));

  const int code = ExitCodeAsAnotherUser([&] {
    try {
      return Copy(temp / "a.sav", temp / "Backup02/a.sav") == platform::Refusal::kNone ? 0 : 1;
    } catch (const std::exception&) {
      return 2;
    }
  });
  ASSERT_NE(code, kNotThatUser) << "could not become another user";
  EXPECT_EQ(code, 0) << "1: refused, 2: threw";
  EXPECT_EQ(Read(temp / "Backup02/a.sav"), "original");
  EXPECT_EQ(OwnerOf(temp / "Backup02/a.sav"), std::make_pair(kUser, gid_t{kUser}));
  EXPECT_EQ(SortedNames(temp.path / "Backup02"), std::vector<std::string>{"a.sav"});
}

// One run at a time: while one process holds a folder's lock no other takes
// it, and HeldElsewhere says so; the system drops it with the holder, even
// one killed. The lock is on the folder itself: no file is made for it.
TEST(FolderLock, HeldUntilTheHolderIsKilledAndLeavesNoFile) {
  TempFolder temp;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    platform::FolderLock lock;
    const char taken = lock.Acquire(temp.path.string()) ? 'y' : 'n';
    if (write(ready[1], &taken, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char taken = 0;
  ASSERT_EQ(read(ready[0], &taken, 1), 1);
  close(ready[0]);
  EXPECT_EQ(taken, 'y');
  {
    EXPECT_TRUE(platform::FolderLock::HeldElsewhere(temp.path.string()));
    platform::FolderLock second;
    EXPECT_FALSE(second.Acquire(temp.path.string()));
    EXPECT_FALSE(second.Acquire(temp / ""));
  }
  kill(holder, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  EXPECT_FALSE(platform::FolderLock::HeldElsewhere(temp.path.string()));
  platform::FolderLock after;
  EXPECT_TRUE(after.Acquire(temp.path.string()));
  EXPECT_EQ(SortedNames(temp.path), std::vector<std::string>{});
}

// A --check holds the lock only while it asks: a run that meets it then
// asks again rather than taking the folder for another run's.
TEST(FolderLock, AHoldOfAnInstantIsWaitedOut) {
  TempFolder temp;
  const int probe = open(temp.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  ASSERT_EQ(flock(probe, LOCK_EX | LOCK_NB), 0);
  std::thread release([probe] {
    // The run's first attempt has met the hold by the time this yields;
    // either way the lock is free well before its last one.
    std::this_thread::yield();
    flock(probe, LOCK_UN);
  });
  platform::FolderLock run;
  const bool taken = run.Acquire(temp.path.string());
  release.join();
  close(probe);
  EXPECT_TRUE(taken);
}

TEST(FolderLock, FolderThatCannotBeOpenedThrowsWithItsCause) {
  TempFolder temp;
  for (bool keep : {true, false}) {
    try {
      platform::FolderLock lock;
      if (keep) {
        (void)lock.Acquire(temp / "missing");
      } else {
        (void)platform::FolderLock::HeldElsewhere(temp / "missing");
      }
      ADD_FAILURE() << "no error";
    } catch (const platform::FileError& error) {
      EXPECT_EQ(error.call(), "open");
      EXPECT_EQ(error.path(), temp / "missing");
      EXPECT_EQ(error.code().value(), ENOENT);
    }
  }
}
#endif

#if defined(__linux__) && defined(__x86_64__)
// One system call of a replacement or a copy made to fail, by a seccomp
// filter in a forked child. A call on a descriptor is told apart by whether
// that is the temporary file's; such a filter, and one that must let Begin
// pass, can only be set once Begin has made that file.
enum class On { kFromStart, kAfterBegin, kTemporaryFile, kOtherDescriptor };

// Begin on a.sav, Write and WriteAt, Commit; or BeginCopy of source.sav to
// backup/a.sav, Commit.
enum class Step { kReplace, kCopy };

struct FailedCall {
  const char* label;
  Step step;
  std::vector<uint32_t> calls;
  On on;
  int code;               // what the calls fail with
  const char* reported;   // "CALL NAME": the FileError's call and path
  bool replaced = false;  // the target holds the new file afterwards
};

// Fails the calls with code where their first argument is (or is not) fd;
// everything else passes.
std::vector<sock_filter> FailingFilter(const FailedCall& call, int fd) {
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  const size_t count = call.calls.size();
  for (size_t i = 0; i < count; ++i) {
    // A match jumps past the remaining numbers and the allow below them.
    program.push_back(
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call.calls[i], static_cast<uint8_t>(count - i), 0));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  if (call.on == On::kTemporaryFile || call.on == On::kOtherDescriptor) {
    // Equal to fd: fail for the temporary file's calls, pass for the others.
    const uint8_t equal = call.on == On::kTemporaryFile ? 1 : 0;
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])));
    program.push_back(
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(fd), equal, uint8_t(1 - equal)));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  }
  program.push_back(
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(call.code) & 0xFFFF)));
  return program;
}

bool InstallProgram(std::vector<sock_filter> program) {
  sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

bool InstallFilter(const FailedCall& call, int fd) {
  return InstallProgram(FailingFilter(call, fd));
}

// Runs what in a forked child: the text it returns, or how the child ended
// when it did not return.
std::string InChild(const std::function<std::string()>& what) {
  int report[2];
  if (pipe(report) != 0) return "no pipe";
  const pid_t child = fork();
  if (child < 0) return "no child";
  if (child == 0) {
    close(report[0]);
    const std::string outcome = what();
    _exit(write(report[1], outcome.data(), outcome.size()) < 0 ? 1 : 0);
  }
  close(report[1]);
  std::string outcome;
  char buffer[256];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) outcome.append(buffer, n);
  close(report[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child) return "not waited for";
  if (!WIFEXITED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return outcome;
}

// The descriptor open on a file of folder other than the target, or -1.
int TemporaryFileDescriptor(const fs::path& folder, const std::string& target) {
  std::error_code error;
  const fs::path canonical = fs::canonical(folder, error);
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    const fs::path file = fs::read_symlink(entry.path(), error);
    if (!error && file.parent_path() == canonical && file.filename() != target) {
      return std::stoi(entry.path().filename().string());
    }
  }
  return -1;
}

// Runs in the child: the whole step with the call failing. What happened,
// as the test compares it: "CALL NAME" of the FileError (NAME relative to
// folder, "." for folder itself), or what else came of it.
std::string StepWithFailingCall(const FailedCall& call, const fs::path& folder) {
  const fs::path target = call.step == Step::kCopy ? folder / "backup" / "a.sav" : folder / "a.sav";
  // Held open during Begin and closed after it, so that descriptors opened
  // later (a folder's, or the pipe a sanitizer build makes to probe memory)
  // do not take the temporary file's number once it is closed.
  const int spares[2] = {open("/dev/null", O_RDONLY), open("/dev/null", O_RDONLY)};
  if (call.on == On::kFromStart && !InstallFilter(call, -1)) return "no seccomp filter";
  try {
    platform::FileReplacement replacement;
    const platform::Refusal refusal =
        call.step == Step::kCopy ? replacement.BeginCopy((folder / "source.sav").string(), target)
                                 : replacement.Begin(target.string());
    if (refusal != platform::Refusal::kNone) return "refused";
    for (int spare : spares) close(spare);
    if (call.on != On::kFromStart) {
      const int fd = TemporaryFileDescriptor(target.parent_path(), "a.sav");
      if (fd < 0) return "no temporary file found";
      if (!InstallFilter(call, fd)) return "no seccomp filter";
    }
    if (call.step == Step::kReplace) {
      replacement.Write(ToBytes("new"));
      replacement.WriteAt(0, ToBytes("N"));
    }
    replacement.Commit();
  } catch (const platform::FileError& error) {
    if (error.code().value() != call.code) return "code " + std::to_string(error.code().value());
    const std::string prefix = fs::canonical(folder).string();
    if (error.path() == prefix) return error.call() + " .";
    if (!error.path().starts_with(prefix + "/")) return error.call() + " " + error.path();
    return error.call() + " " + error.path().substr(prefix.size() + 1);
  } catch (const std::exception& error) {
    return std::string("another exception: ") + error.what();
  }
  return "no error";
}

// Each call failing in turn: the failure reaches the caller as a FileError
// with the call's name, the path and the code the call failed with; the
// target is the original byte for byte (unless the new file was already in
// its place) and no temporary file is left. A folder that cannot be flushed
// at all (EINVAL) is no failure.
TEST(FileReplacement, EachFailingCallIsReportedWithItsCodeAndLeavesNoTemporaryFile) {
  const std::vector<uint32_t> kFlush = {SYS_fsync, SYS_fdatasync};
  const FailedCall calls[] = {
      {"temporary file", Step::kReplace, {SYS_openat}, On::kFromStart, EIO, "open a.sav"},
      {"write", Step::kReplace, {SYS_write, SYS_writev}, On::kTemporaryFile, EIO, "write a.sav"},
      {"pwrite", Step::kReplace, {SYS_pwrite64}, On::kTemporaryFile, ENOSPC, "pwrite a.sav"},
      {"owner", Step::kReplace, {SYS_fchown}, On::kFromStart, EIO, "fchown a.sav"},
      {"mode", Step::kReplace, {SYS_fchmod}, On::kTemporaryFile, EIO, "fchmod a.sav"},
      {"flush", Step::kReplace, kFlush, On::kTemporaryFile, EIO, "fsync a.sav"},
      {"close", Step::kReplace, {SYS_close}, On::kTemporaryFile, EIO, "close a.sav"},
      {"rename",
       Step::kReplace,
       {SYS_rename, SYS_renameat, SYS_renameat2},
       On::kFromStart,
       EIO,
       "rename a.sav"},
      // After the rename: the new file is in place, but may not last.
      {"folder open", Step::kReplace, {SYS_openat}, On::kAfterBegin, EACCES, "open .", true},
      {"folder flush", Step::kReplace, kFlush, On::kOtherDescriptor, EIO, "fsync .", true},
      {"folder that cannot be flushed", Step::kReplace, kFlush, On::kOtherDescriptor, EINVAL,
       "no error", true},
      {"copy: source open", Step::kCopy, {SYS_openat}, On::kFromStart, EACCES, "open source.sav"},
      // Never taken for the end of the file: no cut-off copy gets a name.
      {"copy: read", Step::kCopy, {SYS_read}, On::kFromStart, EIO, "read source.sav"},
      {"copy: times",
       Step::kCopy,
       {SYS_utimensat},
       On::kTemporaryFile,
       EIO,
       "futimens backup/a.sav"},
      {"copy: owner", Step::kCopy, {SYS_fchown}, On::kFromStart, EIO, "fchown backup/a.sav"},
      // Not allowed to give the copy its source's owner: the copy is this
      // user's.
      {"copy: owner not allowed",
       Step::kCopy,
       {SYS_fchown},
       On::kFromStart,
       EPERM,
       "no error",
       true},
      {"copy: flush", Step::kCopy, kFlush, On::kTemporaryFile, EIO, "fsync backup/a.sav"},
  };
  const std::string original("old\0content\xff", 12);
  const std::string source("copied\0bytes", 12);
  for (const FailedCall& call : calls) {
    SCOPED_TRACE(call.label);
    TempFolder temp;
    Write(temp / "a.sav", original);
    Write(temp / "source.sav", source);
    fs::create_directory(temp.path / "backup");
    const std::string outcome = InChild([&] { return StepWithFailingCall(call, temp.path); });
    if (outcome == "no seccomp filter") GTEST_SKIP() << "no seccomp filters here";
    EXPECT_EQ(outcome, call.reported);
    const std::vector<std::string> backup = SortedNames(temp.path / "backup");
    if (call.step == Step::kReplace) {
      EXPECT_EQ(Read(temp / "a.sav"), call.replaced ? "New" : original);
      EXPECT_TRUE(backup.empty());
    } else {
      EXPECT_EQ(Read(temp / "a.sav"), original);
      EXPECT_EQ(backup,
                call.replaced ? std::vector<std::string>{"a.sav"} : std::vector<std::string>{});
      if (call.replaced) {
        EXPECT_EQ(Read(temp / "backup/a.sav"), source);
      }
    }
    EXPECT_EQ(SortedNames(temp.path), (std::vector<std::string>{"a.sav", "backup", "source.sav"}));
  }
}

// Fails flock with code on the descriptor fd, or on every one for -1.
bool FailFlock(int fd, int code) {
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_flock, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  if (fd >= 0) {
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(fd), 1, 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  }
  program.push_back(
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(code) & 0xFFFF)));
  return InstallProgram(program);
}

// The descriptor the next open gets: the one FolderLock opens its folder on.
int NextDescriptor(const std::string& folder) {
  const int next = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  close(next);
  return next;
}

// In a child where the folder's descriptor cannot be locked (code): a first
// lock, whether it is then held, and a second lock, or the FileError met
// ("CALL NAME CODE", NAME relative to folder).
std::string LocksWhereTheFolderCannotBeLocked(const std::string& folder, int code) {
  if (!FailFlock(code == EIO ? -1 : NextDescriptor(folder), code)) return "no seccomp filter";
  try {
    platform::FolderLock first;
    platform::FolderLock second;
    std::string got = first.Acquire(folder) ? "taken" : "held";
    got += platform::FolderLock::HeldElsewhere(folder) ? ", held" : ", free";
    got += second.Acquire(folder) ? ", taken" : ", held";
    return got;
  } catch (const platform::FileError& error) {
    const std::string name =
        error.path() == folder ? "." : fs::path(error.path()).filename().string();
    return error.call() + " " + name + " " + std::to_string(error.code().value());
  }
}

// A file system that cannot lock a folder (flock refused with one of these
// codes) gets the hidden lock file instead, which then stays; one it cannot
// open for writing (left by a run as root, here one the user may only read)
// is locked read-only, as firmly.
TEST(FolderLock, WhereTheFolderCannotBeLockedAHiddenFileIsLocked) {
  for (int code : {EINVAL, ENOTSUP, ENOLCK, EBADF}) {
    for (bool readOnly : {false, true}) {
      SCOPED_TRACE(std::to_string(code) + (readOnly ? " read-only lock file" : ""));
      TempFolder temp;
      const std::string folder = temp.path.string();
      chmod(folder.c_str(), 0777);  // the other user's too
      if (readOnly) {
        Write(temp / ".saveconv.lock", "");
        chmod((temp / ".saveconv.lock").c_str(), 0444);
      }
      const std::string outcome = InChild([&]() -> std::string {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(kUser, kUser, kUser) != 0 ||
                               setresuid(kUser, kUser, kUser) != 0)) {
          return "not another user";
        }
        return LocksWhereTheFolderCannotBeLocked(folder, code);
      });
      if (outcome == "no seccomp filter") GTEST_SKIP() << "no seccomp filters here";
      EXPECT_EQ(outcome, "taken, held, held");
      EXPECT_EQ(SortedNames(temp.path), std::vector<std::string>{".saveconv.lock"});
    }
  }
}

// Any failure but a lock another process holds is thrown with its cause: a
// run that cannot lock does not run.
TEST(FolderLock, AnyOtherFailureToLockThrowsWithItsCause) {
  const struct {
    const char* label;
    int code;              // flock's on the folder (EIO: on every descriptor)
    const char* lockFile;  // "link", "unwritable folder", or nothing
    const char* outcome;
  } cases[] = {
      {"flock fails", EIO, "", "flock . 5"},
      {"a lock file that is a link", EINVAL, "link", "open .saveconv.lock 40"},
      {"no lock file can be made", EINVAL, "unwritable folder", "open .saveconv.lock 13"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder temp;
    const std::string folder = temp.path.string();
    const std::string lockFile = c.lockFile;
    if (lockFile == "link") fs::create_symlink("elsewhere", temp.path / ".saveconv.lock");
    chmod(folder.c_str(), lockFile == "unwritable folder" ? 0555 : 0777);
    const std::string outcome = InChild([&]() -> std::string {
      if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(kUser, kUser, kUser) != 0 ||
                             setresuid(kUser, kUser, kUser) != 0)) {
        return "not another user";
      }
      return LocksWhereTheFolderCannotBeLocked(folder, c.code);
    });
    if (outcome == "no seccomp filter") GTEST_SKIP() << "no seccomp filters here";
    EXPECT_EQ(outcome, c.outcome);
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(SortedNames(temp.path), lockFile == "link"
                                          ? std::vector<std::string>{".saveconv.lock"}
                                          : std::vector<std::string>{});
  }
}
#endif

// Captures what WriteLine puts on standard output, byte for byte.
TEST(WriteLine, WritesTheLineInTheBuildsFormWithThePlatformsLineEnd) {
  TempFolder temp;
  std::string path = temp / "out";
  std::fflush(stdout);
  int saved = dup(fileno(stdout));
#ifdef _WIN32
  int file = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, 0600);
#else
  int file = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
#endif
  ASSERT_GE(file, 0);
  dup2(file, fileno(stdout));
  close(file);
  platform::InitProcess();
  // "a.sav を変換中..." and a byte that starts no UTF-8 sequence.
  platform::WriteLine("a.sav \xe3\x82\x92\xe5\xa4\x89\xe6\x8f\x9b\xe4\xb8\xad... \xff");
  dup2(saved, fileno(stdout));
  close(saved);
#ifdef _WIN32
  EXPECT_EQ(Read(path), "a.sav \x82\xf0\x95\xcf\x8a\xb7\x92\x86... ?\r\n");
#else
  EXPECT_EQ(Read(path), "a.sav \xe3\x82\x92\xe5\xa4\x89\xe6\x8f\x9b\xe4\xb8\xad... ?\n");
#endif
}

}  // namespace
