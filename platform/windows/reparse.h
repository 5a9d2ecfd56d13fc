#pragma once

#include <windows.h>

#include <cstdint>

namespace platform::windows {

// Whether an entry with these attributes and reparse tag (the tag counts
// only with FILE_ATTRIBUTE_REPARSE_POINT) stands for another name: a
// symbolic link, a junction or a mount point. Other reparse points (cloud
// placeholders, deduplicated files, AF_UNIX sockets) are entries of their
// own, whatever a filter driver does with their data.
constexpr bool IsLinkTag(uint32_t attributes, uint32_t reparseTag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         IsReparseTagNameSurrogate(reparseTag) != 0;
}

}  // namespace platform::windows
