/*
 * Drives the program from start-up to shutdown. RunProgram calls each stage through ProgramSteps,
 * whose default methods forward to the plain functions. The dialogs and their callers share
 * ShowStartAgain: it is cleared before a run, may be set during it, and is read afterwards
 * together with the modal result.
 */
#include "console/start/win/program.h"

#include "common/locked_list.h"
#include "console/core/console_state.h"
#include "console/core/plugin_host.h"
#include "console/core/run_log.h"
#include "console/core/win/plugins_win.h"
#include "console/core/win/startup.h"
#include "console/sessions/win/sessions_win.h"
#include "console/start/start_rules.h"
#include "console/start/win/about_dlg.h"
#include "console/start/win/link_dialogs.h"
#include "console/start/win/login_dlg.h"
#include "framework/prompter.h"

namespace kn {
namespace {
// While this is null, RunMainWindow acts as if the window had been cancelled and answers
// MainClosed.
MainWindowRunner g_mainWindow = nullptr;
}

int RunStartDialog() {
  // Cleared so that a 1 left from the previous round cannot repeat the dialog forever.
  g_console.ShowStartAgain = 0;
  CLogin dlg;
  INT_PTR r = dlg.DoModal();
  return StartDialogOutcome(r == IDOK, g_console.ShowStartAgain != 0, g_console.Group);
}

void SetMainWindowRunner(MainWindowRunner runner) { g_mainWindow = runner; }

int RunMainWindow() {
  g_console.ShowStartAgain = 0;
  INT_PTR r = g_mainWindow ? g_mainWindow() : IDCANCEL;
  return MainWindowOutcome(r == IDOK, g_console.ShowStartAgain != 0);
}

bool RunServerPortDialog() { return CInputServerPort().DoModal() == IDOK; }
bool RunPortSelect() { return CPortSelect().DoModal() == IDOK; }
bool RunBaudRateDialog() { return CSelectBaudrate().DoModal() == IDOK; }
void RunAboutBox() { CAboutDlg().DoModal(); }

std::wstring LegacyProgramPath() {
  size_t n = 0;
  while (n < 260 && g_console.ProgramFolder[n]) ++n;
  // The name is appended without a separator, so ProgramFolder has to end in a backslash.
  return std::wstring(g_console.ProgramFolder, n) + L"tovik.exe";
}

bool StartLegacyProgram() {
  // By its full path as the program to run, never looked up along the search path; the
  // command line names it quoted.
  std::wstring path = LegacyProgramPath();
  // CreateProcessW may write into the command line, so it needs a modifiable buffer.
  std::wstring commandLine = L"\"" + path + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  // Closing the handles only gives up access; the started program runs on.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

int ProgramSteps::StartUp() {
  int result = kn::StartUp();
  if (result == 0) InstallConsoleSessions();  // the sessions reach the plug-ins from now on
  return result;
}

void ProgramSteps::ReportStartUpFailure(int result) {
  if (result == kNoLanguageLibrary) fw::MessageBoxById(IDS_NO_LANGUAGE, MB_ICONERROR);
}

void ProgramSteps::ClearWindowRegistry() {
  // The guard is held throughout the clearing.
  ListGuard hold(&g_console.WindowRegistry);
  ListClear(&g_console.WindowRegistry);
}

void ProgramSteps::FreePlugins() { kn::FreePlugins(); }
void ProgramSteps::CloseRunLog() { kn::CloseRunLog(); }

void RunProgram(ProgramSteps& steps) {
  int result = steps.StartUp();
  // A failed start-up still reaches the shutdown below, so those steps must cope with a partly
  // started program.
  if (result != 0) {
    steps.ReportStartUpFailure(result);
  } else {
    int start;
    do start = steps.RunStartDialog();
    while (start == StartShowAgain);
    if (start == StartCurrentGroup) {
      // Show-again here reopens the main window, not the start dialog.
      while (steps.RunMainWindow() == MainShowAgain) {
      }
    } else if (start == StartLegacyGroup) {
      steps.StartLegacyProgram();
    }
  }
  steps.ClearWindowRegistry();
  // The transport functions live in the plug-ins, so the transport closes before they are freed.
  // CurFunc is read only now because the dialogs may have changed it.
  steps.CloseTransport(g_console.CurFunc);
  steps.FreePlugins();
  steps.CloseRunLog();
}

}  // namespace kn
