#pragma once
// The installer's process-wide configuration, its binding of install.dll and the texts of
// its resource module.
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "installer/setup/setup_rules.h"

namespace kn::setup {

using DriverEntry = int (*)();
using LogEntry = int (*)(int, const char*, ...);
struct DriverApi {
  DriverEntry install = nullptr;
  DriverEntry uninstall = nullptr;
  LogEntry log = nullptr;
};

struct SetupConfig {
  std::wstring title = L"Airwave Steward";
  std::wstring version = L"1.00";
  UINT languageId = 1033;
  std::wstring licenseFile = L"license.txt";
  std::wstring languageDll;
  std::wstring sourceFolder;        // without a trailing backslash
  std::wstring programFilesFolder;  // with one
  std::wstring installFolder;
  std::wstring startMenuName;
  // The user's Programs and desktop folders; looked up when empty.
  std::wstring programsFolder, desktopFolder;
  DriverApi driver;
  // Entries of the source folder when setup started (relative paths; folders end with '\').
  std::vector<std::wstring> sourceEntries;
};
SetupConfig& Config();

inline constexpr const wchar_t* kSetupIni = L".\\Setup.ini";
inline constexpr const wchar_t* kConfigSection = L"ConfigInfo";

std::wstring W(const std::u16string& s);
std::u16string U(const std::wstring& s);
std::string Ansi(const std::wstring& s);
// A string of the resource module with each "%s" replaced by the next argument.
std::wstring Text(UINT id, const std::vector<std::wstring>& args = {});

// Through install.dll's Log; a no-op when it is not bound.
void SetupLog(int flags, const std::wstring& message);

// Reads Setup.ini into the configuration and loads the language library when asked to.
bool CreateSetupInfo(HINSTANCE* languageLibrary);
// Binds install.dll from the setup folder; its message when that fails.
bool BindInstallLibrary(HMODULE* module, std::wstring* error);
// Lists the source folder's entries for the delete option.
std::vector<std::wstring> ListTree(const std::wstring& folder);
std::wstring ProgramsFolder();
std::wstring DesktopFolder();

// The drives, the MCI door command and the pause between tries, apart so that they stay
// narrow.
class CdDoor {
 public:
  virtual ~CdDoor() = default;
  // The logical drive strings, in order.
  virtual std::vector<std::wstring> Drives();
  virtual UINT DriveType(const std::wstring& root);
  virtual std::wstring Label(const std::wstring& root);
  virtual bool Send(const std::wstring& command);
  virtual void Pause(DWORD ms);
};
CdDoor& GetCdDoor();
CdDoor* InstallCdDoor(CdDoor* door);
void SetCdDoor(const std::wstring& root, bool open);
void EjectDeviceCdrom();
// The two closers of the system's device dialogs, stopped by StopWindowClosers.
void StartWindowClosers();
void StopWindowClosers();

}  // namespace kn::setup
