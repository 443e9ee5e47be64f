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

// Empties (or makes) the folder and copies files into it: {target name, source path}.
// Returns the folder with a trailing backslash.
inline std::wstring MakeProgramFolder(const std::string& name,
                                      const std::vector<std::pair<std::wstring, std::wstring>>& files) {
  std::wstring folder = FreshFolder("console/" + name);
  for (const auto& [target, source] : files) {
    EXPECT_TRUE(CopyFileW(source.c_str(), (folder + target).c_str(), FALSE))
        << "copy " << std::string(source.begin(), source.end());
  }
  return folder;
}

inline bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace kn_test
