#pragma once
// The per-run text log: Log\<start time>.log under the program folder, one line per call,
// shared by the user-interface, sender and transport threads.
#include <cstdarg>
#include <cstddef>
#include <ctime>
#include <string>

#if defined(__GNUC__)
#define KN_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define KN_PRINTF(f, a)
#endif

namespace kn {

constexpr size_t kLogLineBuffer = 1024;
constexpr size_t kLogLineMaxText = 1021;  // before the CR LF

// "%sLog\%04d%02d%02d_%02d%02d%02d.log" of the local start time.
std::string RunLogFileName(const std::string& programFolderAnsi, const std::tm& start);
// The first line: title (at most 80 bytes), build date and time, as the compiler gives them.
std::string RunLogHeader(const char* titleAnsi, const char* buildDate, const char* buildTime);
// "[hh:mm:ss]  - " and the formatted text, cut to 1021 bytes, then CR LF. Returns the
// length written into line (never more than 1023 bytes and a terminator).
size_t FormatLogLine(char (&line)[kLogLineBuffer], const std::tm& now, const char* format, va_list args);

// Creates the Log folder and the file with its first line; a file that cannot be created
// leaves the run without a log. Sets path to the log's path.
void OpenRunLogAt(const std::string& programFolderAnsi, const char* titleAnsi, const std::tm& start, std::string& path);
// Appends one line to the log at path (lines are lost when it cannot be opened).
void AppendLogLine(const char* path, const char* format, va_list args);

// Appends one line to this run's log (g_console.RunLogPath). Any thread.
void LogLine(const char* format, ...) KN_PRINTF(1, 2);
// Ends this run's log: later lines are dropped.
void CloseRunLog();

}  // namespace kn
