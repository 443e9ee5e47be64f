/*
 * Connects a session with its position log file: it appends records, saves and loads whole logs,
 * and keeps the file header in step with changed columns, filters and identity. Writing operations
 * take a snapshot of the session with MetaOf and leave the file format to the log file helpers.
 * logPath names the file whose header gets rewritten; a load or a live append sets it, under
 * g_logPathLock.
 */
#include "console/sessions/position_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <mutex>
#include <vector>

#include "common/bytes.h"
#include "console/sessions/position_log_file.h"
#include "console/sessions/sessions.h"

namespace kn {
namespace {

// Without a conversion service, text is cut to 260 characters and each non-ASCII unit becomes a
// question mark.
std::string Ansi(const char16_t* wide) {
  const SessionServices& sv = Services();
  if (sv.toAnsi) return sv.toAnsi(wide);
  std::string out;
  for (const char16_t* p = wide; *p && out.size() < 260; ++p) out.push_back(*p < 0x80 ? char(*p) : '?');
  return out;
}

PositionLogMeta MetaOf(const DeviceSession* s) {
  PositionLogMeta m;
  TakeIdentity(s->deviceInfo, &m);
  m.columnCount = s->columnCount;
  std::memcpy(m.columnIds, s->columnIds, sizeof m.columnIds);
  m.filters = s->filters;
  return m;
}

// The reader thread sets a session's log path while the user-interface thread may be
// rewriting that file's header; the path is only ever copied under this lock.
std::mutex g_logPathLock;

void SetLogPath(DeviceSession* s, const std::string& path) {
  std::lock_guard<std::mutex> lock(g_logPathLock);
  size_t n = path.size() < sizeof s->logPath - 1 ? path.size() : sizeof s->logPath - 1;
  std::memcpy(s->logPath, path.data(), n);
  std::memset(s->logPath + n, 0, sizeof s->logPath - n);
}

// Copies the path under the lock and writes the file after releasing it, so disk work does not
// hold up a thread setting a new path. An empty path means there is no log to update, and nothing
// is written.
void Rewrite(DeviceSession* s, bool create, HeaderPart part) {
  char path[sizeof s->logPath];
  {
    std::lock_guard<std::mutex> lock(g_logPathLock);
    std::memcpy(path, s->logPath, sizeof path);
  }
  if (!path[0]) return;
  RewritePositionLogHeader(path, create, MetaOf(s), part);
}

}  // namespace

bool AppendPositionLog(const char16_t* path, const uint8_t* record, const uint8_t* extra, DeviceSession* s) {
  const uint16_t seq = Get16(record + kRecSequence);
  // A record repeating the sequence number just logged is dropped and reported as success: 7, 7, 8
  // writes two records, 7, 8, 7 writes three. loggedAny lets the first record through whatever its
  // number.
  if (s->loggedAny && seq == s->lastLoggedSequence) return true;
  s->loggedAny = 1;
  s->lastLoggedSequence = seq;
  std::string target;
  // A path given by the caller receives the record but does not become logPath, so header rewrites
  // do not move to that file.
  if (path) {
    target = Ansi(path);
  } else {
    const SessionServices& sv = Services();
    target = LiveLogPath(sv.programFolderAnsi ? sv.programFolderAnsi() : std::string(),
                         Get32(s->deviceInfo + kDiDeviceId), sv.sessionStamp ? sv.sessionStamp() : std::string());
    SetLogPath(s, target);
  }
  return AppendPositionRecordFile(target, MetaOf(s), record, extra);
}

bool SavePositionLog(const char16_t* path, DeviceSession* s) {
  // The list lock is held only while stepping to the next entry, never while writing.
  PositionCursor at(s);
  PositionSource next = [&](const uint8_t** record, const uint8_t** ex) {
    if (!at.Next()) return false;
    *record = at.record();
    *ex = at.extra();
    return true;
  };
  return SavePositionLogFile(Ansi(path), MetaOf(s), next);
}

bool LoadPositionLog(const char16_t* path, DeviceSession* s) {
  const std::string file = Ansi(path);
  PositionLogMeta m;
  std::vector<LoadedPosition> records;
  // The file is read completely before the session is touched, so an unreadable log leaves the
  // session as it was.
  if (!ReadPositionLogFile(file, &m, &records)) return false;
  {
    // The records are copied into the list before the read copies go: a log the address
    // space cannot hold twice is refused while the old records are still there.
    size_t need = 0;
    for (const LoadedPosition& p : records) need += sizeof(PositionEntry) + 32 + p.extra.size();
    std::unique_ptr<uint8_t[]> room(new (std::nothrow) uint8_t[need ? need : 1]);
    if (!room) return false;
  }
  Put32(s->deviceInfo + kDiFamily, uint32_t(m.family));
  s->deviceInfo[kDiDeviceType] = uint8_t(m.deviceType);
  Put32(s->deviceInfo + kDiDeviceId, m.deviceId);
  s->deviceInfo[kDiValue5] = uint8_t(m.value5);
  // The identity texts are 31 characters and a terminator wide.
  std::memset(s->deviceInfo + kDiText0, 0, kDiTextWidth);
  std::memset(s->deviceInfo + kDiText1, 0, kDiTextWidth);
  // A text of 40 bytes is cut to 31, and the zeroed last byte ends it.
  std::memcpy(s->deviceInfo + kDiText0, m.text0, std::min(std::strlen(m.text0), kDiTextWidth - 1));
  std::memcpy(s->deviceInfo + kDiText1, m.text1, std::min(std::strlen(m.text1), kDiTextWidth - 1));
  s->columnCount = m.columnCount;
  std::memcpy(s->columnIds, m.columnIds, sizeof s->columnIds);
  s->filters = m.filters;
  ClearPositionList(s);
  for (const LoadedPosition& p : records)
    AppendPositionEntry(s, p.record.data(), p.extra.empty() ? nullptr : p.extra.data());
  // From here on, column and filter changes rewrite the header of the loaded file.
  SetLogPath(s, file);
  return true;
}

void RewriteLogFilters(DeviceSession* s) { Rewrite(s, true, HeaderPart::Filters); }
void RewriteLogColumns(DeviceSession* s) { Rewrite(s, true, HeaderPart::Columns); }
void RewriteLiveLogHeader(DeviceSession* s) { Rewrite(s, false, HeaderPart::Identity); }

int SetPositionFilter(DeviceSession* s, int32_t fieldId, int32_t op, int32_t value, uint32_t colour) {
  // A full set returns -1 before the file is touched.
  if (s->filters.Set(fieldId, op, value, colour) != 0) return -1;
  RewriteLogFilters(s);
  return 0;
}

std::string CopyLogPath(const DeviceSession* s) {
  std::lock_guard<std::mutex> lock(g_logPathLock);
  return std::string(s->logPath, strnlen(s->logPath, sizeof s->logPath));
}

// Returns 0 also when the field had no rule; the header is rewritten only if a rule was removed or
// everything was cleared.
int RemovePositionFilter(DeviceSession* s, int32_t fieldId) {
  if (s->filters.Remove(fieldId)) RewriteLogFilters(s);
  return 0;
}

}  // namespace kn
