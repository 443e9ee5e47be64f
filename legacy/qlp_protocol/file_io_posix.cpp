// Host pieces of the file helpers: wide paths become UTF-8.
#include <sys/stat.h>
#include <unistd.h>

#include "legacy/qlp_protocol/file_io.h"

namespace kn {
namespace {

std::string Utf8(const std::u16string& w) {
  std::string s;
  for (size_t i = 0; i < w.size(); ++i) {
    uint32_t c = w[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (w[++i] - 0xDC00);
    }
    if (c < 0x80) {
      s += char(c);
    } else if (c < 0x800) {
      s += char(0xC0 | (c >> 6));
      s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += char(0xE0 | (c >> 12));
      s += char(0x80 | ((c >> 6) & 0x3F));
      s += char(0x80 | (c & 0x3F));
    } else {
      s += char(0xF0 | (c >> 18));
      s += char(0x80 | ((c >> 12) & 0x3F));
      s += char(0x80 | ((c >> 6) & 0x3F));
      s += char(0x80 | (c & 0x3F));
    }
  }
  return s;
}

}  // namespace

std::FILE* OpenFileW(const std::u16string& path, const char* mode) { return std::fopen(Utf8(path).c_str(), mode); }
bool RemoveFileW(const std::u16string& path) { return std::remove(Utf8(path).c_str()) == 0; }
bool ReplaceFileW(const std::u16string& from, const std::u16string& to) {
  return std::rename(Utf8(from).c_str(), Utf8(to).c_str()) == 0;
}
bool FileExistsW(const std::u16string& path) {
  struct stat st;
  return stat(Utf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
bool TruncateOpenFile(std::FILE* file, int64_t length) {
  std::fflush(file);
  return ftruncate(fileno(file), off_t(length)) == 0;
}

}  // namespace kn
