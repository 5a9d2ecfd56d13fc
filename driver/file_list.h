#pragma once

#include <string>
#include <string_view>
#include <vector>

// The names a run works on in folder, in the order it works on them: every
// match of "*.ini", then of "*.sav", then of "*.pxsave", each in the
// platform's listing order, keeping only names whose extension is exactly
// the pattern's.
std::vector<std::string> ListSaveFiles(const std::string& folder);

// Whether the text after the last '.' of name is extension, ignoring ASCII
// case. A name without a '.' has no extension; ".sav" has the extension
// "sav", as the system's own wildcard "*.sav" sees it.
bool HasExtension(std::string_view name, std::string_view extension);
