// Host build: wide paths as UTF-8.
#include <cstdio>
#include <string>

#include "console/positions/export_file.h"

namespace kn {
namespace {
std::string Utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}
}  // namespace

void* OpenExportScratch(const std::u16string& path) { return std::fopen(Utf8(path).c_str(), "wb"); }
bool CloseExportScratch(void* file) { return std::fclose(static_cast<std::FILE*>(file)) == 0; }
bool ReplaceExportTarget(const std::u16string& scratch, const std::u16string& target) {
  return std::rename(Utf8(scratch).c_str(), Utf8(target).c_str()) == 0;
}
void RemoveExportScratch(const std::u16string& scratch) { std::remove(Utf8(scratch).c_str()); }

}  // namespace kn
