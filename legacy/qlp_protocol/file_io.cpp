// Portable parts of the file helpers.
#include "legacy/qlp_protocol/file_io.h"

#include <ctime>

namespace kn {

// Copies the path only once its terminator is found, so a refused path leaves `out` as it was. The
// last index looked at is 259, which makes 259 characters the longest path accepted.
bool ReadHostPath(const char16_t* text, std::u16string* out) {
  if (!text) return false;
  for (size_t i = 0; i < kHostPathMax; ++i) {
    if (text[i] == 0) {
      if (i == 0) return false;
      out->assign(text, i);
      return true;
    }
  }
  return false;
}

// Leaves the file position at the end, which is why ReadWholeFile seeks back to 0 before it reads.
int64_t OpenFileSize(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(file);
  return size < 0 ? -1 : int64_t(size);
}

bool ReadWholeFile(const std::u16string& path, std::vector<uint8_t>* out) {
  std::FILE* f = OpenFileW(path, "rb");
  if (!f) return false;
  const int64_t size = OpenFileSize(f);
  bool ok = size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    try {
      out->resize(size_t(size));
    } catch (...) {
      // A size too large to allocate becomes a plain false, and the file still gets closed below.
      ok = false;
    }
  }
  if (ok && size > 0) ok = std::fread(out->data(), 1, out->size(), f) == out->size();
  std::fclose(f);
  if (!ok) out->clear();
  return ok;
}

bool WriteFileAside(const std::u16string& path, const uint8_t* data, size_t size) {
  const std::u16string temp = path + u".part";
  std::FILE* f = OpenFileW(temp, "wb");
  if (!f) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  // The close comes first in the expression so that it also runs after a failed write; it flushes
  // buffered bytes, so its own failure counts too.
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = ReplaceFileW(temp, path);
  if (!ok) RemoveFileW(temp);
  return ok;
}

bool ToLocalTime(int64_t seconds, LocalTime* out) {
  const std::time_t t = std::time_t(seconds);
  // Catches a time_t too narrow for the value.
  if (int64_t(t) != seconds) return false;
  std::tm tm{};
#ifdef _WIN32
  if (localtime_s(&tm, &t) != 0) return false;
#else
  if (!localtime_r(&t, &tm)) return false;
#endif
  *out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return true;
}

}  // namespace kn
