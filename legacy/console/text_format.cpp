/*
 * Expands format texts in one left-to-right scan that takes the arguments strictly in order. At a
 * percent sign a second index parses ahead, and a matching specifier moves both the scan and the
 * argument position on. Without a match both stay put, so the percent sign is written and the
 * characters after it follow as plain text.
 */
#include "legacy/console/text_format.h"

#include <vector>

namespace konsol {

namespace {
void AppendNumber(std::u16string& out, int64_t v, bool zero, size_t width, bool hex) {
  bool negative = v < 0 && !hex;
  // Adding 1 before negating keeps the lowest int64_t from overflowing. Hex takes the low 32 bits,
  // so -1 prints as ffffffff.
  uint64_t m = negative ? uint64_t(-(v + 1)) + 1 : uint64_t(hex ? uint32_t(v) : v);
  std::u16string digits;
  do {
    unsigned d = unsigned(m % (hex ? 16 : 10));
    digits.insert(digits.begin(), char16_t(d < 10 ? u'0' + d : u'a' + d - 10));
    m /= hex ? 16 : 10;
  } while (m != 0);
  size_t len = digits.size() + (negative ? 1 : 0);
  // Zeros go after the sign, spaces before it: -5 in width 4 becomes -005, or two spaces and -5.
  if (zero) {
    if (negative) out += u'-';
    if (width > len) out.append(width - len, u'0');
  } else {
    if (width > len) out.append(width - len, u' ');
    if (negative) out += u'-';
  }
  out += digits;
}
}  // namespace

std::u16string FormatText(const std::u16string& format, std::initializer_list<Arg> args) {
  std::vector<const Arg*> list;
  for (const Arg& a : args) list.push_back(&a);
  size_t next = 0;
  std::u16string out;
  for (size_t i = 0; i < format.size(); ++i) {
    char16_t c = format[i];
    if (c != u'%') {
      out += c;
      continue;
    }
    size_t j = i + 1;
    if (j < format.size() && format[j] == u'%') {
      out += u'%';
      i = j;
      continue;
    }
    bool zero = false;
    if (j < format.size() && format[j] == u'0') {
      zero = true;
      ++j;
    }
    size_t width = 0;
    // Digits stop counting once width reaches 100, so it can't exceed 999 or overflow.
    while (j < format.size() && format[j] >= u'0' && format[j] <= u'9' && width < 100)
      width = width * 10 + (format[j++] - u'0');
    if (j < format.size() && format[j] == u'l') ++j;
    if (j >= format.size() || next >= list.size()) {
      out += c;
      continue;
    }
    char16_t kind = format[j];
    const Arg& a = *list[next];
    if (kind == u's' && a.isText) {
      if (width > a.text.size()) out.append(width - a.text.size(), u' ');
      out += a.text;
    } else if ((kind == u'd' || kind == u'u' || kind == u'x') && !a.isText) {
      int64_t v = kind == u'u' ? int64_t(uint32_t(a.number)) : a.number;
      AppendNumber(out, v, zero, width, kind == u'x');
    } else {
      // The argument isn't used up here, so a later specifier of the right kind can still take it.
      out += c;
      continue;
    }
    ++next;
    i = j;
  }
  return out;
}

}  // namespace konsol
