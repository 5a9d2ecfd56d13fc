#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::windows {

// The VirtualStore folder that stands in for folder, as VirtualStoreFolderOf
// finds it, with the roots it redirects (Program Files, ...) and the user's
// local application data folder given: localAppData\VirtualStore\ and
// folder's path after its drive, ending with the separator, when folder is
// one of roots or lies under one; else nothing. Either separator is taken,
// names are compared ignoring ASCII case; an empty root, or a drive's own
// root, redirects nothing.
std::optional<std::string> VirtualStoreCounterpart(std::string_view folder,
                                                   std::span<const std::string> roots,
                                                   std::string_view localAppData);

}  // namespace platform::windows
