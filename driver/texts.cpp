/*
 * Holds the table of texts and fills their numbered places. TextOf uses a TextId directly as an
 * index, which holds because the enum and this table expand the same list in the same order.
 */
#include "driver/texts.h"

namespace {

constexpr CatalogEntry kEntries[] = {
#define TEXT(name, japanese, english) {TextId::k##name, #name, japanese, english},
#include "driver/texts.inc"
#undef TEXT
};

}  // namespace

std::span<const CatalogEntry> Catalog() { return kEntries; }

std::string FillPlaces(std::string_view pattern, std::initializer_list<std::string_view> args) {
  return FillPlaces(pattern, std::span(args.begin(), args.size()));
}

std::string FillPlaces(std::string_view pattern, std::span<const std::string_view> args) {
  std::string text;
  text.reserve(pattern.size());
  for (size_t i = 0; i < pattern.size(); ++i) {
    // Only one digit from 1 to 9 between braces is a place. With two arguments, "{2}" takes
    // args[1], while "{3}" falls through and is copied character by character.
    if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' &&
        pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      const auto place = static_cast<size_t>(pattern[i + 1] - '1');
      if (place < args.size()) {
        text += args[place];
        i += 2;
        continue;
      }
    }
    text += pattern[i];
  }
  return text;
}

std::string TextOf(TextId id, Language language, std::initializer_list<std::string_view> args) {
  const CatalogEntry& entry = kEntries[static_cast<size_t>(id)];
  return FillPlaces(language == Language::kJapanese ? entry.japanese : entry.english, args);
}
