#pragma once
// Konsol's application object: start-up (settings, resource and link libraries, the main
// window) and the way out; the process-wide texts later dialogs read.
#include <windows.h>

#include <string>

#include "framework/app.h"

namespace konsol {

// Set once at start, read afterwards.
const std::wstring& ProgramFolder();
const std::wstring& WindowTitle();

// Fills ProgramFolder (the given folder, or the program's own) and WindowTitle from ksq.ini;
// returns the language index.
int ReadStartupSettings(const std::wstring& programFolder = std::wstring());

// The main window's run; replaced by tests. Returns the dialog's result.
using MainWindowRunner = INT_PTR (*)();
void SetMainWindowRunner(MainWindowRunner runner);
INT_PTR RunMainWindowOnce();

// What ExitInstance does after the main window closed, for the link kind it left.
void ExitSteps(int32_t linkKind);

}  // namespace konsol

class Cvek_KonsolApp : public CWinApp {
 public:
  BOOL InitInstance() override;
  int ExitInstance() override;

  HMODULE m_protocolLibrary = nullptr;
  HMODULE m_resourceLibrary = nullptr;
};
