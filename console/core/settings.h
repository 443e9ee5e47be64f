#pragma once
// func.ini and ksq.ini: what they hold, how their values are read (defaults, clamps) and
// written back. The files themselves are reached through a Profile.
#include <cstdint>

#include "common/profile.h"
#include "console/core/console_state.h"

namespace kn {

// func.ini [FUNCTION] keys in FunctionFlags order.
extern const char* const kFunctionKeys[kFunctionCount];

// Fills the settings fields of the state from func.ini and ksq.ini.
void ReadSettings(ConsoleState& state, Profile& func, Profile& ksq);
// CurFunc stays when it is a link type enabled in FunctionFlags, else becomes the first
// enabled one, or LinkNone.
void SettleCurFunc(ConsoleState& state);

// ksq.ini writers.
void WriteLinkSettings(const ConsoleState& state, Profile& ksq);
void WriteLanguageSetting(const ConsoleState& state, Profile& ksq);
void WritePosFullScreen(const ConsoleState& state, Profile& ksq);
void WritePosFocusLatest(const ConsoleState& state, Profile& ksq);
void WriteListItems(const ConsoleState& state, Profile& ksq);

}  // namespace kn
