#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/byte_reader.h"

// A save file is a header and a body; from version 39 on the body is
// normally zlib-compressed behind a length field. The payload is what the
// decoders see: magic, version, then the uncompressed body.

// First version whose files carry the length field and a compressed body.
inline constexpr uint32_t kFirstCompressedVersion = 39;

// The payload of a file's bytes, or an empty vector when the file holds none
// that can be decoded. Throws std::bad_alloc when the declared body length
// is more than the file could produce or than memory can hold. The file is
// taken by value: below version 39 it becomes the payload without a copy.
std::vector<uint8_t> PayloadFromFile(std::vector<uint8_t> file);

// The file image of a payload (at least 7 bytes): the compressed layout, or
// the body stored as it is when it does not compress into its own length.
std::vector<uint8_t> FileFromPayload(const std::vector<uint8_t>& payload);

// Places the payload of the file at path in reader (position 0); leaves the
// reader empty when there is none.
void ReadContainer(const std::string& path, ByteReader& reader);

// Writes the payload as a save file in place of path. A target that cannot
// be written (read-only, no temporary file possible) is left alone silently;
// a write that fails later throws and leaves the old file as it was.
void WriteContainer(const std::string& path, const std::vector<uint8_t>& payload);
