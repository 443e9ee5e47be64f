/*
 * Supplies the phone bridge with its Windows calls: launching a program, testing and deleting
 * files, waiting, and reading the start of a file. StartProcess returns as soon as the program has
 * been created, so a caller learns of its progress through files, polling with ReadStart and
 * Sleep. Failures come back as false or an empty string, with no message shown.
 */
#include "legacy/console/connect/win/adb_runner_win.h"

#include <windows.h>

namespace konsol {

namespace {

const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

}  // namespace

std::u16string SystemFolder() {
  wchar_t path[MAX_PATH];
  UINT n = GetSystemDirectoryW(path, MAX_PATH);
  // A result of MAX_PATH or more is the size needed, with no path written.
  if (n == 0 || n >= MAX_PATH) return {};
  std::u16string folder(reinterpret_cast<const char16_t*>(path), n);
  if (folder.back() != u'\\') folder.push_back(u'\\');
  return folder;
}

bool StartProcess(const ProcessLaunch& launch, bool shown) {
  if (launch.application.empty()) return false;
  // CreateProcessW may write into its command line, so it gets a writable copy.
  std::wstring commandLine(W(launch.commandLine));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = shown ? SW_SHOWNORMAL : SW_HIDE;
  PROCESS_INFORMATION pi{};
  DWORD flags = shown ? 0 : CREATE_NO_WINDOW;
  const wchar_t* folder = launch.currentFolder.empty() ? nullptr : W(launch.currentFolder);
  if (!CreateProcessW(W(launch.application), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, folder, &si,
                      &pi))
    return false;
  // Closing the handles leaves the program running.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

bool WinBridgeSystem::FileExists(const std::u16string& path) {
  DWORD a = GetFileAttributesW(W(path));
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// A file that is already missing counts as removed.
bool WinBridgeSystem::RemoveFile(const std::u16string& path) {
  if (DeleteFileW(W(path))) return true;
  DWORD e = GetLastError();
  return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
}

void WinBridgeSystem::Sleep(uint32_t ms) { ::Sleep(ms); }

bool WinBridgeSystem::ReadStart(const std::u16string& path, size_t limit, std::string& bytes) {
  // Shared with the batch file, which may still be writing it.
  HANDLE f = CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  bytes.assign(limit, '\0');
  size_t got = 0;
  // ReadFile may deliver less than asked, so reading goes on until the limit, the end of the file
  // or an error; what was read so far is kept.
  while (got < limit) {
    DWORD n = 0;
    if (!ReadFile(f, bytes.data() + got, static_cast<DWORD>(limit - got), &n, nullptr) || n == 0) break;
    got += n;
  }
  CloseHandle(f);
  bytes.resize(got);
  return true;
}

}  // namespace konsol
