/*
 * Joins and compares names purely as text, never asking the file system; the extension test and
 * the case-blind name test share one ASCII comparison.
 */
#include <algorithm>

#include "platform/platform.h"

namespace platform {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // Windows takes '/' as well, so "C:/saves/" gets no second separator there.
  if (!path.empty() && path.back() != kPathSeparator && path.back() != '/') path += kPathSeparator;
  path += name;
  return path;
}

bool HasExtension(std::string_view name, std::string_view extension) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  // "a.b.sav" compares "sav"; "name." compares an empty text.
  return EqualIgnoringAsciiCase(name.substr(dot + 1), extension);
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, LowerAscii, LowerAscii);
}

bool SameFileName(std::string_view a, std::string_view b) {
  return kNamesIgnoreCase ? EqualIgnoringAsciiCase(a, b) : a == b;
}

}  // namespace platform
