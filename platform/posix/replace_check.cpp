#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"

namespace platform {
namespace {

// Begin gives the new file the old one's owner and group. Without the
// privilege to change owners, that is possible only for a file of one's own
// whose group is one of one's groups.
bool CanKeepOwner(const struct stat& info) {
  if (geteuid() == 0) return true;
  if (info.st_uid != geteuid()) return false;
  if (info.st_gid == getegid()) return true;
  std::vector<gid_t> groups(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)));
  int count = getgroups(static_cast<int>(groups.size()), groups.data());
  return count >= 0 &&
         std::find(groups.begin(), groups.begin() + count, info.st_gid) != groups.begin() + count;
}

}  // namespace

// The same tests as FileReplacement::Begin, with access() in place of the
// temporary file it would make.
Refusal CheckReplacement(const std::string& path) {
  std::string target = path;
  if (char* real = realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  } else {
    struct stat info;
    if (errno != ENOENT || lstat(path.c_str(), &info) == 0) return Refusal::kNotRegularFile;
  }
  struct stat info;
  if (stat(target.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return Refusal::kNotRegularFile;
    if ((info.st_mode & S_IWUSR) == 0) return Refusal::kReadOnly;
    if (!CanKeepOwner(info)) return Refusal::kOwner;
  }
  const size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  return access(folder.c_str(), W_OK | X_OK) == 0 ? Refusal::kNone : Refusal::kFolder;
}

bool CanReplace(const std::string& path) { return CheckReplacement(path) == Refusal::kNone; }

}  // namespace platform
