/*
 * Holds the installer's shared configuration and the Windows calls that fill it from Setup.ini,
 * install.dll and the shell. BindInstallLibrary and CreateSetupInfo both build paths on
 * sourceFolder, so it has to be set first; binding before reading the ini lets a failed load be
 * logged. The rest deals with the device: EjectDeviceCdrom works the CD door through a replaceable
 * CdDoor, and two threads dismiss known system dialogs between StartWindowClosers and
 * StopWindowClosers.
 */
#include "installer/setup/win/setup_config.h"

// after windows.h
#include <mmsystem.h>
#include <shlobj.h>

#include "framework/app.h"
#include "framework/strings.h"

namespace kn::setup {

// Built on the first call, so it is ready even for code that runs while static objects are being
// constructed. Access to it is not locked.
SetupConfig& Config() {
  static SetupConfig config;
  return config;
}

// Both directions copy unit by unit. This loses nothing because wchar_t is 16 bits wide on
// Windows, so surrogate pairs come through intact.
std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

std::string Ansi(const std::wstring& s) {
  // A length of 0 makes WideCharToMultiByte fail, so empty text is answered here. With an explicit
  // length, n below counts no terminating null.
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, s.c_str(), int(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, s.c_str(), int(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring Text(UINT id, const std::vector<std::wstring>& args) {
  std::vector<std::u16string> u;
  for (const std::wstring& a : args) u.push_back(U(a));
  return W(FormatText(U(fw::LoadResString(id)), u));
}

void SetupLog(int flags, const std::wstring& message) {
  LogEntry log = Config().driver.log;
  // The message goes in as an argument, so a percent sign in a path is not read as a format.
  if (log) log(flags, "%s", Ansi(message).c_str());
}

namespace {
std::wstring IniText(const wchar_t* section, const wchar_t* key, DWORD capacity = MAX_PATH + 1) {
  std::wstring buf(capacity, L'\0');
  DWORD n = GetPrivateProfileStringW(section, key, L"", buf.data(), capacity, kSetupIni);
  // n leaves out the terminating null, so the result has exactly the value's length. A missing key
  // gives an empty string, and a capacity of 261 keeps at most 260 characters.
  buf.resize(n);
  return buf;
}
}  // namespace

bool CreateSetupInfo(HINSTANCE* languageLibrary) {
  SetupConfig& c = Config();
  std::wstring title = IniText(kConfigSection, L"Title", 261);
  std::wstring version = IniText(kConfigSection, L"Version");
  // Title and version are stored only when both are present; otherwise the defaults stay.
  if (title.empty() || version.empty()) return false;
  c.title = title;
  c.version = version;
  c.languageId = GetPrivateProfileIntW(kConfigSection, L"LanguageID", 1033, kSetupIni);
  std::wstring section = W(LanguageSection(c.languageId));
  std::wstring license = IniText(section.c_str(), L"License");
  std::wstring dll = IniText(section.c_str(), L"LanguageDll");
  if (license.empty() || dll.empty()) return false;
  // The parts are joined as they are, and sourceFolder has no trailing backslash, so the ini
  // values have to start with one.
  c.licenseFile = c.sourceFolder + license;
  c.languageDll = c.sourceFolder + dll;
  if (GetPrivateProfileIntW(kConfigSection, L"LoadRes", 1, kSetupIni) != 0) {
    HINSTANCE lib = LoadLibraryW(c.languageDll.c_str());
    if (!lib) {
      SetupLog(15, L"Can't load dll " + c.languageDll);
      return false;
    }
    *languageLibrary = lib;
    // From here on resource strings are looked up in the language library, so it must stay loaded
    // as long as texts are needed. The caller gets the handle to free.
    AfxSetResourceHandle(lib);
  }
  c.startMenuName = c.title;
  return true;
}

bool BindInstallLibrary(HMODULE* module, std::wstring* error) {
  // By full path from the setup folder, never through the search path.
  HMODULE m = LoadLibraryW((Config().sourceFolder + L"\\install.dll").c_str());
  if (!m) {
    *error = L"Can't find dll!";
    return false;
  }
  *module = m;
  // The module has already been handed to the caller, so it can be freed even if an entry point is
  // missing. The table reaches the configuration only when all three are found.
  DriverApi api;
  api.install = reinterpret_cast<DriverEntry>(GetProcAddress(m, "InstallDriver"));
  api.uninstall = reinterpret_cast<DriverEntry>(GetProcAddress(m, "UnInstallDriver"));
  api.log = reinterpret_cast<LogEntry>(GetProcAddress(m, "Log"));
  if (!api.install || !api.uninstall || !api.log) {
    *error = L"Dll load process fail!";
    return false;
  }
  Config().driver = api;
  return true;
}

namespace {
// Puts a folder ahead of its contents, as in "docs\" and then "docs\readme.txt". Walking the list
// backwards therefore meets the contents before their folder. A folder that can't be searched adds
// no entries below it.
void ListInto(const std::wstring& folder, const std::wstring& rel, std::vector<std::wstring>* out) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + L"\\" + rel + L"*.*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out->push_back(rel + name + L"\\");
      ListInto(folder, rel + name + L"\\", out);
    } else {
      out->push_back(rel + name);
    }
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, 0, path))) return {};
  return path;
}
}  // namespace

std::vector<std::wstring> ListTree(const std::wstring& folder) {
  std::vector<std::wstring> out;
  ListInto(folder, L"", &out);
  return out;
}

std::wstring ProgramsFolder() {
  SetupConfig& c = Config();
  // A failed lookup leaves the member empty, so the next call tries again; a value that is already
  // set is used as it is.
  if (c.programsFolder.empty()) c.programsFolder = ShellFolder(CSIDL_PROGRAMS);
  return c.programsFolder;
}
std::wstring DesktopFolder() {
  SetupConfig& c = Config();
  if (c.desktopFolder.empty()) c.desktopFolder = ShellFolder(CSIDL_DESKTOPDIRECTORY);
  return c.desktopFolder;
}

std::vector<std::wstring> CdDoor::Drives() {
  std::vector<std::wstring> out;
  wchar_t drives[512] = {};
  DWORD n = GetLogicalDriveStringsW(511, drives);
  // When the buffer is too small the call returns the size it needs, which is above 511, and the
  // buffer can't be used.
  if (n == 0 || n > 511) return out;
  for (const wchar_t* d = drives; *d; d += wcslen(d) + 1) out.push_back(d);
  return out;
}
UINT CdDoor::DriveType(const std::wstring& root) { return GetDriveTypeW(root.c_str()); }
std::wstring CdDoor::Label(const std::wstring& root) {
  wchar_t label[MAX_PATH + 1] = {};
  if (!GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0)) return {};
  return label;
}
bool CdDoor::Send(const std::wstring& command) { return mciSendStringW(command.c_str(), nullptr, 0, nullptr) == 0; }
void CdDoor::Pause(DWORD ms) { Sleep(ms); }

namespace {
CdDoor g_systemDoor;
CdDoor* g_door = &g_systemDoor;
}  // namespace
CdDoor& GetCdDoor() { return *g_door; }
// The door is not owned and must outlive its use. The previous one is returned so that the caller
// can put it back; null selects the system door.
CdDoor* InstallCdDoor(CdDoor* door) {
  CdDoor* old = g_door;
  g_door = door ? door : &g_systemDoor;
  return old;
}

// The commands depend on each other through the alias, and "wait" makes one finish before the next
// is sent. Closing frees the alias for the next call.
void SetCdDoor(const std::wstring& root, bool open) {
  CdDoor& door = GetCdDoor();
  door.Send(L"open " + root + L" type cdaudio alias mycd wait");
  door.Send(std::wstring(L"set mycd door ") + (open ? L"open" : L"closed") + L" wait");
  door.Send(L"close mycd wait");
}

// Handles the first CD-ROM drive with the expected label and then returns. The eject counts as
// done when the drive no longer reports itself as a CD-ROM. After the first try there are up to 20
// more, 700 ms apart, so the pauses add up to 14 seconds at most.
void EjectDeviceCdrom() {
  CdDoor& door = GetCdDoor();
  for (const std::wstring& root : door.Drives()) {
    if (root.size() != 3 || root[1] != L':' || root[2] != L'\\') break;
    if (door.DriveType(root) != DRIVE_CDROM || door.Label(root) != L"Kelvaron") continue;
    SetCdDoor(root, true);
    int tries = 0;
    while (door.DriveType(root) == DRIVE_CDROM && tries < 20) {
      door.Pause(700);
      SetCdDoor(root, true);
      ++tries;
    }
    if (door.DriveType(root) == DRIVE_CDROM) SetupLog(15, L"try to eject cdrom times[-1]");
    return;
  }
}

namespace {
HANDLE g_closerStop = nullptr;
HANDLE g_closers[2] = {};

struct CloserJob {
  const wchar_t* titles[2];
  WPARAM command;
};
const CloserJob kRemovalWarning = {{L"Unsafe Removal of Device", L"不安全的设备删除"}, IDOK};
const CloserJob kNewHardware = {{L"Found New Hardware Wizard", L"找到新的硬件向导"}, IDCANCEL};

// Looks for its titles at once and then every 50 ms until the stop event is set. It ends after
// answering one window, and it posts the command so that a busy dialog can't hold it up.
DWORD WINAPI CloserThread(void* param) {
  const CloserJob* job = static_cast<const CloserJob*>(param);
  do {
    for (const wchar_t* title : job->titles) {
      HWND w = FindWindowW(nullptr, title);
      if (w) {
        PostMessageW(w, WM_COMMAND, job->command, 0);
        return 0;
      }
    }
  } while (WaitForSingleObject(g_closerStop, 50) == WAIT_TIMEOUT);
  return 0;
}
}  // namespace

void StartWindowClosers() {
  if (g_closerStop) return;
  // A manual-reset event stays signalled, so one SetEvent ends both threads.
  g_closerStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_closers[0] = CreateThread(nullptr, 0, CloserThread, const_cast<CloserJob*>(&kRemovalWarning), 0, nullptr);
  g_closers[1] = CreateThread(nullptr, 0, CloserThread, const_cast<CloserJob*>(&kNewHardware), 0, nullptr);
}

void StopWindowClosers() {
  if (!g_closerStop) return;
  SetEvent(g_closerStop);
  for (HANDLE& t : g_closers) {
    if (t) {
      // The threads wait on the stop event, so they must have ended before its handle is closed.
      WaitForSingleObject(t, INFINITE);
      CloseHandle(t);
      t = nullptr;
    }
  }
  CloseHandle(g_closerStop);
  g_closerStop = nullptr;
}

}  // namespace kn::setup
