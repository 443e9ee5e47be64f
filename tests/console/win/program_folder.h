#pragma once
// Scratch program folders for the console's tests: a folder under the build tree filled
// with chosen libraries and settings files.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "support/paths.h"
#include "support/program_folder.h"

namespace kn_test {

inline std::wstring FixtureDll(const std::string& name) {
  return Widen(WinPath(std::string(KN_BINARY_DIR) + "/tests/console/fixtures/" + name));
}
inline std::wstring FixtureIni(const std::string& name) {
  return Widen(SourceFile("tests/console/fixtures/ini/" + name));
}

// A program folder of this component's tests; see MakeProgramFolder.
inline std::wstring ConsoleFolder(const std::string& name, const FolderFiles& files) {
  std::wstring folder = MakeProgramFolder("console/" + name, files);
  EXPECT_FALSE(folder.empty()) << "program folder " << name;
  return folder;
}

inline bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace kn_test
