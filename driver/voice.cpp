/*
 * Works out who reads each output stream and in which language, then sends the program's lines
 * accordingly. InitVoice fills the single Voice kept here and the other functions only read it, so
 * it has to run first; until then the defaults stand, with Japanese text and no prompt.
 */
#include "driver/voice.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::StandardStream;

Voice voice;

Language LanguageOf(bool console, bool japanese) {
  // A pipe or a file is read by programs that expect the fixed lines.
  return console && !japanese ? Language::kEnglish : Language::kJapanese;
}

}  // namespace

void InitVoice() {
  const bool japanese = platform::SystemLanguageIsJapanese();
  voice.console = platform::IsConsole(StandardStream::kOutput);
  voice.language = LanguageOf(voice.console, japanese);
  const bool errorConsole = platform::IsConsole(StandardStream::kError);
  voice.errorLanguage = LanguageOf(errorConsole, japanese);
  const bool inputConsole = platform::IsConsole(StandardStream::kInput);
  if (voice.console) {
    voice.prompt = StandardStream::kOutput;
  } else if (errorConsole && inputConsole) {
    voice.prompt = StandardStream::kError;
  }
  // With both outputs sent to files and a keyboard at standard input, prompt is empty and
  // inputConsole true, so there is no wait.
  voice.waitsForEnter = voice.prompt.has_value() || !inputConsole;
}

bool WantsEnter() { return voice.waitsForEnter; }

const Voice& CurrentVoice() { return voice; }

std::string Spoken(TextId id, std::initializer_list<std::string_view> args) {
  return TextOf(id, voice.language, args);
}

namespace {

// A name's control bytes (a Linux name may hold any) as \xNN, so that a
// terminal shows them instead of acting on them.
std::string Shown(std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    // Bytes from 0x80 up pass unchanged, which keeps UTF-8 names readable; an escape byte becomes
    // \x1B.
    if (byte < 0x20 || byte == 0x7F) {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

void Say(TextId id, std::initializer_list<std::string_view> args) {
  // A pipe or a file gets the arguments byte for byte; only a console has them escaped.
  if (!voice.console || args.size() == 0) {
    platform::WriteLine(Spoken(id, args));
    return;
  }
  std::vector<std::string> shown;
  for (const std::string_view arg : args) shown.push_back(Shown(arg));
  // Made after the last push_back, since a growing vector moves its strings and would leave
  // earlier views dangling.
  std::vector<std::string_view> views(shown.begin(), shown.end());
  platform::WriteLine(FillPlaces(TextOf(id, voice.language), views));
}

TextId ForReader(TextId fixed, TextId console) { return voice.console ? console : fixed; }

void SayFixed(TextId fixed, TextId console) { Say(ForReader(fixed, console)); }

void SayOnConsole(TextId id, std::initializer_list<std::string_view> args) {
  if (voice.console) Say(id, args);
}

void SayOnError(TextId id, std::initializer_list<std::string_view> args) {
  platform::WriteLine(TextOf(id, voice.errorLanguage, args), StandardStream::kError);
}

void SayPrompt(TextId id) {
  if (!voice.prompt) return;
  // The language follows the stream the prompt goes to, as the two may have different readers.
  const bool onError = *voice.prompt == StandardStream::kError;
  platform::WriteLine(TextOf(id, onError ? voice.errorLanguage : voice.language), *voice.prompt);
}
