#pragma once
// Paths of the build for tests. Under Wine, unix paths are reached through drive Z:.
#include <string>

namespace kn_test {

inline std::string WinPath(std::string unixPath) {
#ifdef _WIN32
  for (char& ch : unixPath)
    if (ch == '/') ch = '\\';
  return "Z:" + unixPath;
#else
  return unixPath;
#endif
}

inline std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A file in the program folder (build/win/stage).
inline std::wstring StageFile(const std::string& name) {
  return Widen(WinPath(std::string(KN_STAGE_DIR) + "/" + name));
}
// A file of the source tree, e.g. a fixture.
inline std::string SourceFile(const std::string& rel) { return WinPath(std::string(KN_SOURCE_DIR) + "/" + rel); }
// A scratch folder of the build tree for one test.
inline std::string ScratchDir(const std::string& name) {
  return WinPath(std::string(KN_BINARY_DIR) + "/scratch/" + name);
}

}  // namespace kn_test
