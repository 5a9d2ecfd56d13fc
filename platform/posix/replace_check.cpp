#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/platform.h"

namespace platform {

// The same tests as FileReplacement::Begin, with access() in place of the
// temporary file it would make.
bool CanReplace(const std::string& path) {
  std::string target = path;
  if (char* real = realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  } else {
    struct stat info;
    if (errno != ENOENT || lstat(path.c_str(), &info) == 0) return false;  // a dangling link
  }
  struct stat info;
  if (stat(target.c_str(), &info) == 0 &&
      (!S_ISREG(info.st_mode) || (info.st_mode & S_IWUSR) == 0)) {
    return false;
  }
  const size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace platform
