#pragma once
// Scratch program folders for Windows tests and Wine benchmarks: a folder under the build
// tree, emptied first, for the libraries and settings files a test chooses.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "support/paths.h"

namespace kn_test {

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

// Empties (or makes) the scratch folder `name`; returns it with a trailing backslash.
inline std::wstring FreshFolder(const std::string& name) {
  std::wstring dir = Widen(ScratchDir(name));
  RemoveTree(dir);
  // Make every level of the path.
  for (size_t i = 3; i <= dir.size(); ++i)
    if (i == dir.size() || dir[i] == L'\\') CreateDirectoryW(dir.substr(0, i).c_str(), nullptr);
  return dir + L"\\";
}

// {name in the folder, source path}
using FolderFiles = std::vector<std::pair<std::wstring, std::wstring>>;

// Empties (or makes) the scratch folder `name` and copies the files into it. Returns the
// folder with a trailing backslash; empty when a copy failed.
inline std::wstring MakeProgramFolder(const std::string& name, const FolderFiles& files) {
  std::wstring folder = FreshFolder(name);
  for (const auto& [target, source] : files)
    if (!CopyFileW(source.c_str(), (folder + target).c_str(), FALSE)) return std::wstring();
  return folder;
}

}  // namespace kn_test
