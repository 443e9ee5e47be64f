#pragma once
// Binds the sessions to the program: plug-in tables of the plug-in host, the console state,
// the run log and the window notifications.
#include <cstdint>

namespace kn {

// After StartUp, before the first transport is opened.
void InstallConsoleSessions();

// A position field's text (at most 100 characters with the terminator) and value, with the
// device id of CurrentSession and the texts of the language library.
int32_t FormatPositionField(wchar_t* out, int fieldId, const uint8_t* record);

}  // namespace kn
