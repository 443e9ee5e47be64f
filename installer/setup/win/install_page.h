#pragma once
// The install page and its worker: copy, shortcuts, driver, uninstall entry.
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/controls.h"
#include "installer/setup/win/setup_config.h"
#include "installer/setup/win/wizard.h"

namespace kn::setup {

enum RegOpStatus : int { kRegOpenFailed = 0, kRegSetFailed = 1, kRegCreateFailed = 5, kRegDone = 7 };

class CRegOp {
 public:
  static int CreateKey(HKEY root, const std::wstring& subKey, bool* created = nullptr);
  static int SetString(HKEY root, const std::wstring& subKey, const std::wstring& name, const std::wstring& value);
  static int SetDword(HKEY root, const std::wstring& subKey, const std::wstring& name, DWORD value);
};

int CountFolderFiles(const std::wstring& folder);
bool FindFileInTree(const std::wstring& folder, const std::wstring& name, std::wstring* path);
bool CreateShortcut(const std::wstring& target, const std::wstring& link);

// What the worker has to show, taken by the page when it is told. One notice at a time is
// posted, so the page's queue never fills faster than it empties and a Cancel is seen at once.
class ProgressBoard {
 public:
  explicit ProgressBoard(HWND page) : m_page(page) {}
  void Item(const std::wstring& text, bool step);
  void Top(const std::wstring& text);
  void Full();
  struct Taken {
    std::wstring item, top;
    bool hasItem = false, hasTop = false, full = false;
    int steps = 0;
  };
  Taken Take();

 private:
  void Notify();
  HWND m_page;
  std::mutex m_mutex;
  Taken m_state;
  std::atomic<bool> m_posted{false};
  DWORD m_lastPost = 0;
};

// One installation, run on the worker thread. It reports to the page through the board
// only, and stops after the current file when asked.
class InstallEngine {
 public:
  InstallEngine(ProgressBoard* board, std::atomic<bool>* stop) : m_board(board), m_stop(stop) {}
  InstallOutcome Run();
  // Removes the files, folders, links and uninstall entry that this run made.
  void RemoveCreated();
  int Failures() const { return m_failures; }

  bool CopyFolderTree(const std::wstring& source, const std::wstring& target);
  bool EnsureFolderExists(const std::wstring& path);

 private:
  void CreateShortcuts();
  void InstallDriverAndRegister();
  bool WriteUninstallEntry();
  void Item(const std::wstring& text, bool step);
  void Top(const std::wstring& text);
  void Fail(const std::wstring& what, const std::wstring& path);
  bool Stopped() const { return m_stop->load(); }

  ProgressBoard* m_board;
  std::atomic<bool>* m_stop;
  std::wstring m_target;  // the normalised install folder
  int m_failures = 0;
  bool m_keyCreated = false;
  std::vector<std::wstring> m_files, m_folders;
};

// The board's notice to the install page.
inline constexpr UINT kMsgProgress = WM_APP + 2;

class CDlgInstall : public CWizardPage {
 public:
  CDlgInstall();
  ~CDlgInstall() override;
  void ActivatePage(CDlgManager& manager) override;
  void StepProgress();
  // Asks a running worker to stop and waits for it, pumping messages; false when none ran.
  bool StopWorker();
  void JoinWorker();
  void RemoveCreated();
  bool WorkerRunning() const { return m_worker != nullptr; }

 protected:
  BOOL OnInitDialog() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

 private:
  static DWORD WINAPI InstallWorker(void* param);
  CProgressCtrl m_progress;
  HFONT m_font = nullptr;
  HANDLE m_worker = nullptr;
  HWND m_frame = nullptr;
  std::atomic<bool> m_stop{false};
  std::unique_ptr<ProgressBoard> m_board;
  std::unique_ptr<InstallEngine> m_engine;
};

}  // namespace kn::setup
