#pragma once
// The program's outer frame: start-up, the start dialog, then the main window or the
// legacy group's program, and the shutdown that always follows.
#include <windows.h>

#include <string>

namespace kn {

// A StartOutcome.
int RunStartDialog();
// A MainOutcome.
int RunMainWindow();
// The main window's modal run (its DoModal result); set by the main window.
using MainWindowRunner = INT_PTR (*)();
void SetMainWindowRunner(MainWindowRunner runner);

// The link dialogs of the main window's link menu; true when confirmed.
bool RunServerPortDialog();
bool RunPortSelect();
bool RunBaudRateDialog();
void RunAboutBox();

// "%s%s.exe" with the program folder and "tovik", started by its full path and shown
// normally; a missing program is passed over silently. False when it did not start.
bool StartLegacyProgram();
std::wstring LegacyProgramPath();

// The steps of InitInstance after the common controls, each replaceable in tests.
class ProgramSteps {
 public:
  virtual ~ProgramSteps() = default;
  virtual int StartUp();
  virtual void ReportStartUpFailure(int result);
  virtual int RunStartDialog() { return kn::RunStartDialog(); }
  virtual int RunMainWindow() { return kn::RunMainWindow(); }
  virtual void StartLegacyProgram() { kn::StartLegacyProgram(); }
  // Shutdown, in this order.
  virtual void ClearWindowRegistry();
  virtual void CloseTransport(int linkType);
  virtual void FreePlugins();
  virtual void CloseRunLog();
};

// Runs the program to its end: start-up, the dialogs, then the shutdown in any case.
void RunProgram(ProgramSteps& steps);

}  // namespace kn
