#include "bench/figures.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>

#include "bench/child_process.h"
#include "model/save_state.h"
#include "platform/platform.h"
#include "storage/coding.h"
#include "storage/container.h"

namespace {

// The count leads, so that the reader knows where the list ends: samples 0.5 and 0.25 become "2
// 0.5 0.25", an empty list "0".
void WriteSamples(std::ostream& out, const Samples& samples) {
  out << samples.all().size();
  for (double s : samples.all()) out << ' ' << s;
  out << '\n';
}

// Adds to what samples already holds, so pass an empty one; after a false return it may be partly
// filled.
bool ReadSamples(std::istream& in, Samples& samples) {
  size_t n = 0;
  if (!(in >> n)) return false;
  for (size_t i = 0; i < n; ++i) {
    double s = 0;
    if (!(in >> s)) return false;
    samples.Add(s);
  }
  return true;
}

}  // namespace

void WriteFigures(std::ostream& out, const Figures& f) {
  WriteSamples(out, f.zlib);
  WriteSamples(out, f.floor);
  WriteSamples(out, f.convert);
  WriteSamples(out, f.codec);
  for (const Samples* s :
       {&f.floorCpu, &f.convertCpu, &f.run, &f.runCpu, &f.earlier, &f.earlierCpu}) {
    WriteSamples(out, *s);
  }
  out << f.outputPayloadBytes << '\n';
}

bool ReadFigures(std::istream& in, Figures& f) {
  // The order must match WriteFigures item for item: with two lists swapped on one side only, the
  // reading would still succeed and the figures would change places.
  for (Samples* s : {&f.zlib, &f.floor, &f.convert, &f.codec, &f.floorCpu, &f.convertCpu, &f.run,
                     &f.runCpu, &f.earlier, &f.earlierCpu}) {
    if (!ReadSamples(in, *s)) return false;
  }
  // Each round adds a zlib sample, so an empty list means that nothing was measured. The whole-run
  // lists may rightly be empty.
  return !f.zlib.empty() && static_cast<bool>(in >> f.outputPayloadBytes);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open or write leaves the stream in a failed state, and flushing brings out errors
  // still hidden in its buffer, so this one test covers them all. It does not force the data to
  // disk.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// Batches bound the descriptors held open at once.
void BackUp(const std::vector<std::string>& paths, const std::string& folder) {
  constexpr size_t kBatch = 128;
  for (size_t first = 0; first < paths.size(); first += kBatch) {
    const size_t count = std::min(kBatch, paths.size() - first);
    std::vector<platform::FileReplacement> copies(count);
    for (size_t i = 0; i < count; ++i) {
      const std::string& path = paths[first + i];
      const std::string name = std::filesystem::path(path).filename().string();
      if (copies[i].BeginCopy(path, platform::JoinPath(folder, name)) != platform::Refusal::kNone) {
        throw std::runtime_error("cannot copy " + path + " into " + folder);
      }
    }
    for (platform::FileReplacement& copy : copies) copy.StartFlush();
    for (platform::FileReplacement& copy : copies) copy.Flush();
    for (platform::FileReplacement& copy : copies) copy.Commit(platform::FolderFlush::kNo);
  }
  platform::FlushFolder(folder);
  platform::FlushFolder(std::filesystem::path(folder).parent_path().string());
}

Input InputFromFile(const std::string& name, std::vector<uint8_t> file) {
  Input input;
  input.name = name;
  input.payload = PayloadFromFile(file);
  // Must come before the version is read, which takes four bytes at offset 2, behind the two of
  // the magic.
  if (input.payload.size() < kPayloadHeadSize) throw std::runtime_error(name + " holds no payload");
  input.version = DecodeFixed32(input.payload.data() + 2);
  input.file = std::move(file);
  return input;
}

// The first reset keeps an earlier document out of this result; the second keeps this one from
// occupying memory during later timings.
std::vector<uint8_t> Converted(const Input& input) {
  ResetSaveState();
  ByteReader reader(input.payload);
  if (!DecodeSave(reader)) throw std::runtime_error(input.name + " does not load");
  std::vector<uint8_t> out = EncodeSave();
  ResetSaveState();
  return out;
}

// Keeps pointers to both arguments, so they must outlive the object and stay where they are: a
// vector holding them must be fully grown before this is called. outputPayload must hold at least
// a payload head, or the subtraction wraps.
ZlibWork::ZlibWork(const Input& input, const std::vector<uint8_t>& outputPayload)
    : input_(&input), output_(&outputPayload) {
  // A zero in the length field marks a body stored as it is, the convention that Head follows too.
  // inflated_ then stays empty, which tells Run to skip uncompress.
  const bool inflates = input.version >= kFirstCompressedVersion &&
                        DecodeFixed32(input.file.data() + kPayloadHeadSize) != 0;
  inflated_.resize(inflates ? input.payload.size() - kPayloadHeadSize : 0);
  deflated_.resize(outputPayload.size() - kPayloadHeadSize);
}

void ZlibWork::Run(const std::vector<uint8_t>& file) {
  if (!inflated_.empty()) {
    // Goes in as the buffer's capacity and comes back as the length produced, so it is set afresh
    // for each call.
    uLongf produced = static_cast<uLongf>(inflated_.size());
    if (uncompress(inflated_.data(), &produced, file.data() + kFileHeadSize,
                   static_cast<uLong>(file.size() - kFileHeadSize)) != Z_OK) {
      throw std::runtime_error(input_->name + ": uncompress failed");
    }
  }
  // The same capacity as the converter gives it: the body's own length.
  uLongf size = static_cast<uLongf>(deflated_.size());
  // A body that deflate would enlarge does not fit and is stored instead: 1000 bytes that need
  // 1005 fail here, while a result of exactly 1000 still counts as compressed. deflatedSize_ has a
  // meaning only when stored_ is false.
  stored_ = compress2(deflated_.data(), &size, output_->data() + kPayloadHeadSize,
                      static_cast<uLong>(deflated_.size()), 8) != Z_OK;
  deflatedSize_ = size;
}

void ZlibWork::Head(uint8_t (&head)[kFileHeadSize]) const {
  std::copy_n(output_->begin(), kPayloadHeadSize, head);
  const size_t bodySize = output_->size() - kPayloadHeadSize;
  // The field gives the inflated length, not the packed one: a 1000-byte body deflated to 300
  // records 1000.
  EncodeFixed32(head + kPayloadHeadSize, stored_ ? 0 : static_cast<uint32_t>(bodySize));
}

std::vector<uint8_t> ZlibWork::Image() const {
  uint8_t head[kFileHeadSize];
  Head(head);
  const std::span<const uint8_t> rest =
      stored_ ? std::span<const uint8_t>(*output_).subspan(kPayloadHeadSize)
              : std::span<const uint8_t>(deflated_.data(), deflatedSize_);
  std::vector<uint8_t> image(kFileHeadSize + rest.size());
  std::copy_n(head, kFileHeadSize, image.begin());
  std::copy(rest.begin(), rest.end(), image.begin() + kFileHeadSize);
  return image;
}

// Writes the same bytes as Image, but piece by piece from the existing buffers, so that the timed
// floor pays for no extra copy.
void ZlibWork::PutInPlace(const std::string& path) const {
  uint8_t head[kFileHeadSize];
  Head(head);
  const size_t bodySize = output_->size() - kPayloadHeadSize;
  platform::FileReplacement file;
  if (file.Begin(path) != platform::Refusal::kNone)
    throw std::runtime_error("cannot replace " + path);
  file.Write(head);
  if (stored_) {
    file.Write({output_->data() + kPayloadHeadSize, bodySize});
  } else {
    file.Write({deflated_.data(), deflatedSize_});
  }
  file.Commit();
}

namespace {

// The heap leaves the merging of the small blocks freed before to whoever
// next asks for a large one; asking for one here does that work at once, so
// that it is charged to the figure whose release left it, not to the next.
void SettleHeap() {
  // volatile keeps the compiler from dropping the allocation and its release as a pair without
  // effect.
  void* volatile block = std::malloc(size_t{1} << 20);
  std::free(block);
}

// One whole run of the tool in folder on the file as it was; Backup01 and
// the converted file of the run before are gone first.
ChildResult RunWhole(const std::string& folder, const std::vector<uint8_t>& file) {
  // Removal and rewriting stay outside the result, as SpawnChild times only the program it starts.
  std::filesystem::remove_all(std::filesystem::path(folder) / "Backup01");
  WriteFile(platform::JoinPath(folder, kLargeName), file);
  const ChildResult run = SpawnChild({platform::JoinPath(folder, kToolName)}, folder);
  if (run.exitCode != 0) throw std::runtime_error("the tool in " + folder + " failed");
  return run;
}

}  // namespace

Figures Measure(const Input& input, const std::string& path, const std::string& backupFolder,
                const WholeRuns& runs, int minRounds) {
  Figures f;
  const std::vector<uint8_t> expected = Converted(input);
  f.outputPayloadBytes = expected.size();
  ZlibWork zlib(input, expected);
  ByteReader reader;
  std::vector<uint8_t> encoded;
  // The backup as the tool makes it: copied, flushed, named, then its folder
  // flushed.
  auto backUp = [&] { BackUp({path}, backupFolder); };

  // The four in turn, round after round, so that a busy machine slows them
  // alike.
  double spent = 0;
  for (int round = 0; AnotherRound(round, spent, minRounds); ++round) {
    const double a = Seconds([&] { zlib.Run(); });

    Timed floor, b;
    const auto timeFloor = [&] {
      WriteFile(path, input.file);
      floor = TimeOf([&] {
        backUp();
        const std::optional<std::vector<uint8_t>> file = platform::ReadWholeFile(path);
        if (!file) throw std::runtime_error("cannot read " + path);
        zlib.Run(*file);
        zlib.PutInPlace(path);
      });
    };
    const auto timeConversion = [&] {
      WriteFile(path, input.file);
      b = TimeOf([&] {
        backUp();
        // A run flushes the save's folder once it has its new name.
        if (LoadSave(path)) platform::FlushFolder(WriteSave(path).folder);
        ResetSaveState();  // a conversion also releases its document
        SettleHeap();
      });
    };
    // Each first every other round: the second of the two meets the disk
    // and the heap as the first has left them.
    if (round % 2 == 0) {
      timeFloor();
      timeConversion();
    } else {
      timeConversion();
      timeFloor();
    }

    reader.Assign(input.payload);
    encoded = {};
    const double c = Seconds([&] {
      DecodeSave(reader);
      encoded = EncodeSave();
    });
    ResetSaveState();
    SettleHeap();

    f.zlib.Add(a);
    f.floor.Add(floor.seconds);
    f.convert.Add(b.seconds);
    f.codec.Add(c);
    f.floorCpu.Add(floor.cpuSeconds);
    f.convertCpu.Add(b.cpuSeconds);
    spent += a + floor.seconds + b.seconds + c;

    // (d) and (e) in turn, each first every other round, so that neither
    // always meets the disk the other has just left busy.
    const auto whole = [&](const std::string& folder, Samples& wall, Samples& cpu) {
      if (folder.empty()) return;
      const ChildResult run = RunWhole(folder, input.file);
      wall.Add(run.seconds);
      cpu.Add(run.cpuSeconds);
      spent += run.seconds;
    };
    if (round % 2 == 0) {
      whole(runs.toolFolder, f.run, f.runCpu);
      whole(runs.earlierFolder, f.earlier, f.earlierCpu);
    } else {
      whole(runs.earlierFolder, f.earlier, f.earlierCpu);
      whole(runs.toolFolder, f.run, f.runCpu);
    }
  }

  const std::optional<std::vector<uint8_t>> written = platform::ReadWholeFile(path);
  if (!written || PayloadFromFile(*written) != expected) {
    throw std::runtime_error(input.name + ": the converted file differs");
  }
  if (*written != zlib.Image()) {
    throw std::runtime_error(input.name + ": the converted file is not the one-call image");
  }
  if (encoded != expected) throw std::runtime_error(input.name + ": the encoded payload differs");
  if (!runs.toolFolder.empty() &&
      platform::ReadWholeFile(platform::JoinPath(runs.toolFolder, kLargeName)) != zlib.Image()) {
    throw std::runtime_error(input.name + ": the tool's run wrote another file");
  }
  return f;
}
