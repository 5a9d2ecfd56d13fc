#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/event_data.h"
#include "model/variable_data.h"
#include "storage/byte_reader.h"
#include "storage/container.h"  // kSaveMagic, kSaveVersion

// Header values, carried unchanged; members a file lacks take the defaults
// of its version. Declaration order, not file order.
struct SaveHeader {
  uint32_t int1 = 0;
  std::string text;
  uint32_t int2 = 0;
  uint32_t int3 = 0;
  uint32_t int4 = 0;
  uint32_t int5 = 0;
  uint32_t int6 = 0;
  uint8_t byte1 = 0;
  uint32_t int7 = 0;
  uint8_t byte2 = 0;
  uint8_t byte3 = 0;
  Value64 pair1;
  uint8_t byte4 = 0;
  uint8_t byte5 = 0;
  int32_t int8 = 0;
  uint32_t int9 = 0;
  friend bool operator==(const SaveHeader&, const SaveHeader&) = default;
};

struct SaveState {
  SaveHeader header;
  VariableData globalVariables;
  std::map<uint32_t, boost::shared_ptr<VariableData>> variableStores;  // every pointer set
  EventData globalEvent;
  std::vector<boost::shared_ptr<EventData>> events;  // an empty entry has no record
};

// The document of the file being converted on this thread: each thread
// loads, encodes and releases its own, so that several saves can be
// converted side by side. Everything below works on this thread's document.
//
// It is made in the thread's own storage at the thread's first use and never
// destroyed with the thread: MinGW's emulated thread-locals free a thread's
// storage before its thread_local destructors run, which would destroy a
// document in freed memory. The main thread's stays for the run; another
// thread gives back what its document holds with a ThreadDocument.
extern thread_local SaveState& saveState;

// Held by a thread other than the main one for as long as it loads saves (a
// worker makes one first): its end releases everything the thread's
// document holds and the slabs of the thread's legacy object pool, while the
// thread's storage still stands. A thread that ends without one leaves them
// behind.
class ThreadDocument {
 public:
  ThreadDocument() = default;
  ThreadDocument(const ThreadDocument&) = delete;
  ThreadDocument& operator=(const ThreadDocument&) = delete;
  ~ThreadDocument();
};

// Returns saveState to its initial state, releasing every record of the last
// file. LoadedVersion is left as it is.
void ResetSaveState();

// Gives back what this thread keeps for its next document once the last one
// is reset: the slabs of its legacy object pool, which would otherwise stay
// as large as the largest document it loaded. For a thread that is to wait,
// or whose next save is smaller.
void ReleaseDocumentRoom();

// The format version that the payload's head at the reader's position holds,
// when it opens with the magic: the one test of the magic.
std::optional<uint32_t> PayloadVersion(const ByteReader& payload);

// Why the loader leaves a file as it is.
enum class LoadRefusal {
  kNone,      // it decodes the payload
  kEmpty,     // nothing to read
  kNotASave,  // another magic
  kNewer,     // a newer version than kSaveVersion
};

// The loader's refusal of a payload, from the head at the reader's position.
LoadRefusal PayloadRefusal(const ByteReader& payload);

// Decodes a payload (magic, version, body) into saveState, which the caller
// has reset. False when it refuses the payload (PayloadRefusal). A damaged
// payload throws DecodeError (a negative event count too), or std::bad_alloc
// when memory for what it claims cannot be had.
bool DecodeSave(ByteReader& payload);

// Resets saveState and loads the save file at path into it; results and
// exceptions as DecodeSave, and FileError when the file cannot be read.
bool LoadSave(const std::string& path);

// What a load found in a file, beside the document it left in saveState.
struct LoadReport {
  bool loaded = false;
  uint64_t fileSize = 0;            // the bytes read; 0 when unreadable
  std::optional<uint32_t> version;  // held by the payload's head
  LoadRefusal refusal = LoadRefusal::kNone;
};

// LoadSave, telling in report what it found; what it found before an
// exception stays there.
bool LoadSave(const std::string& path, LoadReport& report);

// The version 41 payload of saveState.
std::vector<uint8_t> EncodeSave();

// The version 41 file image of saveState, encoded and compressed in pieces:
// the payload is never held whole. The image a write gives.
std::vector<uint8_t> EncodeImage();

// Writes saveState as a version 41 save file in place of path, encoding and
// compressing it in pieces: the payload is never held whole. A target that
// cannot be replaced is left alone, and the refusal returned.
ContainerWrite WriteSave(const std::string& path);
