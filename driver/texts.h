#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// The catalog of texts (driver/texts.inc), by name.
enum class TextId {
#define TEXT(name, japanese, english) k##name,
#include "driver/texts.inc"
#undef TEXT
};

enum class Language { kJapanese, kEnglish };

struct CatalogEntry {
  TextId id;
  std::string_view name;
  std::string_view japanese;
  std::string_view english;
};

// Every entry, in the catalog's order (which is TextId's).
std::span<const CatalogEntry> Catalog();

// The text in a language, its places {1}, {2}, ... filled with args in
// one pass: what an argument holds is never taken for a place.
std::string TextOf(TextId id, Language language, std::initializer_list<std::string_view> args = {});

// Fills the places of a pattern; a place with no argument stays as it is.
std::string FillPlaces(std::string_view pattern, std::initializer_list<std::string_view> args);
std::string FillPlaces(std::string_view pattern, std::span<const std::string_view> args);
