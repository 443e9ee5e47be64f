// Windows pieces of the file helpers.
#include <io.h>
#include <windows.h>

#include "legacy/qlp_protocol/file_io.h"

namespace kn {
namespace {
// The cast relies on wchar_t being 16 bits wide on Windows. The pointer belongs to the string and
// stays valid only while that string does.
const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
}  // namespace

std::FILE* OpenFileW(const std::u16string& path, const char* mode) {
  wchar_t wmode[8] = {};
  // Copies at most seven characters, so the zeroed eighth element still terminates the mode.
  for (int i = 0; i < 7 && mode[i]; ++i) wmode[i] = wchar_t(mode[i]);
  return _wfopen(W(path), wmode);
}
bool RemoveFileW(const std::u16string& path) { return DeleteFileW(W(path)) != 0; }
bool ReplaceFileW(const std::u16string& from, const std::u16string& to) {
  return MoveFileExW(W(from), W(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
bool FileExistsW(const std::u16string& path) {
  const DWORD a = GetFileAttributesW(W(path));
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}
bool TruncateOpenFile(std::FILE* file, int64_t length) {
  // Flush first: bytes still in the stdio buffer would otherwise be written after the size change.
  std::fflush(file);
  return _chsize_s(_fileno(file), length) == 0;
}

}  // namespace kn
