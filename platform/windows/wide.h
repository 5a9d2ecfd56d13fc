#pragma once

#include <string>
#include <string_view>

// Names and paths are UTF-8 inside the tool and UTF-16 at the system's
// calls. The file system accepts any sequence of 16-bit units, unpaired
// surrogates included, so the UTF-8 side carries those too (encoded like any
// other code point below 0x10000) and every name listed can be opened again.
namespace platform::windows {

// UTF-8 (surrogates allowed) to UTF-16; a byte that starts no valid sequence
// becomes U+FFFD.
std::wstring Widen(std::string_view utf8);

// UTF-16 to UTF-8, an unpaired surrogate kept as its own three bytes.
std::string Narrow(std::wstring_view wide);

// The path as the wide calls take it: as given while it is short, absolute
// with the "\\?\" prefix once it nears MAX_PATH, which lifts the limit.
std::wstring SystemPath(std::string_view path);

// The same path made absolute, with the prefix when it is long.
std::wstring FullSystemPath(std::string_view path);

// Code page 932 bytes as UTF-16.
std::wstring WideFromCp932(std::string_view bytes);

// A UTF-8 name as code page 932 bytes: each character that code page does
// not hold exactly becomes "?" (no look-alike substitute).
std::string Cp932FromUtf8(std::string_view utf8);

}  // namespace platform::windows
