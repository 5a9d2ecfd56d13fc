#include "storage/container.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <optional>
#include <span>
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

// The file image of a payload that arrives in pieces: the head copied, the
// body deflated as it comes (or, when compress is false, stored), so that a
// payload is never held whole next to its image.
class ImageBuilder {
 public:
  ImageBuilder(size_t payloadSizeHint, bool compress) : compress_(compress) {
    if (compress_) {
      const int result = deflateInit(&stream_, kCompressionLevel);
      if (result == Z_MEM_ERROR) throw std::bad_alloc();
      if (result != Z_OK) throw std::runtime_error("deflateInit failed");
    }
    // Room that is not written is never touched, so the hint costs nothing
    // but address space; a compressed body is at most the body.
    image_.reserve(kFileHeadSize + payloadSizeHint + kOutStep);
    image_.resize(kFileHeadSize);
  }
  ~ImageBuilder() {
    if (compress_) deflateEnd(&stream_);
  }
  ImageBuilder(const ImageBuilder&) = delete;
  ImageBuilder& operator=(const ImageBuilder&) = delete;

  void Append(std::span<const uint8_t> bytes) {
    const size_t head = std::min(bytes.size(), kHeadSize - headSeen_);
    std::copy_n(bytes.begin(), head, image_.begin() + headSeen_);
    headSeen_ += head;
    bytes = bytes.subspan(head);
    bodySize_ += bytes.size();
    if (bodySize_ > std::numeric_limits<uint32_t>::max()) {
      throw std::length_error("body too long for its length field");
    }
    if (!compress_) {
      image_.insert(image_.end(), bytes.begin(), bytes.end());
    } else if (!bytes.empty()) {
      Deflate(bytes, Z_NO_FLUSH);
    }
  }

  // The image, or nothing when the body does not compress into its own
  // length: such a body is stored as it is.
  std::optional<std::vector<uint8_t>> Finish() {
    if (bodySize_ == 0) throw std::invalid_argument("payload without a body");
    if (!compress_) {
      EncodeFixed32(image_.data() + kHeadSize, 0);
      return std::move(image_);
    }
    Deflate({}, Z_FINISH);
    if (image_.size() - kFileHeadSize > bodySize_) return std::nullopt;
    EncodeFixed32(image_.data() + kHeadSize, static_cast<uint32_t>(bodySize_));
    return std::move(image_);
  }

 private:
  static constexpr size_t kOutStep = 64 << 10;
  static constexpr size_t kMaxInPiece = 1 << 30;  // zlib counts in 32-bit uInt

  // Feeds bytes to the stream, its output straight into the image.
  void Deflate(std::span<const uint8_t> bytes, int flush) {
    do {
      const size_t piece = std::min(bytes.size(), kMaxInPiece);
      stream_.next_in = const_cast<Bytef*>(bytes.data());
      stream_.avail_in = static_cast<uInt>(piece);
      bytes = bytes.subspan(piece);
      const int pieceFlush = bytes.empty() ? flush : Z_NO_FLUSH;
      do {
        const size_t used = image_.size();
        image_.resize(used + kOutStep);
        stream_.next_out = image_.data() + used;
        stream_.avail_out = static_cast<uInt>(kOutStep);
        const int result = deflate(&stream_, pieceFlush);
        image_.resize(used + kOutStep - stream_.avail_out);
        if (result == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
      } while (stream_.avail_out == 0);
    } while (!bytes.empty());
  }

  bool compress_;
  z_stream stream_{};
  std::vector<uint8_t> image_;
  size_t headSeen_ = 0;
  uint64_t bodySize_ = 0;
};

// Pieces of the encoding handed to the compressor at a time.
constexpr size_t kEncodeChunk = 256 << 10;

}  // namespace

std::vector<uint8_t> FileFromPayload(const std::vector<uint8_t>& payload) {
  if (payload.size() <= kHeadSize) throw std::invalid_argument("payload without a body");
  for (bool compress : {true, false}) {
    ImageBuilder builder(payload.size(), compress);
    builder.Append(payload);
    if (std::optional<std::vector<uint8_t>> image = builder.Finish()) return std::move(*image);
  }
  throw std::logic_error("a stored image is always made");
}

void ReadContainer(const std::string& path, ByteReader& reader) {
  std::optional<std::vector<uint8_t>> file = platform::ReadWholeFile(path);
  reader.Assign(file ? PayloadFromFile(std::move(*file)) : std::vector<uint8_t>{});
}

void WriteContainer(const std::string& path, const std::vector<uint8_t>& payload) {
  // false: the target cannot be written (read-only); it is left alone unreported.
  platform::ReplaceFile(path, FileFromPayload(payload));
}

void WriteContainer(const std::string& path, const PayloadEncoder& encode, size_t payloadSizeHint) {
  for (bool compress : {true, false}) {
    // A body that does not compress is encoded once more, to be stored:
    // rare enough not to keep the payload for it.
    std::optional<std::vector<uint8_t>> image;
    {
      ImageBuilder builder(payloadSizeHint, compress);
      ByteWriter writer([&](std::span<const uint8_t> piece) { builder.Append(piece); },
                        kEncodeChunk);
      encode(writer);
      writer.Flush();
      image = builder.Finish();
    }
    if (image) {
      platform::ReplaceFile(path, *image);
      return;
    }
  }
  throw std::logic_error("a stored image is always made");
}
