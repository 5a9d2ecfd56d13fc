#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "model/save_state.h"
#include "storage/container.h"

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

enum class Thrown { None, Decode, ImpossibleLength, Memory };

// Loads the file, recording what the loader found, printed and threw.
struct Outcome {
  bool loaded = false;
  LoadRefusal refusal = LoadRefusal::kNone;
  Thrown thrown = Thrown::None;
  std::string printed;
};

Outcome Load(const std::string& path) {
  Outcome outcome;
  testing::internal::CaptureStdout();
  try {
    LoadReport report;
    outcome.loaded = LoadSave(path, report);
    outcome.refusal = report.refusal;
  } catch (const ImpossibleBodyLength&) {
    outcome.thrown = Thrown::ImpossibleLength;
  } catch (const DecodeError&) {
    outcome.thrown = Thrown::Decode;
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

  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const fs::path expected = dir / "expected" / name;
    std::string kind = ReadText(expected.string() + ".kind");
    while (!kind.empty() && (kind.back() == '\n' || kind.back() == '\r')) kind.pop_back();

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
      EXPECT_EQ(outcome.refusal, kind == "no_payload" ? LoadRefusal::kEmpty
                                 : kind == "not_save" ? LoadRefusal::kNotASave
                                                      : LoadRefusal::kNewer);
    } else {
      // Every damage is the decoders' one error: a negative count (the
      // cases' length error) and a body length no stream of the file could
      // give (their out-of-memory case) are told apart only by what they are.
      const Thrown wanted = kind == "decode_error" || kind == "length_error" ? Thrown::Decode
                            : kind == "oom" ? Thrown::ImpossibleLength
                                            : Thrown::None;
      ASSERT_NE(wanted, Thrown::None) << "unknown kind " << kind;
      EXPECT_EQ(outcome.thrown, wanted);
    }
    // What the tool prints of each case (tests/e2e) is the driver's alone.
    EXPECT_EQ(outcome.printed, "");
  }
}

}  // namespace
