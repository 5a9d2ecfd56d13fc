#include "storage/container.h"

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>

#include "platform/platform.h"
#include "storage/coding.h"
#include "storage/crc32.h"

namespace {

constexpr size_t kMinFileSize = 11;
constexpr uint8_t kMagicLow = static_cast<uint16_t>(kSaveMagic) & 0xFF;
constexpr uint8_t kMagicHigh = static_cast<uint16_t>(kSaveMagic) >> 8;
constexpr size_t kVersion39Padding = 4;
// A deflate stream inflates to at most 1032 times its own size; the slack
// covers tiny streams.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 65536;

// The pieces in which a file's stream is read and inflated.
constexpr size_t kReadPieceSize = size_t{256} << 10;

// What one compress2 call at level 8 uses: deflateInit's window and memory
// level, the default strategy.
constexpr int kCompressionLevel = 8;
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

// What a file's head (its first kFileHeadSize bytes) says its payload is.
enum class Layout {
  kNone,      // too short to hold one
  kWhole,     // below version 39: the file is its payload
  kHeadOnly,  // refused by the loader anyway (a text file, a newer save)
  kStored,    // a length of 0: the body follows the length field as it is
  kDeflated,  // the body is a stream that inflates to the declared length
};

struct FilePlan {
  Layout layout = Layout::kNone;
  uint32_t declared = 0;  // kDeflated: the body's length
  size_t padding = 0;     // kDeflated: zeros behind the body
};

// Throws ImpossibleBodyLength for a declared length that the file's stream
// could never inflate to.
FilePlan PlanOf(const uint8_t* head, uint64_t fileSize) {
  if (fileSize < kMinFileSize) return {};
  const uint32_t version = DecodeFixed32(head + 2);
  if (version < kFirstCompressedVersion) return {Layout::kWhole};
  // Anything the loader will refuse anyway needs only its head for the
  // loader's message, and is never inflated: text at offset 6 would
  // otherwise claim gigabytes.
  if (head[0] != kMagicLow || head[1] != kMagicHigh || version > kSaveVersion) {
    return {Layout::kHeadOnly};
  }
  const uint32_t declared = DecodeFixed32(head + kPayloadHeadSize);
  if (declared == 0) return {Layout::kStored};
  if (declared > kMaxInflateRatio * (fileSize - kFileHeadSize) + kInflateSlack) {
    throw ImpossibleBodyLength();
  }
  return {Layout::kDeflated, declared, version == kFirstCompressedVersion ? kVersion39Padding : 0};
}

// The payload a deflated body makes: its head, then room for the body
// and padding, zero-filled: a stream that ends early leaves the rest 0.
std::vector<uint8_t> PayloadRoom(const uint8_t* head, const FilePlan& plan) {
  std::vector<uint8_t> payload(kPayloadHeadSize + size_t{plan.declared} + plan.padding);
  std::copy_n(head, kPayloadHeadSize, payload.begin());
  return payload;
}

// The next piece of a stream; empty at its end.
using StreamPiece = std::function<std::span<const uint8_t>()>;

// Inflates the stream into body as one uncompress call over the whole
// stream would. A stream that fills the body before its end keeps it (old
// version-39 files rely on that); false when it is damaged or cut off.
bool Inflate(const StreamPiece& next, std::span<uint8_t> body) {
  z_stream stream{};
  const int init = inflateInit(&stream);
  if (init == Z_MEM_ERROR) throw std::bad_alloc();
  if (init != Z_OK) throw std::runtime_error("inflateInit failed");
  std::span<uint8_t> left = body;
  std::span<const uint8_t> piece;
  int result = Z_OK;
  while (result == Z_OK) {
    // zlib's counts are 32 bits wide.
    if (stream.avail_out == 0 && !left.empty()) {
      const size_t n = std::min<size_t>(left.size(), std::numeric_limits<uInt>::max());
      stream.next_out = left.data();
      stream.avail_out = static_cast<uInt>(n);
      left = left.subspan(n);
    }
    if (stream.avail_in == 0) {
      if (piece.empty()) piece = next();
      const size_t n = std::min<size_t>(piece.size(), std::numeric_limits<uInt>::max());
      stream.next_in = const_cast<Bytef*>(piece.data());
      stream.avail_in = static_cast<uInt>(n);
      piece = piece.subspan(n);
    }
    result = inflate(&stream, Z_NO_FLUSH);
  }
  const bool full = left.empty() && stream.avail_out == 0;
  inflateEnd(&stream);
  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  return result == Z_STREAM_END || (result == Z_BUF_ERROR && full);
}

}  // namespace

std::vector<uint8_t> PayloadFromFile(std::vector<uint8_t> file) {
  const FilePlan plan = PlanOf(file.data(), file.size());
  switch (plan.layout) {
    case Layout::kNone:
      return {};
    case Layout::kWhole:
      return file;
    case Layout::kHeadOnly:
      return {file.begin(), file.begin() + kPayloadHeadSize};
    case Layout::kStored:
      // Dropping the length field leaves the payload.
      file.erase(file.begin() + kPayloadHeadSize, file.begin() + kFileHeadSize);
      return file;
    case Layout::kDeflated:
      break;
  }
  std::vector<uint8_t> payload = PayloadRoom(file.data(), plan);
  bool given = false;
  const bool inflated = Inflate(
      [&]() -> std::span<const uint8_t> {
        if (std::exchange(given, true)) return {};
        return std::span(file).subspan(kFileHeadSize);
      },
      std::span(payload).subspan(kPayloadHeadSize, plan.declared));
  if (!inflated) return {};
  return payload;
}

namespace {

// Where a file image goes, piece by piece.
class ImageOut {
 public:
  virtual void Write(std::span<const uint8_t> bytes) = 0;
  // Overwrites bytes written before.
  virtual void WriteAt(size_t offset, std::span<const uint8_t> bytes) = 0;

 protected:
  ~ImageOut() = default;
};

class MemoryOut final : public ImageOut {
 public:
  void Write(std::span<const uint8_t> bytes) override {
    image.insert(image.end(), bytes.begin(), bytes.end());
  }
  void WriteAt(size_t offset, std::span<const uint8_t> bytes) override {
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<ptrdiff_t>(offset));
  }
  std::vector<uint8_t> image;
};

// Keeps the CRC-32 of the file as it goes: the head apart, since its
// length field is filled in last, the rest in pieces short enough for
// zlib's combine, whose length is a long (32 bits on Windows).
class ReplacementOut final : public ImageOut {
 public:
  explicit ReplacementOut(platform::FileReplacement& file) : file_(file) {}
  void Write(std::span<const uint8_t> bytes) override {
    file_.Write(bytes);
    while (!bytes.empty() && size < kFileHeadSize) {
      head_[size++] = bytes.front();
      bytes = bytes.subspan(1);
    }
    size += bytes.size();
    while (!bytes.empty()) {
      if (pieces_.empty() || pieces_.back().size == kPieceLimit) pieces_.push_back({});
      Piece& piece = pieces_.back();
      const size_t n =
          std::min<size_t>(bytes.size(), static_cast<size_t>(kPieceLimit - piece.size));
      piece.crc = Crc32(piece.crc, bytes.first(n));
      piece.size += static_cast<long>(n);
      bytes = bytes.subspan(n);
    }
  }
  void WriteAt(size_t offset, std::span<const uint8_t> bytes) override {
    file_.WriteAt(offset, bytes);
    for (size_t i = 0; i < bytes.size() && offset + i < kFileHeadSize; ++i) {
      head_[offset + i] = bytes[i];
    }
  }
  uint32_t Crc() const {
    uLong crc = crc32_z(0, head_, std::min<uint64_t>(size, kFileHeadSize));
    for (const Piece& piece : pieces_) crc = crc32_combine(crc, piece.crc, piece.size);
    return static_cast<uint32_t>(crc);
  }
  uint64_t size = 0;

 private:
  static constexpr long kPieceLimit = long{1} << 30;
  struct Piece {
    uint32_t crc = 0;
    long size = 0;
  };
  platform::FileReplacement& file_;
  uint8_t head_[kFileHeadSize] = {};
  std::vector<Piece> pieces_;
};

// Splits a payload as it comes into its head and its body.
class PayloadSplitter : public ByteSink {
 public:
  void Take(std::span<const uint8_t> bytes) override {
    if (headSize_ < kPayloadHeadSize) {
      const size_t n = std::min(kPayloadHeadSize - headSize_, bytes.size());
      std::copy_n(bytes.begin(), n, head_ + headSize_);
      headSize_ += n;
      bytes = bytes.subspan(n);
      if (headSize_ == kPayloadHeadSize) Head(head_);
    }
    if (bytes.empty()) return;
    bodySize_ += bytes.size();
    if (bodySize_ > std::numeric_limits<uint32_t>::max()) {
      throw std::length_error("body too long for its length field");
    }
    Body(bytes);
  }

 protected:
  ~PayloadSplitter() = default;
  virtual void Head(std::span<const uint8_t, kPayloadHeadSize> head) = 0;
  virtual void Body(std::span<const uint8_t> bytes) = 0;

  // The payload has ended; throws when it was too short for its head.
  void End() const {
    if (headSize_ < kPayloadHeadSize) throw std::invalid_argument("payload without a head");
  }
  uint32_t BodySize() const { return static_cast<uint32_t>(bodySize_); }

 private:
  uint8_t head_[kPayloadHeadSize] = {};
  size_t headSize_ = 0;
  uint64_t bodySize_ = 0;
};

// The file head: the payload's head and a body length.
void WriteFileHead(ImageOut& out, std::span<const uint8_t, kPayloadHeadSize> head,
                   uint32_t bodyLength) {
  uint8_t fileHead[kFileHeadSize];
  std::copy(head.begin(), head.end(), fileHead);
  EncodeFixed32(fileHead + kPayloadHeadSize, bodyLength);
  out.Write(fileHead);
}

// Deflates the body as it comes, as one compress2 call over the whole body
// would, and writes the stream out in pieces behind the file head. Deflate's
// output does not depend on how its input is split.
class Deflater final : public PayloadSplitter {
 public:
  explicit Deflater(ImageOut& out) : out_(out), buffer_(kWritePieceSize) {
    const int result = deflateInit2(&stream_, kCompressionLevel, Z_DEFLATED, kWindowBits,
                                    kMemoryLevel, Z_DEFAULT_STRATEGY);
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result != Z_OK) throw std::runtime_error("deflateInit2 failed");
    Rewind();
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Ends the stream. True with the body length in its field when the
  // stream fits into the body's length, as compress2 into that capacity
  // would; false when the body is to be stored as it is instead.
  bool Finish() {
    End();
    Run(Z_FINISH);
    WriteOut();
    if (written_ > BodySize()) return false;
    uint8_t length[4];
    EncodeFixed32(length, BodySize());
    out_.WriteAt(kPayloadHeadSize, length);
    return true;
  }

 private:
  // The length field is written once the body's length is known.
  void Head(std::span<const uint8_t, kPayloadHeadSize> head) override {
    WriteFileHead(out_, head, 0);
  }

  void Body(std::span<const uint8_t> bytes) override {
    while (!bytes.empty()) {
      // avail_in is 32 bits wide.
      const size_t n = std::min<size_t>(bytes.size(), size_t{1} << 30);
      stream_.next_in = const_cast<Bytef*>(bytes.data());
      stream_.avail_in = static_cast<uInt>(n);
      Run(Z_NO_FLUSH);
      bytes = bytes.subspan(n);
    }
  }

  void Run(int flush) {
    for (;;) {
      if (stream_.avail_out == 0) WriteOut();
      const int result = deflate(&stream_, flush);
      if (result == Z_STREAM_END) return;
      if (result != Z_OK && result != Z_BUF_ERROR) throw std::runtime_error("deflate failed");
      if (flush == Z_NO_FLUSH && stream_.avail_in == 0) return;
    }
  }

  // Writes what the buffer holds and starts it afresh.
  void WriteOut() {
    const size_t n = buffer_.size() - stream_.avail_out;
    if (n > 0) out_.Write({buffer_.data(), n});
    written_ += n;
    Rewind();
  }

  void Rewind() {
    stream_.next_out = buffer_.data();
    stream_.avail_out = static_cast<uInt>(buffer_.size());
  }

  ImageOut& out_;
  z_stream stream_{};
  std::vector<uint8_t> buffer_;
  uint64_t written_ = 0;  // stream bytes; zlib's own count is 32 bits on Windows
};

// Writes the body as it comes, as it is, behind a length field of 0.
class Storer final : public PayloadSplitter {
 public:
  explicit Storer(ImageOut& out) : out_(out) {}
  void Finish() const { End(); }

 private:
  void Head(std::span<const uint8_t, kPayloadHeadSize> head) override {
    WriteFileHead(out_, head, 0);
  }
  void Body(std::span<const uint8_t> bytes) override { out_.Write(bytes); }

  ImageOut& out_;
};

}  // namespace

std::vector<uint8_t> FileFromPayload(const std::vector<uint8_t>& payload) {
  MemoryOut out;
  // Room for the largest image; pages the image does not reach stay untouched.
  out.image.reserve(payload.size() + kFileHeadSize - kPayloadHeadSize);
  {
    Deflater deflater(out);
    deflater.Take(payload);
    if (deflater.Finish()) return std::move(out.image);
  }
  out.image.clear();
  Storer storer(out);
  storer.Take(payload);
  storer.Finish();
  return std::move(out.image);
}

std::vector<uint8_t> ImageFromSource(const PayloadSource& source, size_t payloadSize) {
  // The largest image of the payload: its body stored as it is.
  const size_t room = payloadSize + (kFileHeadSize - kPayloadHeadSize);
  {
    MemoryOut out;
    out.image.reserve(room);
    Deflater deflater(out);
    source(deflater);
    if (deflater.Finish()) return std::move(out.image);
  }
  // The stream does not fit into the body's length: the body as it is.
  MemoryOut out;
  out.image.reserve(room);
  Storer storer(out);
  source(storer);
  storer.Finish();
  return std::move(out.image);
}

namespace {

// The payload of the file being read, read as its head says: the file is
// never held whole beside its payload. Empty when the file is too large
// (its size fields are 32 bits) or ends before its size (cut set).
std::vector<uint8_t> ReadPayload(platform::FileReader& file, bool& cut) {
  if (file.size() > UINT32_MAX) return {};
  uint8_t head[kFileHeadSize] = {};
  const size_t headSize = file.Read(head);
  cut = headSize < std::min<uint64_t>(file.size(), kFileHeadSize);
  const FilePlan plan = PlanOf(head, headSize == kFileHeadSize ? file.size() : 0);
  // The payload's head is in place; the rest of the file goes behind it.
  const auto readRest = [&](std::vector<uint8_t> payload, size_t at) {
    file.Read(std::span(payload).subspan(at));
    cut = !file.whole();
    if (cut) return std::vector<uint8_t>{};
    return payload;
  };
  switch (plan.layout) {
    case Layout::kNone:
      return {};
    case Layout::kWhole: {
      std::vector<uint8_t> payload(static_cast<size_t>(file.size()));
      std::copy_n(head, kFileHeadSize, payload.begin());
      return readRest(std::move(payload), kFileHeadSize);
    }
    case Layout::kHeadOnly:
      return {head, head + kPayloadHeadSize};
    case Layout::kStored: {
      std::vector<uint8_t> payload(static_cast<size_t>(file.size()) -
                                   (kFileHeadSize - kPayloadHeadSize));
      std::copy_n(head, kPayloadHeadSize, payload.begin());
      return readRest(std::move(payload), kPayloadHeadSize);
    }
    case Layout::kDeflated:
      break;
  }
  std::vector<uint8_t> payload = PayloadRoom(head, plan);
  std::vector<uint8_t> buffer(kReadPieceSize);
  const bool inflated = Inflate(
      [&]() -> std::span<const uint8_t> { return std::span(buffer).first(file.Read(buffer)); },
      std::span(payload).subspan(kPayloadHeadSize, plan.declared));
  if (!inflated) return {};
  // What follows the stream is read only to learn that the file is whole:
  // one cut short while it is read has no payload.
  while (file.Read(buffer) == buffer.size()) {
  }
  cut = !file.whole();
  if (cut) return {};
  return payload;
}

}  // namespace

uint64_t ReadContainer(const std::string& path, ByteReader& reader) {
  platform::FileReader file(path);
  bool cut = false;
  reader.Assign(ReadPayload(file, cut));
  return cut || file.size() > UINT32_MAX ? 0 : file.size();
}

namespace {

// The new file takes its name; its folder is the caller's to flush, once
// for every file it writes there.
ContainerWrite Committed(platform::FileReplacement& file, uint64_t size, uint32_t crc) {
  // With seconds left, a half-done save goes rather than the process ending
  // between its rename and its folder's flush.
  if (platform::InterruptIsUrgent()) throw platform::Abandoned();
  std::string folder = file.Commit(platform::FolderFlush::kNo);
  return {platform::Refusal::kNone, size, crc, std::move(folder)};
}

}  // namespace

ContainerWrite WriteContainer(const std::string& path, const PayloadSource& source) {
  {
    platform::FileReplacement file;
    // A target that cannot be replaced is left alone; the caller says why.
    if (const platform::Refusal refusal = file.Begin(path); refusal != platform::Refusal::kNone) {
      return {refusal, 0, 0, {}};
    }
    ReplacementOut out(file);
    Deflater deflater(out);
    source(deflater);
    if (deflater.Finish()) return Committed(file, out.size, out.Crc());
  }
  // The stream does not fit into the body's length: the temporary file is
  // gone, and a new one takes the body as it is.
  platform::FileReplacement file;
  if (const platform::Refusal refusal = file.Begin(path); refusal != platform::Refusal::kNone) {
    return {refusal, 0, 0, {}};
  }
  ReplacementOut out(file);
  Storer storer(out);
  source(storer);
  storer.Finish();
  return Committed(file, out.size, out.Crc());
}

ContainerWrite WriteContainer(const std::string& path, const std::vector<uint8_t>& payload) {
  return WriteContainer(path, [&payload](ByteSink& sink) { sink.Take(payload); });
}

ContainerWrite WriteImage(const std::string& path, std::span<const uint8_t> image) {
  platform::FileReplacement file;
  if (const platform::Refusal refusal = file.Begin(path); refusal != platform::Refusal::kNone) {
    return {refusal, 0, 0, {}};
  }
  // In the pieces the streaming write makes, each seen by the CRC while it
  // is still in the cache.
  uint32_t crc = 0;
  for (std::span<const uint8_t> rest = image; !rest.empty();) {
    const std::span<const uint8_t> piece = rest.first(std::min(rest.size(), kWritePieceSize));
    file.Write(piece);
    crc = Crc32(crc, piece);
    rest = rest.subspan(piece.size());
  }
  return Committed(file, image.size(), crc);
}

uint64_t PayloadSizeOf(const std::string& path) {
  try {
    platform::FileReader file(path);
    uint8_t head[kFileHeadSize] = {};
    if (file.Read(head) < kFileHeadSize) return file.size();
    const FilePlan plan = PlanOf(head, file.size());
    return plan.layout == Layout::kDeflated ? kPayloadHeadSize + uint64_t{plan.declared}
                                            : file.size();
  } catch (const platform::FileError&) {
    return 0;
  }
}
