#pragma once

#include <cstdint>
#include <vector>

#include "tools/samples/document.h"

// Sample saves of any format version, for tests, the demo, benchmarks and
// fuzzing seeds. An encoder of its own, independent of the converter.
namespace samples {

// How many elements a document holds.
struct Size {
  uint32_t stores = 8;        // entries of the store map (keys may repeat)
  uint32_t values = 24;       // elements of each top-level sequence of a store
  uint32_t arrays = 4;        // arrays of each kind in a store
  uint32_t arrayLength = 32;  // elements of each array
  uint32_t objects = 4;       // legacy objects of each store
  uint32_t actions = 16;      // most window actions of a window task
  uint32_t events = 16;       // entries of the event list
  uint32_t listLength = 6;    // intList values and intMap pairs of an event record
  uint32_t textLength = 10;   // typical string length in bytes
};

// A typical save (some tens of KB) grown n times: n times the stores and
// the event list, so the body grows about linearly with n.
Size Scaled(uint32_t n);
// A size whose version-41 body comes out at about `bytes`.
Size SizeForBody(uint64_t bytes);

// Deterministic content for a seed, the same on every platform. Every count
// stays storable by every version.
Document MakeDocument(uint32_t seed, const Size& size = Size{});

// The payload (magic 5, version, body) of doc in the layout of version
// 0 to 41, with the dropped values and, up to 40, the legacy objects.
std::vector<uint8_t> EncodePayload(const Document& doc, uint32_t version);

// What converting a file of `version` made from doc must give:
// for every version V, converting EncodePayload(doc, V) yields
// EncodePayload(Upgraded(doc, V), 41).
Document Upgraded(const Document& doc, uint32_t version);

// The save file of a payload: the payload itself below version 39; from 39
// on the header, the body length and a zlib stream, or with `compressed`
// false a length of 0 and the body as it is.
std::vector<uint8_t> EncodeFile(const std::vector<uint8_t>& payload, bool compressed = true);

}  // namespace samples
