/*
 * Prepares the process for the wizard and takes it down again. StartSetup finds the setup folder,
 * binds install.dll, reads Setup.ini and lists the source files, in that order, because the later
 * steps need the folder and the log. It stops at the first failed step and leaves what it has
 * acquired in StartState, from which EndSetup releases it.
 */
#include "installer/setup/win/setup_start.h"

// after windows.h
#include <ole2.h>

#include "framework/prompter.h"
#include "installer/install/win/os_version.h"
#include "installer/setup/win/setup_config.h"

namespace kn::setup {

bool StartSetup(StartState* s) {
  s->ole = SUCCEEDED(OleInitialize(nullptr));
  s->event = CreateEventW(nullptr, FALSE, FALSE, L"WAIT_SETUP_APP_SEND_EVT");
  if (s->event) SetEvent(s->event);
  SetupConfig& c = Config();
  wchar_t module[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  c.sourceFolder = module;
  // Cuts the program's name off: "D:\disk\setup.exe" becomes "D:\disk".
  c.sourceFolder = c.sourceFolder.substr(0, c.sourceFolder.rfind(L'\\'));
  std::wstring error;
  if (!BindInstallLibrary(&s->install, &error)) {
    fw::MessageBoxText(error, MB_OK | MB_ICONERROR);
    return false;
  }
  wchar_t pf[MAX_PATH] = {};
  DWORD n = GetEnvironmentVariableW(L"ProgramFiles", pf, MAX_PATH);
  if (n && n < MAX_PATH) c.installFolder = c.programFilesFolder = std::wstring(pf) + L"\\";
  if (!CreateSetupInfo(&s->language)) {
    SetupLog(15, L"CreateSetupInfo fail");
    return false;
  }
  c.sourceEntries = ListTree(c.sourceFolder);
  if (kn::install::IsWindows2000()) {
    StartWindowClosers();
    EjectDeviceCdrom();
  }
  return true;
}

void EndSetup(StartState* s) {
  StopWindowClosers();
  if (s->language) FreeLibrary(s->language);
  s->language = nullptr;
  if (s->install) FreeLibrary(s->install);
  s->install = nullptr;
  // The entry points lead into the freed library; clearing them turns later SetupLog calls into
  // no-ops.
  Config().driver = {};
  if (s->event) CloseHandle(s->event);
  s->event = nullptr;
  if (s->ole) OleUninitialize();
  s->ole = false;
}

}  // namespace kn::setup
