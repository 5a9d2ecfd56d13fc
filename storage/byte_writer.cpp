#include "storage/byte_writer.h"

#include <algorithm>
#include <cstring>

#include "storage/coding.h"

ByteWriter::ByteWriter(ByteSink& sink, size_t pieceSize) : sink_(&sink), pieceSize_(pieceSize) {
  bytes_.reserve(pieceSize);
}

void ByteWriter::WriteI16(int16_t value) {
  uint16_t bits = static_cast<uint16_t>(value);
  bytes_.push_back(static_cast<uint8_t>(bits));
  bytes_.push_back(static_cast<uint8_t>(bits >> 8));
  Wrote();
}

void ByteWriter::WriteU32(uint32_t value) {
  uint8_t le[4];
  EncodeFixed32(le, value);
  bytes_.insert(bytes_.end(), le, le + 4);
  Wrote();
}

void ByteWriter::WriteF32(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  WriteU32(bits);
}

void ByteWriter::WriteValue64(const Value64& value) {
  WriteU32(value.first);
  WriteU32(value.second);
}

void ByteWriter::WriteBlock16(const Block16& value) {
  WriteU32(value.w0);
  WriteU32(value.w1);
  WriteU32(value.w2);
  WriteU32(value.w3);
}

void ByteWriter::WriteString(std::string_view text) {
  WriteBytes(text);
  WriteU8(0);
}

void ByteWriter::WriteBytes(std::string_view bytes) {
  if (bytes.size() >= pieceSize_) {
    // A long block goes to the sink as it is, not through the buffer.
    Flush();
    sink_->Take({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    return;
  }
  // As bytes, so that the copy is one block move rather than a loop that
  // converts each char.
  const auto* first = reinterpret_cast<const uint8_t*>(bytes.data());
  bytes_.insert(bytes_.end(), first, first + bytes.size());
  Wrote();
}

void ByteWriter::WriteU32s(std::span<const uint32_t> values) {
  // In slices of at most a piece, so that the buffer never outgrows one.
  const size_t slice = sink_ ? std::max<size_t>(pieceSize_ / 4, 1) : values.size();
  while (!values.empty()) {
    const size_t n = std::min(slice, values.size());
    const size_t at = bytes_.size();
    bytes_.resize(at + 4 * n);
    uint8_t* out = bytes_.data() + at;
    for (size_t i = 0; i < n; ++i) EncodeFixed32(out + 4 * i, values[i]);
    values = values.subspan(n);
    Wrote();
  }
}

void ByteWriter::Flush() {
  if (!sink_ || bytes_.empty()) return;
  sink_->Take(bytes_);
  bytes_.clear();
}
