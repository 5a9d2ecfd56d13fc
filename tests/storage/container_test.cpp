#include "storage/container.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

namespace fs = std::filesystem;

namespace {

Bytes Text(const std::string& text) { return {text.begin(), text.end()}; }

Bytes Head(uint32_t version) { return Cat({{0x05, 0x00}, U32(version)}); }

Bytes Zeros(size_t n) { return Bytes(n, 0); }

Bytes Deflate(const Bytes& body) {
  uLongf size = compressBound(body.size());
  Bytes stream(size);
  EXPECT_EQ(compress2(stream.data(), &size, body.data(), body.size(), 8), Z_OK);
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
  for (const LayoutCase& c : cases) EXPECT_EQ(PayloadFromFile(c.file), c.payload) << c.name;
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
  for (const Bytes& s : damaged) {
    EXPECT_EQ(PayloadFromFile(Cat({Head(41), U32(5000), s})), Bytes{});
  }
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
    Bytes payload;
    ASSERT_NO_THROW(payload = PayloadFromFile(file));
    EXPECT_EQ(payload, Bytes(file.begin(), file.begin() + 6));
  }
}

// A declared length beyond what any stream of the file's size can inflate
// to claims no memory: it is the out-of-memory case.
TEST(PayloadFromFile, DeclaredLengthBeyondTheStreamIsOutOfMemory) {
  const Bytes stream = Deflate(Text("0123456789"));
  const uint32_t bound = 1032 * static_cast<uint32_t>(stream.size()) + 65536;
  EXPECT_THROW(PayloadFromFile(Cat({Head(41), U32(bound + 1), stream})), std::bad_alloc);
  EXPECT_THROW(PayloadFromFile(Cat({Head(40), U32(0xFFFFFFFF), stream})), std::bad_alloc);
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
  uLongf size = inflated.size();
  ASSERT_EQ(uncompress(inflated.data(), &size, file.data() + 10, file.size() - 10), Z_OK);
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

// A fresh folder under the system's temporary folder, removed afterwards.
struct TempFolder {
  fs::path path;
  TempFolder() {
    std::random_device random;
    path = fs::temp_directory_path() /
           ("saveconv-container-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directory(path);
  }
  ~TempFolder() {
    std::error_code error;
    fs::permissions(path / "a.sav", fs::perms::owner_write, fs::perm_options::add, error);
    fs::remove_all(path, error);
  }
};

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

TEST(Container, WriteThenReadGivesThePayload) {
  TempFolder temp;
  const std::string path = (temp.path / "a.sav").string();
  WriteFile(path, Text("old save"));
  const Bytes payload = Cat({Head(41), Compressible(3000)});
  WriteContainer(path, payload);
  EXPECT_EQ(ReadFile(path), FileFromPayload(payload));
  ByteReader reader;
  ReadContainer(path, reader);
  EXPECT_EQ(reader.bytes(), payload);
  EXPECT_EQ(reader.Position(), 0u);
}

TEST(Container, UnreadableOrShortFileGivesAnEmptyReader) {
  TempFolder temp;
  WriteFile(temp.path / "short.sav", Cat({Head(41), U32(0)}));
  for (const fs::path& path : {temp.path / "missing.sav", temp.path / "short.sav", temp.path}) {
    ByteReader reader;
    ReadContainer(path.string(), reader);
    EXPECT_TRUE(reader.AtEnd()) << path;
  }
}

TEST(Container, ReadOnlyTargetIsLeftAloneSilently) {
  TempFolder temp;
  const fs::path path = temp.path / "a.sav";
  const Bytes old = Cat({Head(38), Text("old body")});
  WriteFile(path, old);
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_NO_THROW(WriteContainer(path.string(), Cat({Head(41), Text("new body")})));
  EXPECT_EQ(ReadFile(path), old);
}

}  // namespace
