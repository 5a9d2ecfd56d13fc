#pragma once

#include <string>
#include <vector>

// The names a run works on in folder, in the order it works on them: every
// name with the extension "ini", then "sav", then "pxsave", each in the
// platform's listing order.
std::vector<std::string> ListSaveFiles(const std::string& folder);
