#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/linux/target.h"
#include "platform/platform.h"

namespace platform {
namespace posix {
namespace {

// The new file is given the old one's owner and group. Without the privilege
// to change owners, that is possible only for a file of one's own whose group
// is one of one's groups.
bool CanKeepOwner(const struct stat& info) {
  if (geteuid() == 0) return true;
  if (info.st_uid != geteuid()) return false;
  if (info.st_gid == getegid()) return true;
  std::vector<gid_t> groups(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)));
  const int count = getgroups(static_cast<int>(groups.size()), groups.data());
  return count >= 0 &&
         std::find(groups.begin(), groups.begin() + count, info.st_gid) != groups.begin() + count;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A symbolic link is followed to the file it names; a link that leads
// nowhere is no file to replace. Read-only means no write permission for the
// owner, so that running as root does not change the outcome. The folder is
// asked with access(), which makes nothing.
Refusal ExamineTarget(const std::string& path, Target& target) {
  if (char* real = realpath(path.c_str(), nullptr)) {
    target.path = real;
    std::free(real);
  } else {
    struct stat link;
    if (errno != ENOENT || lstat(path.c_str(), &link) == 0) return Refusal::kNotRegularFile;
    target.path = path;
  }
  target.exists = stat(target.path.c_str(), &target.info) == 0;
  if (!target.exists && errno != ENOENT) return Refusal::kNotRegularFile;
  if (target.exists) {
    if (!S_ISREG(target.info.st_mode)) return Refusal::kNotRegularFile;
    if ((target.info.st_mode & S_IWUSR) == 0) return Refusal::kReadOnly;
    if (!CanKeepOwner(target.info)) return Refusal::kOwner;
  }
  target.folder = FolderOf(target.path);
  return access(target.folder.c_str(), W_OK | X_OK) == 0 ? Refusal::kNone : Refusal::kFolder;
}

}  // namespace posix

Refusal CheckReplacement(const std::string& path) {
  posix::Target target;
  return posix::ExamineTarget(path, target);
}

}  // namespace platform
