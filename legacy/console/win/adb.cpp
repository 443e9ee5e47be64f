/*
 * Starts the given folder's adb as a hidden child process and waits a limited time, reporting
 * whether it started rather than how it ended.
 */
#include "legacy/console/win/adb.h"

#include <windows.h>

namespace konsol {

bool RunAdb(const std::wstring& programFolder, const std::wstring& arguments, unsigned waitMs) {
  const std::wstring exe = programFolder + L"adb.exe";
  DWORD attributes = GetFileAttributesW(exe.c_str());
  if (programFolder.empty() || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  // CreateProcessW may write into its command line, so it needs this modifiable string.
  std::wstring command = L"\"" + exe + L"\" " + arguments;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      programFolder.c_str(), &si, &pi))
    return false;
  // A process that outlasts the wait keeps running; closing the handles doesn't end it.
  WaitForSingleObject(pi.hProcess, waitMs);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

}  // namespace konsol
