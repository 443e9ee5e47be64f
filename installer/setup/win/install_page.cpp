/*
 * Copies the setup tree to the install folder, makes the shortcuts, installs the driver and writes
 * the uninstall entry, all on a worker thread. ActivatePage creates the board and the engine and
 * starts InstallWorker, which calls InstallEngine::Run. The engine reports to ProgressBoard under
 * a mutex; a posted message makes the page take the collected state on its own thread. The outcome
 * goes to the frame as kMsgWorkerEnd. The engine's lists of created items have no lock, so
 * RemoveCreated must wait until the worker has ended.
 */
#include "installer/setup/win/install_page.h"

// after windows.h
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <memory>

#include "installer/setup/setup_ids.h"
#include "installer/setup/win/pages.h"

namespace kn::setup {

namespace {
std::wstring NoSlash(std::wstring p) {
  if (!p.empty() && p.back() == L'\\') p.pop_back();
  return p;
}
// Tests whether the contents can be read, not just whether the name exists: a plain file or a
// folder without access gives false.
bool Listable(const std::wstring& folder) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((NoSlash(folder) + L"\\*.*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return true;
}
bool Exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }
}  // namespace

// created is written only when the key had to be made, so the caller must start it at false.
// RemoveCreated relies on this to leave a key from an earlier installation alone.
int CRegOp::CreateKey(HKEY root, const std::wstring& subKey, bool* created) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
    RegCloseKey(key);
    return kRegDone;
  }
  DWORD disposition = 0;
  if (RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, &disposition) != ERROR_SUCCESS)
    return kRegCreateFailed;
  if (created) *created = disposition == REG_CREATED_NEW_KEY;
  RegCloseKey(key);
  return kRegDone;
}

namespace {
int SetValue(HKEY root, const std::wstring& subKey, const std::wstring& name, DWORD type, const BYTE* data,
             DWORD size) {
  HKEY key = nullptr;
  LONG e = RegOpenKeyExW(root, subKey.c_str(), 0, KEY_WRITE, &key);
  if (e != ERROR_SUCCESS) {
    // Registry calls return their error instead of setting the last error; it is stored here so
    // that the log can show its text.
    SetLastError(DWORD(e));
    return kRegOpenFailed;
  }
  e = RegSetValueExW(key, name.c_str(), 0, type, data, size);
  RegCloseKey(key);
  // Set after RegCloseKey, so closing the key can't replace the result.
  SetLastError(DWORD(e));
  return e == ERROR_SUCCESS ? kRegDone : kRegSetFailed;
}
}  // namespace

int CRegOp::SetString(HKEY root, const std::wstring& subKey, const std::wstring& name, const std::wstring& value) {
  // The size is in bytes and includes the terminator: "abc" gives (3 + 1) * 2 = 8.
  return SetValue(root, subKey, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                  DWORD((value.size() + 1) * sizeof(wchar_t)));
}

int CRegOp::SetDword(HKEY root, const std::wstring& subKey, const std::wstring& name, DWORD value) {
  return SetValue(root, subKey, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Counts files at all depths but not folders, which matches the copy: it steps the progress once
// for each file. A folder that can't be listed counts as 0.
int CountFolderFiles(const std::wstring& folder) {
  int n = 0;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((NoSlash(folder) + L"\\*.*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 0;
  do {
    std::wstring name = fd.cFileName;
    // Without this the recursion would enter the same folder again without end.
    if (name == L"." || name == L"..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      n += CountFolderFiles(NoSlash(folder) + L"\\" + name);
    else
      ++n;
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return n;
}

// Searches depth first and stops at the first match, ignoring ASCII case. Path is written only
// when the name matches; an empty name gives the folder itself and tells whether it can be listed.
bool FindFileInTree(const std::wstring& folder, const std::wstring& name, std::wstring* path) {
  if (name.empty()) {
    *path = folder;
    return Listable(folder);
  }
  std::wstring base = NoSlash(folder);
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((base + L"\\*.*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  do {
    std::wstring entry = fd.cFileName;
    if (entry == L"." || entry == L"..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A hit in a subfolder has already filled path with the full name, and found ends the loop
      // here as well.
      found = FindFileInTree(base + L"\\" + entry, name, path);
    } else if (SameName(U(entry), U(name))) {
      *path = base + L"\\" + entry;
      found = true;
    }
  } while (!found && FindNextFileW(h, &fd));
  FindClose(h);
  return found;
}

// Needs COM initialised on the calling thread, which InstallWorker does. The target must exist; a
// link file already there is overwritten.
bool CreateShortcut(const std::wstring& target, const std::wstring& link) {
  if (target.empty() || link.empty() || !Exists(target)) return false;
  IShellLinkW* shell = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&shell))))
    return false;
  shell->SetPath(target.c_str());
  shell->SetDescription(L"Shortcut");
  shell->SetShowCmd(SW_SHOWNORMAL);
  IPersistFile* file = nullptr;
  bool ok = false;
  if (SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    ok = SUCCEEDED(file->Save(link.c_str(), TRUE));
    file->Release();
  }
  shell->Release();
  return ok;
}

// Expects the mutex to be held, as Item, Top and Full do.
void ProgressBoard::Notify() {
  // At most one notice waits, and not more than one each 50 ms: the page shows the latest.
  DWORD now = GetTickCount();
  // With a post at 0 ms, an item at 20 ms is only stored and one at 60 ms posts again. Full passes
  // at once, so the end is not held back.
  if (!m_state.full && now - m_lastPost < 50) return;
  // m_posted stays true until Take, so a slow page does not gather a queue of notices.
  if (!m_posted.exchange(true)) {
    m_lastPost = now;
    ::PostMessageW(m_page, kMsgProgress, 0, 0);
  }
}
void ProgressBoard::Item(const std::wstring& text, bool step) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_state.item = text;
  m_state.hasItem = true;
  // Steps add up while texts are replaced: three files between two notices move the bar by 3 but
  // show only the last name.
  if (step) ++m_state.steps;
  Notify();
}
void ProgressBoard::Top(const std::wstring& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_state.top = text;
  m_state.hasTop = true;
  m_lastPost = GetTickCount() - 50;  // a new phase shows at once
  Notify();
}
void ProgressBoard::Full() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_state.full = true;
  Notify();
}
ProgressBoard::Taken ProgressBoard::Take() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Cleared under the same lock that empties the state, so an item stored afterwards can post a
  // new notice.
  m_posted = false;
  Taken t = std::move(m_state);
  // A move leaves plain flags and counts as they were; without the reset the same steps would be
  // added again.
  m_state = Taken();
  return t;
}

void InstallEngine::Item(const std::wstring& text, bool step) { m_board->Item(text, step); }
void InstallEngine::Top(const std::wstring& text) { m_board->Top(text); }

// Counts the failure and logs it without stopping the run; a count above 0 makes Run end in Failed
// unless it was cancelled.
void InstallEngine::Fail(const std::wstring& what, const std::wstring& path) {
  // Log keeps the caller's last error, so flag 4 gives the failed call's text.
  ++m_failures;
  SetupLog(13, what + L" " + path);
}

// Creates missing parents first. For C:\A\B with neither present, the recursion stops at C: and
// then records C:\A before C:\A\B, the order RemoveCreated depends on.
bool InstallEngine::EnsureFolderExists(const std::wstring& path) {
  if (path.empty()) return true;
  std::wstring p = NoSlash(path);
  if (Listable(p)) return true;
  size_t cut = p.rfind(L'\\');
  if (cut != std::wstring::npos && cut > 0 && !EnsureFolderExists(p.substr(0, cut))) return false;
  if (!CreateDirectoryW(p.c_str(), nullptr)) {
    DWORD e = GetLastError();
    // Another process may have made the folder since the first test. It is accepted but not
    // recorded, because this run did not create it.
    if (e == ERROR_ALREADY_EXISTS && Listable(p)) return true;
    Fail(L"CreateDirectory fail", p);
    SetLastError(e);
    SetupLog(6, L"");
    return false;
  }
  m_folders.push_back(p);
  return true;
}

bool InstallEngine::CopyFolderTree(const std::wstring& source, const std::wstring& target) {
  if (source.empty() || target.empty()) return false;
  // Both paths now end with a backslash, so names are appended directly.
  std::wstring src = W(NormalizeFolderPath(U(source))), dst = W(NormalizeFolderPath(U(target)));
  if (!Listable(dst) && !EnsureFolderExists(dst)) return false;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((src + L"*.*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    Fail(L"FindFirstFile fail", src);
    return false;
  }
  bool ok = true;
  do {
    std::wstring name = fd.cFileName;
    if (name == L"." || name == L".." || SameName(U(name), u"Setup.exe")) continue;
    std::wstring from = src + name, to = dst + name;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // An install folder inside the setup folder is not copied into itself.
      if (!m_target.empty() && IsSameOrInside(U(from), U(m_target))) continue;
      // A folder that can't be made is skipped with its contents, and the copy goes on with the
      // next entry.
      if (!EnsureFolderExists(to)) {
        ok = false;
        continue;
      }
      // The call stands before "&& ok" so that an earlier failure does not keep this subfolder
      // from being copied.
      ok = CopyFolderTree(from, to) && ok;
    } else {
      // A new file is the common case: only an existing one costs a second call.
      bool created = CopyFileW(from.c_str(), to.c_str(), TRUE) != FALSE;
      bool ok = created || (GetLastError() == ERROR_FILE_EXISTS && CopyFileW(from.c_str(), to.c_str(), FALSE));
      if (ok) {
        // An overwritten file is not recorded, so RemoveCreated won't delete something that was
        // there before.
        if (created) m_files.push_back(to);
      } else {
        Fail(L"CopyFile fail", from + L" -> " + to);
        ok = false;
      }
      // Failed copies step as well, since CountFolderFiles counted them too.
      Item(to, true);
    }
  } while (!Stopped() && FindNextFileW(h, &fd));
  FindClose(h);
  return ok;
}

// Looks for the targets in the copied tree, so it must run after the copy. A target that isn't
// found gets no link and is not a failure.
void InstallEngine::CreateShortcuts() {
  const SetupConfig& c = Config();
  std::wstring menu = NoSlash(W(NormalizeFolderPath(U(ProgramsFolder() + L"\\" + c.startMenuName))));
  std::wstring desktopLink = DesktopFolder() + L"\\" + c.title + L".lnk";
  if (!Listable(menu) && !EnsureFolderExists(menu)) return;
  auto link = [&](const std::wstring& target, const std::wstring& path) {
    if (Stopped()) return;
    // Asked before the link is made, because afterwards it exists in either case. Only a new link
    // is recorded for removal.
    bool existed = Exists(path);
    if (!CreateShortcut(target, path)) {
      Fail(L"CreateShortcut fail", path);
      return;
    }
    if (!existed) m_files.push_back(path);
    Item(path, true);
  };
  std::wstring found;
  if (FindFileInTree(m_target, c.title + L".exe", &found)) {
    link(found, menu + L"\\" + c.title + L".lnk");
    link(found, desktopLink);
  }
  if (FindFileInTree(m_target, L"Uninstall.exe", &found)) link(found, menu + L"\\Uninstall.lnk");
  if (FindFileInTree(m_target, L"Help.chm", &found)) link(found, menu + L"\\Help.lnk");
}

// The key comes first because SetValue only opens existing keys. The first failing value ends the
// work; m_keyCreated is already set by then, so the partial key can still be removed.
bool InstallEngine::WriteUninstallEntry() {
  const SetupConfig& c = Config();
  std::wstring key = W(UninstallKey(U(c.title)));
  int status = CRegOp::CreateKey(HKEY_LOCAL_MACHINE, key, &m_keyCreated);
  if (status != kRegDone) {
    Fail(L"RegCreateKeyEx fail", L"HKLM\\" + key);
    return false;
  }
  for (const RegistryValue& v : UninstallValues(U(c.title), U(c.version), U(m_target))) {
    status = v.dword ? CRegOp::SetDword(HKEY_LOCAL_MACHINE, key, W(v.name), v.number)
                     : CRegOp::SetString(HKEY_LOCAL_MACHINE, key, W(v.name), W(v.text));
    if (status != kRegDone) {
      Fail(L"RegSetValueEx fail", L"HKLM\\" + key + L" " + W(v.name));
      return false;
    }
  }
  return true;
}

void InstallEngine::InstallDriverAndRegister() {
  const SetupConfig& c = Config();
  Top(Text(IDS_DRIVER_TOP, {c.title}));
  Item(Text(IDS_DRIVER_ITEM), false);
  // Without an install function the result is 3, which counts as a failure like everything but 1.
  int result = c.driver.install ? c.driver.install() : 3;
  if (result != 1) {
    ++m_failures;
    SetupLog(9, L"InstallDriver fail");
    return;
  }
  // Reached only after the driver succeeded, so a failed driver leaves no uninstall entry. The
  // return value can be dropped because Fail has counted any error.
  if (!Stopped()) WriteUninstallEntry();
}

// Failures don't stop later steps; the stop flag does. A cancelled run reports Cancelled even if
// something failed before.
InstallOutcome InstallEngine::Run() {
  const SetupConfig& c = Config();
  m_target = W(NormalizeFolderPath(U(c.installFolder)));
  // Written back so that later readers, such as the delete option, get the same normalised folder.
  Config().installFolder = m_target;
  CopyFolderTree(c.sourceFolder, m_target);
  if (!Stopped()) CreateShortcuts();
  if (!Stopped()) InstallDriverAndRegister();
  if (Stopped()) return InstallOutcome::Cancelled;
  return m_failures ? InstallOutcome::Failed : InstallOutcome::Done;
}

// Undoes only what this run recorded. The lists are cleared at the end, so a second call does
// nothing.
void InstallEngine::RemoveCreated() {
  if (m_keyCreated) RegDeleteKeyW(HKEY_LOCAL_MACHINE, W(UninstallKey(U(Config().title))).c_str());
  for (const std::wstring& f : m_files) {
    SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(f.c_str());
  }
  // Backwards, because parents were recorded before their children. RemoveDirectory takes only
  // empty folders, so one holding other files stays.
  for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it) RemoveDirectoryW(it->c_str());
  m_files.clear();
  m_folders.clear();
  m_keyCreated = false;
}

CDlgInstall::CDlgInstall() : CWizardPage(IDD_INSTALL, kPageInstall) {}
CDlgInstall::~CDlgInstall() {
  // The worker uses this object's board, engine and stop flag, so it must have ended before they
  // are destroyed.
  StopWorker();
  if (m_font) DeleteObject(m_font);
}

BOOL CDlgInstall::OnInitDialog() {
  m_font = PageFont(18, false);
  for (int id : {IDC_INSTALL_TOP, IDC_INSTALL_ITEM}) SendDlgItemMessageW(m_hWnd, id, WM_SETFONT, WPARAM(m_font), FALSE);
  m_progress.Attach(GetDlgItem(IDC_PROGRESS));
  // The range is fixed once, before the copy starts.
  m_progress.SetRange(0, ProgressUpper(CountFolderFiles(Config().sourceFolder)));
  return TRUE;
}

void CDlgInstall::StepProgress() { m_progress.SetPos(m_progress.GetPos() + 1); }

void CDlgInstall::ActivatePage(CDlgManager& manager) {
  // Coming back to the page while a worker is held must not start a second one.
  if (m_worker) return;
  m_frame = manager.Frame().m_hWnd;
  m_stop = false;
  m_board = std::make_unique<ProgressBoard>(m_hWnd);
  // The engine keeps using the board and the stop flag, so both are ready before the thread
  // starts.
  m_engine = std::make_unique<InstallEngine>(m_board.get(), &m_stop);
  m_worker = CreateThread(nullptr, 0, &CDlgInstall::InstallWorker, this, 0, nullptr);
  // Without a thread nobody else would report an end, so the page posts the failure itself.
  if (!m_worker) ::PostMessageW(m_frame, kMsgWorkerEnd, WPARAM(InstallOutcome::Failed), 0);
}

DWORD WINAPI CDlgInstall::InstallWorker(void* param) {
  auto* self = static_cast<CDlgInstall*>(param);
  // Shell links need COM on this thread.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  InstallOutcome outcome = self->m_engine->Run();
  // Only a successful CoInitializeEx may be balanced by CoUninitialize.
  if (SUCCEEDED(com)) CoUninitialize();
  self->m_board->Full();
  // Gives the page time to show the full bar before the frame learns of the end.
  Sleep(100);
  ::PostMessageW(self->m_frame, kMsgWorkerEnd, WPARAM(outcome), 0);
  return 0;
}

// Returns false if there was no worker. While waiting it keeps handling messages, so the windows
// respond during a long copy or driver installation. The engine checks the flag between items, so
// the current one is finished first.
bool CDlgInstall::StopWorker() {
  if (!m_worker) return false;
  m_stop = true;
  while (MsgWaitForMultipleObjects(1, &m_worker, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) fw::PumpPending();
  JoinWorker();
  return true;
}

// Waits without handling messages, which suits a worker that has ended or is about to. Clearing
// the handle makes a repeated call harmless and lets ActivatePage start a new worker.
void CDlgInstall::JoinWorker() {
  if (!m_worker) return;
  WaitForSingleObject(m_worker, INFINITE);
  CloseHandle(m_worker);
  m_worker = nullptr;
}

void CDlgInstall::RemoveCreated() {
  // Before the page was first activated there is no engine and nothing to undo.
  if (m_engine) m_engine->RemoveCreated();
}

bool CDlgInstall::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  // There is no board until the page is activated; the base class gets the message in that case.
  if (msg != kMsgProgress || !m_board) return CWizardPage::OnMessage(msg, wp, lp, result);
  ProgressBoard::Taken t = m_board->Take();
  if (t.hasTop) SetDlgItemText(IDC_INSTALL_TOP, t.top);
  if (t.hasItem) SetDlgItemText(IDC_INSTALL_ITEM, t.item);
  if (t.steps) m_progress.SetPos(m_progress.GetPos() + t.steps);
  // Setup.exe is counted but not copied, and some links may not be made, so the steps can fall
  // short of the range. PBM_GETRANGE with FALSE returns the upper end, which closes the gap.
  if (t.full) m_progress.SetPos(int(m_progress.SendMessage(PBM_GETRANGE, FALSE)));
  *result = 0;
  return true;
}

}  // namespace kn::setup
