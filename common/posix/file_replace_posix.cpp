// POSIX side of the whole-file helpers (host build).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "common/file_replace.h"
#include "common/utf8.h"

namespace kn {
namespace {

std::string Utf8Path(const std::u16string& s) { return Utf8FromUtf16(s); }

}  // namespace

// rename cannot cross file systems, so both paths must lie on the same one.
bool ReplaceFileWith(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool WriteFileReplacing(const std::u16string& path, const uint8_t* data, size_t size, bool ownerOnly) {
  if (path.empty()) return false;
  const std::string target = Utf8Path(path);
  const std::string temp = target + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, ownerOnly ? 0600 : 0644);
  if (fd < 0) return false;
  // The mode given to open counts only when it creates the file; a leftover temporary keeps its
  // old one, so it is narrowed before any data is written.
  bool ok = !ownerOnly || ::fchmod(fd, 0600) == 0;
  for (size_t done = 0; ok && done < size;) {
    // write may take fewer bytes than asked; the loop sends the rest.
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0)
      ok = false;
    else
      done += size_t(n);
  }
  // The call stands before `ok` so that flush and close run even after a failed write. Both
  // precede the rename, so the target name never points at unflushed data.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ReplaceFileWith(temp, target);
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool ReadFileHead(const std::u16string& path, uint8_t* dest, size_t capacity, size_t* got) {
  *got = 0;
  std::FILE* f = std::fopen(Utf8Path(path).c_str(), "rb");
  if (!f) return false;
  // A file shorter than capacity is a success with a smaller count.
  size_t n = std::fread(dest, 1, capacity, f);
  bool ok = !std::ferror(f);
  std::fclose(f);
  *got = n;
  return ok;
}

}  // namespace kn
