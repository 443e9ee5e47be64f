// The delete option: the setup folder removed at the end of the wizard when Setup.ini asks.
#include <algorithm>

#include "installer/setup/win/setup_config.h"
#include "installer/setup/win/wizard.h"

namespace kn::setup {
namespace {

// The volume path is looked up first, so a folder below a mount point is judged by the volume
// mounted there. If the lookup fails the kind is Other, which CheckDeleteFolder refuses.
VolumeKind KindOf(const std::wstring& folder, bool* readOnly) {
  wchar_t root[MAX_PATH] = {};
  *readOnly = false;
  if (!GetVolumePathNameW(folder.c_str(), root, MAX_PATH)) return VolumeKind::Other;
  DWORD flags = 0;
  if (GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
    *readOnly = (flags & FILE_READ_ONLY_VOLUME) != 0;
  switch (GetDriveTypeW(root)) {
    case DRIVE_FIXED:
      return VolumeKind::Fixed;
    case DRIVE_REMOVABLE:
      return VolumeKind::Removable;
    case DRIVE_CDROM:
      return VolumeKind::CdRom;
    case DRIVE_REMOTE:
      return VolumeKind::Remote;
    default:
      return VolumeKind::Other;
  }
}

std::string ScriptText(const std::wstring& s) {
  // cmd reads scripts in the OEM code page.
  if (s.empty()) return {};
  // The first call only measures, the second fills. The size is passed without the terminator, so
  // none ends up in the string.
  int n = WideCharToMultiByte(CP_OEMCP, 0, s.c_str(), int(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_OEMCP, 0, s.c_str(), int(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

// Entries are relative to the folder, and a backslash at the end marks a folder. Only listed names
// are deleted; what could not be removed is appended to the two lists.
void DeleteFolderTree(const std::wstring& folder, const std::vector<std::wstring>& entries,
                      std::vector<std::wstring>* leftFiles, std::vector<std::wstring>* leftFolders) {
  std::vector<std::wstring> folders;
  for (const std::wstring& e : entries) {
    std::wstring path = folder + L"\\" + e;
    if (!e.empty() && e.back() == L'\\') {
      folders.push_back(path.substr(0, path.size() - 1));
      continue;
    }
    // DeleteFile fails on a read-only file, so the attribute is cleared first.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // A file that is already gone makes the delete fail too, but it is not a leftover; the
    // attribute query tells the two apart.
    if (!DeleteFileW(path.c_str()) && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
      leftFiles->push_back(path);
  }
  // Deepest first; a folder goes only when empty, so what appeared since the start stays.
  std::sort(folders.begin(), folders.end(), [](const std::wstring& a, const std::wstring& b) {
    // Depth is the number of backslashes: C:\Kit\a\b has 3 and goes before C:\Kit\a with 2, which
    // could not be empty until then.
    return std::count(a.begin(), a.end(), L'\\') > std::count(b.begin(), b.end(), L'\\');
  });
  // Added after the sort, so the top folder is tried when all those below it have been.
  folders.push_back(folder);
  for (const std::wstring& f : folders) {
    SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_DIRECTORY);
    if (!RemoveDirectoryW(f.c_str()) && GetFileAttributesW(f.c_str()) != INVALID_FILE_ATTRIBUTES)
      leftFolders->push_back(f);
  }
}

// Returns the script's path, or an empty string when no script could be created or written. The
// script is started suspended and released only after the priorities are set.
std::wstring WriteSelfDeleteBatch(const std::vector<std::wstring>& files, const std::vector<std::wstring>& folders) {
  wchar_t temp[MAX_PATH] = {};
  if (!GetTempPathW(MAX_PATH, temp)) return {};
  // A new file of our own: never one that exists already.
  std::wstring script;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int i = 0; i < 100 && h == INVALID_HANDLE_VALUE; ++i) {
    script = std::wstring(temp) + L"kn_setup_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
             std::to_wstring(GetTickCount() + DWORD(i)) + L".bat";
    // CREATE_NEW fails if the name is taken; the next round then tries another number, up to 100
    // times.
    h = CreateFileW(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) return {};
  std::vector<std::string> f, d;
  for (const std::wstring& s : files) f.push_back(ScriptText(s));
  for (const std::wstring& s : folders) d.push_back(ScriptText(s));
  std::string text = SelfDeleteScript(f, d, ScriptText(script), 30);
  DWORD written = 0;
  BOOL ok = WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr);
  CloseHandle(h);
  // A script that may be cut short must not run, so it is removed instead of started.
  if (!ok) {
    DeleteFileW(script.c_str());
    return {};
  }
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
  std::wstring line = L"\"" + cmd + L"\" /c \"" + script + L"\"";
  // The first three characters, such as C:\, become the script's working directory. Otherwise it
  // would inherit setup's, and a folder that is some process's current directory can't be removed.
  std::wstring root = std::wstring(system).substr(0, 3);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, FALSE,
                      CREATE_SUSPENDED | CREATE_NO_WINDOW | IDLE_PRIORITY_CLASS, nullptr, root.c_str(), &si, &pi)) {
    SetupLog(6, L"");
    return script;
  }
  // Setup should be gone before the script's first try.
  SetThreadPriority(pi.hThread, THREAD_PRIORITY_IDLE);
  // The script waits at idle priority while setup is raised, which favours setup's exit. This must
  // come before ResumeThread, or the script could already be running.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
  ResumeThread(pi.hThread);
  // Closing the handles does not end the script; it runs on after setup.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return script;
}

void ReadDeleteOption() {
  // A missing key or file gives the default 0, so the folder stays unless Delete is exactly 1.
  if (GetPrivateProfileIntW(kConfigSection, L"Delete", 0, kSetupIni) != 1) return;
  const SetupConfig& c = Config();
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  bool readOnly = false;
  VolumeKind kind = KindOf(c.sourceFolder, &readOnly);
  // All refusals are settled here, before the first file is touched.
  DeleteRefusal refusal = CheckDeleteFolder(U(c.sourceFolder), U(c.installFolder), U(windows), kind, readOnly);
  if (refusal != DeleteRefusal::None) {
    // The reasons are plain ASCII, so widening them character by character keeps the text.
    std::string why = DeleteRefusalText(refusal);
    SetupLog(9, L"Setup folder not removed, " + std::wstring(why.begin(), why.end()) + L": " + c.sourceFolder);
    return;
  }
  std::vector<std::wstring> files, folders;
  DeleteFolderTree(c.sourceFolder, c.sourceEntries, &files, &folders);
  // The batch file is needed only for leftovers, typically files still in use by the running
  // setup.
  if (!files.empty() || !folders.empty()) WriteSelfDeleteBatch(files, folders);
}

}  // namespace kn::setup
