// Host build: wide paths as UTF-8.
#include <cstdio>
#include <string>

#include "common/utf8.h"
#include "console/positions/export_file.h"

namespace kn {
namespace {
std::string Utf8(const std::u16string& s) { return Utf8FromUtf16(s); }
}  // namespace

// "wb" empties a scratch file left from an earlier run.
void* OpenExportScratch(const std::u16string& path) { return std::fopen(Utf8(path).c_str(), "wb"); }
// fclose writes out buffered bytes, so a full disk may only show here.
bool CloseExportScratch(void* file) { return std::fclose(static_cast<std::FILE*>(file)) == 0; }
bool ReplaceExportTarget(const std::u16string& scratch, const std::u16string& target) {
  // POSIX rename replaces an existing target in one step.
  return std::rename(Utf8(scratch).c_str(), Utf8(target).c_str()) == 0;
}
void RemoveExportScratch(const std::u16string& scratch) { std::remove(Utf8(scratch).c_str()); }

}  // namespace kn
