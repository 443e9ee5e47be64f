#pragma once
// The .wp file: bare 68-byte point records, no header, no count; a short tail is ignored.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "legacy/qlp_protocol/builders.h"

namespace konsol {

void DecodeWpRecord(const uint8_t* bytes, qlp::WaypointEntry* entry);
void EncodeWpRecord(const qlp::WaypointEntry& entry, uint8_t* bytes);

// A load in progress: one record per acknowledged point. It ends at the end of the file, at a
// short or failed read, or when the table holds 2000 points; ending closes the file.
class WpFileLoad {
 public:
  WpFileLoad() = default;
  WpFileLoad(const WpFileLoad&) = delete;
  WpFileLoad& operator=(const WpFileLoad&) = delete;
  ~WpFileLoad() { Close(); }

  // Opens for binary reading (path in the ANSI code page); false leaves nothing open.
  bool Open(const char* path);
  // The next record while the table, holding tableCount points, has room; false ends it.
  bool Next(size_t tableCount, qlp::WaypointEntry* entry);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }

 private:
  FILE* file_ = nullptr;
};

// Appends the records to the file (created when missing). 0, or -2 when the file cannot be
// opened or a write fails; a failed append is cut back to the file's former length.
int AppendWpRecords(const char* path, const qlp::WaypointEntry* entries, size_t count);

// Tests put a failing writer in place of fwrite; null restores it.
typedef size_t (*WpWriter)(const void* data, size_t size, size_t count, FILE* file);
void SetWpWriter(WpWriter writer);

}  // namespace konsol
