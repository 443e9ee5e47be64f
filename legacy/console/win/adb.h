#pragma once
// The program folder's adb, the one way the console runs it.
#include <string>

namespace konsol {

// Runs "<ProgramFolder>adb.exe" <arguments> hidden, by its full path (quoted), and waits up
// to waitMs for it. False, with nothing run, when the program folder has no adb.
bool RunAdb(const std::wstring& programFolder, const std::wstring& arguments, unsigned waitMs);

}  // namespace konsol
