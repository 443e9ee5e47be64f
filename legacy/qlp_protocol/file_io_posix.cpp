// Host pieces of the file helpers: wide paths become UTF-8.
#include <sys/stat.h>
#include <unistd.h>

#include "common/utf8.h"
#include "legacy/qlp_protocol/file_io.h"

namespace kn {
namespace {

std::string Utf8(const std::u16string& w) { return Utf8FromUtf16(w); }

}  // namespace

std::FILE* OpenFileW(const std::u16string& path, const char* mode) { return std::fopen(Utf8(path).c_str(), mode); }
bool RemoveFileW(const std::u16string& path) { return std::remove(Utf8(path).c_str()) == 0; }
// A rename replaces in one step only within one file system; WriteFileAside keeps to that by
// putting its temporary file in the target's own directory.
bool ReplaceFileW(const std::u16string& from, const std::u16string& to) {
  return std::rename(Utf8(from).c_str(), Utf8(to).c_str()) == 0;
}
// A directory does not count as a file here; a symbolic link is judged by its target.
bool FileExistsW(const std::u16string& path) {
  struct stat st;
  return stat(Utf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
bool TruncateOpenFile(std::FILE* file, int64_t length) {
  // Bytes still buffered would otherwise be written after the cut.
  std::fflush(file);
  return ftruncate(fileno(file), off_t(length)) == 0;
}

}  // namespace kn
