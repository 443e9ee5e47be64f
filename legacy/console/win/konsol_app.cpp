/*
 * Starts the program and takes it down. The settings give the folder, window title and language;
 * the language picks the resource library, and the link library is bound next. Services and
 * commands are installed before the main window runs, because it connects and uses them from its
 * initialisation on. InitInstance returns FALSE even after a normal run, as the modal window has
 * already finished, and ExitInstance frees the libraries and cleans up by link kind.
 */
#include "legacy/console/win/konsol_app.h"

// after windows.h
#include <commctrl.h>

#include "common/win/ini_profile.h"
#include "framework/module_folder.h"
#include "framework/prompter.h"
#include "legacy/console/connect/win/adb_runner_win.h"
#include "legacy/console/startup_rules.h"
#include "legacy/console/unit_state.h"
#include "legacy/console/win/binding_win.h"
#include "legacy/console/win/konsol_commands.h"
#include "legacy/console/win/konsol_dlg.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

namespace {
std::wstring g_programFolder;
std::wstring g_windowTitle;
MainWindowRunner g_runner = &RunMainWindow;

// Copies code units one for one; wchar_t has 16 bits on Windows, so surrogate pairs survive.
std::wstring Wide(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
}  // namespace

const std::wstring& ProgramFolder() { return g_programFolder; }
const std::wstring& WindowTitle() { return g_windowTitle; }

int ReadStartupSettings(const std::wstring& programFolder) {
  g_programFolder = programFolder.empty() ? fw::ModuleFolder() : programFolder;
  kn::IniProfile ksq(g_programFolder + L"ksq.ini");
  StartupSettings s = konsol::ReadStartupSettings(ksq);
  g_windowTitle = Wide(konsol::WindowTitle(s.packetVersion));
  return s.language;
}

// Null brings back the real main window, so the runner can be called unchecked.
void SetMainWindowRunner(MainWindowRunner runner) { g_runner = runner ? runner : &RunMainWindow; }
INT_PTR RunMainWindowOnce() { return g_runner(); }

void ExitSteps(int32_t linkKind) {
  if (linkKind != kLinkPhoneBridge) return;
  // The connect flow's own runner: adb by full path from the program folder, hidden.
  WinBridgeSystem system(nullptr);
  StopAdbServer(system, std::u16string(g_programFolder.begin(), g_programFolder.end()));
  Sleep(100);
  DeleteFileW((g_programFolder + L"temp.txt").c_str());
}

}  // namespace konsol

BOOL Cvek_KonsolApp::InitInstance() {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  CWinApp::InitInstance();
  SetRegistryKey(L"Local AppWizard-Generated Applications");

  int language = konsol::ReadStartupSettings();
  m_pszAppName = konsol::WindowTitle().c_str();

  // By full path from the program folder, never through the search path.
  std::wstring library = konsol::ProgramFolder();
  for (const char16_t* p = konsol::ResourceLibraryName(language); *p; ++p) library += wchar_t(*p);
  // An empty folder would leave a bare file name, which LoadLibrary looks up along the search
  // path, so no load is tried.
  m_resourceLibrary = konsol::ProgramFolder().empty() ? nullptr : LoadLibraryW(library.c_str());
  if (!m_resourceLibrary) {
    // A literal, because the library that holds the texts is the one that failed to load.
    fw::MessageBoxText(L"Cannot find resource dll file!", MB_OK | MB_ICONERROR);
    return FALSE;
  }
  AfxSetResourceHandle(m_resourceLibrary);

  m_protocolLibrary = konsol::LoadProtocolLibrary(konsol::ProgramFolder());
  if (!m_protocolLibrary) {
    fw::MessageBoxById(IDS_NO_PROTOCOL_LIBRARY, MB_OK | MB_ICONERROR);
    return FALSE;
  }
  konsol::InstallRoutingServices();
  konsol::RegisterKonsolCommands();
  konsol::RunMainWindowOnce();
  return FALSE;
}

int Cvek_KonsolApp::ExitInstance() {
  if (m_protocolLibrary) FreeLibrary(m_protocolLibrary);
  m_protocolLibrary = nullptr;
  if (m_resourceLibrary) {
    // Lookups are turned back to the program before the library goes, so none uses a freed module.
    AfxSetResourceHandle(AfxGetInstanceHandle());
    FreeLibrary(m_resourceLibrary);
  }
  m_resourceLibrary = nullptr;
  int32_t kind;
  {
    // The guard covers only the read; ExitSteps can stop a server and sleep.
    konsol::UnitStateGuard state;
    kind = state->currentLinkKind;
  }
  konsol::ExitSteps(kind);
  return CWinApp::ExitInstance();
}
