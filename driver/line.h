#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/messages.h"

// A text put together from messages, numbers and names in both forms, for a
// status line that has more than one place to fill in. A name goes into both
// forms as it is (UTF-8); WriteStatusLine converts only the name it is given
// on its own, so a line with a name keeps that name out of the Line.
class Line {
 public:
  Line& operator<<(const messages::Text& text) {
    cp932_ += text.cp932;
    utf8_ += text.utf8;
    return *this;
  }
  Line& operator<<(uint64_t number) { return Ascii(std::to_string(number)); }
  // ASCII only (digits, a system call's name).
  Line& Ascii(std::string_view text) {
    cp932_ += text;
    utf8_ += text;
    return *this;
  }
  messages::Text Text() const { return {cp932_, utf8_}; }

 private:
  std::string cp932_;
  std::string utf8_;
};
