#pragma once
// Export files are written beside their target and moved over it only once every byte is
// written and the file closed, so a failed export leaves an existing file as it was.
#include <cstddef>
#include <string>

namespace kn {

class ExportFile {
 public:
  // Opens a scratch file beside `path` (wide text; UTF-8 on the host build).
  explicit ExportFile(const std::u16string& path);
  ~ExportFile();  // an uncommitted file is removed
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;

  bool ok() const { return ok_; }
  void Write(const char* data, size_t n);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  // Closes and replaces the target; false (the target untouched) when any step failed.
  bool Commit();

 private:
  std::u16string path_;
  std::u16string scratch_;
  void* file_ = nullptr;
  bool ok_ = false;
};

// Platform pieces (export_file_win.cpp / export_file_posix.cpp).
void* OpenExportScratch(const std::u16string& path);
bool CloseExportScratch(void* file);
bool ReplaceExportTarget(const std::u16string& scratch, const std::u16string& target);
void RemoveExportScratch(const std::u16string& scratch);

}  // namespace kn
