/*
 * Writes to a ".part" file next to the target and moves it into place in Commit. The first failed
 * write clears ok_, which turns later writes into no-ops and makes Commit discard the file.
 */
#include "console/positions/export_file.h"

#include <cstdio>

namespace kn {

ExportFile::ExportFile(const std::u16string& path) : path_(path), scratch_(path + u".part") {
  if (path.empty()) return;
  file_ = OpenExportScratch(scratch_);
  ok_ = file_ != nullptr;
}

ExportFile::~ExportFile() {
  if (file_) CloseExportScratch(file_);
  // After Commit both conditions are false, so nothing is removed twice.
  if (ok_ || file_) RemoveExportScratch(scratch_);
}

void ExportFile::Write(const char* data, size_t n) {
  if (!ok_ || n == 0) return;
  if (std::fwrite(data, 1, n, static_cast<std::FILE*>(file_)) != n) ok_ = false;
}

bool ExportFile::Commit() {
  if (!file_) return false;
  bool closed = CloseExportScratch(file_);
  file_ = nullptr;
  if (!ok_ || !closed) {
    ok_ = false;
    RemoveExportScratch(scratch_);
    return false;
  }
  ok_ = ReplaceExportTarget(scratch_, path_);
  if (!ok_) RemoveExportScratch(scratch_);
  const bool done = ok_;
  ok_ = false;  // nothing left to remove
  return done;
}

}  // namespace kn
