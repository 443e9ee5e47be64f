/*
 * Reads and appends point records as 17 consecutive 32-bit values each. Loading is a pull: Open,
 * then Next for one record at a time until it returns false, at which point the file is already
 * closed. Appending is all or nothing as far as the file can be cut back to its old length.
 */
#include "legacy/console/points/wp_file.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "common/bytes.h"
#include "legacy/console/unit_state.h"

namespace konsol {
namespace {

WpWriter g_writer = nullptr;

size_t Write(const void* data, size_t size, size_t count, FILE* file) {
  return g_writer ? g_writer(data, size, count, file) : fwrite(data, size, count, file);
}

// The file is unbuffered, so nothing is left to be written after the cut.
bool CutBack(FILE* file, long length) {
#ifdef _WIN32
  return _chsize_s(_fileno(file), length) == 0;
#else
  return ftruncate(fileno(file), off_t(length)) == 0;
#endif
}

}  // namespace

void DecodeWpRecord(const uint8_t* bytes, qlp::WaypointEntry* entry) {
  // Field i starts at byte 4 * i, so field 16 takes bytes 64 to 67 and ends the record.
  for (size_t i = 0; i < 17; ++i) entry->field[i] = kn::GetI32(bytes + 4 * i);
}

void EncodeWpRecord(const qlp::WaypointEntry& entry, uint8_t* bytes) {
  for (size_t i = 0; i < 17; ++i) kn::Put32(bytes + 4 * i, uint32_t(entry.field[i]));
}

bool WpFileLoad::Open(const char* path) {
  Close();
  file_ = path ? fopen(path, "rb") : nullptr;
  return file_ != nullptr;
}

bool WpFileLoad::Next(size_t tableCount, qlp::WaypointEntry* entry) {
  if (!file_) return false;
  uint8_t bytes[qlp::kWaypointEntrySize];
  // The room check comes first, so a full table ends the load without another read.
  if (tableCount >= kMaxWaypointEntries || fread(bytes, 1, sizeof bytes, file_) != sizeof bytes) {
    Close();
    return false;
  }
  DecodeWpRecord(bytes, entry);
  return true;
}

void WpFileLoad::Close() {
  if (file_) fclose(file_);
  file_ = nullptr;
}

int AppendWpRecords(const char* path, const qlp::WaypointEntry* entries, size_t count) {
  FILE* file = path ? fopen(path, "ab") : nullptr;
  if (!file) return -2;
  setvbuf(file, nullptr, _IONBF, 0);
  // In append mode the position before the first write need not be the end, so it is moved there
  // to measure the old length.
  bool ok = fseek(file, 0, SEEK_END) == 0;
  const long length = ok ? ftell(file) : -1;
  ok = ok && length >= 0;
  uint8_t bytes[qlp::kWaypointEntrySize];
  for (size_t i = 0; ok && i < count; ++i) {
    EncodeWpRecord(entries[i], bytes);
    ok = Write(bytes, 1, sizeof bytes, file) == sizeof bytes;
  }
  ok = ok && fflush(file) == 0;
  // If the third of five records fails, the two already written are removed too.
  if (!ok && length >= 0) CutBack(file, length);
  const bool closed = fclose(file) == 0;
  return ok && closed ? 0 : -2;
}

void SetWpWriter(WpWriter writer) { g_writer = writer; }

}  // namespace konsol
