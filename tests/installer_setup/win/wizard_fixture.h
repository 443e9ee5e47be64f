/*
 * Runs the real setup wizard inside the test process against a fresh folder tree, with the driver
 * calls bound to Recorder. SetUp fills the process-wide Config first, then Run opens the frame and
 * plays the test's script while the dialog is modal. A test that needs files to copy calls MakeKit
 * before Run. Recorder's two events hold a callback at a known point: the test waits for blocked,
 * looks at the wizard, then sets release. TearDown undoes what outlives a test: the current
 * directory, the door, the registry key and the driver pointers.
 */
#pragma once
// The wizard in process: the setup language library as resource module, scratch source,
// Program Files, Start menu and desktop folders, and install.dll's exports bound to
// recorders.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <commctrl.h>
#include <objbase.h>

#include <atomic>
#include <cstdarg>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "installer/setup/setup_ids.h"
#include "installer/setup/win/install_page.h"
#include "installer/setup/win/setup_config.h"
#include "installer/setup/win/wizard.h"
#include "support/paths.h"
#include "support/program_folder.h"

namespace kn_test {

// The driver takes plain function pointers with no context argument, so the callbacks are static
// and find their state through Get().
struct Recorder {
  std::mutex mutex;
  std::vector<std::pair<int, std::string>> logs;
  std::atomic<int> installs{0};
  std::atomic<int> installResult{1};
  // When set, InstallDriver / a log line containing blockOn waits for release.
  HANDLE release = nullptr;
  HANDLE blocked = nullptr;
  std::atomic<bool> blockInstall{false};
  std::string blockOn;

  static Recorder& Get() {
    static Recorder r;
    return r;
  }
  // The events are created once and reused. They are manual-reset, so a release left set by one
  // test would let the next test's block pass straight through unless it is cleared here.
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex);
    logs.clear();
    installs = 0;
    installResult = 1;
    blockInstall = false;
    blockOn.clear();
    if (!release) release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!blocked) blocked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(release);
    ResetEvent(blocked);
  }
  bool Logged(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& l : logs)
      if (l.second.find(part) != std::string::npos) return true;
    return false;
  }
  static int Install() {
    Recorder& r = Get();
    // Counted before the wait, so installs is already 1 while the call is held.
    ++r.installs;
    if (r.blockInstall) {
      SetEvent(r.blocked);
      // The wait is bounded at 20 seconds, so a script that fails before setting release does not
      // hang the run.
      WaitForSingleObject(r.release, 20000);
    }
    return r.installResult;
  }
  static int Uninstall() { return 1; }
  static int Log(int flags, const char* fmt, ...) {
    char buf[1024] = {};
    va_list args;
    va_start(args, fmt);
    // A call without bit 8 is stored with empty text. For example 13 = 8 + 4 + 1 is formatted;
    // text past 1023 characters is cut.
    if (flags & 8) vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    Recorder& r = Get();
    bool block;
    {
      std::lock_guard<std::mutex> lock(r.mutex);
      r.logs.push_back({flags, buf});
      block = !r.blockOn.empty() && std::string(buf).find(r.blockOn) != std::string::npos;
    }
    // The wait happens after the lock is dropped; otherwise Logged() on the test's thread would
    // stall as long as this call is held.
    if (block) {
      SetEvent(r.blocked);
      WaitForSingleObject(r.release, 20000);
    }
    return 1;
  }
};

// Records each command, reports it as failed and makes Pause return at once, so tests wait for no
// drive.
class NoDoor : public kn::setup::CdDoor {
 public:
  bool Send(const std::wstring& command) override {
    commands.push_back(command);
    return false;
  }
  void Pause(DWORD) override {}
  std::vector<std::wstring> commands;
};

inline void WriteFile(const std::wstring& path, const std::string& bytes) {
  // The path is narrowed character by character, so it must be ASCII.
  std::ofstream(std::string(path.begin(), path.end()), std::ios::binary) << bytes;
}
inline bool Exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }
inline std::string N(const std::wstring& s) { return std::string(s.begin(), s.end()); }

class WizardTest : public ::testing::Test {
 protected:
  static constexpr const wchar_t* kTitle = L"Kn Wizard Test";

  static void SetUpTestSuite() {
    language_ = LoadLibraryW(StageFile("SetupLang.dll").c_str());
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_USEREX_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  }

  void SetUp() override {
    // If the library failed to load, this stops each test before its body runs.
    ASSERT_NE(language_, nullptr);
    AfxSetResourceHandle(language_);
    previousDoor_ = kn::setup::InstallCdDoor(&door_);
    Recorder::Get().Reset();
    root_ =
        FreshFolder("installer_setup/" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    source_ = root_ + L"kit";
    CreateDirectoryW(source_.c_str(), nullptr);
    CreateDirectoryW((root_ + L"pf").c_str(), nullptr);
    CreateDirectoryW((root_ + L"programs").c_str(), nullptr);
    CreateDirectoryW((root_ + L"desktop").c_str(), nullptr);
    WriteFile(source_ + L"\\Setup.ini", "[ConfigInfo]\r\nDelete=0\r\n");
    SetCurrentDirectoryW(source_.c_str());
    kn::setup::SetupConfig& c = kn::setup::Config();
    // Config outlives the test, so it is replaced whole to drop the choices an earlier test made.
    c = kn::setup::SetupConfig();
    c.title = kTitle;
    c.version = L"2.5";
    c.sourceFolder = source_;
    c.programFilesFolder = root_ + L"pf\\";
    c.installFolder = c.programFilesFolder;
    c.startMenuName = kTitle;
    c.programsFolder = root_ + L"programs";
    c.desktopFolder = root_ + L"desktop";
    c.licenseFile = source_ + L"\\License.txt";
    c.driver = {&Recorder::Install, &Recorder::Uninstall, &Recorder::Log};
  }

  void TearDown() override {
    // Windows keeps a process's current directory in use, which would block deleting the scratch
    // folder later.
    SetCurrentDirectoryW(L"C:\\");
    // door_ dies with the fixture, so the previous door must be back before that.
    kn::setup::InstallCdDoor(previousDoor_);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE,
                  (L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + std::wstring(kTitle)).c_str());
    kn::setup::Config().driver = {};
  }

  // A small program tree: the product's program, the uninstaller, the help file, a
  // sub-folder with a setup.EXE that is never copied.
  void MakeKit() {
    WriteFile(source_ + L"\\" + kTitle + L".exe", "program stand-in");
    WriteFile(source_ + L"\\Uninstall.exe", "uninstaller stand-in");
    WriteFile(source_ + L"\\Setup.exe", "setup itself");
    CreateDirectoryW((source_ + L"\\doc").c_str(), nullptr);
    WriteFile(source_ + L"\\doc\\Help.chm", "help stand-in");
    WriteFile(source_ + L"\\doc\\setup.EXE", "nested setup");
  }

  // Pages of the frame, probed as the user sees them.
  static kn::setup::CDlgMain& Frame(fw::test::DialogProbe& d) { return static_cast<kn::setup::CDlgMain&>(d.Dialog()); }
  // The index follows the wizard's order: 0 Welcome, 1 License, 2 Location, 3 Start Menu, 4
  // Summary, 5 Install, 6 Finish.
  static fw::test::DialogProbe Page(fw::test::DialogProbe& d, int index) {
    return fw::test::DialogProbe(*Frame(d).Manager()->Page(index));
  }
  static fw::test::DialogProbe Banner(fw::test::DialogProbe& d) {
    return fw::test::DialogProbe(Frame(d).Manager()->Banner());
  }
  // Pumps until the condition holds or the time is up.
  static bool PumpUntil(fw::test::DialogProbe& d, const std::function<bool()>& done, int ms = 20000) {
    // Counts rounds of 10, so the default allows 2000 of them. An arriving message ends a wait
    // early, which makes ms an upper bound for the waits.
    for (int waited = 0; waited < ms; waited += 10) {
      d.Pump();
      if (done()) return true;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return done();
  }
  static std::wstring Res(UINT id, const std::vector<std::wstring>& args = {}) { return kn::setup::Text(id, args); }

  INT_PTR Run(fw::test::DialogDriver& driver, fw::test::DialogDriver::Script script) {
    // The script is registered first because DoModal does not return until the dialog closes.
    driver.Expect(IDD_MAIN, std::move(script));
    kn::setup::CDlgMain frame;
    return frame.DoModal();
  }

  static HMODULE language_;
  NoDoor door_;
  kn::setup::CdDoor* previousDoor_ = nullptr;
  std::wstring root_, source_;
};
inline HMODULE WizardTest::language_ = nullptr;

}  // namespace kn_test
