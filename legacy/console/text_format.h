#pragma once
// printf-style formatting of the console's format texts (which come from the resource
// library): %s, %d, %u, %lu, %x with an optional zero flag and width, and %%. A specifier
// without a matching argument, or of another kind than its argument, is written as it stands.
#include <cstdint>
#include <initializer_list>
#include <string>

namespace konsol {

struct Arg {
  Arg(int32_t v) : isText(false), number(v) {}
  Arg(const std::u16string& t) : isText(true), text(t) {}
  Arg(const char16_t* t) : isText(true), text(t ? t : u"") {}
  bool isText;
  int64_t number = 0;
  std::u16string text;
};

std::u16string FormatText(const std::u16string& format, std::initializer_list<Arg> args);

}  // namespace konsol
