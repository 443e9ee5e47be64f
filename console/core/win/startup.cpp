/*
 * Brings the console state from zero to ready for the first dialog. StartUpIn fills in the title
 * and program folder first, because the log, the settings and the plug-ins all depend on them. It
 * then opens the log, reads the settings, loads the plug-ins and checks the optional files,
 * stopping at once when the plug-in load fails.
 */
#include "console/core/win/startup.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "console/core/console_state.h"
#include "console/core/run_log.h"
#include "console/core/win/plugins_win.h"
#include "console/core/win/settings_files.h"
#include "console/core/win/text_win.h"
#include "console/core/window_registry.h"

namespace kn {

namespace {
std::tm LocalNow() {
  std::time_t t = std::time(nullptr);
  std::tm out{};
  localtime_s(&out, &t);
  return out;
}

std::wstring ModuleFolder() {
  wchar_t path[260] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, 260);
  if (n >= 260) path[259] = 0;
  wchar_t* slash = std::wcsrchr(path, L'\\');
  // Keeps the trailing backslash, since file and folder names are appended to the program folder
  // directly.
  if (slash) slash[1] = 0;
  return path;
}
}  // namespace

void OpenRunLog() {
  std::tm start = LocalNow();
  char folder[260];
  WideToAnsi(260, folder, g_console.ProgramFolder);
  char title[80];
  WideToAnsi(80, title, g_console.WindowTitle);
  std::string path;
  OpenRunLogAt(folder, title, start, path);
  // A path that does not fit leaves the run without a log rather than writing elsewhere.
  if (path.size() < sizeof g_console.RunLogPath) std::memcpy(g_console.RunLogPath, path.c_str(), path.size() + 1);
}

void PreparePositionFolder() {
  std::tm t = LocalNow();
  std::snprintf(g_console.SessionStamp, sizeof g_console.SessionStamp, "%04d%02d%02d_%02d%02d%02d", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  std::wstring folder = std::wstring(g_console.ProgramFolder) + L"Position";
  CreateDirectoryW(folder.c_str(), nullptr);  // an existing folder is fine
}

int StartUpIn(const std::wstring& programFolder) {
  // Comes first, as it would wipe anything set before it.
  ClearConsoleState(g_console);
  swprintf(g_console.WindowTitle, 80, L"%ls  - V%d.%02d", L"VEK Konsol", 4, 20);
  g_console.PacketVersion = kPacketVersion;
  // The list holds pointers to sessions, not the sessions themselves.
  g_console.SessionList.elementSize = int32_t(sizeof(DeviceSession*));
  // Leaves one place for the terminator: a folder of 300 characters is cut to 259.
  size_t n = programFolder.size() < 259 ? programFolder.size() : 259;
  std::wmemcpy(g_console.ProgramFolder, programFolder.data(), n);
  g_console.ProgramFolder[n] = 0;

  // tm_year counts from 1900 and tm_mon from 0, so 100, 0 and 1 mean midnight on 1 January 2000 in
  // local time. The -1 lets mktime work out daylight saving itself.
  std::tm base{};
  base.tm_year = 100;
  base.tm_mon = 0;
  base.tm_mday = 1;
  base.tm_isdst = -1;
  g_console.TimeBase2000 = int64_t(std::mktime(&base));

  OpenRunLog();
  ReadSettings();
  // The flags were read just before, so a refused plug-in can clear its own without ReadSettings
  // setting them again.
  if (int r = LoadPlugins()) return r;
  CheckOptionalFiles();
  g_console.WindowRegistry.elementSize = int32_t(sizeof(WindowEntry));
  PreparePositionFolder();
  return 0;
}

int StartUp() { return StartUpIn(ModuleFolder()); }

}  // namespace kn
