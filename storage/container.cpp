#include "storage/container.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/platform.h"
#include "storage/coding.h"

namespace {

constexpr size_t kHeadSize = 6;       // magic, version
constexpr size_t kFileHeadSize = 10;  // magic, version, body length
constexpr size_t kMinFileSize = 11;
constexpr uint8_t kMagicLow = 0x05;
constexpr uint8_t kMagicHigh = 0x00;
constexpr uint32_t kNewestVersion = 41;
constexpr int kCompressionLevel = 8;
constexpr size_t kVersion39Padding = 4;
// Deflate expands at most 1032:1; the slack covers tiny streams.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 65536;

// zlib counts in uLong, which is 32 bits on Windows.
uLong ZlibSize(size_t size) {
  if (size > std::numeric_limits<uLong>::max()) throw std::length_error("too large for zlib");
  return static_cast<uLong>(size);
}

}  // namespace

std::vector<uint8_t> PayloadFromFile(std::vector<uint8_t> file) {
  if (file.size() < kMinFileSize) return {};
  const uint32_t version = DecodeFixed32(file.data() + 2);
  if (version < kFirstCompressedVersion) return file;  // the file is its payload

  // Anything the loader will refuse anyway (a text file, a newer save) needs
  // only its head for the loader's message, and is never inflated: text at
  // offset 6 would otherwise claim gigabytes.
  if (file[0] != kMagicLow || file[1] != kMagicHigh || version > kNewestVersion) {
    return {file.begin(), file.begin() + kHeadSize};
  }

  const uint32_t declared = DecodeFixed32(file.data() + 6);
  if (declared == 0) {
    // The body follows the length field; dropping the field leaves the payload.
    file.erase(file.begin() + kHeadSize, file.begin() + kFileHeadSize);
    return file;
  }

  const size_t streamSize = file.size() - kFileHeadSize;
  if (declared > kMaxInflateRatio * streamSize + kInflateSlack) throw std::bad_alloc();
  const size_t padding = version == kFirstCompressedVersion ? kVersion39Padding : 0;
  // Zero-filled: a stream that ends early leaves the rest of the body 0.
  std::vector<uint8_t> payload(kHeadSize + size_t{declared} + padding);
  std::copy_n(file.begin(), kHeadSize, payload.begin());
  uLongf produced = declared;
  const int result = uncompress(payload.data() + kHeadSize, &produced, file.data() + kFileHeadSize,
                                ZlibSize(streamSize));
  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  // A stream that fills the declared length before its end keeps that
  // length (old version-39 files rely on it); a damaged or cut-off stream
  // gives nothing rather than a body of zeros.
  if (result == Z_BUF_ERROR && produced == declared) return payload;
  if (result != Z_OK) return {};
  return payload;
}

namespace {

// Room that is not filled in advance: pages that compression does not reach
// are never touched, so the image costs its compressed size.
struct FileImage {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
};

FileImage MakeImage(const std::vector<uint8_t>& payload) {
  if (payload.size() <= kHeadSize) throw std::invalid_argument("payload without a body");
  const size_t bodySize = payload.size() - kHeadSize;
  if (bodySize > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("body too long for its length field");
  }
  const uint8_t* body = payload.data() + kHeadSize;

  FileImage image{std::unique_ptr<uint8_t[]>(new uint8_t[kFileHeadSize + bodySize])};
  std::copy_n(payload.begin(), kHeadSize, image.bytes.get());
  uLongf compressedSize = ZlibSize(bodySize);
  if (compress2(image.bytes.get() + kFileHeadSize, &compressedSize, body, ZlibSize(bodySize),
                kCompressionLevel) == Z_OK) {
    EncodeFixed32(image.bytes.get() + kHeadSize, static_cast<uint32_t>(bodySize));
    image.size = kFileHeadSize + compressedSize;
  } else {
    // The stream would be longer than the body: store the body as it is.
    EncodeFixed32(image.bytes.get() + kHeadSize, 0);
    std::copy_n(body, bodySize, image.bytes.get() + kFileHeadSize);
    image.size = kFileHeadSize + bodySize;
  }
  return image;
}

}  // namespace

std::vector<uint8_t> FileFromPayload(const std::vector<uint8_t>& payload) {
  const FileImage image = MakeImage(payload);
  return {image.bytes.get(), image.bytes.get() + image.size};
}

void ReadContainer(const std::string& path, ByteReader& reader) {
  std::optional<std::vector<uint8_t>> file = platform::ReadWholeFile(path);
  reader.Assign(file ? PayloadFromFile(std::move(*file)) : std::vector<uint8_t>{});
}

void WriteContainer(const std::string& path, const std::vector<uint8_t>& payload) {
  const FileImage image = MakeImage(payload);
  // A target that cannot be written (read-only) is left alone, unreported.
  if (!platform::ReplaceFile(path, {image.bytes.get(), image.size})) return;
}
