/*
 * Settles who reads standard output and standard error, keeps the answer in one shared Voice, and
 * writes catalog texts to either stream in its reader's language. InitVoice has to come first:
 * until then the defaults give Japanese lines and no prompt.
 */
#include "driver/voice.h"

#include <string>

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
  if (voice.console) {
    voice.prompt = StandardStream::kOutput;
  } else if (errorConsole && platform::IsConsole(StandardStream::kInput)) {
    voice.prompt = StandardStream::kError;
  }
}

const Voice& CurrentVoice() { return voice; }

std::string Spoken(TextId id, std::initializer_list<std::string_view> args) {
  return TextOf(id, voice.language, args);
}

void Say(TextId id, std::initializer_list<std::string_view> args) {
  platform::WriteLine(Spoken(id, args));
}

void SayOnConsole(TextId id, std::initializer_list<std::string_view> args) {
  if (voice.console) Say(id, args);
}

void SayOnError(TextId id, std::initializer_list<std::string_view> args) {
  platform::WriteLine(TextOf(id, voice.errorLanguage, args), StandardStream::kError);
}

void SayPrompt(TextId id) {
  if (!voice.prompt) return;
  // The two streams can differ in language: on an English system with output sent to a file, the
  // lines are Japanese but the prompt on the error console is English.
  const bool onError = *voice.prompt == StandardStream::kError;
  platform::WriteLine(TextOf(id, onError ? voice.errorLanguage : voice.language), *voice.prompt);
}
