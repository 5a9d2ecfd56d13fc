#pragma once

#include <string>
#include <string_view>
#include <vector>

// How the tool's arguments come out of the wide command line.
namespace platform::windows {

// One argument as CommandLineToArgvW split it, as UTF-8, with the quote
// that rule leaves at the end of a quoted path ending in its separator
// dropped.
std::string ArgumentAsGiven(std::wstring_view argument);

// The arguments of a whole command line, the program's own name left out.
std::vector<std::string> ArgumentsOf(const wchar_t* commandLine);

}  // namespace platform::windows
