#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

#include "driver/texts.h"
#include "platform/platform.h"

// Who reads the lines, decided once at start-up: a console a person reads,
// in the system's language, or a pipe or a file, which always gets the
// fixed Japanese lines.
struct Voice {
  bool console = false;  // standard output is a console
  Language language = Language::kJapanese;
  // Standard error's reader: the system's language on a console.
  Language errorLanguage = Language::kJapanese;
  // Where the request for Enter goes: to standard output when it is a
  // console; else, when a person types at standard input, to standard error
  // if that is a console, so that output sent elsewhere keeps exactly its
  // lines; else nowhere.
  std::optional<platform::StandardStream> prompt;
  // Whether a start ends by waiting for Enter: where the request is seen, or
  // where standard input is no console (a program feeding it answers, and
  // at its end the wait returns at once). A person typing at a console
  // whose outputs both go elsewhere would wait for a request never shown.
  bool waitsForEnter = true;
};

// Asks the system, once; before any line is said.
void InitVoice();

const Voice& CurrentVoice();

// Whether this start ends with the wait for Enter (Voice::waitsForEnter).
bool WantsEnter();

// A line everyone gets.
void Say(TextId id, std::initializer_list<std::string_view> args = {});

// The text this run's reader gets where pipes and files keep a fixed one
// and a console is told more, or better: fixed on a pipe or a file, console
// on a console.
TextId ForReader(TextId fixed, TextId console);

// A fixed line as pipes and files get it, and on a console its text for a
// person (the same line mended where its fixed bytes keep a slip).
void SayFixed(TextId fixed, TextId console);

// A line for a person at a console; nothing on a pipe or a file.
void SayOnConsole(TextId id, std::initializer_list<std::string_view> args = {});

// A line on standard error, in its reader's language.
void SayOnError(TextId id, std::initializer_list<std::string_view> args = {});

// A request to the person who types at the console, where they read it
// (Voice::prompt); nothing when no one does.
void SayPrompt(TextId id);

// The text as this run's reader gets it, for a line put together from more
// than one text.
std::string Spoken(TextId id, std::initializer_list<std::string_view> args = {});
