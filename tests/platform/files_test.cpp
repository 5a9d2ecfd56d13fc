#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/bytes.h"
#include "tests/support/replace_file.h"
#include "tests/support/temp_folder.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// Runs the test with the working folder set to another folder.
struct WorkingFolder {
  fs::path saved = fs::current_path();
  explicit WorkingFolder(const fs::path& folder) { fs::current_path(folder); }
  ~WorkingFolder() { fs::current_path(saved); }
};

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

TEST(ListMatches, ExtensionIgnoringCaseFilesAndFolders) {
  TempFolder temp;
  for (const char* name : {"a.sav", "c.Sav", "B.SAV", "a.sav.bak", "sav", "save.ini"}) {
    Write(temp / name, "x");
  }
#ifndef _WIN32
  Write(temp / "x.savs", "x");  // Windows may match this through its short name
#endif
  fs::create_directory(temp.path / "x.sav");
  WorkingFolder cwd(temp.path);

  std::vector<std::string> sav = platform::ListMatches("*.sav");
  std::vector<std::string> expected = {"B.SAV", "a.sav", "c.Sav", "x.sav"};
#ifdef _WIN32
  std::sort(sav.begin(), sav.end());  // the platform's own order
#endif
  EXPECT_EQ(sav, expected);
  EXPECT_EQ(platform::ListMatches("*.ini"), std::vector<std::string>{"save.ini"});
  EXPECT_TRUE(platform::ListMatches("*.pxsave").empty());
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

TEST(CreateFolder, CreatesOnceAndNeedsItsParent) {
  TempFolder temp;
  EXPECT_TRUE(platform::CreateFolder(temp / "Backup01"));
  EXPECT_TRUE(fs::is_directory(temp.path / "Backup01"));
  EXPECT_FALSE(platform::CreateFolder(temp / "Backup01"));
  EXPECT_FALSE(platform::CreateFolder(temp / "missing/Backup01"));
  Write(temp / "Backup02", "");
  EXPECT_FALSE(platform::CreateFolder(temp / "Backup02"));
}

TEST(CopyFileReplacing, CopiesAndReplaces) {
  TempFolder temp;
  Write(temp / "from", "new");
  Write(temp / "to", "old and longer");
  ASSERT_TRUE(platform::CopyFileReplacing(temp / "from", temp / "to"));
  EXPECT_EQ(Read(temp / "to"), "new");
  ASSERT_TRUE(platform::CopyFileReplacing(temp / "from", temp / "fresh"));
  EXPECT_EQ(Read(temp / "fresh"), "new");
  EXPECT_EQ(Read(temp / "from"), "new");
}

TEST(CopyFileReplacing, FailsForFolderMissingSourceOrMissingTargetFolder) {
  TempFolder temp;
  fs::create_directory(temp.path / "x.sav");
  Write(temp / "file", "x");
  EXPECT_FALSE(platform::CopyFileReplacing(temp / "x.sav", temp / "copy"));
  EXPECT_FALSE(platform::CopyFileReplacing(temp / "missing", temp / "copy"));
  EXPECT_FALSE(platform::CopyFileReplacing(temp / "file", temp / "missing/copy"));
}

TEST(CopyFileReplacing, KeepsModificationTime) {
  TempFolder temp;
  Write(temp / "from", "data");
  auto then = fs::last_write_time(temp / "from") - std::chrono::hours(24 * 400);
  fs::last_write_time(temp / "from", then);
  ASSERT_TRUE(platform::CopyFileReplacing(temp / "from", temp / "to"));
  EXPECT_EQ(fs::last_write_time(temp / "to"), then);
}

#ifndef _WIN32
TEST(CopyFileReplacing, KeepsPermissionBitsAndNeverTruncatesItsSource) {
  TempFolder temp;
  Write(temp / "from", "data");
  Write(temp / "to", "old");
  chmod((temp / "from").c_str(), 0640);
  chmod((temp / "to").c_str(), 0666);
  ASSERT_TRUE(platform::CopyFileReplacing(temp / "from", temp / "to"));
  EXPECT_EQ(fs::status(temp.path / "to").permissions(), fs::perms(0640));

  EXPECT_FALSE(platform::CopyFileReplacing(temp / "from", temp / "from"));
  fs::create_symlink(temp / "from", temp / "link");
  EXPECT_FALSE(platform::CopyFileReplacing(temp / "from", temp / "link"));
  EXPECT_EQ(Read(temp / "from"), "data");
}
#endif

#ifndef _WIN32
// A FIFO would block an ordinary open until a writer comes; a socket or a
// device is no file to copy either. Each is refused at once, and nothing is
// left in the target's folder.
TEST(CopyFileReplacing, RefusesFifoSocketAndDeviceWithoutBlocking) {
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
    EXPECT_FALSE(platform::CopyFileReplacing(source, temp / "backup/x.sav"));
    EXPECT_EQ(platform::ReadWholeFile(source), std::nullopt);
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
TEST(CopyFileReplacing, FailurePartWayLeavesNoPartialCopy) {
  TempFolder temp;
  Write(temp / "from", std::string(5000, 'x'));
  fs::create_directory(temp.path / "backup");
  Write(temp / "backup/old", "old");
  const int code = ExitCodeUnderFileSizeLimit([&] {
    const bool copied = platform::CopyFileReplacing(temp / "from", temp / "backup/new") ||
                        platform::CopyFileReplacing(temp / "from", temp / "backup/old");
    return copied ? 1 : 0;
  });
  EXPECT_EQ(code, 0) << "a copy past the size limit succeeded";
  EXPECT_EQ(SortedNames(temp.path / "backup"), std::vector<std::string>{"old"});
  EXPECT_EQ(Read(temp / "backup/old"), "old");
}

TEST(FlushFilesAndFolder, TrueForWhatExistsFalseForWhatDoesNot) {
  TempFolder temp;
  Write(temp / "a", "a");
  Write(temp / "b", "b");
  EXPECT_TRUE(platform::FlushFiles({}));
  EXPECT_TRUE(platform::FlushFiles({temp / "a", temp / "b"}));
  EXPECT_FALSE(platform::FlushFiles({temp / "a", temp / "missing", temp / "b"}));
  EXPECT_NO_THROW(platform::FlushFolder(temp.path.string()));
  EXPECT_NO_THROW(platform::FlushFolder(temp.path.string() + "/"));
  EXPECT_THROW(platform::FlushFolder(temp / "missing"), platform::FileError);
  EXPECT_THROW(platform::FlushFolder(temp / "a"), platform::FileError);
}

// Only the tool's own temporary names (".saveconv-" and six letters or
// digits), only regular files, and only when older than an hour.
TEST(RemoveStaleTemporaryFiles, RemovesOnlyOldFilesOfTheToolsOwnName) {
  TempFolder temp;
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(61);
  const auto young = fs::file_time_type::clock::now() - std::chrono::minutes(59);
  struct Case {
    const char* name;
    bool aged;
    bool removed;
  };
  const Case cases[] = {
      {".saveconv-Ab3xZ9", true, true},   {".saveconv-000000", true, true},
      {".saveconv-Ab3xZ9x", true, false}, {".saveconv-Ab3xZ", true, false},
      {".saveconv-Ab3-Z9", true, false},  {"saveconv-Ab3xZ9", true, false},
      {".saveconv-young1", false, false}, {"a.sav", true, false},
  };
  for (const Case& c : cases) {
    Write(temp / c.name, "x");
    fs::last_write_time(temp.path / c.name, c.aged ? old : young);
  }
  fs::create_directory(temp.path / ".saveconv-folder");
  fs::last_write_time(temp.path / ".saveconv-folder", old);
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

TEST(ReadWholeFile, ReadsFilesOnly) {
  TempFolder temp;
  std::string content("\x05\x00\x29\x00\x00\x00\xff", 7);
  Write(temp / "save", content);
  Write(temp / "empty", "");
  EXPECT_EQ(platform::ReadWholeFile(temp / "save"), ToBytes(content));
  EXPECT_EQ(platform::ReadWholeFile(temp / "empty"), Bytes{});
  EXPECT_EQ(platform::ReadWholeFile(temp / "missing"), std::nullopt);
  EXPECT_EQ(platform::ReadWholeFile(temp.path.string()), std::nullopt);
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

#ifndef _WIN32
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
// Run as an ordinary user, Begin cannot give the new file another owner or a
// group the user is not in: those saves are refused with nothing made, and
// CanReplace says so beforehand. Needs root to make the files and the user.
TEST(FileReplacement, RefusedWhereTheOwnerCannotBeKept) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  TempFolder temp;
  chmod(temp.path.c_str(), 0777);
  constexpr uid_t kUser = 4321;
  struct Case {
    const char* name;
    uid_t uid;
    gid_t gid;
    bool replaceable;
  };
  const Case cases[] = {
      {"own.sav", kUser, kUser, true},
      {"other_user.sav", 1234, 1234, false},
      {"other_group.sav", kUser, 5678, false},
  };
  for (const Case& c : cases) {
    Write(temp / c.name, "old");
    ASSERT_EQ(chown((temp / c.name).c_str(), c.uid, c.gid), 0);
    chmod((temp / c.name).c_str(), 0666);
  }
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(kUser, kUser, kUser) != 0 ||
        setresuid(kUser, kUser, kUser) != 0) {
      _exit(100);
    }
    int wrong = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
      platform::FileReplacement replacement;
      const std::string path = temp / cases[i].name;
      if (platform::CanReplace(path) != cases[i].replaceable ||
          (replacement.Begin(path) == platform::Refusal::kNone) != cases[i].replaceable) {
        wrong |= 1 << i;
      }
    }
    _exit(wrong);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 100) << "could not become another user";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "bit i: case i answered wrongly";
  EXPECT_EQ(SortedNames(temp.path),
            (std::vector<std::string>{"other_group.sav", "other_user.sav", "own.sav"}));
  for (const Case& c : cases) EXPECT_EQ(Read(temp / c.name), "old") << c.name;
}
#endif

#if defined(__linux__) && defined(__x86_64__)
// One system call of a replacement made to fail with EIO, by a seccomp
// filter in a forked child. A call on a descriptor is told apart by whether
// that is the temporary file's; such a filter can only be set once Begin has
// made that file. A call matched by number alone is filtered from the start.
enum class On { kAnyArgument, kTemporaryFile, kOtherDescriptor };

// What the child reports by its exit code.
enum Outcome : int {
  kThrew = 0,
  kNoError,
  kOtherException,
  kBeginRefused,
  kNoFilter,
  kNoTemporaryFile,
};

struct FailedCall {
  const char* label;
  std::vector<uint32_t> calls;
  On on;
  Outcome expected = kThrew;
  bool replaced = false;  // the target has the new content afterwards
};

// Fails the calls with EIO where their first argument is (or is not) fd;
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
  if (call.on != On::kAnyArgument) {
    // Equal to fd: fail for the temporary file's calls, pass for the others.
    const uint8_t equal = call.on == On::kTemporaryFile ? 1 : 0;
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])));
    program.push_back(
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(fd), equal, uint8_t(1 - equal)));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO));
  return program;
}

bool InstallFilter(const FailedCall& call, int fd) {
  std::vector<sock_filter> program = FailingFilter(call, fd);
  sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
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

// Runs in the child: the whole replacement of folder/target with the call
// failing.
Outcome ReplaceWithFailingCall(const FailedCall& call, const fs::path& folder,
                               const std::string& target) {
  if (call.on == On::kAnyArgument && !InstallFilter(call, -1)) return kNoFilter;
  // Held open during Begin and closed after it, so that a descriptor opened
  // later (a folder's, say) does not take the temporary file's number.
  const int spare = open("/dev/null", O_RDONLY);
  try {
    platform::FileReplacement replacement;
    if (replacement.Begin((folder / target).string()) != platform::Refusal::kNone) return kBeginRefused;
    close(spare);
    if (call.on != On::kAnyArgument) {
      const int fd = TemporaryFileDescriptor(folder, target);
      if (fd < 0) return kNoTemporaryFile;
      if (!InstallFilter(call, fd)) return kNoFilter;
    }
    replacement.Write(ToBytes("new"));
    replacement.Commit();
  } catch (const std::runtime_error&) {
    return kThrew;
  } catch (...) {
    return kOtherException;
  }
  return kNoError;
}

// Each call of the replacement failing in turn: the failure is reported, the
// target is the original byte for byte (unless the new file was already in
// its place) and no temporary file is left.
TEST(FileReplacement, EachFailingCallIsReportedAndLeavesNoTemporaryFile) {
  const FailedCall calls[] = {
      {"write", {SYS_write, SYS_writev, SYS_pwrite64}, On::kTemporaryFile},
      {"flush", {SYS_fsync, SYS_fdatasync}, On::kTemporaryFile},
      {"mode change", {SYS_fchmod}, On::kTemporaryFile},
      {"close", {SYS_close}, On::kTemporaryFile},
      // Refused as a save whose owner cannot be kept is.
      {"owner change", {SYS_fchown}, On::kAnyArgument, kBeginRefused},
      {"rename", {SYS_rename, SYS_renameat, SYS_renameat2}, On::kAnyArgument},
      // After the rename: the new file is in place, but may not last.
      {"folder flush", {SYS_fsync, SYS_fdatasync}, On::kOtherDescriptor, kThrew, true},
  };
  const char* outcomes[] = {"the runtime error", "no error",          "another exception",
                            "Begin refused",     "no seccomp filter", "no temporary file found"};
  const std::string original("old\0content\xff", 12);
  for (const FailedCall& call : calls) {
    SCOPED_TRACE(call.label);
    TempFolder temp;
    Write(temp / "a.sav", original);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(ReplaceWithFailingCall(call, temp.path, "a.sav"));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    const int outcome = WEXITSTATUS(status);
    if (outcome == kNoFilter) GTEST_SKIP() << "no seccomp filters here";
    ASSERT_LT(outcome, static_cast<int>(std::size(outcomes)));
    EXPECT_STREQ(outcomes[outcome], outcomes[call.expected]);
    EXPECT_EQ(Read(temp / "a.sav"), call.replaced ? "new" : original);
    EXPECT_EQ(SortedNames(temp.path), std::vector<std::string>{"a.sav"});
  }
}
#endif

// Captures what WriteStatusLine puts on standard output, byte for byte.
TEST(WriteStatusLine, WritesTheBytesAndThePlatformsLineEnd) {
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
  platform::InitConsole();
  platform::WriteStatusLine(messages::kNewerVersion, "a.sav", messages::kConverting);
  dup2(saved, fileno(stdout));
  close(saved);
  EXPECT_EQ(Read(path), PrintedLine(messages::kNewerVersion, "a.sav", messages::kConverting));
}

}  // namespace
