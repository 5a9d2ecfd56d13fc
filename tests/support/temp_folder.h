#pragma once

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

// A fresh folder under the system's temporary folder, removed afterwards with
// everything in it: entries a test made read-only, hidden or unreadable too.
struct TempFolder {
  std::filesystem::path path;

  explicit TempFolder(const std::string& prefix = "saveconv-test-") {
    std::random_device random;
    path = std::filesystem::temp_directory_path() /
           (prefix + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directory(path);
  }

  ~TempFolder() {
    namespace fs = std::filesystem;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(path, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
      if (entry->is_symlink(error)) continue;
      // Also clears the read-only attribute, without which Windows refuses
      // to remove a file.
      fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(path, error);
  }

  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// The names of a folder's entries, sorted, so that a test can compare them.
inline std::vector<std::string> SortedNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}
