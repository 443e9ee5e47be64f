#pragma once
// Binding the link library at start, and the platform services of the event routing.
#include <windows.h>

#include <string>

namespace konsol {

// Sets the session stamp and log path, loads qlp_protocol.dll from the program folder (ends
// in a backslash) and binds its five exports; NULL, with the library freed, when any is
// missing. The bound table is kept until the next load.
HMODULE LoadProtocolLibrary(const std::wstring& programFolder);
// From the program's own folder.
HMODULE LoadProtocolLibrary();

// Posting by PostMessage, strings of the resource library, ICCIDs from the ANSI code page.
void InstallRoutingServices();

}  // namespace konsol
