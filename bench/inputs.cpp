#include "bench/inputs.h"

#include <algorithm>
#include <stdexcept>

#include "tools/samples/samples.h"

namespace {

constexpr uint32_t kLargeSeed = 7;
constexpr uint32_t kMaxScale = 0x7FFF / 16;  // the event list count stays 16-bit signed

Input Make(std::string name, uint32_t version, const samples::Document& doc) {
  Input input;
  input.name = std::move(name);
  input.version = version;
  input.payload = samples::EncodePayload(doc, version);
  input.file = samples::EncodeFile(input.payload);
  return input;
}

// A typical save grown `scale` times, with twice the arrays per store so that
// 64 MiB stays within the 16-bit counts of version 40.
samples::Size LargeSize(uint32_t scale) {
  samples::Size size = samples::Scaled(scale);
  size.arrays *= 2;
  return size;
}

uint64_t BodySize(uint32_t version, uint32_t scale) {
  return samples::EncodePayload(samples::MakeDocument(kLargeSeed, LargeSize(scale)), version)
             .size() -
         6;
}

std::string SizeName(uint64_t bytes) {
  return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MiB"
                             : std::to_string(bytes >> 10) + " KiB";
}

void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// A version-40 payload: magic, version, then the body as given.
std::vector<uint8_t> Payload40(const std::vector<uint8_t>& body) {
  const uint8_t head[] = {0x05, 0x00, 40, 0, 0, 0};
  std::vector<uint8_t> payload(sizeof head + body.size());
  std::copy(std::begin(head), std::end(head), payload.begin());
  std::copy(body.begin(), body.end(), payload.begin() + sizeof head);
  return payload;
}

}  // namespace

Input MakeTypical(uint32_t seed, uint32_t version) {
  return Make("typical v" + std::to_string(version), version,
              samples::MakeDocument(seed, samples::Size{}));
}

Input MakeLarge(uint32_t version, uint64_t bodyBytes) {
  // The body grows linearly with the scale: measure two points, then aim.
  const uint64_t one = BodySize(version, 1);
  const uint64_t perStep = std::max<uint64_t>((BodySize(version, 5) - one) / 4, 1);
  const uint64_t fixed = one > perStep ? one - perStep : 0;
  const uint64_t scale = bodyBytes > fixed ? (bodyBytes - fixed + perStep / 2) / perStep : 1;
  if (scale > kMaxScale) throw std::length_error("body too large for the sample builder");
  const samples::Size size = LargeSize(static_cast<uint32_t>(std::max<uint64_t>(scale, 1)));
  // The builder repeats store keys, which tests want and a benchmark does
  // not: a large save would lose a third of its stores on conversion.
  samples::Document doc = samples::MakeDocument(kLargeSeed, size);
  uint32_t key = 0;
  for (auto& store : doc.variableStores) store.first = key++ * 2654435761u;  // distinct, spread
  std::string name = "v";
  name += std::to_string(version);
  name += ' ';
  name += SizeName(bodyBytes);
  return Make(std::move(name), version, doc);
}

std::vector<Hostile> MakeHostile() {
  std::vector<Hostile> cases;

  // Settings text: "[S" is no magic, "etti" at offset 2 reads as a version
  // far above 39 and "ngs]" at offset 6 as a body of about 1.5 GB.
  const std::string ini = "[Settings]\r\nWindowMode=1\r\nVolume=80\r\n";
  cases.push_back({"ini: text as a huge length", "config.ini", {ini.begin(), ini.end()}, 0});

  // A save whose length field claims 4 GiB in front of a stream of a few
  // bytes, which could never inflate to that.
  std::vector<uint8_t> claim = samples::EncodeFile(Payload40({0, 0, 0, 0, 0, 0}));
  for (size_t i = 6; i < 10; ++i) claim[i] = 0xFF;
  cases.push_back({"v40: body length 4 GiB, tiny stream", "claim.sav", claim, 1});

  // Each count of the process-wide store claims 65535 elements, with only a
  // few bytes behind it.
  const char* const kinds[] = {"ints",       "strings",       "flags",
                               "int arrays", "string arrays", "flag arrays"};
  for (int k = 0; k < 6; ++k) {
    std::vector<uint8_t> body;
    for (int before = 0; before < k; ++before) Put16(body, 0);
    Put16(body, 0xFFFF);
    body.insert(body.end(), {1, 2, 3, 4, 5, 6, 7, 0});
    cases.push_back({std::string("v40: 65535 ") + kinds[k] + ", 8 bytes", "count.sav",
                     samples::EncodeFile(Payload40(body)), 1});
  }

  // 65535 arrays whose every element is a count of 65535 with nothing
  // behind it: a few bytes of zlib stream that inflate to 128 KiB.
  std::vector<uint8_t> nested;
  Put16(nested, 0);  // no ints
  Put16(nested, 0);  // no strings
  Put16(nested, 0);  // no flags
  Put16(nested, 0xFFFF);
  for (int i = 0; i < 0xFFFF; ++i) Put16(nested, 0xFFFF);
  cases.push_back(
      {"v40: 65535 int arrays of 65535", "nested.sav", samples::EncodeFile(Payload40(nested)), 1});

  // 65535 empty strings fill in at 32 bytes each, then the store ends early.
  std::vector<uint8_t> strings;
  Put16(strings, 0);
  Put16(strings, 0xFFFF);
  strings.insert(strings.end(), 0xFFFF, 0);
  Put16(strings, 0xFFFF);  // 65535 flags, and no byte for them
  cases.push_back(
      {"v40: 65535 empty strings", "strings.sav", samples::EncodeFile(Payload40(strings)), 1});
  return cases;
}
