#pragma once
// Scratch program folders for the console's tests: a folder under the build tree filled
// with chosen libraries and settings files.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "support/paths.h"

namespace kn_test {

inline std::wstring FixtureDll(const std::string& name) {
  return Widen(WinPath(std::string(KN_BINARY_DIR) + "/tests/console/fixtures/" + name));
}
inline std::wstring FixtureIni(const std::string& name) {
  return Widen(SourceFile("tests/console/fixtures/ini/" + name));
}

// Removes a folder and everything in it.
inline void RemoveTree(const std::wstring& dir) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring path = dir + L"\\" + name;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(path);
      else
        DeleteFileW(path.c_str());
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryW(dir.c_str());
}

// Empties (or makes) the folder and copies files into it: {target name, source path}.
// Returns the folder with a trailing backslash.
inline std::wstring MakeProgramFolder(const std::string& name,
                                      const std::vector<std::pair<std::wstring, std::wstring>>& files) {
  std::wstring dir = Widen(ScratchDir("console/" + name));
  RemoveTree(dir);
  // Make every level of the path.
  for (size_t i = 3; i <= dir.size(); ++i)
    if (i == dir.size() || dir[i] == L'\\') CreateDirectoryW(dir.substr(0, i).c_str(), nullptr);
  std::wstring folder = dir + L"\\";
  for (const auto& [target, source] : files) {
    EXPECT_TRUE(CopyFileW(source.c_str(), (folder + target).c_str(), FALSE))
        << "copy " << std::string(source.begin(), source.end());
  }
  return folder;
}

inline bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace kn_test
