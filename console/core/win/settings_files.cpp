/*
 * Binds the settings functions to g_console and to the ini files in the program folder. Each call
 * builds its IniProfile afresh from ProgramFolder, which must be set before any of them runs.
 */
#include "console/core/win/settings_files.h"

#include <cstdio>

namespace kn {

namespace {

bool CanOpen(const std::wstring& path) {
  // Sharing both read and write lets a file that another process has open for writing still count
  // as present.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

IniProfile Ksq() { return IniProfile(SettingsPath(L"ksq")); }
}  // namespace

std::wstring SettingsPath(const wchar_t* baseName) {
  return std::wstring(g_console.ProgramFolder) + baseName + L".ini";
}

void ReadSettings() {
  IniProfile func(SettingsPath(L"func"));
  IniProfile ksq = Ksq();
  ReadSettings(g_console, func, ksq);
}

void CheckOptionalFiles() {
  std::wstring folder = g_console.ProgramFolder;
  if (!CanOpen(folder + L"AutoUpgrade.exe")) g_console.FunctionFlags[FuncAutoUpgrade] = 0;
  if (!CanOpen(folder + L"Help.chm")) g_console.FunctionFlags[FuncHelp] = 0;
  // Last, so that the link is chosen from flags already reduced by the file checks above and by
  // any earlier plug-in load.
  SettleCurFunc(g_console);
}

void WriteLinkSettings() {
  IniProfile ksq = Ksq();
  WriteLinkSettings(g_console, ksq);
}
void WriteLanguageSetting() {
  IniProfile ksq = Ksq();
  WriteLanguageSetting(g_console, ksq);
}
void WritePosFullScreen() {
  IniProfile ksq = Ksq();
  WritePosFullScreen(g_console, ksq);
}
void WritePosFocusLatest() {
  IniProfile ksq = Ksq();
  WritePosFocusLatest(g_console, ksq);
}
void WriteListItems() {
  IniProfile ksq = Ksq();
  WriteListItems(g_console, ksq);
}

}  // namespace kn
