#include "driver/voice.h"

#include <string>

#include "platform/platform.h"

namespace {

Voice voice;

}  // namespace

void InitVoice() {
  voice.console = platform::IsConsole();
  // A pipe or a file is read by programs that expect the fixed lines.
  voice.language = voice.console && !platform::SystemLanguageIsJapanese() ? Language::kEnglish
                                                                          : Language::kJapanese;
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
