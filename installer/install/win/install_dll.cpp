// install.dll: the exports and the log.
#include <windows.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "framework/app.h"
#include "installer/install/install_rules.h"
#include "installer/install/win/driver_setup.h"
#include "installer/install/win/install_log.h"

class CInstallApp : public CWinApp {};
static CInstallApp theApp;
FW_DLL_MAIN()

namespace kn::install {
namespace {
// FormatMessage allocates the buffer itself, so it goes back through LocalFree. Inserts are
// ignored because no arguments are passed for them. A code without a text leaves n at 0 and gives
// an empty string.
std::string SystemText(DWORD code) {
  char* text = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = n && text ? std::string(text, n) : std::string();
  if (text) LocalFree(text);
  return TrimSystemText(out);
}

std::string TimeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &now);
  char buf[32] = {};
  std::strftime(buf, sizeof buf, "%Y-%m-%d_%H-%M-%S", &local);
  return buf;
}
}  // namespace

// The last error is read before another call can change it and put back on every way out, so a
// caller can log and still test its own error. Without kLogFormat the message part stays empty,
// but the line is still written when kLogFile is set.
int LogV(int flags, const char* fmt, va_list args) {
  DWORD saved = GetLastError();
  FILE* file = nullptr;
  if (flags & kLogFile) {
    char windows[MAX_PATH] = {};
    UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
      SetLastError(saved);
      return 0;
    }
    std::string path = std::string(windows) + "\\temp\\mdmSetup.log";
    file = std::fopen(path.c_str(), "at");
    // A log that can't be opened ends the call with 0 before the box is reached, so no box appears
    // either.
    if (!file) {
      SetLastError(saved);
      return 0;
    }
  }
  char message[kMaxMessage + 1] = {};
  // Longer text is cut at kMaxMessage characters; the extra byte holds the terminator.
  if ((flags & kLogFormat) && fmt) std::vsnprintf(message, sizeof message, fmt, args);
  if (file) std::fputs(LogLine(TimeStamp(), message).c_str(), file);
  std::string box;
  if (flags & kLogSystemText) {
    std::string text = SystemText(saved);
    if (file) std::fputs(SystemTextLine(text, saved).c_str(), file);
    box = SystemBoxText(text, saved);
  }
  // Closed before the box, which blocks until the user answers.
  if (file) std::fclose(file);
  if (flags & kLogBox) MessageBoxA(nullptr, BoxText(message, box).c_str(), "Setup", MB_OK | MB_ICONWARNING);
  SetLastError(saved);
  return 1;
}

void LogLine13(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  LogV(kLogFile | kLogSystemText | kLogFormat, fmt, args);
  va_end(args);
}

}  // namespace kn::install

extern "C" int InstallDriver() { return kn::install::InstallDriverNow(); }
extern "C" int UnInstallDriver() { return kn::install::UnInstallDriverNow(); }
extern "C" int Log(int flags, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int result = kn::install::LogV(flags, fmt, args);
  va_end(args);
  return result;
}
