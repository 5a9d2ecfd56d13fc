#include "storage/container.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <random>
#include <span>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

Bytes Text(const std::string& text) { return {text.begin(), text.end()}; }

Bytes Head(uint32_t version) { return Cat({{0x05, 0x00}, U32(version)}); }

Bytes Zeros(size_t n) { return Bytes(n, 0); }

// zlib counts in uLong, 32 bits on Windows; the bodies here are small.
uLong Z(size_t size) { return static_cast<uLong>(size); }

Bytes Deflate(const Bytes& body) {
  uLongf size = compressBound(Z(body.size()));
  Bytes stream(size);
  EXPECT_EQ(compress2(stream.data(), &size, body.data(), Z(body.size()), 8), Z_OK);
  stream.resize(size);
  return stream;
}

Bytes Random(size_t n) {
  std::mt19937 random(7);
  Bytes bytes(n);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

// A save-like body: long runs that compress well.
Bytes Compressible(size_t n) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i / 64 % 7);
  return bytes;
}

// The payload as the loader reads it from a file on disk, in pieces, and
// the size it gives for the file.
struct ReadBack {
  Bytes payload;
  uint64_t size = 0;
};
ReadBack ReadFromDisk(const Bytes& file) {
  TempFolder temp;
  const std::string path = (temp.path / "a.sav").string();
  WriteFile(path, file);
  ByteReader reader;
  const uint64_t size = ReadContainer(path, reader);
  return {reader.bytes(), size};
}

// Both readers of a file: the whole file in memory, and the file on disk.
void ExpectPayload(const Bytes& file, const Bytes& payload, const std::string& name) {
  EXPECT_EQ(PayloadFromFile(file), payload) << name;
  const ReadBack read = ReadFromDisk(file);
  EXPECT_EQ(read.payload, payload) << name << " (read from disk)";
  EXPECT_EQ(read.size, file.size()) << name;
}

struct LayoutCase {
  const char* name;
  Bytes file;
  Bytes payload;
};

TEST(PayloadFromFile, Layouts) {
  const Bytes v38 = Cat({Head(38), U32(0xFFFFFFFF), Text("body")});
  const LayoutCase cases[] = {
      {"10-byte file", Cat({Head(41), U32(0)}), {}},
      {"empty file", {}, {}},
      {"11-byte stored body", Cat({Head(41), U32(0), {0xAB}}), Cat({Head(41), {0xAB}})},
      // Offset 6 is body here, not a length.
      {"version 38 is its own payload", v38, v38},
      {"version 0 is its own payload", Cat({Head(0), Text("abcde")}),
       Cat({Head(0), Text("abcde")})},
      // Stored bodies of version 39 get no padding.
      {"version 39 stored", Cat({Head(39), U32(0), Text("abc")}), Cat({Head(39), Text("abc")})},
      {"version 39 inflated is padded", Cat({Head(39), U32(5), Deflate(Text("hello"))}),
       Cat({Head(39), Text("hello"), Zeros(4)})},
      {"version 40 inflated", Cat({Head(40), U32(5), Deflate(Text("hello"))}),
       Cat({Head(40), Text("hello")})},
      {"stream shorter than declared is zero-padded", Cat({Head(40), U32(8), Deflate(Text("abc"))}),
       Cat({Head(40), Text("abc"), Zeros(5)})},
      // Z_BUF_ERROR: the output filled before the stream's end.
      {"stream longer than declared is cut", Cat({Head(41), U32(3), Deflate(Text("abcdefgh"))}),
       Cat({Head(41), Text("abc")})},
      {"version 39 cut and padded", Cat({Head(39), U32(3), Deflate(Text("abcdefgh"))}),
       Cat({Head(39), Text("abc"), Zeros(4)})},
      {"bytes after the stream are ignored",
       Cat({Head(41), U32(2), Deflate(Text("ab")), Text("zz")}), Cat({Head(41), Text("ab")})},
  };
  for (const LayoutCase& c : cases) ExpectPayload(c.file, c.payload, c.name);
}

// Files larger than the pieces the loader reads them in: streams of many
// pieces, a stream that ends in the middle of one, bytes after the stream.
TEST(PayloadFromFile, LayoutsOfLargeFiles) {
  const Bytes random = Random(700000);
  const Bytes compressible = Compressible(3000000);
  const Bytes v38 = Cat({Head(38), random});
  const LayoutCase cases[] = {
      {"version 38, many pieces", v38, v38},
      {"stored body, many pieces", Cat({Head(41), U32(0), random}), Cat({Head(41), random})},
      {"stream of many pieces", Cat({Head(41), U32(700000), Deflate(random)}),
       Cat({Head(41), random})},
      {"small stream, large body", Cat({Head(40), U32(3000000), Deflate(compressible)}),
       Cat({Head(40), compressible})},
      {"stream cut at the declared length, many pieces after",
       Cat({Head(41), U32(1000), Deflate(random)}),
       Cat({Head(41), Bytes(random.begin(), random.begin() + 1000)})},
      {"bytes after the stream, many pieces",
       Cat({Head(41), U32(5), Deflate(Text("hello")), random}), Cat({Head(41), Text("hello")})},
  };
  for (const LayoutCase& c : cases) ExpectPayload(c.file, c.payload, c.name);
}

TEST(PayloadFromFile, DamagedStreamGivesNoPayload) {
  const Bytes body = Compressible(5000);
  Bytes stream = Deflate(body);
  Bytes badChecksum = stream;
  badChecksum.back() ^= 1;
  Bytes cutShort(stream.begin(), stream.end() - 10);
  // Header asking for a preset dictionary (Z_NEED_DICT).
  Bytes needsDictionary = Cat({{0x78, 0xBB}, U32(1), Text("xxxxxxxx")});
  const Bytes damaged[] = {badChecksum, cutShort, needsDictionary, Text("not a zlib stream")};
  for (const Bytes& s : damaged) ExpectPayload(Cat({Head(41), U32(5000), s}), {}, "damaged");
}

// Text at offsets 2 and 6 of a file that is no save reads as a version and
// a length of gigabytes; such files and newer saves keep just their head,
// enough for the loader to refuse them.
TEST(PayloadFromFile, FilesTheLoaderRefusesAreNotInflated) {
  const Bytes ini = Text("[Config]\r\nVolume=80\r\nFullScreen=1\r\n");
  const Bytes files[] = {
      ini,
      Cat({Head(42), U32(0xFFFFFFFF), Text("newer")}),
      Cat({Head(0xFFFFFFFF), U32(0xFFFFFFFF), Text("newer")}),
      Cat({{0x05, 0x01}, U32(41), U32(0xFFFFFFFF), Text("x")}),
  };
  for (const Bytes& file : files) {
    ASSERT_NO_THROW(ExpectPayload(file, Bytes(file.begin(), file.begin() + 6), "refused"));
  }
}

// A declared length beyond what any stream of the file's size can inflate
// to claims no memory: the file is damaged where its body would begin.
TEST(PayloadFromFile, DeclaredLengthBeyondTheStreamIsDamage) {
  const Bytes stream = Deflate(Text("0123456789"));
  const uint32_t bound = 1032 * static_cast<uint32_t>(stream.size()) + 65536;
  for (const Bytes& file :
       {Cat({Head(41), U32(bound + 1), stream}), Cat({Head(40), U32(0xFFFFFFFF), stream})}) {
    for (const auto& read : std::initializer_list<std::function<void()>>{
             [&] { PayloadFromFile(file); }, [&] { ReadFromDisk(file); }}) {
      try {
        read();
        ADD_FAILURE() << "inflated";
      } catch (const DecodeError& error) {
        EXPECT_EQ(error.offset(), 6u);
      }
    }
  }
  const Bytes atBound = PayloadFromFile(Cat({Head(41), U32(bound), stream}));
  ASSERT_EQ(atBound.size(), 6 + size_t{bound});
  EXPECT_EQ(Bytes(atBound.begin() + 6, atBound.begin() + 16), Text("0123456789"));
}

TEST(FileFromPayload, BodyThatDoesNotShrinkIsStored) {
  const Bytes bodies[] = {{0x42}, Random(1000)};
  for (const Bytes& body : bodies) {
    const Bytes payload = Cat({Head(41), body});
    EXPECT_EQ(FileFromPayload(payload), Cat({Head(41), U32(0), body}));
  }
}

TEST(FileFromPayload, CompressesWithTheBodyLength) {
  const Bytes body = Compressible(100000);
  const Bytes file = FileFromPayload(Cat({Head(41), body}));
  ASSERT_GT(file.size(), 10u);
  EXPECT_LT(file.size(), body.size() / 10);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 10), Cat({Head(41), U32(100000)}));
  Bytes inflated(body.size());
  uLongf size = Z(inflated.size());
  ASSERT_EQ(uncompress(inflated.data(), &size, file.data() + 10, Z(file.size() - 10)), Z_OK);
  EXPECT_EQ(inflated, body);
}

TEST(FileFromPayload, RoundTripFromVersion40On) {
  const Bytes bodies[] = {{0x00}, Random(300), Compressible(70000)};
  for (uint32_t version : {40u, 41u}) {
    for (const Bytes& body : bodies) {
      const Bytes payload = Cat({Head(version), body});
      EXPECT_EQ(PayloadFromFile(FileFromPayload(payload)), payload)
          << "version " << version << ", body " << body.size();
    }
  }
}

TEST(Container, WriteThenReadGivesThePayload) {
  // Compressed, and stored as it is after a stream that does not fit.
  for (const Bytes& body : {Compressible(3000), Random(3000)}) {
    TempFolder temp;
    const std::string path = (temp.path / "a.sav").string();
    WriteFile(path, Text("old save"));
    const Bytes payload = Cat({Head(41), body});
    const ContainerWrite written = WriteContainer(path, payload);
    const Bytes file = ReadFile(path);
    EXPECT_EQ(file, FileFromPayload(payload));
    EXPECT_EQ(written.refusal, platform::Refusal::kNone);
    EXPECT_EQ(written.size, file.size());
    EXPECT_EQ(written.crc, crc32_z(0, file.data(), file.size()));
    ByteReader reader;
    ReadContainer(path, reader);
    EXPECT_EQ(reader.bytes(), payload);
    EXPECT_EQ(reader.Position(), 0u);
  }
}

// A file too short for a save holds no payload; one that cannot be read at
// all is the read's failure, with its cause.
TEST(Container, ShortFileGivesAnEmptyReaderAndAnUnreadableOneItsFailure) {
  TempFolder temp;
  WriteFile(temp.path / "short.sav", Cat({Head(41), U32(0)}));
  ByteReader reader;
  EXPECT_EQ(ReadContainer((temp.path / "short.sav").string(), reader), 10u);
  EXPECT_TRUE(reader.AtEnd());
  const struct {
    fs::path path;
    platform::Cause cause;
  } unreadable[] = {{temp.path / "missing.sav", platform::Cause::kOther},
                    {temp.path, platform::Cause::kNotRegularFile}};
  for (const auto& c : unreadable) {
    try {
      ReadContainer(c.path.string(), reader);
      ADD_FAILURE() << "read " << c.path;
    } catch (const platform::FileError& error) {
      EXPECT_EQ(error.cause(), c.cause) << c.path;
      EXPECT_EQ(error.path(), c.path.string());
    }
  }
}

Bytes FolderNames(const fs::path& folder) {
  std::string names;
  for (const auto& entry : fs::directory_iterator(folder))
    names += entry.path().filename().string() + ";";
  return Text(names);
}

TEST(Container, ReadOnlyTargetIsLeftAloneAndTheRefusalReturned) {
  const Bytes payload = Cat({Head(41), Text("new body")});
  using Writer = std::function<ContainerWrite(const std::string&)>;
  const std::pair<const char*, Writer> writers[] = {
      {"streamed", [&](const std::string& path) { return WriteContainer(path, payload); }},
      {"image",
       [&](const std::string& path) { return WriteImage(path, FileFromPayload(payload)); }},
  };
  for (const auto& [label, write] : writers) {
    SCOPED_TRACE(label);
    TempFolder temp;
    const fs::path path = temp.path / "a.sav";
    const Bytes old = Cat({Head(38), Text("old body")});
    WriteFile(path, old);
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const ContainerWrite written = write(path.string());
    EXPECT_EQ(written.refusal, platform::Refusal::kReadOnly);
    EXPECT_EQ(written.size, 0u);
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(FolderNames(temp.path), Text("a.sav;"));
  }
}

// The file one compress2 call at level 8 makes of the payload, with the
// body's length as its capacity; the body stored as it is when that fails.
Bytes OneCallImage(const Bytes& payload) {
  const Bytes head(payload.begin(), payload.begin() + 6);
  const Bytes body(payload.begin() + 6, payload.end());
  Bytes stream(body.size());
  uLongf size = Z(body.size());
  if (compress2(stream.data(), &size, body.data(), Z(body.size()), 8) != Z_OK) {
    return Cat({head, U32(0), body});
  }
  stream.resize(size);
  return Cat({head, U32(static_cast<uint32_t>(body.size())), stream});
}

// Hands the payload to the sink in pieces of the size (the whole at once
// for 0), or through a ByteWriter writing 1000 bytes at a time.
constexpr size_t kThroughWriter = SIZE_MAX;

PayloadSource InPieces(const Bytes& payload, size_t piece) {
  return [&payload, piece](ByteSink& sink) {
    const std::span<const uint8_t> all(payload);
    if (piece == kThroughWriter) {
      ByteWriter writer(sink, kWritePieceSize);
      for (size_t at = 0; at < all.size(); at += 1000) {
        const auto part = all.subspan(at, std::min<size_t>(1000, all.size() - at));
        writer.WriteBytes({reinterpret_cast<const char*>(part.data()), part.size()});
      }
      writer.Flush();
      return;
    }
    const size_t step = piece == 0 ? std::max<size_t>(all.size(), 1) : piece;
    for (size_t at = 0; at < all.size(); at += step) {
      sink.Take(all.subspan(at, std::min(step, all.size() - at)));
    }
  };
}

// Compressible bytes with some noise: 8 random bytes in every 512. (Level 8
// is slow on bytes of a save's own kind; these compress fast.)
Bytes Sparse(size_t n, uint32_t seed = 11) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) {
    if (i % 512 < 8) bytes[i] = static_cast<uint8_t>(random());
  }
  return bytes;
}

// A body on which levels 8 and 9 give different streams.
Bytes TwoLetters(size_t n) {
  std::mt19937 random(3);
  Bytes bytes(n);
  for (uint8_t& byte : bytes) byte = random() % 2 ? 'a' : 'b';
  return bytes;
}

struct BodyCase {
  const char* name;
  Bytes body;
};

// Noise and then zeros, as many as make the stream exactly as long as the
// body: the stream still fits.
Bytes StreamAsLongAsBody() {
  for (size_t zeros = 0; zeros < 1000; ++zeros) {
    const Bytes body = Cat({Random(1000), Zeros(zeros)});
    uLongf size = compressBound(Z(body.size()));
    Bytes stream(size);
    compress2(stream.data(), &size, body.data(), Z(body.size()), 8);
    if (size == body.size()) return body;
  }
  ADD_FAILURE() << "no body whose stream is as long as itself";
  return {};
}

std::vector<BodyCase> Bodies() {
  const size_t piece = kWritePieceSize;
  return {
      {"empty", {}},
      {"1 byte", {0x42}},
      {"one piece - 1", Sparse(piece - 1)},
      {"one piece", Sparse(piece)},
      {"one piece + 1", Sparse(piece + 1)},
      {"many pieces", Sparse(5 * piece + 17)},
      {"random bytes", Random(2 * piece + 3)},
      {"long runs of zeros", Zeros(3 * piece + 5)},
      {"200000 of a and b", TwoLetters(200000)},
      {"stream as long as the body", StreamAsLongAsBody()},
  };
}

TEST(WriteContainer, FileIsWhatOneCompressCallGives) {
  const Bytes levels = Cat({Head(41), TwoLetters(200000)});
  const Bytes body(levels.begin() + 6, levels.end());
  uLongf size9 = compressBound(Z(body.size()));
  Bytes level9(size9);
  ASSERT_EQ(compress2(level9.data(), &size9, body.data(), Z(body.size()), 9), Z_OK);
  level9.resize(size9);
  ASSERT_NE(Cat({Head(41), U32(200000), level9}), OneCallImage(levels)) << "levels 8 and 9 agree";

  const std::vector<BodyCase> bodies = Bodies();
  const Bytes exact = OneCallImage(Cat({Head(41), bodies.back().body}));
  ASSERT_EQ(Bytes(exact.begin() + 6, exact.begin() + 10),
            U32(static_cast<uint32_t>(bodies.back().body.size())));

  TempFolder temp;
  const fs::path path = temp.path / "a.sav";
  for (const BodyCase& c : bodies) {
    const Bytes payload = Cat({Head(41), c.body});
    const Bytes expected = OneCallImage(payload);
    EXPECT_EQ(FileFromPayload(payload), expected) << c.name;
    for (size_t piece : {size_t{0}, size_t{1}, size_t{4093}, kWritePieceSize, kThroughWriter}) {
      if (piece == 1 && c.body.size() > 100000) continue;
      WriteFile(path, Text("old save"));
      WriteContainer(path.string(), InPieces(payload, piece));
      EXPECT_TRUE(ReadFile(path) == expected) << c.name << ", pieces of " << piece;
      EXPECT_EQ(FolderNames(temp.path), Text("a.sav;")) << c.name;
    }
  }
}

// A ready image goes through the same replacement as the streaming write:
// the same file, size and CRC, whatever the pieces.
TEST(WriteImage, GivesWhatTheStreamingWriteGives) {
  TempFolder temp;
  const fs::path streamed = temp.path / "streamed.sav";
  const fs::path image = temp.path / "image.sav";
  for (const BodyCase& c : Bodies()) {
    const Bytes payload = Cat({Head(41), c.body});
    WriteFile(streamed, Text("old save"));
    WriteFile(image, Text("old save"));
    const ContainerWrite expected = WriteContainer(streamed.string(), payload);
    const ContainerWrite written = WriteImage(image.string(), FileFromPayload(payload));
    EXPECT_EQ(written.refusal, platform::Refusal::kNone) << c.name;
    EXPECT_EQ(written.size, expected.size) << c.name;
    EXPECT_EQ(written.crc, expected.crc) << c.name;
    EXPECT_FALSE(written.folder.empty()) << c.name;
    EXPECT_EQ(written.folder, expected.folder) << c.name;
    EXPECT_TRUE(ReadFile(image) == ReadFile(streamed)) << c.name;
    EXPECT_EQ(SortedNames(temp.path), (std::vector<std::string>{"image.sav", "streamed.sav"}))
        << c.name;
  }
}

// The image made in memory is the file one compress call gives, whatever
// room it is told to take first: none, too little, the payload's, more.
TEST(ImageFromSource, IsWhatOneCompressCallGivesWhateverItsRoom) {
  for (const BodyCase& c : Bodies()) {
    const Bytes payload = Cat({Head(41), c.body});
    const Bytes expected = OneCallImage(payload);
    for (size_t room : {size_t{0}, payload.size() / 2, payload.size(), 3 * payload.size()}) {
      EXPECT_TRUE(ImageFromSource(InPieces(payload, kThroughWriter), room) == expected)
          << c.name << ", room for " << room;
    }
  }
}

// Each MiB: 64 KiB of noise, then sparse noise; many pieces of stream.
Bytes LargeSample(size_t mib) {
  Bytes bytes = Sparse(mib << 20, 5);
  std::mt19937 random(5);
  for (size_t at = 0; at < bytes.size(); at += 1 << 20) {
    for (size_t i = 0; i < (64 << 10); ++i) bytes[at + i] = static_cast<uint8_t>(random());
  }
  return bytes;
}

TEST(WriteContainer, LargeSaveIsWhatOneCompressCallGives) {
  const Bytes payload = Cat({Head(41), LargeSample(64)});
  TempFolder temp;
  const fs::path path = temp.path / "a.sav";
  WriteContainer(path.string(), InPieces(payload, kWritePieceSize));
  EXPECT_TRUE(ReadFile(path) == OneCallImage(payload));
}

// Throws before handing on the given piece of the given call.
struct FailingSource {
  const Bytes* payload;
  int failingCall;
  size_t failingPiece;
  int calls = 0;
  void operator()(ByteSink& sink) {
    ++calls;
    const std::span<const uint8_t> all(*payload);
    for (size_t piece = 0; piece * kWritePieceSize < all.size(); ++piece) {
      if (calls == failingCall && piece == failingPiece) throw std::length_error("no more");
      const size_t at = piece * kWritePieceSize;
      sink.Take(all.subspan(at, std::min(kWritePieceSize, all.size() - at)));
    }
  }
};

TEST(WriteContainer, SourceThatThrowsLeavesTheOldFile) {
  TempFolder temp;
  const fs::path path = temp.path / "a.sav";
  const Bytes old = Text("old save");
  const Bytes compressed = Cat({Head(41), Sparse(5 * kWritePieceSize + 17)});
  // Stored after a first, compressed pass: the source is called twice.
  const Bytes stored = Cat({Head(41), Random(2 * kWritePieceSize + 3)});
  const struct {
    const Bytes* payload;
    int call;
    size_t piece;
  } cases[] = {{&compressed, 1, 0}, {&compressed, 1, 3}, {&compressed, 1, 5},
               {&stored, 1, 1},     {&stored, 2, 0},     {&stored, 2, 2}};
  for (const auto& c : cases) {
    WriteFile(path, old);
    const PayloadSource failing = FailingSource{c.payload, c.call, c.piece};
    EXPECT_THROW(WriteContainer(path.string(), failing), std::length_error)
        << "call " << c.call << ", piece " << c.piece;
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(FolderNames(temp.path), Text("a.sav;"));
  }
}

#ifndef _WIN32
// Writes beyond the limit fail (EFBIG) while the object lives.
struct FileSizeLimit {
  rlimit before{};
  void (*handler)(int) = nullptr;
  explicit FileSizeLimit(rlim_t bytes) {
    handler = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit limit = before;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, handler);
  }
};

TEST(WriteContainer, WriteThatFailsLeavesTheOldFile) {
  TempFolder temp;
  const fs::path path = temp.path / "a.sav";
  const Bytes old = Text("old save");
  const BodyCase bodies[] = {{"compressed", LargeSample(16)},
                             {"stored", Random(2 * kWritePieceSize + 3)}};
  // The streaming write, and the write of a ready image.
  using Write = std::function<void(const Bytes& payload)>;
  const Write writes[] = {
      [&](const Bytes& payload) {
        WriteContainer(path.string(), InPieces(payload, kWritePieceSize));
      },
      [&](const Bytes& payload) { WriteImage(path.string(), OneCallImage(payload)); }};
  for (const BodyCase& c : bodies) {
    const Bytes payload = Cat({Head(41), c.body});
    const size_t size = OneCallImage(payload).size();
    ASSERT_GT(size, 2 * kWritePieceSize) << c.name;
    for (size_t w = 0; w < std::size(writes); ++w) {
      // In the head, in a middle piece, in the last byte.
      for (size_t limit : {size_t{5}, size / 2, size - 1}) {
        const std::string what = std::string(c.name) + ", write " + std::to_string(w) + ", limit " +
                                 std::to_string(limit);
        WriteFile(path, old);
        {
          FileSizeLimit fileSize(limit);
          EXPECT_THROW(writes[w](payload), std::runtime_error) << what;
        }
        EXPECT_EQ(ReadFile(path), old) << what;
        EXPECT_EQ(FolderNames(temp.path), Text("a.sav;")) << what;
      }
    }
  }
}
#endif

}  // namespace
