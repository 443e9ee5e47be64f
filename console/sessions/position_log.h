#pragma once
// A session's position records on disk: the live log of each unit and run, download targets,
// and files saved or opened in the viewers. The header of the file at the session's logPath
// carries its column choice and filters.
#include <cstdint>
#include <string>

namespace kn {

struct DeviceSession;

// Appends one record; with no path the target is the session's live log, whose name also
// becomes logPath. A record repeating the sequence number last logged is not written again.
// False when the file cannot be opened or created, or the write failed.
bool AppendPositionLog(const char16_t* path, const uint8_t* record, const uint8_t* extra, DeviceSession* session);
// Writes a whole log of the session's records; false when it could not be written whole (an
// existing file is then left as it was).
bool SavePositionLog(const char16_t* path, DeviceSession* session);
// Replaces the session's records, column choice, filters and identity by those of a file;
// false (the session unchanged) when it cannot be opened or its header is refused.
bool LoadPositionLog(const char16_t* path, DeviceSession* session);

void RewriteLogFilters(DeviceSession* session);
void RewriteLogColumns(DeviceSession* session);
void RewriteLiveLogHeader(DeviceSession* session);

int SetPositionFilter(DeviceSession* session, int32_t fieldId, int32_t op, int32_t value, uint32_t colour);
int RemovePositionFilter(DeviceSession* session, int32_t fieldId);

// A copy of the session's logPath, taken under the lock the reader thread sets it under.
std::string CopyLogPath(const DeviceSession* session);

}  // namespace kn
