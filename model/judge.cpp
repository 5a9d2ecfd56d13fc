#include "model/judge.h"

#include <vector>

#include "model/save_state.h"
#include "platform/platform.h"
#include "storage/container.h"
#include "storage/loaded_version.h"

namespace {

bool FileHolds(const std::string& path, const std::vector<uint8_t>& image) {
  const std::optional<std::vector<uint8_t>> file = platform::ReadWholeFile(path);
  return file && *file == image;
}

}  // namespace

SaveJudgement JudgeSave(const std::string& path, Judge how) {
  SaveJudgement judgement;
  if (how == Judge::kVersionOnly) {
    ByteReader payload;
    ReadContainer(path, payload);
    judgement.version = PayloadVersion(payload);
    return judgement;
  }
  // The run's own load, so that --check meets a file's damage where the run
  // meets it.
  LoadReport load;
  const bool loaded = LoadSave(path, load);
  judgement.version = load.version;
  judgement.refusal = load.refusal;
  if (!loaded) return judgement;
  // Encoded even when it is not compared: the write's own failures (a body
  // too long for its length field) belong to the verdict.
  const std::vector<uint8_t> image = FileFromPayload(EncodeSave());
  judgement.imageSize = image.size();
  judgement.current = LoadedVersion == kSaveVersion;
  judgement.unchanged = judgement.current && FileHolds(path, image);
  return judgement;
}

bool RewriteGivesFile(const std::string& path) {
  return FileHolds(path, FileFromPayload(EncodeSave()));
}

ConvertedSave ConvertInMemory(const std::string& path) {
  ConvertedSave converted;
  ConvertInMemory(path, converted);
  return converted;
}

void ConvertInMemory(const std::string& path, ConvertedSave& converted) {
  converted = ConvertedSave{};
  if (!LoadSave(path, converted.load)) return;
  {
    const std::vector<uint8_t> payload = EncodeSave();
    // The document is done with: the image is made beside the payload alone.
    ResetSaveState();
    converted.image = FileFromPayload(payload);
  }
  // Only a save of the newest version can be its own rewrite; the others
  // are not read again.
  converted.unchanged = converted.load.version == kSaveVersion && FileHolds(path, *converted.image);
}
