#pragma once
// Binds the sessions to the program: plug-in tables of the plug-in host, the console state,
// the run log and the window notifications.
namespace kn {

// After StartUp, before the first transport is opened.
void InstallConsoleSessions();

}  // namespace kn
