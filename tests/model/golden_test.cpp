#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <iconv.h>
#endif

#include "model/save_state.h"
#include "platform/messages.h"

// Sample saves made by an independent implementation of the format, each
// with the payload or the refusal expected of the loader.

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Bytes ReadBytes(const fs::path& path) {
  const std::string text = ReadText(path);
  return Bytes(text.begin(), text.end());
}

// The expected files hold code page 932 lines ending with "\n"; the status
// lines of the platform end with "\r\n" on Windows and are UTF-8 on Linux.
std::string PlatformLines(const std::string& text) {
#ifdef _WIN32
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
#else
  iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) return "<no converter>";
  std::string in = text;
  std::string out(in.size() * 3 + 1, '\0');
  char* inPtr = in.data();
  char* outPtr = out.data();
  size_t inLeft = in.size();
  size_t outLeft = out.size();
  const size_t result = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(converter);
  if (result == static_cast<size_t>(-1)) return "<invalid>";
  out.resize(out.size() - outLeft);
  return out;
#endif
}

enum class Thrown { None, Decode, Length, Memory };

// Loads the file, recording what the loader printed and what it threw.
struct Outcome {
  bool loaded = false;
  Thrown thrown = Thrown::None;
  std::string printed;
};

Outcome Load(const std::string& path) {
  Outcome outcome;
  testing::internal::CaptureStdout();
  try {
    outcome.loaded = LoadSave(path);
  } catch (const DecodeError&) {
    outcome.thrown = Thrown::Decode;
  } catch (const std::length_error&) {
    outcome.thrown = Thrown::Length;
  } catch (const std::bad_alloc&) {
    outcome.thrown = Thrown::Memory;
  }
  outcome.printed = testing::internal::GetCapturedStdout();
  return outcome;
}

TEST(Golden, EveryCaseLoadsOrIsRefusedAsExpected) {
  const fs::path dir = SAVECONV_GOLDEN_DIR;
  if (!fs::is_directory(dir / "expected")) GTEST_SKIP() << "no golden cases at " << dir;

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().filename() != "README.md")
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty());

  const std::string errorLine = std::string(messages::kConversionError.cp932) + "\n";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const fs::path expected = dir / "expected" / name;
    std::string kind = ReadText(expected.string() + ".kind");
    while (!kind.empty() && (kind.back() == '\n' || kind.back() == '\r')) kind.pop_back();
    std::string printed = ReadText(expected.string() + ".stdout");

    const Outcome outcome = Load((dir / name).string());
    if (kind == "ok") {
      EXPECT_TRUE(outcome.loaded);
      EXPECT_EQ(outcome.thrown, Thrown::None);
      if (!outcome.loaded) continue;
      const Bytes payload = EncodeSave();
      const Bytes wanted = ReadBytes(expected.string() + ".payload");
      EXPECT_TRUE(payload == wanted)
          << "payload differs (" << payload.size() << " bytes, " << wanted.size() << " expected)";
      // Its own output converts to itself.
      ResetSaveState();
      ByteReader again(payload);
      ASSERT_TRUE(DecodeSave(again));
      EXPECT_TRUE(EncodeSave() == payload) << "second conversion differs";
    } else if (kind == "no_payload" || kind == "not_save" || kind == "newer") {
      EXPECT_FALSE(outcome.loaded);
      EXPECT_EQ(outcome.thrown, Thrown::None);
    } else {
      const Thrown wanted = kind == "decode_error"   ? Thrown::Decode
                            : kind == "length_error" ? Thrown::Length
                            : kind == "oom"          ? Thrown::Memory
                                                     : Thrown::None;
      ASSERT_NE(wanted, Thrown::None) << "unknown kind " << kind;
      EXPECT_EQ(outcome.thrown, wanted);
      // The last line is the driver's, printed after the exception reached it.
      ASSERT_TRUE(printed.ends_with(errorLine));
      printed.resize(printed.size() - errorLine.size());
    }
    EXPECT_EQ(outcome.printed, PlatformLines(printed));
  }
}

}  // namespace
