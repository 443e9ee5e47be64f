/*
 * Installs a USB modem driver by registering its inf and copying its sys file to the system's
 * drivers folder, and removes it by looking for its hardware id among the modem class entries of
 * the registry. InstallDriverNow and UnInstallDriverNow must call PrepareDriverPaths first,
 * because the later steps build their paths from the DriverPaths it fills. While installing, a
 * Closer thread watches for the new-hardware wizard. Progress and failures go to the log, and the
 * two entry points turn the outcome into a result code.
 */
#include "installer/install/win/driver_setup.h"

// after windows.h
#include <newdev.h>
#include <setupapi.h>

#include "installer/install/install_rules.h"
#include "installer/install/win/install_log.h"
#include "installer/install/win/os_version.h"

namespace kn::install {
namespace {

// The leading ".\\" makes the profile call read from the current directory; a bare file name would
// be looked up in the Windows folder.
constexpr const char* kIni = ".\\Setup.ini";
constexpr const char* kModemClass = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}";

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A missing file, section or key gives an empty string.
std::string IniText(const char* section, const char* key) {
  char buf[MAX_PATH] = {};
  GetPrivateProfileStringA(section, key, "", buf, MAX_PATH, kIni);
  return buf;
}

void LogEnd() {
  LogLine13("SetupEnd.");
  // The temporary string lives until the whole call has returned, so the pointer stays valid while
  // the line is formatted.
  LogLine13("%s", std::string(60, '=').c_str());
}

// Stops the new-hardware window closer and waits for it, so that it never outlives the
// installation or is cut off in the middle of a log line.
class Closer {
 public:
  Closer() {
    // Manual-reset, so the event stays signalled once set and the thread sees it at its next wait.
    // If creation fails, no thread starts and Stop has nothing to do.
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stop_) thread_ = CreateThread(nullptr, 0, &Closer::Run, stop_, 0, nullptr);
  }
  ~Closer() {
    Stop();
    // Closed only after Stop has joined the thread, which waits on this handle.
    if (stop_) CloseHandle(stop_);
  }
  void Stop() {
    // Makes a second call harmless: InstallDriverNow stops the closer explicitly and the
    // destructor calls Stop again.
    if (!thread_) return;
    SetEvent(stop_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  Closer(const Closer&) = delete;
  Closer& operator=(const Closer&) = delete;

 private:
  static DWORD WINAPI Run(void* stop) {
    static const wchar_t* const kTitles[] = {L"Найдено новое оборудование", L"找到新的硬件向导",
                                             L"Found New Hardware Wizard"};
    // The first look happens before the stop is seen, so a window present at the start is
    // always closed.
    do {
      // The wait at the end of the loop is both the 50 ms pause between looks and the check for
      // the stop event.
      for (const wchar_t* title : kTitles) {
        HWND w = FindWindowW(nullptr, title);
        if (w) {
          // Posted, not sent, so a wizard that does not respond cannot hold up this thread and,
          // through Stop, the installation.
          PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
          LogLine13("Remove New Detect Dlg ");
          // One closed window ends the thread; a wizard that opens later stays.
          return 0;
        }
      }
    } while (WaitForSingleObject(HANDLE(stop), 50) == WAIT_TIMEOUT);
    return 0;
  }
  HANDLE stop_ = nullptr;
  HANDLE thread_ = nullptr;
};

// A text value of the modem class entry: REG_SZ only, at most MAX_PATH bytes.
bool ReadText(HKEY key, const char* name, std::string* out) {
  // One byte longer than the size offered to the query, because registry strings may be stored
  // without a terminator. Longer values make the query fail and are not cut.
  char buf[MAX_PATH + 1] = {};
  DWORD type = 0, size = MAX_PATH;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS) return false;
  if (type != REG_SZ) return false;
  // The returned size is in bytes: "oem3.inf" stored without a terminator gives 8, and buf[8] ends
  // the string.
  buf[size < MAX_PATH ? size : MAX_PATH] = 0;
  *out = buf;
  return true;
}

}  // namespace

// Writes dest on failure too, possibly as an empty string, so the caller can log it either way.
bool CopyOemInf(const std::string& inf, std::string* dest) {
  char buf[MAX_PATH] = {};
  BOOL ok = SetupCopyOEMInfA(inf.c_str(), nullptr, SPOST_PATH, 0, buf, MAX_PATH, nullptr, nullptr);
  *dest = buf;
  return ok != FALSE;
}

bool UpdatePnpDriver(const char* hardwareId, const std::string& inf) {
  // Receives the restart request, which is then dropped; passing null would let the system prompt
  // the user itself.
  BOOL reboot = FALSE;
  return UpdateDriverForPlugAndPlayDevicesA(nullptr, hardwareId, inf.c_str(), 0, &reboot) != FALSE;
}

bool IsX64System() {
  OsVersion v = ReadOsVersion();
  if (!v.known) {
    LogLine13("IsX64System GetVersionEx fail");
    // An unknown version counts as 32-bit, which selects the Driver32 section.
    return false;
  }
  bool x64 = IsX64Rule(v.platform, v.major, v.minor, NativeArchitecture());
  LogLine13("IsX64System Is64Bit[%d]", x64 ? 1 : 0);
  return x64;
}

bool PrepareDriverPaths(DriverPaths* paths) {
  paths->x64 = IsX64System();
  char module[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, module, MAX_PATH);
  std::string folder = module;
  size_t cut = folder.rfind('\\');
  // The folder has no trailing backslash: "C:\\Pkg\\Setup.exe" gives "C:\\Pkg". SetupDriver
  // appends the Setup.ini values directly, so they must begin with one.
  paths->programFolder = cut == std::string::npos ? std::string() : folder.substr(0, cut);
  LogLine13("ProgramFolder[%s]", paths->programFolder.c_str());
  char windows[MAX_PATH] = {};
  UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
  // When the buffer is too short the call returns the size it needs, so a large result is a
  // failure just as 0 is.
  if (n == 0 || n >= MAX_PATH) {
    LogLine13("GetWindowsDirectory fail");
    return false;
  }
  paths->windowsFolder = windows;
  // Unlike the program folder, this path and the next end in a backslash, so bare file names can
  // be appended.
  paths->infFolder = paths->windowsFolder + "\\inf\\";
  paths->driversFolder = paths->windowsFolder + "\\system32\\drivers\\";
  return true;
}

void DeleteSpecifyFile(const std::string& path) {
  LogLine13("DeleteSpecifyFile %s", path.c_str());
  // DeleteFileA refuses read-only files, so the attributes are reset first. A failed deletion, a
  // missing file included, is only logged.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!DeleteFileA(path.c_str())) LogLine13("Warning: Can't delete file %s", path.c_str());
}

// Mode 0 deletes an inf and its PNF twin, mode 1 a driver file; other modes only log. The name is
// joined to the folder unchecked, so callers must validate it first, as RemoveDriver does.
void DeleteIntalledDriver(const DriverPaths& paths, const std::string& name, int mode) {
  if (mode == 0) {
    DeleteSpecifyFile(paths.infFolder + name);
    DeleteSpecifyFile(paths.infFolder + PnfTwin(name));
  } else if (mode == 1) {
    DeleteSpecifyFile(paths.driversFolder + name);
  } else {
    LogLine13("DeleteIntalledDriver[%s]", name.c_str());
  }
}

bool SetupDriver(const DriverPaths& paths) {
  const char* section = DriverSection(paths.x64);
  std::string inf = paths.programFolder + IniText(section, "inf");
  if (!FileExists(inf)) {
    LogLine13("Can't find file %s", inf.c_str());
    return false;
  }
  std::string dest;
  // A failed registration is logged and setup goes on. Only a missing inf or sys file or a failed
  // copy makes the result false.
  if (!CopyOemInf(inf, &dest)) LogLine13("SetupCopyOEMInf fail inf[%s], dest[%s]", inf.c_str(), dest.c_str());
  // The update is attempted on Windows 2000 only, as the version test comes first in the
  // condition.
  if (IsWindows2000() && !UpdatePnpDriver(kHardwareId, inf))
    LogLine13("UpdateDriverForPlugAndPlayDevices fail inf[%s], dest[%s]", inf.c_str(), dest.c_str());
  std::string sys = paths.programFolder + IniText(section, "sys");
  if (!FileExists(sys)) {
    LogLine13("Can't find file %s", sys.c_str());
    return false;
  }
  // Drops the package's subfolder: a sys value of "\\x64\\a.sys" ends up as a.sys directly in the
  // drivers folder.
  std::string target = paths.driversFolder + FileNamePart(sys);
  // Also clears a read-only attribute on an older copy, which would make CopyFileA fail. On a
  // first installation this just logs a warning.
  DeleteSpecifyFile(target);
  if (!CopyFileA(sys.c_str(), target.c_str(), FALSE)) {
    LogLine13("CopyFile fail %s", sys.c_str());
    return false;
  }
  return true;
}

bool RemoveDriver(const DriverPaths& paths) {
  HKEY cls = nullptr;
  // Read access is enough, because only files are deleted and the registry entries stay.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kModemClass, 0, KEY_READ, &cls) != ERROR_SUCCESS) {
    LogLine13("RemoveDriver RegOpenKeyEx fail.");
    return false;
  }
  DWORD count = 0;
  if (RegQueryInfoKeyA(cls, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr) != ERROR_SUCCESS) {
    LogLine13("RemoveDriver RegQueryInfoKey fail.");
    RegCloseKey(cls);
    return false;
  }
  // Reduced to the file name so that it can be compared with NTMPDriver. When the key is missing
  // it is empty, and only the package's built-in name matches.
  std::string iniSys = FileNamePart(IniText(DriverSection(paths.x64), "sys"));
  // Indexes stay valid during the walk because the loop removes no keys. An entry that cannot be
  // opened is logged and skipped.
  for (DWORD i = 0; i < count; ++i) {
    char name[256] = {};
    DWORD len = sizeof name;
    HKEY sub = nullptr;
    if (RegEnumKeyExA(cls, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
        RegOpenKeyExA(cls, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) {
      LogLine13("RemoveDriver RegOpenKeyEx fail SubKey[%d]", int(i));
      continue;
    }
    std::string id;
    if (ReadText(sub, "MatchingDeviceId", &id) && SameName(id, kHardwareId)) {
      std::string inf;
      if (ReadText(sub, "InfPath", &inf)) {
        // The value is about to be appended to the inf folder and deleted, so anything that could
        // lead out of that folder is refused.
        if (IsPlainFileName(inf)) {
          LogLine13("DeleteIntalledDriver %s", inf.c_str());
          DeleteIntalledDriver(paths, inf, 0);
        } else {
          LogLine13("RemoveDriver refused InfPath[%s]", inf.c_str());
        }
      }
      std::string driver;
      if (ReadText(sub, "NTMPDriver", &driver)) {
        // Other driver files stay, as devices outside this package may still use them.
        if (IsPackageDriver(driver, iniSys)) {
          LogLine13("DeleteIntalledDriver %s", driver.c_str());
          DeleteIntalledDriver(paths, driver, 1);
        } else {
          LogLine13("RemoveDriver keeps NTMPDriver[%s]", driver.c_str());
        }
      }
    }
    RegCloseKey(sub);
  }
  RegCloseKey(cls);
  // Runs even when no entry matched. If the loop already deleted the file, this only adds a
  // warning to the log.
  DeleteSpecifyFile(paths.driversFolder + kPackageDriver);
  return true;
}

int InstallDriverNow() {
  LogLine13("StartSetup...");
  DriverPaths paths;
  if (!PrepareDriverPaths(&paths)) {
    LogLine13("SetupDriver ready fail.");
    return kDriverPrepareFailed;
  }
  // Started before SetupDriver because registering the inf can bring up the wizard.
  Closer closer;
  if (!SetupDriver(paths)) {
    // Joins the thread before the result is logged, so its own line cannot appear after it.
    closer.Stop();
    LogLine13("SetupDriver  fail.");
    return kDriverFailed;
  }
  LogLine13("SetupDriver OK.");
  closer.Stop();
  LogEnd();
  return kDriverDone;
}

int UnInstallDriverNow() {
  LogLine13("StartUnInstall...");
  DriverPaths paths;
  if (!PrepareDriverPaths(&paths)) {
    LogLine13("RemoveDriver ready Fail.");
    return kDriverPrepareFailed;
  }
  // Fails only when the modem class key cannot be opened or queried; files that could not be
  // deleted still lead to kDriverDone.
  if (!RemoveDriver(paths)) {
    LogLine13("RemoveDriver Fail.");
    return kDriverFailed;
  }
  LogLine13("RemoveDriver OK.");
  LogEnd();
  return kDriverDone;
}

}  // namespace kn::install
