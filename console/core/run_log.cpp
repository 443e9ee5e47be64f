/*
 * Writes the per-run text log, opening and closing the file for each line so that no handle is
 * held between calls. OpenRunLogAt creates the file and hands back its path, and LogLine passes
 * the path kept in g_console to AppendLogLine. Formatting and writing there happen under one
 * mutex, which keeps lines from different threads whole. CloseRunLog empties the stored path under
 * the same mutex, and an empty path is what makes later lines vanish.
 */
#include "console/core/run_log.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "console/core/console_state.h"

#if defined(_WIN32)
#include <direct.h>
#endif

namespace kn {

namespace {
// Serialises the line buffer and the file across threads.
std::mutex g_logMutex;

std::tm LocalNow() {
  std::time_t t = std::time(nullptr);
  std::tm out{};
#if defined(_WIN32)
  localtime_s(&out, &t);
#else
  localtime_r(&t, &out);
#endif
  return out;
}
}  // namespace

std::string RunLogFileName(const std::string& folder, const std::tm& t) {
  char name[64];
  std::snprintf(name, sizeof name, "Log\\%04d%02d%02d_%02d%02d%02d.log", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return folder + name;
}

std::string RunLogHeader(const char* title, const char* buildDate, const char* buildTime) {
  // Room for 80 title bytes and the terminator: snprintf cuts a longer title, and a null one
  // becomes empty.
  char cut[81];
  std::snprintf(cut, sizeof cut, "%s", title ? title : "");
  char line[200];
  std::snprintf(line, sizeof line, " ****  %s__%s %s started...  ****\r\n\r\n", cut, buildDate, buildTime);
  return line;
}

size_t FormatLogLine(char (&line)[kLogLineBuffer], const std::tm& now, const char* format, va_list args) {
  int prefix = std::snprintf(line, sizeof line, "[%02d:%02d:%02d]  - ", now.tm_hour, now.tm_min, now.tm_sec);
  if (prefix < 0) prefix = 0;
  std::vsnprintf(line + prefix, sizeof line - size_t(prefix), format, args);
  size_t len = std::strlen(line);
  // After the 14-byte time prefix, vsnprintf can fill the buffer up to 1023 bytes. Cutting to 1021
  // puts CR at index 1021, LF at 1022 and the terminator at 1023, the last byte of the buffer.
  if (len > kLogLineMaxText) len = kLogLineMaxText;
  line[len++] = '\r';
  line[len++] = '\n';
  line[len] = 0;
  return len;
}

void OpenRunLogAt(const std::string& folder, const char* title, const std::tm& start, std::string& path) {
  // The folder is an ANSI path, as the file is: made by the C run time, which reads it in
  // the ANSI code page (an existing folder is fine).
#if defined(_WIN32)
  _mkdir((folder + "Log").c_str());
#else
  std::error_code ec;
  std::filesystem::create_directory(std::filesystem::path(folder + "Log"), ec);
#endif
  path = RunLogFileName(folder, start);
#if !defined(_WIN32)
  // The name is built with a backslash, which would otherwise become part of the file name here
  // instead of separating the folder.
  for (char& c : path)
    if (c == '\\') c = '/';
#endif
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::string head = RunLogHeader(title, __DATE__, __TIME__);
  std::fwrite(head.data(), 1, head.size(), f);
  std::fclose(f);
}

void AppendLogLine(const char* path, const char* format, va_list args) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  char line[kLogLineBuffer];
  size_t len = FormatLogLine(line, LocalNow(), format, args);
  // LogLine passes a pointer into g_console, so the first byte is read here under the lock: a line
  // that waited while CloseRunLog ran is dropped.
  if (!path || !*path) return;
  std::FILE* f = std::fopen(path, "ab");
  if (!f) return;
  std::fwrite(line, 1, len, f);
  std::fclose(f);
}

void LogLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendLogLine(g_console.RunLogPath, format, args);
  va_end(args);
}

void CloseRunLog() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_console.RunLogPath[0] = 0;
}

}  // namespace kn
