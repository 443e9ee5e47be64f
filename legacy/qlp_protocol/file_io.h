#pragma once
// Files named by wide (UTF-16) paths, as the host hands them over. The portable code opens,
// replaces and removes files only through these helpers (file_io_posix.cpp on the host,
// win/file_io_win.cpp in the Windows build).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kn {

// Paths the host gives are at most this many characters.
constexpr size_t kHostPathMax = 260;

// The host's path, read within kHostPathMax characters; false when it is null, empty or has
// no terminator inside that room.
bool ReadHostPath(const char16_t* text, std::u16string* out);

std::FILE* OpenFileW(const std::u16string& path, const char* mode);
bool RemoveFileW(const std::u16string& path);
// Moves `from` over `to`, replacing it in one step.
bool ReplaceFileW(const std::u16string& from, const std::u16string& to);
bool FileExistsW(const std::u16string& path);
// Cuts an open file back to `length` bytes.
bool TruncateOpenFile(std::FILE* file, int64_t length);
// Size of an open file, or -1.
int64_t OpenFileSize(std::FILE* file);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::u16string& path, std::vector<uint8_t>* out);
// Writes `data` to a file beside `path` and moves it over `path` only when every byte was
// written, so a failed write leaves the old file as it was.
bool WriteFileAside(const std::u16string& path, const uint8_t* data, size_t size);

// Local calendar time of seconds since 1970 UTC; false when the C run time cannot convert it.
struct LocalTime {
  int year, month, day, hour, minute, second;
};
bool ToLocalTime(int64_t seconds, LocalTime* out);

}  // namespace kn
