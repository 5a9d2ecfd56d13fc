#include "platform/windows/wide.h"

#include <windows.h>

#include <cstdint>

#include "platform/utf8.h"
#include "platform/windows/sizes.h"

namespace platform::windows {
namespace {

// Characters of the path beyond which the plain form fails for some calls
// (CreateDirectoryW leaves room for an 8.3 name within MAX_PATH).
constexpr size_t kShortPathLimit = MAX_PATH - 12;

// The code point of the sequence at utf8[i], its length in used; U+FFFD and
// one byte when no valid sequence starts there.
char32_t Decode(std::string_view utf8, size_t i, size_t& used) {
  const Utf8Char c = FirstUtf8Char(utf8.substr(i), Surrogates::kAllowed);
  used = c.length == 0 ? 1 : c.length;
  return c.length == 0 ? char32_t{0xFFFD} : c.code;
}

void Append(std::wstring& wide, char32_t c) {
  if (c < 0x10000) {
    wide += static_cast<wchar_t>(c);
  } else {
    c -= 0x10000;
    wide += static_cast<wchar_t>(0xD800 + (c >> 10));
    wide += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
  }
}

}  // namespace

std::wstring Widen(std::string_view utf8) {
  std::wstring wide;
  wide.reserve(utf8.size());
  for (size_t i = 0, used = 0; i < utf8.size(); i += used) Append(wide, Decode(utf8, i, used));
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  std::string utf8;
  utf8.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t c = static_cast<uint16_t>(wide[i]);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size()) {
      const char32_t trail = static_cast<uint16_t>(wide[i + 1]);
      if (trail >= 0xDC00 && trail < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (trail - 0xDC00);
        ++i;
      }
    }
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (c >> 18));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

namespace {

// The absolute form of a path; empty when the system cannot make one.
std::wstring Full(const std::wstring& wide) {
  std::wstring full(GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr), L'\0');
  const DWORD n = full.empty() ? 0
                               : GetFullPathNameW(wide.c_str(), CheckedDword(full.size()),
                                                  full.data(), nullptr);
  if (n == 0 || n >= full.size()) return {};
  full.resize(n);
  return full;
}

std::wstring Prefixed(const std::wstring& full) {
  if (full.size() < kShortPathLimit || full.starts_with(L"\\\\.\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace

std::wstring SystemPath(std::string_view path) {
  std::wstring wide = Widen(path);
  if (wide.starts_with(L"\\\\?\\")) return wide;
  // The full form decides: a short relative path may be long once the
  // working folder is put in front of it.
  const std::wstring full = Full(wide);
  return full.size() < kShortPathLimit ? wide : Prefixed(full);
}

std::wstring FullSystemPath(std::string_view path) {
  std::wstring wide = Widen(path);
  if (wide.starts_with(L"\\\\?\\")) return wide;
  const std::wstring full = Full(wide);
  return full.empty() ? wide : Prefixed(full);
}

std::wstring WideFromCp932(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = CheckedInt(bytes.size());
  const int needed = MultiByteToWideChar(932, 0, bytes.data(), size, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  const int n = MultiByteToWideChar(932, 0, bytes.data(), size, wide.data(), needed);
  wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return wide;
}

std::string Cp932FromUtf8(std::string_view utf8) {
  std::string bytes;
  bytes.reserve(utf8.size());
  for (size_t i = 0, used = 0; i < utf8.size(); i += used) {
    const char32_t c = Decode(utf8, i, used);
    if (c < 0x80) {
      bytes += static_cast<char>(c);
      continue;
    }
    // One character at a time, and only when it comes back as itself: the
    // system would otherwise give a look-alike ("e" for "é") or one "?" per
    // half of a surrogate pair.
    std::wstring wide;
    Append(wide, c);
    char out[8];
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(),
                                      CheckedInt(wide.size()), out, sizeof out, nullptr, &lossy);
    if (c != 0xFFFD && n > 0 && !lossy && WideFromCp932({out, size_t(n)}) == wide) {
      bytes.append(out, static_cast<size_t>(n));
    } else {
      bytes += '?';
    }
  }
  return bytes;
}

}  // namespace platform::windows
