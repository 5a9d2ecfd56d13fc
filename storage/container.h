#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "storage/byte_reader.h"
#include "storage/byte_writer.h"
#include "storage/values.h"

// A save file is a header and a body; from version 39 on the body is
// normally zlib-compressed behind a length field. The payload is what the
// decoders see: magic, version, then the uncompressed body.

// The two values that open every payload written; the version is also the
// newest one read.
inline constexpr int16_t kSaveMagic = 5;
inline constexpr uint32_t kSaveVersion = 41;

// First version whose files carry the length field and a compressed body.
inline constexpr uint32_t kFirstCompressedVersion = 39;

// The payload's head (magic, version), and the file's head from version 39
// on (the same, then the body length).
inline constexpr size_t kPayloadHeadSize = 6;
inline constexpr size_t kFileHeadSize = 10;

// The size of the pieces in which a file is written, and in which a payload
// is best handed to WriteContainer: large enough that a write costs its
// bytes rather than its call, small enough to stay in the cache.
inline constexpr size_t kWritePieceSize = size_t{256} << 10;

// A declared body length that the file's stream could never inflate to,
// which only a damaged file gives: the decoding of the body fails where the
// body would begin, before any memory is claimed for it.
class ImpossibleBodyLength : public DecodeError {
 public:
  ImpossibleBodyLength() : DecodeError("body length beyond the file's stream", kPayloadHeadSize) {}
};

// The payload of a file's bytes, or an empty vector when the file holds none
// that can be decoded. Throws ImpossibleBodyLength when the declared body
// length is more than the file could produce, std::bad_alloc when it is more
// than memory can hold. The file is taken by value: it is released as soon
// as its body is inflated, and below version 39 it becomes the payload
// without a copy.
std::vector<uint8_t> PayloadFromFile(std::vector<uint8_t> file);

// Hands a whole payload (head and body), in order and in pieces of any size,
// to the sink; called a second time when the body has to be stored as it is,
// it must hand on the same bytes again.
using PayloadSource = std::function<void(ByteSink&)>;

// The file image of a payload (at least the 6-byte head): the body
// compressed as one compress2 call at level 8 would, or stored as it is when
// the stream does not fit into the body's own length (always so for an
// empty body). Throws std::length_error for a body of 4 GiB or more.
std::vector<uint8_t> FileFromPayload(const std::vector<uint8_t>& payload);

// The same image of the payload the source hands on, compressed as it comes,
// so that the payload is never held whole beside it. Room for the image of
// a payload of payloadSize bytes is taken at once: a large image is never
// copied while it grows, and the pages it does not reach stay untouched.
std::vector<uint8_t> ImageFromSource(const PayloadSource& source, size_t payloadSize);

// Places the payload of the file at path in reader (position 0); leaves the
// reader empty when there is none (a file of 4 GiB or more, or one cut
// short while it is read, has none). Returns the file's size, 0 when it
// has none. Throws FileError when it cannot be read.
uint64_t ReadContainer(const std::string& path, ByteReader& reader);

// Writes the payload as a save file in place of path, compressing the body
// while it comes and writing the stream as it is made: neither the payload
// nor the file image is held whole. The file is the image FileFromPayload
// gives. A target that cannot be replaced (read-only, an owner that cannot be
// kept, ...) is left alone and the refusal returned; a write that fails
// later, or a source that throws, leaves the old file as it was and throws.
// The folder that then holds the new name is not flushed: the caller
// flushes it once for all the files it writes there (FlushFolder).
struct ContainerWrite {
  platform::Refusal refusal = platform::Refusal::kNone;
  uint64_t size = 0;   // of the new file; 0 when refused
  uint32_t crc = 0;    // zlib's CRC-32 of the new file's bytes
  std::string folder;  // the folder that holds the new file; empty when refused
};
ContainerWrite WriteContainer(const std::string& path, const PayloadSource& source);
ContainerWrite WriteContainer(const std::string& path, const std::vector<uint8_t>& payload);

// Writes a ready file image (as FileFromPayload gives) in place of path,
// through the same replacement, with the same result and the same rules as
// WriteContainer: a target that cannot be replaced is left alone and the
// refusal returned, a write that fails leaves the old file and throws, and
// an urgent interrupt abandons the save before it takes its name.
ContainerWrite WriteImage(const std::string& path, std::span<const uint8_t> image);

// The size of the payload the file at path holds, from its head alone (the
// body's declared length where it is compressed): what a conversion of it
// will hold in memory. The file's size where its head says nothing; 0 when
// it cannot be read.
uint64_t PayloadSizeOf(const std::string& path);
