#include "bench/figures.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "bench/timing.h"
#include "model/save_state.h"
#include "platform/platform.h"
#include "storage/coding.h"
#include "storage/container.h"

namespace {

constexpr size_t kHead = 6;       // magic, version
constexpr size_t kFileHead = 10;  // and the body length

}  // namespace

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

Input InputFromFile(const std::string& name, std::vector<uint8_t> file) {
  Input input;
  input.name = name;
  input.payload = PayloadFromFile(file);
  if (input.payload.size() < kHead) throw std::runtime_error(name + " holds no payload");
  input.version = DecodeFixed32(input.payload.data() + 2);
  input.file = std::move(file);
  return input;
}

std::vector<uint8_t> Converted(const Input& input) {
  ResetSaveState();
  ByteReader reader(input.payload);
  if (!DecodeSave(reader)) throw std::runtime_error(input.name + " does not load");
  std::vector<uint8_t> out = EncodeSave();
  ResetSaveState();
  return out;
}

ZlibWork::ZlibWork(const Input& input, const std::vector<uint8_t>& outputPayload)
    : input_(&input), output_(&outputPayload) {
  const bool inflates = input.version >= 39 && DecodeFixed32(input.file.data() + kHead) != 0;
  inflated_.resize(inflates ? input.payload.size() - kHead : 0);
  deflated_.resize(outputPayload.size() - kHead);
}

void ZlibWork::Run() {
  if (!inflated_.empty()) {
    uLongf produced = static_cast<uLongf>(inflated_.size());
    if (uncompress(inflated_.data(), &produced, input_->file.data() + kFileHead,
                   static_cast<uLong>(input_->file.size() - kFileHead)) != Z_OK) {
      throw std::runtime_error(input_->name + ": uncompress failed");
    }
  }
  // The same capacity as the converter gives it: the body's own length.
  uLongf size = static_cast<uLongf>(deflated_.size());
  compress2(deflated_.data(), &size, output_->data() + kHead, static_cast<uLong>(deflated_.size()),
            8);
}

Figures Measure(const Input& input, const std::string& path) {
  Figures f;
  const std::vector<uint8_t> expected = Converted(input);
  f.outputPayloadBytes = expected.size();
  ZlibWork zlib(input, expected);
  ByteReader reader;
  std::vector<uint8_t> encoded;

  // The three in turn, round after round, so that a busy machine slows them
  // alike; the best of each.
  f.zlib = f.convert = f.codec = std::numeric_limits<double>::infinity();
  double spent = 0;
  for (int round = 0; AnotherRound(round, spent, 5, 3.0); ++round) {
    const double a = Seconds([&] { zlib.Run(); });

    WriteFile(path, input.file);
    const double b = Seconds([&] {
      if (LoadSave(path)) WriteSave(path);
      ResetSaveState();  // a conversion also releases its document
    });

    reader.Assign(input.payload);
    encoded = {};
    const double c = Seconds([&] {
      DecodeSave(reader);
      encoded = EncodeSave();
    });
    ResetSaveState();

    f.zlib = std::min(f.zlib, a);
    f.convert = std::min(f.convert, b);
    f.codec = std::min(f.codec, c);
    spent += a + b + c;
  }

  const std::optional<std::vector<uint8_t>> written = platform::ReadWholeFile(path);
  if (!written || PayloadFromFile(*written) != expected) {
    throw std::runtime_error(input.name + ": the converted file differs");
  }
  if (encoded != expected) throw std::runtime_error(input.name + ": the encoded payload differs");
  return f;
}
