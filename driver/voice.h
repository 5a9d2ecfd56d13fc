#pragma once

#include <initializer_list>
#include <string_view>

#include "driver/texts.h"

// Who reads the lines, decided once at start-up: a console a person reads,
// in the system's language, or a pipe or a file, which always gets the
// fixed Japanese lines.
struct Voice {
  bool console = false;
  Language language = Language::kJapanese;
};

// Asks the system, once; before any line is said.
void InitVoice();

const Voice& CurrentVoice();

// A line everyone gets.
void Say(TextId id, std::initializer_list<std::string_view> args = {});

// A line for a person at a console; nothing on a pipe or a file.
void SayOnConsole(TextId id, std::initializer_list<std::string_view> args = {});

// The text as this run's reader gets it, for a line put together from more
// than one text.
std::string Spoken(TextId id, std::initializer_list<std::string_view> args = {});
