#include "model/judge.h"

#include <algorithm>
#include <span>
#include <vector>

#include "model/save_state.h"
#include "platform/platform.h"
#include "storage/container.h"

bool FileHolds(const std::string& path, std::span<const uint8_t> image) {
  // Read piece by piece, so that a large save is not held twice.
  try {
    platform::FileReader file(path);
    if (file.size() != image.size()) return false;
    std::vector<uint8_t> piece(std::min<size_t>(image.size(), kWritePieceSize));
    for (size_t at = 0; at < image.size();) {
      const size_t got =
          file.Read(std::span(piece).first(std::min(piece.size(), image.size() - at)));
      if (got == 0 || !std::equal(piece.begin(), piece.begin() + static_cast<ptrdiff_t>(got),
                                  image.begin() + static_cast<ptrdiff_t>(at))) {
        return false;
      }
      at += got;
    }
    return true;
  } catch (const platform::FileError&) {
    return false;
  }
}

SaveJudgement JudgeSave(const std::string& path, Judge how) {
  SaveJudgement judgement;
  if (how == Judge::kVersionOnly) {
    ByteReader payload;
    ReadContainer(path, payload);
    judgement.version = PayloadVersion(payload);
    return judgement;
  }
  // The run's own load and encoding, so that --check meets a file's damage,
  // and the write's own failures (a body too long for its length field),
  // where the run meets them.
  const ConvertedSave converted = ConvertInMemory(path);
  judgement.version = converted.load.version;
  judgement.refusal = converted.load.refusal;
  if (!converted.image) return judgement;
  judgement.imageSize = converted.image->size();
  judgement.current = converted.load.version == kSaveVersion;
  judgement.unchanged = converted.unchanged;
  return judgement;
}

ConvertedSave ConvertInMemory(const std::string& path) {
  ConvertedSave converted;
  ConvertInMemory(path, converted);
  return converted;
}

void ConvertInMemory(const std::string& path, ConvertedSave& converted) {
  converted = ConvertedSave{};
  try {
    if (!LoadSave(path, converted.load)) return;
    converted.image = EncodeImage();
  } catch (...) {
    // A load or an encoding that stopped leaves no part of its document.
    ResetSaveState();
    throw;
  }
  // The document is done with: what the worker keeps is the image alone.
  ResetSaveState();
  // Only a save of the newest version can be its own rewrite; the others
  // are not read again.
  converted.unchanged = converted.load.version == kSaveVersion && FileHolds(path, *converted.image);
}
