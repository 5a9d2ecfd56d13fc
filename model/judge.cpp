#include "model/judge.h"

#include <utility>
#include <vector>

#include "model/save_state.h"
#include "platform/platform.h"
#include "storage/container.h"
#include "storage/loaded_version.h"

SaveJudgement JudgeSave(const std::string& path, bool decode) {
  SaveJudgement judgement;
  std::optional<std::vector<uint8_t>> file = platform::ReadWholeFile(path);
  judgement.read = file.has_value();
  if (!file) file.emplace();
  ByteReader payload(PayloadFromFile(*file));
  judgement.version = PayloadVersion(payload);
  if (!decode) return judgement;
  ResetSaveState();
  judgement.refusal = PayloadRefusal(payload);
  if (judgement.refusal != LoadRefusal::kNone || !DecodeSave(payload)) return judgement;
  // Encoded even when it is not compared: the write's own failures (a body
  // too long for its length field) belong to the verdict.
  const std::vector<uint8_t> image = FileFromPayload(EncodeSave());
  judgement.imageSize = image.size();
  judgement.current = LoadedVersion == kSaveVersion;
  judgement.unchanged = judgement.current && image == *file;
  return judgement;
}

bool RewriteGivesFile(const std::string& path) {
  const std::optional<std::vector<uint8_t>> file = platform::ReadWholeFile(path);
  return file && FileFromPayload(EncodeSave()) == *file;
}
