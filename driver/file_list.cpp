#include "driver/file_list.h"

#include <algorithm>
#include <utility>

#include "platform/platform.h"

namespace {

constexpr std::string_view kExtensions[] = {"ini", "sav", "pxsave"};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool HasExtension(std::string_view name, std::string_view extension) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view own = name.substr(dot + 1);
  return std::ranges::equal(own, extension, {}, LowerAscii, LowerAscii);
}

// The Windows wildcard also matches a name's short form, so "*.sav" lists
// "x.savedata" and "y.sav~" too; every build filters the same way here.
std::vector<std::string> ListSaveFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string_view extension : kExtensions) {
    for (std::string& name : platform::ListMatches(folder, "*." + std::string(extension))) {
      if (HasExtension(name, extension)) names.push_back(std::move(name));
    }
  }
  return names;
}
