// Windows: wide paths as they are.
#include <windows.h>

#include <cstdio>

#include "console/positions/export_file.h"

namespace kn {
namespace {
// wchar_t is 16 bits wide on Windows, so the text is viewed in place; the pointer is good only
// while the string lives.
const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
}  // namespace

void* OpenExportScratch(const std::u16string& path) { return _wfopen(W(path), L"wb"); }
// Closing flushes what is still buffered, so a full disk may show only here.
bool CloseExportScratch(void* file) { return std::fclose(static_cast<std::FILE*>(file)) == 0; }
bool ReplaceExportTarget(const std::u16string& scratch, const std::u16string& target) {
  // Write-through makes the call return only after the move has reached the disk.
  return MoveFileExW(W(scratch), W(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
void RemoveExportScratch(const std::u16string& scratch) { DeleteFileW(W(scratch)); }

}  // namespace kn
