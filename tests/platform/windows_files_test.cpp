// Windows: what a replacement and a copy keep, the temporary files, the
// waits, and the calls Wine cannot make fail (stood in for through
// platform/windows/calls.h).
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/calls.h"
#include "platform/windows/handle.h"
#include "platform/windows/reparse.h"
#include "platform/windows/target.h"
#include "platform/windows/wide.h"
#include "tests/support/replace_file.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
namespace calls = platform::windows::calls;
using platform::FileError;
using platform::FileReplacement;
using platform::Refusal;

namespace {

using Bytes = std::vector<uint8_t>;

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

DWORD Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

constexpr DWORD kShown = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The attributes a file was given, asked of the file itself: by its path,
// Wine shows every name that starts with a dot as hidden.
DWORD GivenAttributes(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
  FILE_ATTRIBUTE_TAG_INFO info{};
  EXPECT_TRUE(GetFileInformationByHandleEx(file, FileAttributeTagInfo, &info, sizeof info));
  CloseHandle(file);
  return info.FileAttributes;
}

// A system call stood in for until the end of the scope.
template <typename Call>
class StandIn {
 public:
  StandIn(Call& slot, Call standIn) : slot_(slot), saved_(slot) { slot_ = standIn; }
  ~StandIn() { slot_ = saved_; }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

 private:
  Call& slot_;
  Call saved_;
};

// The working folder moved for a scope, then put back, also when a failed
// assertion leaves the test early.
class WorkingFolderForScope {
 public:
  explicit WorkingFolderForScope(const fs::path& folder) : saved_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~WorkingFolderForScope() { fs::current_path(saved_); }
  WorkingFolderForScope(const WorkingFolderForScope&) = delete;
  WorkingFolderForScope& operator=(const WorkingFolderForScope&) = delete;

 private:
  fs::path saved_;
};

double SecondsOf(const std::function<void()>& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

uint64_t Ticks(const FILETIME& time) {
  return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

WIN32_FILE_ATTRIBUTE_DATA Data(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  EXPECT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) << path;
  return data;
}

// The access list of a file as text.
std::string AccessList(const std::string& path) {
  DWORD size = 0;
  GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<uint8_t> security(size);
  if (!GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, security.data(), size, &size)) {
    return "unreadable";
  }
  char* text = nullptr;
  ConvertSecurityDescriptorToStringSecurityDescriptorA(security.data(), SDDL_REVISION_1,
                                                       DACL_SECURITY_INFORMATION, &text, nullptr);
  std::string result = text ? text : "";
  LocalFree(text);
  return result;
}

void SetAccessList(const std::string& path, const std::string& sddl) {
  PSECURITY_DESCRIPTOR security = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                                   &security, nullptr));
  EXPECT_TRUE(SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, security));
  LocalFree(security);
}

// The owner's security identifier, as text.
std::string OwnerOf(const std::string& path) {
  DWORD size = 0;
  GetFileSecurityA(path.c_str(), OWNER_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<uint8_t> security(size);
  GetFileSecurityA(path.c_str(), OWNER_SECURITY_INFORMATION, security.data(), size, &size);
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  GetSecurityDescriptorOwner(security.data(), &owner, &defaulted);
  char* text = nullptr;
  ConvertSidToStringSidA(owner, &text);
  std::string result = text ? text : "";
  LocalFree(text);
  return result;
}

TEST(WindowsReplacement, KeepsHiddenAndSystemAndMarksTheFileWritten) {
  for (DWORD before :
       {DWORD(FILE_ATTRIBUTE_NORMAL), DWORD(FILE_ATTRIBUTE_HIDDEN),
        DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), DWORD(FILE_ATTRIBUTE_SYSTEM)}) {
    SCOPED_TRACE(before);
    TempFolder temp;
    Write(temp / "a.sav", "old");
    ASSERT_TRUE(SetFileAttributesA((temp / "a.sav").c_str(), before));
    ASSERT_TRUE(ReplaceWholeFile(temp / "a.sav", Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(platform::ReadWholeFile(temp / "a.sav"), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(Attributes(temp / "a.sav") & kShown, before & kShown);
    EXPECT_TRUE(Attributes(temp / "a.sav") & FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(SortedNames(temp.path), std::vector<std::string>{"a.sav"});
  }
}

TEST(WindowsReplacement, NewNameIsAPlainVisibleFile) {
  TempFolder temp;
  ASSERT_TRUE(ReplaceWholeFile(temp / "b.sav", Bytes{'x'}));
  EXPECT_EQ(Attributes(temp / "b.sav") & kShown, 0u);
}

// While it is written, the new file is hidden and no save pattern lists it.
TEST(WindowsReplacement, TemporaryFileIsHiddenAndNeverListed) {
  TempFolder temp;
  Write(temp / "a.sav", "old");
  FileReplacement replacement;
  ASSERT_EQ(replacement.Begin(temp / "a.sav"), Refusal::kNone);
  replacement.Write(Bytes{'n', 'e', 'w'});
  std::vector<std::string> names = SortedNames(temp.path);
  ASSERT_EQ(names.size(), 2u);
  const std::string tempName = names[0] == "a.sav" ? names[1] : names[0];
  EXPECT_TRUE(std::regex_match(tempName, std::regex(R"(\.saveconv-[a-z0-9]{6})"))) << tempName;
  EXPECT_TRUE(GivenAttributes(temp / tempName) & FILE_ATTRIBUTE_HIDDEN);
  for (const char* extension : {"ini", "sav", "pxsave"}) {
    for (const std::string& name : platform::ListWithExtension(temp.path.string(), extension)) {
      EXPECT_EQ(name, "a.sav");
    }
  }
  replacement.Commit();
  EXPECT_EQ(SortedNames(temp.path), std::vector<std::string>{"a.sav"});
}

// A bare name's temporary file goes beside it in the working folder, named
// as any other (not "..saveconv-", which no sweep finds).
TEST(WindowsReplacement, BareNameInTheWorkingFolder) {
  EXPECT_EQ(platform::windows::FolderOf("a.sav"), ".\\");
  EXPECT_EQ(platform::windows::FolderOf("C:\\games\\a.sav"), "C:\\games\\");
  EXPECT_EQ(platform::windows::FolderOf("games/a.sav"), "games/");
  TempFolder temp;
  Write(temp / "a.sav", "old");
  {
    const WorkingFolderForScope working(temp.path);
    FileReplacement replacement;
    ASSERT_EQ(replacement.Begin("a.sav"), Refusal::kNone);
    const std::vector<std::string> names = SortedNames(temp.path);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(\.saveconv-[a-z0-9]{6})"))) << names[0];
    replacement.Write(Bytes{'n'});
    replacement.Commit();
  }
  EXPECT_EQ(SortedNames(temp.path), std::vector<std::string>{"a.sav"});
  EXPECT_EQ(platform::ReadWholeFile(temp / "a.sav"), Bytes{'n'});
}

// Begin twice, or abandoned: only the last temporary file while it lasts,
// nothing once the replacement goes.
TEST(WindowsReplacement, BeginTwiceOrAbandonedLeavesNothing) {
  TempFolder temp;
  Write(temp / "a.sav", "old");
  {
    FileReplacement replacement;
    ASSERT_EQ(replacement.Begin(temp / "a.sav"), Refusal::kNone);
    ASSERT_EQ(replacement.Begin(temp / "a.sav"), Refusal::kNone);
    EXPECT_EQ(SortedNames(temp.path).size(), 2u);
    replacement.Write(Bytes{'x'});
    replacement.Flush();
  }
  EXPECT_EQ(SortedNames(temp.path), std::vector<std::string>{"a.sav"});
  EXPECT_EQ(platform::ReadWholeFile(temp / "a.sav"), (Bytes{'o', 'l', 'd'}));
}

// Closed early, a handle is not closed again when its owner goes: by then
// the system may have given its value to a file opened since.
TEST(WindowsHandle, ClosedEarlyIsNotClosedAgain) {
  TempFolder temp;
  Write(temp / "a", "a");
  Write(temp / "b", "b");
  const auto open = [](const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                       nullptr);
  };
  HANDLE later = INVALID_HANDLE_VALUE;
  {
    platform::windows::Handle first(open(temp / "a"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first.Close());
    EXPECT_FALSE(first);
    later = open(temp / "b");
    ASSERT_NE(later, INVALID_HANDLE_VALUE);
  }
  char byte = 0;
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(later, &byte, 1, &got, nullptr));
  EXPECT_EQ(byte, 'b');
  CloseHandle(later);
}

// Only a reparse point that stands for another name is a link: the cloud
// placeholders of a synced folder, deduplicated files and sockets are files
// of their own. A tag counts only with the reparse attribute (a listing
// leaves whatever it had there otherwise). Wine makes no reparse points.
TEST(WindowsLinks, OnlyNameSurrogateReparsePointsAreLinks) {
  constexpr uint32_t kReparse = FILE_ATTRIBUTE_REPARSE_POINT;
  constexpr uint32_t kRecallOnDataAccess = 0x00400000;  // a placeholder's, not in MinGW's headers
  const struct {
    const char* what;
    uint32_t attributes;
    uint32_t tag;
    bool link;
  } cases[] = {
      {"symbolic link", kReparse | FILE_ATTRIBUTE_ARCHIVE, IO_REPARSE_TAG_SYMLINK, true},
      {"symbolic link to a folder", kReparse | FILE_ATTRIBUTE_DIRECTORY, IO_REPARSE_TAG_SYMLINK,
       true},
      {"junction or mount point", kReparse | FILE_ATTRIBUTE_DIRECTORY, IO_REPARSE_TAG_MOUNT_POINT,
       true},
      {"cloud placeholder", kReparse | kRecallOnDataAccess | FILE_ATTRIBUTE_ARCHIVE,
       IO_REPARSE_TAG_CLOUD_6, false},
      {"deduplicated file", kReparse | FILE_ATTRIBUTE_ARCHIVE, IO_REPARSE_TAG_DEDUP, false},
      {"AF_UNIX socket", kReparse | FILE_ATTRIBUTE_ARCHIVE, IO_REPARSE_TAG_AF_UNIX, false},
      {"surrogate tag without the attribute", FILE_ATTRIBUTE_ARCHIVE, IO_REPARSE_TAG_SYMLINK,
       false},
      {"plain file", FILE_ATTRIBUTE_ARCHIVE, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::windows::IsLinkTag(c.attributes, c.tag), c.link) << c.what;
  }
}

// Each stale file in its own folder, given with and without the separator:
// one form that finds nothing is not hidden by the other. Under the folder's
// lock every file of the tool's own name is a leftover, however young.
TEST(WindowsStaleTemporaryFiles, EveryOneOfTheToolsOwnAndNothingElse) {
  const auto now = fs::file_time_type::clock::now();
  const struct {
    const char* name;
    std::chrono::minutes age;
    bool removed;
  } cases[] = {
      {".saveconv-abc123", std::chrono::minutes(120), true},
      {".saveconv-young1", std::chrono::minutes(0), true},
      {".saveconv-abc", std::chrono::minutes(120), false},  // not the tool's shape
      {".saveconv-abc123.sav", std::chrono::minutes(120), false},
      {".saveconv.lock", std::chrono::minutes(120), false},
      {"svc1234.tmp", std::chrono::minutes(120), false},
      {"a.sav", std::chrono::minutes(120), false},
  };
  for (const char* separator : {"", "\\", "/"}) {
    SCOPED_TRACE(separator);
    TempFolder temp;
    const fs::path backup = temp.path / "Backup01";
    fs::create_directory(backup);
    for (const auto& c : cases) {
      Write((backup / c.name).string(), "x");
      // A stale copy of a read-only save is read-only itself.
      SetFileAttributesA((backup / c.name).string().c_str(),
                         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
      fs::last_write_time(backup / c.name, now - c.age);
    }
    platform::RemoveStaleTemporaryFiles(backup.string() + separator);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(backup / c.name), !c.removed) << c.name;
  }
}

// A copy has its source's bytes, attributes and modification time (read-only
// too), flushed through its own handle before it takes its name.
TEST(WindowsCopy, KeepsAttributesAndTimesOfItsSourceReadOnlyToo) {
  for (DWORD attributes : {DWORD(FILE_ATTRIBUTE_ARCHIVE), DWORD(FILE_ATTRIBUTE_READONLY),
                           DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)}) {
    SCOPED_TRACE(attributes);
    TempFolder temp;
    fs::create_directory(temp.path / "Backup01");
    Write(temp / "a.sav", std::string(200000, 'a'));
    fs::last_write_time(temp.path / "a.sav",
                        fs::file_time_type::clock::now() - std::chrono::hours(30));
    ASSERT_TRUE(SetFileAttributesA((temp / "a.sav").c_str(), attributes));
    const std::string copy = temp / "Backup01\\a.sav";
    FileReplacement replacement;
    ASSERT_EQ(replacement.BeginCopy(temp / "a.sav", copy), Refusal::kNone);
    replacement.StartFlush();
    replacement.Flush();
    EXPECT_FALSE(fs::exists(copy)) << "named before Commit";
    replacement.Commit(platform::FolderFlush::kNo);
    EXPECT_EQ(platform::ReadWholeFile(copy), platform::ReadWholeFile(temp / "a.sav"));
    EXPECT_EQ(Attributes(copy) & (kShown | FILE_ATTRIBUTE_READONLY),
              attributes & (kShown | FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(std::filesystem::last_write_time(copy),
              std::filesystem::last_write_time(temp.path / "a.sav"));
    EXPECT_EQ(SortedNames(temp.path / "Backup01"), std::vector<std::string>{"a.sav"});
  }
}

// Abandoned once flushed, the copy of a read-only save is read-only itself,
// and still goes.
TEST(WindowsCopy, AbandonedAfterItsFlushLeavesNothingReadOnlyToo) {
  TempFolder temp;
  fs::create_directory(temp.path / "Backup01");
  Write(temp / "a.sav", "old");
  ASSERT_TRUE(SetFileAttributesA((temp / "a.sav").c_str(), FILE_ATTRIBUTE_READONLY));
  {
    FileReplacement copy;
    ASSERT_EQ(copy.BeginCopy(temp / "a.sav", temp / "Backup01\\a.sav"), Refusal::kNone);
    copy.Flush();
  }
  EXPECT_EQ(SortedNames(temp.path / "Backup01"), std::vector<std::string>{});
}

TEST(WindowsCopy, OnlyRegularFilesAndTheCauseKept) {
  TempFolder temp;
  fs::create_directory(temp.path / "x.sav");
  try {
    FileReplacement copy;
    (void)copy.BeginCopy(temp / "x.sav", temp / "copy.sav");
    ADD_FAILURE() << "a folder was copied";
  } catch (const FileError& error) {
    EXPECT_EQ(error.cause(), platform::Cause::kNotRegularFile);
    EXPECT_EQ(error.code().value(), 0) << "no call failed";
  }
  try {
    FileReplacement copy;
    (void)copy.BeginCopy(temp / "missing.sav", temp / "copy.sav");
    ADD_FAILURE() << "a missing file was copied";
  } catch (const FileError& error) {
    EXPECT_EQ(error.call(), "CreateFileW");
    EXPECT_EQ(error.path(), temp / "missing.sav");
    EXPECT_EQ(error.code().value(), ERROR_FILE_NOT_FOUND);
  }
  EXPECT_EQ(SortedNames(temp.path), std::vector<std::string>{"x.sav"});
}

// A read error part-way through a copy: the error with its code, and nothing
// under the copy's name nor any temporary file.
int readsLeft = 0;
BOOL WINAPI ReadFailingLater(HANDLE file, LPVOID data, DWORD size, LPDWORD got, LPOVERLAPPED at) {
  if (readsLeft-- == 0) {
    SetLastError(ERROR_CRC);
    return FALSE;
  }
  return ReadFile(file, data, size, got, at);
}

TEST(WindowsCopy, ReadErrorPartWayLeavesNothingUnderTheName) {
  TempFolder temp;
  fs::create_directory(temp.path / "Backup01");
  Write(temp / "a.sav", std::string(300000, 'a'));
  const StandIn standIn(calls::ReadFile, &ReadFailingLater);
  readsLeft = 2;
  try {
    FileReplacement copy;
    (void)copy.BeginCopy(temp / "a.sav", temp / "Backup01\\a.sav");
    ADD_FAILURE() << "the copy went on";
  } catch (const FileError& error) {
    EXPECT_EQ(error.call(), "ReadFile");
    EXPECT_EQ(error.code().value(), ERROR_CRC);
  }
  EXPECT_EQ(SortedNames(temp.path / "Backup01"), std::vector<std::string>{});
  // A whole read keeps the error too.
  readsLeft = 0;
  try {
    platform::ReadWholeFile(temp / "a.sav");
    ADD_FAILURE() << "read";
  } catch (const FileError& error) {
    EXPECT_EQ(error.call(), "ReadFile");
    EXPECT_EQ(error.code().value(), ERROR_CRC);
  }
}

// Marked for deletion from the moment it is made until just before it is
// renamed, through its own handle, over the target: a killed run leaves no
// temporary file, and the file in place is never one marked.
std::vector<std::string> infoSet;
BOOL WINAPI InfoNoted(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size) {
  if (kind == FileDispositionInfo) {
    infoSet.push_back(static_cast<FILE_DISPOSITION_INFO*>(info)->DeleteFile ? "mark" : "unmark");
  } else if (kind == FileRenameInfo) {
    const auto* rename = static_cast<FILE_RENAME_INFO*>(info);
    infoSet.push_back("rename to " + platform::windows::Narrow(std::wstring_view(
                                         rename->FileName, rename->FileNameLength / 2)));
  } else if (kind == FileBasicInfo) {
    infoSet.push_back("attributes");
  }
  return SetFileInformationByHandle(file, kind, info, size);
}

TEST(WindowsReplacement, MarkedForDeletionUntilRenamedThroughItsHandle) {
  TempFolder temp;
  Write(temp / "a.sav", "old");
  const std::string full = fs::absolute(temp.path / "a.sav").string();
  const StandIn standIn(calls::SetFileInformationByHandle, &InfoNoted);
  for (bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "copy" : "replacement");
    infoSet.clear();
    FileReplacement replacement;
    if (copy) {
      ASSERT_EQ(replacement.BeginCopy(temp / "a.sav", temp / "b.sav"), Refusal::kNone);
    } else {
      ASSERT_EQ(replacement.Begin(temp / "a.sav"), Refusal::kNone);
    }
    replacement.Commit();
    const std::string target = copy ? fs::absolute(temp.path / "b.sav").string() : full;
    EXPECT_EQ(infoSet,
              (std::vector<std::string>{"mark", "attributes", "unmark", "rename to " + target}));
  }
  EXPECT_EQ(SortedNames(temp.path), (std::vector<std::string>{"a.sav", "b.sav"}));
}

// Wine keeps no creation time of its own, so the time given to the new file
// is what shows that it keeps the old one's (a copy: its source's).
std::vector<uint64_t> creationsSet;
BOOL WINAPI SetTimeNoted(HANDLE file, const FILETIME* creation, const FILETIME* access,
                         const FILETIME* write) {
  if (creation) creationsSet.push_back(Ticks(*creation));
  return SetFileTime(file, creation, access, write);
}

TEST(WindowsReplacement, KeepsTheCreationTime) {
  TempFolder temp;
  Write(temp / "a.sav", "old");
  const uint64_t created = Ticks(Data(temp / "a.sav").ftCreationTime);
  const StandIn standIn(calls::SetFileTime, &SetTimeNoted);
  creationsSet.clear();
  ASSERT_TRUE(ReplaceWholeFile(temp / "a.sav", Bytes{'n'}));
  EXPECT_EQ(creationsSet, std::vector<uint64_t>{created});
  creationsSet.clear();
  FileReplacement copy;
  ASSERT_EQ(copy.BeginCopy(temp / "a.sav", temp / "b.sav"), Refusal::kNone);
  copy.Commit();
  EXPECT_EQ(creationsSet, std::vector<uint64_t>{Ticks(Data(temp / "a.sav").ftCreationTime)});
}

// The replaced save has the access list it had, not the folder's.
TEST(WindowsReplacement, KeepsTheAccessList) {
  TempFolder temp;
  Write(temp / "a.sav", "old");
  Write(temp / "fresh.sav", "x");
  SetAccessList(temp / "a.sav", "D:P(A;;FA;;;SY)(A;;FA;;;" + OwnerOf(temp / "a.sav") + ")");
  const std::string before = AccessList(temp / "a.sav");
  ASSERT_NE(before, AccessList(temp / "fresh.sav")) << "no access list of its own to keep";
  ASSERT_TRUE(ReplaceWholeFile(temp / "a.sav", Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(AccessList(temp / "a.sav"), before);
  EXPECT_EQ(platform::ReadWholeFile(temp / "a.sav"), (Bytes{'n', 'e', 'w'}));
}

// An access list that cannot be read: the save is refused (the plan's
// answer is Begin's), never replaced with the folder's access list, and
// nothing is left. (A creation time that cannot be set is a failure of its
// call: EachFailingCallIsReportedWithItsCodeAndLeavesNothing.)
DWORD securityError = 0;
BOOL WINAPI SecurityFailing(LPCWSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, DWORD, LPDWORD) {
  SetLastError(securityError);
  return FALSE;
}

TEST(WindowsReplacement, AccessListThatCannotBeReadRefusesTheSave) {
  for (DWORD error : {DWORD(ERROR_ACCESS_DENIED), DWORD(ERROR_NOT_SUPPORTED)}) {
    SCOPED_TRACE(error);
    TempFolder temp;
    Write(temp / "a.sav", "old");
    securityError = error;
    const StandIn standIn(calls::GetFileSecurity, &SecurityFailing);
    EXPECT_EQ(platform::CheckReplacement(temp / "a.sav"), Refusal::kAccessList);
    FileReplacement replacement;
    EXPECT_EQ(replacement.Begin(temp / "a.sav"), Refusal::kAccessList);
    EXPECT_EQ(SortedNames(temp.path), std::vector<std::string>{"a.sav"});
    // A new name has no access list to keep.
    EXPECT_EQ(platform::CheckReplacement(temp / "new.sav"), Refusal::kNone);
  }
}

// The question asked without making anything gets Begin's answer.
TEST(WindowsReplacement, CheckAgreesWithBegin) {
  const struct {
    const char* label;
    const char* path;  // in the folder
    Refusal refusal;
  } cases[] = {
      {"writable file", "a.sav", Refusal::kNone},
      {"new name", "new.sav", Refusal::kNone},
      {"read-only file", "ro.sav", Refusal::kReadOnly},
      {"folder", "dir.sav", Refusal::kNotRegularFile},
      {"missing folder", "gone\\a.sav", Refusal::kFolder},
  };
  TempFolder temp;
  Write(temp / "a.sav", "a");
  Write(temp / "ro.sav", "r");
  SetFileAttributesA((temp / "ro.sav").c_str(), FILE_ATTRIBUTE_READONLY);
  fs::create_directory(temp.path / "dir.sav");
  const std::vector<std::string> before = SortedNames(temp.path);
  for (const auto& c : cases) {
    EXPECT_EQ(platform::CheckReplacement(temp / c.path), c.refusal) << c.label;
    EXPECT_EQ(SortedNames(temp.path), before) << c.label;
    FileReplacement replacement;
    EXPECT_EQ(replacement.Begin(temp / c.path), c.refusal) << c.label;
  }
  EXPECT_EQ(SortedNames(temp.path), before);
}

// Waits only where they can help: a file held by another program is waited
// for on a read, a copy and the move; an access denial only on the move.
DWORD deniedMoves = 0;
BOOL WINAPI MoveDeniedAtFirst(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info,
                              DWORD size) {
  if (kind == FileRenameInfo && deniedMoves > 0) {
    --deniedMoves;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return SetFileInformationByHandle(file, kind, info, size);
}
DWORD deniedOpens = 0;
HANDLE WINAPI OpenDenied(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  ++deniedOpens;
  SetLastError(ERROR_ACCESS_DENIED);
  return INVALID_HANDLE_VALUE;
}

TEST(WindowsWaits, AccessDeniedIsWaitedForOnlyOnTheMove) {
  TempFolder temp;
  Write(temp / "a.sav", "old");
  {
    const StandIn standIn(calls::SetFileInformationByHandle, &MoveDeniedAtFirst);
    deniedMoves = 2;
    const double spent =
        SecondsOf([&] { ASSERT_TRUE(ReplaceWholeFile(temp / "a.sav", Bytes{'n'})); });
    EXPECT_EQ(deniedMoves, 0u);
    EXPECT_GE(spent, 0.14);
    EXPECT_EQ(platform::ReadWholeFile(temp / "a.sav"), Bytes{'n'});
  }
  // Asked once each, so never waited for.
  const StandIn standIn(calls::CreateFile, &OpenDenied);
  deniedOpens = 0;
  EXPECT_THROW(platform::ReadWholeFile(temp / "a.sav"), FileError);
  EXPECT_EQ(deniedOpens, 1u);
  deniedOpens = 0;
  FileReplacement copy;
  EXPECT_THROW((void)copy.BeginCopy(temp / "a.sav", temp / "b.sav"), FileError);
  EXPECT_EQ(deniedOpens, 1u);
}

DWORD opens = 0;
HANDLE WINAPI CountedOpen(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE model) {
  ++opens;
  return CreateFileW(path, access, share, security, disposition, flags, model);
}

// A read-only save is refused by what one look finds, held or not: never
// waited for.
TEST(WindowsWaits, HeldReadOnlyTargetIsRefusedAtTheFirstLook) {
  TempFolder temp;
  Write(temp / "a.sav", "old");
  SetFileAttributesA((temp / "a.sav").c_str(), FILE_ATTRIBUTE_READONLY);
  const HANDLE held = CreateFileA((temp / "a.sav").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const StandIn standIn(calls::CreateFile, &CountedOpen);
  opens = 0;
  FileReplacement replacement;
  EXPECT_EQ(replacement.Begin(temp / "a.sav"), Refusal::kReadOnly);
  CloseHandle(held);
  EXPECT_EQ(opens, 1u);
}

// A read-only save held by another program for a moment is still copied:
// what refused (sharing) decides the wait, not the source's attributes.
TEST(WindowsWaits, HeldReadOnlySourceIsCopiedOnceLetGo) {
  TempFolder temp;
  Write(temp / "a.sav", "old");
  SetFileAttributesA((temp / "a.sav").c_str(), FILE_ATTRIBUTE_READONLY);
  HANDLE held =
      CreateFileA((temp / "a.sav").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::thread letGo([held] {
    Sleep(300);
    CloseHandle(held);
  });
  FileReplacement copy;
  Refusal refusal = Refusal::kNotRegularFile;
  const double spent =
      SecondsOf([&] { EXPECT_NO_THROW(refusal = copy.BeginCopy(temp / "a.sav", temp / "b.sav")); });
  letGo.join();
  ASSERT_EQ(refusal, Refusal::kNone);
  copy.Commit();
  EXPECT_GE(spent, 0.25);
  EXPECT_EQ(platform::ReadWholeFile(temp / "b.sav"), (Bytes{'o', 'l', 'd'}));
  EXPECT_TRUE(Attributes(temp / "b.sav") & FILE_ATTRIBUTE_READONLY);
}

// Given up after the last of the growing waits, not before.
TEST(WindowsWaits, HeldLongerThanTheWaitsIsInUseAfterAboutASecondAndAHalf) {
  TempFolder temp;
  Write(temp / "a.sav", "old");
  const HANDLE held =
      CreateFileA((temp / "a.sav").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const StandIn standIn(calls::CreateFile, &CountedOpen);
  opens = 0;
  std::optional<FileError> refused;
  const double spent = SecondsOf([&] {
    try {
      platform::ReadWholeFile(temp / "a.sav");
    } catch (const FileError& error) {
      refused = error;
    }
  });
  CloseHandle(held);
  EXPECT_EQ(opens, 6u);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->cause(), platform::Cause::kInUse);
  EXPECT_EQ(refused->code().value(), ERROR_SHARING_VIOLATION);
  EXPECT_GT(spent, 1.4);
}

// A program that holds the save open sharing reads and writes but not its
// deletion (a common way to hold a file) refuses its replacement with an
// access denial: once the waits are over that is "in use", not a permission
// the player lacks. The save stays as it was and nothing is left.
TEST(WindowsReplacement, SaveHeldWithoutDeleteSharingIsInUse) {
  TempFolder temp;
  Write(temp / "a.sav", "old");
  const HANDLE held =
      CreateFileA((temp / "a.sav").c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  try {
    ReplaceWholeFile(temp / "a.sav", Bytes{'n'});
    ADD_FAILURE() << "replaced while held";
  } catch (const FileError& error) {
    EXPECT_EQ(error.call(), "SetFileInformationByHandle");
    EXPECT_EQ(error.code().value(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(error.cause(), platform::Cause::kInUse);
  }
  CloseHandle(held);
  EXPECT_EQ(platform::ReadWholeFile(temp / "a.sav"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(SortedNames(temp.path), std::vector<std::string>{"a.sav"});
}

// One call of the write path made to fail, with a chosen code.
enum class Failing {
  kCreateNew,     // the temporary file's CreateFileW
  kMark,          // its deletion mark
  kCreationTime,  // the target's, or a copy's source's
  kAccessList,
  kWrite,
  kAttributes,
  kLastWriteTime,  // a copy's
  kFlush,
  kUnmark,  // the mark cleared before the rename
  kRename,
};
Failing failing = Failing::kWrite;
DWORD failingCode = 0;

// TRUE, unless call is the one to fail: then FALSE with the chosen code.
BOOL Passes(Failing call) {
  if (call != failing) return TRUE;
  SetLastError(failingCode);
  return FALSE;
}
HANDLE WINAPI CreateFailing(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                            DWORD disposition, DWORD flags, HANDLE model) {
  if (disposition == CREATE_NEW && !Passes(Failing::kCreateNew)) return INVALID_HANDLE_VALUE;
  return CreateFileW(path, access, share, security, disposition, flags, model);
}
BOOL WINAPI WriteFailing(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED at) {
  return Passes(Failing::kWrite) && WriteFile(file, data, size, written, at);
}
BOOL WINAPI FlushFailing(HANDLE file) { return Passes(Failing::kFlush) && FlushFileBuffers(file); }
BOOL WINAPI AccessListFailing(HANDLE file, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR list) {
  return Passes(Failing::kAccessList) && SetKernelObjectSecurity(file, what, list);
}
BOOL WINAPI TimesFailing(HANDLE file, const FILETIME* creation, const FILETIME* access,
                         const FILETIME* write) {
  return (!creation || Passes(Failing::kCreationTime)) &&
         (!write || Passes(Failing::kLastWriteTime)) && SetFileTime(file, creation, access, write);
}
BOOL WINAPI InfoFailing(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size) {
  Failing call = Failing::kAttributes;
  if (kind == FileRenameInfo) call = Failing::kRename;
  if (kind == FileDispositionInfo) {
    call =
        static_cast<FILE_DISPOSITION_INFO*>(info)->DeleteFile ? Failing::kMark : Failing::kUnmark;
  }
  return Passes(call) && SetFileInformationByHandle(file, kind, info, size);
}

// Each call of a replacement or a copy failing in turn: the caller gets a
// FileError with the call's name, the code and its cause; the save and the
// backup folder are as they were, and no temporary file is left.
TEST(WindowsReplacement, EachFailingCallIsReportedWithItsCodeAndLeavesNothing) {
  using platform::Cause;
  const struct {
    const char* label;
    bool copy;
    Failing call;
    DWORD code;
    const char* reported;
    Cause cause;
  } cases[] = {
      {"temporary file", false, Failing::kCreateNew, ERROR_ACCESS_DENIED, "CreateFileW",
       Cause::kNoPermission},
      {"deletion mark", false, Failing::kMark, ERROR_INVALID_PARAMETER,
       "SetFileInformationByHandle", Cause::kOther},
      // A time the file system will not set is no access list refused.
      {"creation time", false, Failing::kCreationTime, ERROR_INVALID_PARAMETER, "SetFileTime",
       Cause::kOther},
      {"copy: creation time", true, Failing::kCreationTime, ERROR_NOT_SUPPORTED, "SetFileTime",
       Cause::kOther},
      {"access list", false, Failing::kAccessList, ERROR_INVALID_SECURITY_DESCR,
       "SetKernelObjectSecurity", Cause::kOther},
      {"write: disk full", false, Failing::kWrite, ERROR_DISK_FULL, "WriteFile", Cause::kDiskFull},
      {"copy write: disk full", true, Failing::kWrite, ERROR_HANDLE_DISK_FULL, "WriteFile",
       Cause::kDiskFull},
      {"write: quota", false, Failing::kWrite, 1295, "WriteFile", Cause::kDiskFull},
      {"attributes", false, Failing::kAttributes, ERROR_ACCESS_DENIED, "SetFileInformationByHandle",
       Cause::kNoPermission},
      {"copy: modification time", true, Failing::kLastWriteTime, ERROR_INVALID_PARAMETER,
       "SetFileTime", Cause::kOther},
      // Not supported by the device: the call and its code, not "not a file".
      {"flush", false, Failing::kFlush, ERROR_INVALID_FUNCTION, "FlushFileBuffers", Cause::kOther},
      {"copy: flush", true, Failing::kFlush, ERROR_IO_DEVICE, "FlushFileBuffers", Cause::kOther},
      {"mark cleared", false, Failing::kUnmark, ERROR_IO_DEVICE, "SetFileInformationByHandle",
       Cause::kOther},
      {"copy: rename", true, Failing::kRename, ERROR_NOT_SAME_DEVICE, "SetFileInformationByHandle",
       Cause::kOther},
      {"rename refused", false, Failing::kRename, ERROR_ACCESS_DENIED, "SetFileInformationByHandle",
       Cause::kInUse},
  };
  const StandIn create(calls::CreateFile, &CreateFailing);
  const StandIn write(calls::WriteFile, &WriteFailing);
  const StandIn flush(calls::FlushFileBuffers, &FlushFailing);
  const StandIn accessList(calls::SetKernelObjectSecurity, &AccessListFailing);
  const StandIn times(calls::SetFileTime, &TimesFailing);
  const StandIn info(calls::SetFileInformationByHandle, &InfoFailing);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder temp;
    Write(temp / "a.sav", "old");
    fs::create_directory(temp.path / "Backup01");
    const std::string target = c.copy ? temp / "Backup01\\a.sav" : temp / "a.sav";
    failing = c.call;
    failingCode = c.code;
    try {
      FileReplacement replacement;
      if (c.copy) {
        ASSERT_EQ(replacement.BeginCopy(temp / "a.sav", target), Refusal::kNone);
      } else {
        ASSERT_EQ(replacement.Begin(target), Refusal::kNone);
        replacement.Write(Bytes{'n', 'e', 'w'});
      }
      replacement.Commit();
      ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
      EXPECT_EQ(error.call(), c.reported);
      EXPECT_EQ(error.path(), target);
      EXPECT_EQ(error.code().value(), static_cast<int>(c.code));
      EXPECT_EQ(error.cause(), c.cause);
    }
    failingCode = 0;
    failing = Failing::kWrite;
    EXPECT_EQ(platform::ReadWholeFile(temp / "a.sav"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(SortedNames(temp.path), (std::vector<std::string>{"Backup01", "a.sav"}));
    EXPECT_EQ(SortedNames(temp.path / "Backup01"), std::vector<std::string>{});
  }
}

TEST(WindowsFolderLock, OneHolderAtATimeAndNothingLeftBehind) {
  TempFolder temp;
  EXPECT_FALSE(platform::FolderLock::HeldElsewhere(temp.path.string()));
  {
    platform::FolderLock first;
    ASSERT_TRUE(first.Acquire(temp.path.string()));
    EXPECT_TRUE(Attributes(temp / ".saveconv.lock") & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(platform::FolderLock::HeldElsewhere(temp.path.string()));
    platform::FolderLock second;
    EXPECT_FALSE(second.Acquire(temp.path.string()));
  }
  EXPECT_EQ(SortedNames(temp.path), std::vector<std::string>{});
  EXPECT_FALSE(platform::FolderLock::HeldElsewhere(temp.path.string()));
  EXPECT_EQ(SortedNames(temp.path), std::vector<std::string>{});
  platform::FolderLock again;
  EXPECT_TRUE(again.Acquire(temp.path.string()));
}

// A lock that cannot be made is no lock: the failure is thrown with its
// code, never taken for a free folder.
TEST(WindowsFolderLock, ALockThatCannotBeMadeThrowsWithItsCode) {
  TempFolder temp;
  fs::create_directories(temp.path / "taken" / ".saveconv.lock");
  const struct {
    const char* folder;
    DWORD code;
  } cases[] = {
      {"missing", ERROR_PATH_NOT_FOUND},
      {"taken", ERROR_ACCESS_DENIED},  // a folder in the lock file's place
  };
  for (const auto& c : cases) {
    for (bool keep : {true, false}) {
      SCOPED_TRACE(std::string(c.folder) + (keep ? " acquired" : " asked"));
      try {
        platform::FolderLock lock;
        if (keep) {
          (void)lock.Acquire(temp / c.folder);
        } else {
          (void)platform::FolderLock::HeldElsewhere(temp / c.folder);
        }
        ADD_FAILURE() << "no error";
      } catch (const FileError& error) {
        EXPECT_EQ(error.call(), "CreateFileW");
        EXPECT_EQ(error.path(), temp / (std::string(c.folder) + "\\.saveconv.lock"));
        EXPECT_EQ(error.code().value(), static_cast<int>(c.code));
        EXPECT_EQ(dynamic_cast<const platform::FolderTakesNoFile*>(&error), nullptr)
            << "taken for a folder that takes no file";
      }
    }
  }
}

// Wine keeps no access lists: the lock file's creation and the folder's
// right to add a file are refused by a stand-in, with a chosen code.
DWORD lockFileError = NO_ERROR;
DWORD addFileError = NO_ERROR;
HANDLE WINAPI LockRefused(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE model) {
  const DWORD error = disposition == OPEN_ALWAYS ? lockFileError
                      : access == FILE_ADD_FILE  ? addFileError
                                                 : NO_ERROR;
  if (error != NO_ERROR) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(path, access, share, security, disposition, flags, model);
}

// A folder that takes no new file (an installed game's without
// administrator rights, a write-protected medium) is told apart from any
// other failure to lock, by the run's lock and by --check's question alike.
TEST(WindowsFolderLock, AFolderThatTakesNoNewFileIsToldApart) {
  enum class Ends { kTakesNoFile, kOtherError, kFree };
  const struct {
    const char* label;
    bool leftBehind;  // a lock file a power cut left
    DWORD create;     // the lock file's OPEN_ALWAYS fails with
    DWORD addFile;    // the folder opened for FILE_ADD_FILE fails with
    Ends acquired;
    Ends asked;
  } cases[] = {
      // Wine's view of a folder it may not write: only the creation fails.
      {"creation denied", false, ERROR_ACCESS_DENIED, NO_ERROR, Ends::kTakesNoFile, Ends::kFree},
      {"access list refuses a file", false, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED,
       Ends::kTakesNoFile, Ends::kTakesNoFile},
      {"leftover in such a folder", true, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED,
       Ends::kTakesNoFile, Ends::kTakesNoFile},
      {"write-protected", true, ERROR_WRITE_PROTECT, ERROR_WRITE_PROTECT, Ends::kTakesNoFile,
       Ends::kTakesNoFile},
      // The lock file's own access list, in a folder that takes files.
      {"leftover denied", true, ERROR_ACCESS_DENIED, NO_ERROR, Ends::kOtherError, Ends::kFree},
      {"disk full", false, ERROR_DISK_FULL, NO_ERROR, Ends::kOtherError, Ends::kFree},
  };
  const StandIn standIn(calls::CreateFile, &LockRefused);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder temp;
    if (c.leftBehind) Write(temp / ".saveconv.lock", "");
    lockFileError = c.create;
    addFileError = c.addFile;
    const auto ending = [&](const std::function<void()>& attempt) {
      try {
        attempt();
        return Ends::kFree;
      } catch (const platform::FolderTakesNoFile& error) {
        EXPECT_EQ(error.call(), "CreateFileW");
        EXPECT_TRUE(error.HasCode());
        return Ends::kTakesNoFile;
      } catch (const FileError& error) {
        EXPECT_EQ(error.code().value(), static_cast<int>(c.create));
        return Ends::kOtherError;
      }
    };
    platform::FolderLock lock;
    EXPECT_EQ(ending([&] { EXPECT_TRUE(lock.Acquire(temp.path.string())); }), c.acquired);
    EXPECT_EQ(
        ending([&] { EXPECT_FALSE(platform::FolderLock::HeldElsewhere(temp.path.string())); }),
        c.asked);
    lockFileError = addFileError = NO_ERROR;
    EXPECT_EQ(SortedNames(temp.path), c.leftBehind ? std::vector<std::string>{".saveconv.lock"}
                                                   : std::vector<std::string>{});
  }
}

// Under ctest the standard handles are pipes or files, not a console.
TEST(WindowsConsole, PipesAreNoConsoleAndNothingIsDiscardedFromThem) {
  EXPECT_FALSE(platform::IsConsole());
  EXPECT_NO_THROW(platform::DiscardTypedInput());
}

}  // namespace
#endif
