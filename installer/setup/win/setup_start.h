#pragma once
// The start-up of setup.exe, apart from its application object.
#include <windows.h>

namespace kn::setup {

struct StartState {
  HANDLE event = nullptr;
  HMODULE install = nullptr;
  HINSTANCE language = nullptr;
  bool ole = false;
};
// Steps 1-6 of the start-up; false ends the program (the failure has been shown).
bool StartSetup(StartState* state);
void EndSetup(StartState* state);

}  // namespace kn::setup
