#pragma once
// Everything the console does before its first dialog.
#include <string>

namespace kn {

// 0 when the start dialog may open; otherwise the result of LoadPlugins (-999: no usable
// language library).
int StartUp();
// StartUp with a given program folder (ending in a backslash) instead of the program's.
int StartUpIn(const std::wstring& programFolder);

// Log folder and this run's log file with its first line.
void OpenRunLog();
// SessionStamp of the local time and the Position folder.
void PreparePositionFolder();

}  // namespace kn
