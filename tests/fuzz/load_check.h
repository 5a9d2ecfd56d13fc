#pragma once

// What must hold for any bytes given to the tool as a save file: the load
// refuses them, fails with the decoders' DecodeError (or out of memory), or
// succeeds; a loaded document is written as a file image, which must read
// back as the payload written, and that payload must load and encode to the
// same bytes.
// Shared by the fuzz target and the tests that replay damaged files.

#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/save_state.h"
#include "storage/byte_reader.h"
#include "storage/container.h"
#include "storage/values.h"

enum class LoadOutcome { kRefused, kFailed, kLoaded };

struct LoadCheck {
  LoadOutcome outcome = LoadOutcome::kRefused;
  std::string fault;  // what broke; empty when every check holds
};

inline LoadCheck CheckSaveImage(const std::vector<uint8_t>& file) {
  LoadCheck check;
  std::vector<uint8_t> written;
  try {
    ResetSaveState();
    ByteReader reader(PayloadFromFile(file));
    if (!DecodeSave(reader)) return check;
    written = EncodeSave();
  } catch (const DecodeError&) {
    check.outcome = LoadOutcome::kFailed;
  } catch (const std::bad_alloc&) {
    check.outcome = LoadOutcome::kFailed;
  } catch (const std::exception& e) {
    // The driver would catch it too, but as a fault of the tool's own (a
    // length error, say), not as the damaged save it is.
    check.outcome = LoadOutcome::kFailed;
    check.fault = std::string("unexpected exception: ") + e.what();
  }
  if (check.outcome == LoadOutcome::kFailed) {
    ResetSaveState();
    return check;
  }

  check.outcome = LoadOutcome::kLoaded;
  try {
    if (PayloadFromFile(FileFromPayload(written)) != written) {
      check.fault = "the written file does not read back as the payload written";
    } else {
      ResetSaveState();
      ByteReader again(written);
      if (!DecodeSave(again)) {
        check.fault = "the written payload is refused";
      } else if (EncodeSave() != written) {
        check.fault = "the written payload encodes to other bytes when loaded again";
      }
    }
  } catch (const std::exception& e) {
    check.fault = std::string("the written payload fails to load: ") + e.what();
  }
  ResetSaveState();
  return check;
}
