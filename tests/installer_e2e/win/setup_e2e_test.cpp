// setup.exe as a user runs it: from a staged folder (the current directory there), driven
// from outside through its windows, into a scratch target.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/paths.h"
#include "support/program_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
// The same name is spelled out in Ini() and kKey, and serves as the program's file name and the
// last part of the target path, so all of them have to change together.
const std::wstring kTitle = L"Kn E2E";

// Cuts each UTF-16 unit down to a char, which is lossless only for ASCII, so the paths that pass
// through Write and Read must be ASCII.
std::string N(const std::wstring& s) { return std::string(s.begin(), s.end()); }
bool Exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }
// Binary mode keeps the \r\n of the ini text from growing an extra \r, and the temporary stream
// closes at the end of the statement, so the file is complete on return.
void Write(const std::wstring& path, const std::string& bytes) { std::ofstream(N(path), std::ios::binary) << bytes; }
// A file that cannot be opened reads as an empty string, so a log that does not exist yet gives a
// starting size of 0.
std::string Read(const std::wstring& path) {
  std::ifstream in(N(path), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
std::wstring WindowsFolder() {
  wchar_t w[MAX_PATH] = {};
  GetWindowsDirectoryW(w, MAX_PATH);
  return w;
}
std::wstring LogPath() { return WindowsFolder() + L"\\temp\\mdmSetup.log"; }

// The paths start with a backslash and name files inside the kit. extra lands right after the sys
// line, so keys without a section header of their own fall into [Driver32].
std::string Ini(const std::string& extra = "", int del = 0) {
  return "[ConfigInfo]\r\nTitle=Kn E2E\r\nVersion=1.2\r\nLanguageID=1033\r\nLoadRes=1\r\nDelete=" +
         std::to_string(del) +
         "\r\n\r\n[Lang0409]\r\nLicense=\\License.txt\r\nLanguageDll=\\SetupLang.dll\r\n\r\n[Driver32]\r\n"
         "inf=\\Driver\\mdmusbser.inf\r\nsys=\\Driver\\mdmusbser.sys\r\n" +
         extra;
}

// The setup folder as it comes on the unit's disc.
std::wstring Kit(const std::string& name, const std::string& ini, bool withInstall = true) {
  std::wstring dir = kn_test::FreshFolder("installer_e2e/" + name + "/kit");
  std::wstring stage = kn_test::StageFile("");
  for (const wchar_t* f : {L"setup.exe", L"SetupLang.dll", L"install.dll"})
    if (withInstall || std::wstring(f) != L"install.dll") CopyFileW((stage + f).c_str(), (dir + f).c_str(), FALSE);
  std::wstring pkg = kn_test::Widen(kn_test::SourceFile("tests/installer_install/fixtures/package/Driver/"));
  CreateDirectoryW((dir + L"Driver").c_str(), nullptr);
  for (const wchar_t* f : {L"mdmusbser.inf", L"mdmusbser.sys"})
    CopyFileW((pkg + f).c_str(), (dir + L"Driver\\" + f).c_str(), FALSE);
  Write(dir + L"Setup.ini", ini);
  // The explicit length is needed because the literal holds zero bytes and would otherwise end
  // after the L; 14 bytes are the seven letters of License in UTF-16LE without a byte order mark.
  Write(dir + L"License.txt", std::string("L\0i\0c\0e\0n\0c\0e\0", 14));
  Write(dir + kTitle + L".exe", "program stand-in");
  Write(dir + L"Uninstall.exe", "uninstaller stand-in");
  CreateDirectoryW((dir + L"doc").c_str(), nullptr);
  Write(dir + L"doc\\Help.chm", "help stand-in");
  return dir;
}

// Relative paths of the files of a folder tree.
std::vector<std::wstring> kn_test_list(const std::wstring& dir, const std::wstring& rel = L"") {
  std::vector<std::wstring> out;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + rel + L"*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    std::wstring n = fd.cFileName;
    if (n == L"." || n == L"..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Besides listing, the walk builds the same folders under K:\kit, parents before children,
      // so that the caller can copy each returned file straight there. For Driver it creates
      // K:\kit\Driver and then returns Driver\mdmusbser.inf and the like. K:\kit itself must exist
      // first.
      CreateDirectoryW((L"K:\\kit\\" + rel + n).c_str(), nullptr);
      for (const std::wstring& f : kn_test_list(dir, rel + n + L"\\")) out.push_back(f);
    } else {
      out.push_back(rel + n);
    }
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return out;
}

struct Find {
  DWORD pid;
  bool box;  // a message box rather than the wizard frame
  HWND found = nullptr;
};
BOOL CALLBACK EachTop(HWND w, LPARAM p) {
  auto* f = reinterpret_cast<Find*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  wchar_t cls[16] = {};
  GetClassNameW(w, cls, 16);
  // Dialogs and message boxes share the class #32770, so the class alone cannot tell them apart.
  // Windows of other processes and hidden ones are passed over by returning TRUE, which continues
  // the enumeration.
  if (pid != f->pid || wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(w)) return TRUE;
  // A box has the text control 0xFFFF and lacks control 1002; the second test keeps out a wizard
  // frame that happens to have a control with id 0xFFFF.
  bool box = GetDlgItem(w, 0xFFFF) != nullptr && GetDlgItem(w, 1002) == nullptr;
  if (box != f->box) return TRUE;
  f->found = w;
  return FALSE;
}
struct FindChild {
  int id;
  HWND found = nullptr;
};
BOOL CALLBACK EachChild(HWND w, LPARAM p) {
  auto* f = reinterpret_cast<FindChild*>(p);
  // EnumChildWindows goes through nested children too, so controls on a page inside the frame are
  // reached. A control whose page is hidden is not visible either, which keeps an id on another
  // page from matching.
  if (GetDlgCtrlID(w) == f->id && IsWindowVisible(w)) {
    f->found = w;
    return FALSE;
  }
  return TRUE;
}
std::wstring TextOf(HWND w) {
  wchar_t buf[1024] = {};
  // GetWindowTextW does not fetch a control's text from another process, so WM_GETTEXT is sent.
  // The timeout keeps a hung setup from blocking the test, and on failure the zeroed buffer yields
  // an empty string. Text is cut at 1023 characters.
  SendMessageTimeoutW(w, WM_GETTEXT, 1024, LPARAM(buf), SMTO_ABORTIFHUNG, 2000, nullptr);
  return buf;
}

// setup.exe running, seen and driven from outside.
class SetupRun {
 public:
  SetupRun(const std::wstring& kit, const std::wstring& cwd = L"") {
    std::wstring exe = kit + L"setup.exe", cmd = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    started_ = Clock::now();
    ok_ = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         (cwd.empty() ? kit : cwd).c_str(), &si, &pi_);
  }
  ~SetupRun() {
    if (!ok_) return;
    // After a failed assertion setup can still be running; it is ended here so that it does not go
    // on into the next test. Handles exist only if the process was created.
    if (WaitForSingleObject(pi_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 99);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  bool Started() const { return ok_ != FALSE; }
  // Polls every 20 ms and looks once more after the last sleep. Only the sleeps are counted, so
  // the real wait grows by the time done() takes: 30000 ms means 1500 sleeps plus that time.
  bool WaitUntil(const std::function<bool()>& done, int ms = 30000) {
    for (int t = 0; t < ms; t += 20) {
      if (done()) return true;
      Sleep(20);
    }
    return done();
  }
  HWND Frame() {
    Find f{pi_.dwProcessId, false};
    EnumWindows(EachTop, LPARAM(&f));
    return f.found;
  }
  HWND Box() {
    Find f{pi_.dwProcessId, true};
    EnumWindows(EachTop, LPARAM(&f));
    return f.found;
  }
  std::wstring BoxText() { return TextOf(GetDlgItem(Box(), 0xFFFF)); }
  // Posted, so the test does not wait for setup to act on it. Callers first wait until Box() is
  // not null, because a message posted to a null window goes to the test's own thread.
  void AnswerBox(int button) { PostMessageW(Box(), WM_COMMAND, button, 0); }
  HWND Control(int id) {
    FindChild f{id};
    EnumChildWindows(Frame(), EachChild, LPARAM(&f));
    return f.found;
  }
  bool Shows(int id, const std::wstring& text) {
    HWND c = Control(id);
    return c && TextOf(c) == text;
  }
  // Clicks a frame button and waits for the page to change as expected.
  bool Click(int id, int waitId, const std::wstring& waitText) {
    HWND frame = Frame(), button = GetDlgItem(frame, id);
    PostMessageW(frame, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(button));
    // id and waitId may be the same button: ToInstall presses IDOK and waits for its caption to
    // become Yes. A text that is already showing ends the wait at once, so waitText must be new to
    // the page.
    return WaitUntil([&] { return Shows(waitId, waitText); });
  }
  void SetText(int id, const std::wstring& text) {
    SendMessageTimeoutW(Control(id), WM_SETTEXT, 0, LPARAM(text.c_str()), SMTO_ABORTIFHUNG, 2000, nullptr);
  }
  // On a timeout code is left untouched, which is why callers preset it to a nonzero value that
  // cannot pass for success.
  bool Exited(DWORD* code, int ms = 30000) {
    if (WaitForSingleObject(pi_.hProcess, DWORD(ms)) != WAIT_OBJECT_0) return false;
    GetExitCodeProcess(pi_.hProcess, code);
    return true;
  }
  double SecondsSinceStart() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }
  DWORD Pid() const { return pi_.dwProcessId; }

 private:
  PROCESS_INFORMATION pi_{};
  BOOL ok_ = FALSE;
  Clock::time_point started_;
};

// Walks Welcome to Summary with the target folder typed on the Location page and presses
// Install.
bool ToInstall(SetupRun& s, const std::wstring& target) {
  if (!s.WaitUntil([&] { return s.Frame() != nullptr; })) return false;
  if (!s.Click(IDOK, IDOK, L"Yes")) return false;
  // Click needs a known text to wait for, but the next page is recognised by its field 1013 merely
  // being visible.
  PostMessageW(s.Frame(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  if (!s.WaitUntil([&] { return s.Control(1013) != nullptr; })) return false;
  s.SetText(1013, target);
  if (!s.Click(IDOK, 1021, kTitle)) return false;
  if (!s.Click(IDOK, IDOK, L"Install")) return false;
  // Returns as soon as Install is posted, with the copying still to come, so that callers can
  // cancel midway or wait for Finish themselves.
  PostMessageW(s.Frame(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return true;
}

std::wstring ShellFolder(int csidl) {
  wchar_t p[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, csidl, nullptr, 0, p);
  return p;
}

// Needs COM initialised on the calling thread, which SetUpTestSuite does. A missing or unreadable
// link gives an empty string, so comparing the result with a path also proves that the link
// exists.
std::wstring LinkTarget(const std::wstring& link) {
  IShellLinkW* shell = nullptr;
  std::wstring out;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&shell))))
    return out;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    if (SUCCEEDED(file->Load(link.c_str(), STGM_READ))) {
      wchar_t path[MAX_PATH] = {};
      shell->GetPath(path, MAX_PATH, nullptr, 0);
      out = path;
    }
    file->Release();
  }
  shell->Release();
  return out;
}

const std::wstring kKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kn E2E";
bool KeyExists() {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

class SetupE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  // Removes an entry left by an earlier run, so that KeyExists speaks for this test alone. The
  // delete simply fails when there is no key, and the result is ignored.
  void SetUp() override { RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey.c_str()); }
};

TEST_F(SetupE2E, InstallsTheTreeLinksEntryAndDriverThenTheUninstallerRemovesTheDriver) {
  std::wstring kit = Kit("full", Ini());
  std::wstring target = kn_test::FreshFolder("installer_e2e/full/target") + kTitle;
  // The log is shared by all runs, so its size is noted first and only the part after it is
  // searched later.
  size_t logStart = Read(LogPath()).size();
  SetupRun s(kit);
  ASSERT_TRUE(s.Started());
  ASSERT_TRUE(s.WaitUntil([&] { return s.Shows(1006, L"Welcome to the Kn E2E Setup Wizard"); }));
  std::printf("[figure] setup.exe start to Welcome: %.2f s\n", s.SecondsSinceStart());
  EXPECT_EQ(TextOf(s.Frame()), L"Kn E2E 1.2");
  // The named event is set and kept open.
  HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, L"WAIT_SETUP_APP_SEND_EVT");
  // A named event lives only as long as some handle to it is open, so opening it here proves that
  // setup still holds one.
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  CloseHandle(event);
  ASSERT_TRUE(ToInstall(s, target));
  ASSERT_TRUE(s.WaitUntil([&] { return s.Shows(IDOK, L"Finish"); }));
  EXPECT_TRUE(s.Shows(1006, L"Setup has finished installing Kn E2E on your computer."));
  PostMessageW(s.Frame(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  DWORD code = 1;
  ASSERT_TRUE(s.Exited(&code));
  EXPECT_EQ(code, 0u);

  std::wstring t = target + L"\\";
  for (const std::wstring& f : {t + L"Kn E2E.exe", t + L"Uninstall.exe", t + L"doc\\Help.chm", t + L"install.dll",
                                t + L"SetupLang.dll", t + L"Setup.ini", t + L"Driver\\mdmusbser.sys"})
    EXPECT_TRUE(Exists(f)) << N(f);
  EXPECT_FALSE(Exists(t + L"setup.exe"));
  std::wstring menu = ShellFolder(CSIDL_PROGRAMS) + L"\\Kn E2E\\";
  EXPECT_EQ(LinkTarget(menu + L"Kn E2E.lnk"), t + L"Kn E2E.exe");
  EXPECT_EQ(LinkTarget(ShellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Kn E2E.lnk"), t + L"Kn E2E.exe");
  EXPECT_EQ(LinkTarget(menu + L"Uninstall.lnk"), t + L"Uninstall.exe");
  EXPECT_EQ(LinkTarget(menu + L"Help.lnk"), t + L"doc\\Help.chm");

  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
  struct Want {
    const wchar_t* name;
    DWORD type;
    std::wstring text;
  } want[] = {{L"DisplayName", REG_SZ, L"Kn E2E"},
              {L"DisplayIcon", REG_SZ, t + L"Kn E2E.exe"},
              {L"UninstallString", REG_SZ, L"\"" + t + L"Uninstall.exe\""},
              {L"DisplayVersion", REG_SZ, L"1.2"},
              {L"NoModify", REG_DWORD, L""},
              {L"NoRepair", REG_DWORD, L""}};
  for (const Want& w : want) {
    BYTE data[1024] = {};
    DWORD type = 0, size = sizeof data;
    ASSERT_EQ(RegQueryValueExW(k, w.name, nullptr, &type, data, &size), ERROR_SUCCESS) << N(w.name);
    EXPECT_EQ(type, w.type) << N(w.name);
    if (type == REG_SZ) {
      EXPECT_EQ(std::wstring(reinterpret_cast<wchar_t*>(data)), w.text);
    } else {
      EXPECT_EQ(data[0], 1);
    }
  }
  RegCloseKey(k);

  std::wstring drivers = WindowsFolder() + L"\\system32\\drivers\\";
  EXPECT_EQ(Read(drivers + L"mdmusbser.sys"), Read(kit + L"Driver\\mdmusbser.sys"));
  EXPECT_TRUE(Exists(WindowsFolder() + L"\\inf\\mdmusbser.inf"));
  std::string log = Read(LogPath()).substr(logStart);
  EXPECT_NE(log.find("] : StartSetup..."), std::string::npos);
  EXPECT_NE(log.find("] : SetupDriver OK."), std::string::npos);

  // The uninstaller, played by the test: the system's entry for the unit's modem as it
  // stands once the unit has been plugged in, then UnInstallDriver from the install folder.
  HKEY dev = nullptr;
  std::wstring cls = L"SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}\\0000";
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, cls.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &dev, nullptr),
            ERROR_SUCCESS);
  // Sizes are in bytes and include the terminator: mdmusbser.inf has 13 characters, so (13 + 1) *
  // 2 = 28.
  for (const auto& [n, v] :
       std::vector<std::pair<std::wstring, std::wstring>>{{L"MatchingDeviceId", L"usb\\vid_0471&pid_5209"},
                                                          {L"InfPath", L"mdmusbser.inf"},
                                                          {L"NTMPDriver", L"mdmusbser.sys"}})
    RegSetValueExW(dev, n.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()), DWORD((v.size() + 1) * 2));
  RegCloseKey(dev);
  SetCurrentDirectoryW(t.c_str());
  HMODULE lib = LoadLibraryW((t + L"install.dll").c_str());
  ASSERT_NE(lib, nullptr);
  // GetProcAddress returns an untyped pointer, so this cast is the only record of the signature;
  // it must match the export, and the function is expected to return 1.
  auto uninstall = reinterpret_cast<int (*)()>(GetProcAddress(lib, "UnInstallDriver"));
  ASSERT_NE(uninstall, nullptr);
  EXPECT_EQ(uninstall(), 1);
  FreeLibrary(lib);
  EXPECT_FALSE(Exists(drivers + L"mdmusbser.sys"));
  EXPECT_FALSE(Exists(WindowsFolder() + L"\\inf\\mdmusbser.inf"));
  EXPECT_FALSE(Exists(WindowsFolder() + L"\\inf\\mdmusbser.PNF"));
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, cls.c_str());
  // Windows does not let a folder be removed while it is a process's current directory, so the
  // test steps out of the target and later runs can clear it.
  SetCurrentDirectoryW(L"C:\\");
}

TEST_F(SetupE2E, WithLoadResZeroTheProgramsOwnTextsAreShown) {
  std::string ini = Ini();
  // Both texts are 9 characters long, so the rest of the ini stays in place. A find that failed
  // would make replace throw.
  ini.replace(ini.find("LoadRes=1"), 9, "LoadRes=0");
  std::wstring kit = Kit("own_texts", ini);
  DeleteFileW((kit + L"SetupLang.dll").c_str());  // not needed, not loaded
  SetupRun s(kit);
  ASSERT_TRUE(s.WaitUntil([&] { return s.Frame() != nullptr; }));
  ASSERT_TRUE(s.Click(IDOK, IDOK, L"Yes"));
  PostMessageW(s.Frame(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  // The language library's text differs in this one string.
  EXPECT_TRUE(s.WaitUntil([&] { return s.Shows(1019, L"Space required: 10 MB"); }));
  PostMessageW(s.Frame(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  ASSERT_TRUE(s.WaitUntil([&] { return s.Box() != nullptr; }));
  s.AnswerBox(IDYES);
  DWORD code = 1;
  EXPECT_TRUE(s.Exited(&code));
}

TEST_F(SetupE2E, CancelMidCopyEndsCleanlyWithoutAnEntry) {
  std::wstring kit = Kit("cancel", Ini());
  CreateDirectoryW((kit + L"many").c_str(), nullptr);
  std::string block(2048, 'x');
  // The 2000 files of 2048 bytes, about 4 MB, give the copy enough work that Cancel can arrive
  // while it is still going on.
  for (int i = 0; i < 2000; ++i) {
    HANDLE f = CreateFileW((kit + L"many\\f" + std::to_wstring(i) + L".txt").c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, 0, nullptr);
    DWORD n = 0;
    WriteFile(f, block.data(), DWORD(block.size()), &n, nullptr);
    CloseHandle(f);
  }
  std::wstring target = kn_test::FreshFolder("installer_e2e/cancel/target") + kTitle;
  size_t logStart = Read(LogPath()).size();
  SetupRun s(kit);
  ASSERT_TRUE(ToInstall(s, target));
  ASSERT_TRUE(s.WaitUntil([&] { return Exists(target + L"\\many\\f10.txt"); }));
  PostMessageW(s.Frame(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  ASSERT_TRUE(s.WaitUntil([&] { return s.Box() != nullptr; }));
  EXPECT_EQ(s.BoxText(), L"Are you sure you want to quit Setup?");
  s.AnswerBox(IDYES);
  DWORD code = 1;
  ASSERT_TRUE(s.Exited(&code));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(KeyExists());
  EXPECT_FALSE(Exists(target));
  EXPECT_EQ(Read(LogPath()).substr(logStart).find("StartSetup"), std::string::npos);
}

TEST_F(SetupE2E, StartErrorsAreShownAndEndTheProgram) {
  struct Case {
    const char* name;
    std::string ini;
    bool install;
    const wchar_t* box;  // start of the box text
  } cases[] = {
      {"no_dll", Ini(), false, L"Can't find dll!"},
      {"no_title", "[ConfigInfo]\r\nVersion=1\r\n", true, L"CreateSetupInfo fail \n "},
      {"no_language_dll",
       "[ConfigInfo]\r\nTitle=T\r\nVersion=1\r\n[Lang0409]\r\nLicense=\\L.txt\r\nLanguageDll=\\None.dll\r\n", true,
       L"Can't load dll "},
      {"no_exports", Ini(), true, L"Dll load process fail!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring kit = Kit(c.name, c.ini, c.install);
    // A library of that name without the three functions.
    if (std::string(c.name) == "no_exports")
      CopyFileW((kit + L"SetupLang.dll").c_str(), (kit + L"install.dll").c_str(), FALSE);
    SetupRun s(kit);
    ASSERT_TRUE(s.WaitUntil([&] { return s.Box() != nullptr; }));
    // rfind with position 0 can match only at the start, so this is a prefix test and whatever
    // follows, such as a path, is not compared.
    EXPECT_EQ(s.BoxText().rfind(c.box, 0), 0u) << N(s.BoxText());
    EXPECT_EQ(s.Frame(), nullptr);
    s.AnswerBox(IDOK);
    // This case shows two boxes in a row. Waiting for just any box could find the first one still
    // closing, so the wait checks the text too.
    if (std::string(c.name) == "no_language_dll") {
      // The failed load, then the failed start.
      ASSERT_TRUE(
          s.WaitUntil([&] { return s.Box() != nullptr && s.BoxText().rfind(L"CreateSetupInfo fail", 0) == 0; }));
      s.AnswerBox(IDOK);
    }
    DWORD code = 1;
    EXPECT_TRUE(s.Exited(&code));
  }
}

}  // namespace

namespace {

// Runs the wizard through to Finish; the exit code.
DWORD InstallAndFinish(SetupRun& s, const std::wstring& target, std::wstring* finishTitle,
                       const std::function<void()>& atFinish = {}) {
  // Stays 99 when a step times out, so a walk that got stuck is not mistaken for an exit with 0.
  DWORD code = 99;
  if (!ToInstall(s, target)) return code;
  if (!s.WaitUntil([&] { return s.Shows(IDOK, L"Finish"); })) return code;
  HWND title = s.Control(1006);
  if (finishTitle && title) *finishTitle = TextOf(title);
  PostMessageW(s.Frame(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  if (atFinish) atFinish();
  s.Exited(&code);
  return code;
}

bool ProcessRunning(const wchar_t* exe) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  bool found = false;
  // The snapshot covers the whole system, so a process of the same name that has nothing to do
  // with the test counts as well.
  for (BOOL ok = Process32FirstW(snap, &e); ok && !found; ok = Process32NextW(snap, &e))
    found = _wcsicmp(e.szExeFile, exe) == 0;
  CloseHandle(snap);
  return found;
}

bool AnyScript() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((std::wstring(temp) + L"kn_setup_*.bat").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return true;
}

TEST_F(SetupE2E, DeleteOptionRemovesTheSetupFolderOnlyAndLeavesNothingRunning) {
  std::wstring kit = Kit("delete", Ini("", 1));
  // The file lies next to the kit folder, in its parent, so it shows whether the removal stops at
  // the kit.
  std::wstring beside = kn_test::Widen(kn_test::ScratchDir("installer_e2e/delete")) + L"\\sentinel.txt";
  Write(beside, "stays");
  std::wstring target = kn_test::FreshFolder("installer_e2e/delete_target") + kTitle;
  SetupRun s(kit);
  std::wstring title;
  EXPECT_EQ(InstallAndFinish(s, target, &title), 0u);
  EXPECT_EQ(title, L"Setup has finished installing Kn E2E on your computer.");
  // setup.exe and its libraries were in use: the script removes them once setup is gone.
  EXPECT_TRUE(s.WaitUntil([&] { return !Exists(kit) && !AnyScript() && !ProcessRunning(L"cmd.exe"); }, 40000));
  // The conditions of the wait are repeated one by one so that a failure names the one that did
  // not hold.
  EXPECT_FALSE(Exists(kit));
  EXPECT_TRUE(Exists(beside));
  EXPECT_TRUE(Exists(target + L"\\Uninstall.exe"));
  EXPECT_FALSE(AnyScript());
  EXPECT_FALSE(ProcessRunning(L"cmd.exe"));
  EXPECT_FALSE(ProcessRunning(L"setup.exe"));
}

TEST_F(SetupE2E, FromACdromDriveTheSetupFolderIsNotWiped) {
  // K: is a CD-ROM drive of this prefix; without the unit's label nothing is ejected.
  std::wstring staged = Kit("disc", Ini("", 1));
  std::wstring kit = L"K:\\kit\\";
  CreateDirectoryW(L"K:\\kit", nullptr);
  for (const std::wstring& f : kn_test_list(staged)) CopyFileW((staged + f).c_str(), (kit + f).c_str(), FALSE);
  // Without a CD-ROM drive the run would take the ordinary removal path and prove nothing here.
  ASSERT_EQ(GetDriveTypeW(L"K:\\"), UINT(DRIVE_CDROM));
  std::wstring target = kn_test::FreshFolder("installer_e2e/disc_target") + kTitle;
  size_t logStart = Read(LogPath()).size();
  SetupRun s(kit);
  std::wstring title;
  EXPECT_EQ(InstallAndFinish(s, target, &title), 0u);
  EXPECT_EQ(title, L"Setup has finished installing Kn E2E on your computer.");
  EXPECT_TRUE(Exists(kit + L"setup.exe"));
  EXPECT_TRUE(Exists(target + L"\\Uninstall.exe"));
  std::string log = Read(LogPath()).substr(logStart);
  EXPECT_NE(log.find("Setup folder not removed, on a CD-ROM: K:\\kit"), std::string::npos);
  EXPECT_EQ(log.find("try to eject cdrom"), std::string::npos);
}

TEST_F(SetupE2E, AFailedDriverIsToldAndLeavesNoEntry) {
  std::wstring kit = Kit("driver", Ini());
  // The .inf stays while the .sys it goes with is gone, which makes the driver step fail.
  DeleteFileW((kit + L"Driver\\mdmusbser.sys").c_str());
  std::wstring target = kn_test::FreshFolder("installer_e2e/driver_target") + kTitle;
  size_t logStart = Read(LogPath()).size();
  SetupRun s(kit);
  std::wstring title;
  EXPECT_EQ(InstallAndFinish(s, target, &title), 0u);
  EXPECT_EQ(title, L"Setup could not install Kn E2E completely.");
  EXPECT_FALSE(KeyExists());
  std::string log = Read(LogPath()).substr(logStart);
  EXPECT_NE(log.find("] : SetupDriver  fail."), std::string::npos);
  EXPECT_NE(log.find("] : InstallDriver fail"), std::string::npos);
}

}  // namespace

namespace {

// Copies a tree with CopyFileW and nothing else: the baseline of the timed run.
int PlainCopy(const std::wstring& from, const std::wstring& to) {
  CreateDirectoryW(to.c_str(), nullptr);
  int n = 0;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((from + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 0;
  do {
    std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      n += PlainCopy(from + L"\\" + name, to + L"\\" + name);
    else
      n += CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE) ? 1 : 0;
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return n;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A timed run, by hand: own_prefix.sh test_installer_e2e.exe --gtest_also_run_disabled_tests
// --gtest_filter=*Timed*
TEST_F(SetupE2E, DISABLED_TimedInstallAgainstAPlainCopy) {
  std::wstring kit = Kit("timed", Ini());
  CreateDirectoryW((kit + L"bulk").c_str(), nullptr);
  std::string block(4096, 'x');
  for (int i = 0; i < 2000; ++i) {
    HANDLE f = CreateFileW((kit + L"bulk\\f" + std::to_wstring(i) + L".dat").c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, 0, nullptr);
    DWORD n = 0;
    WriteFile(f, block.data(), DWORD(block.size()), &n, nullptr);
    CloseHandle(f);
  }
  HANDLE big = CreateFileW((kit + L"big.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  std::string mb(1 << 20, 'y');
  for (int i = 0; i < 100; ++i) {
    DWORD n = 0;
    WriteFile(big, mb.data(), DWORD(mb.size()), &n, nullptr);
  }
  CloseHandle(big);

  // Once to bring the files into the cache, as the installer will find them, then timed.
  std::wstring plain = kn_test::FreshFolder("installer_e2e/timed_plain") + L"copy";
  // PlainCopy adds its own separators, so the final one of kit is cut off. The warm-up goes to a
  // sibling folder, copy_warm, which leaves the timed copy to create all its files anew.
  PlainCopy(kit.substr(0, kit.size() - 1), plain + L"_warm");
  auto t0 = Clock::now();
  int copied = PlainCopy(kit.substr(0, kit.size() - 1), plain);
  double baseline = Seconds(t0);

  std::wstring target = kn_test::FreshFolder("installer_e2e/timed_target") + kTitle;
  SetupRun s(kit);
  ASSERT_TRUE(s.WaitUntil([&] { return s.Shows(1006, L"Welcome to the Kn E2E Setup Wizard"); }));
  double welcome = s.SecondsSinceStart();
  ASSERT_TRUE(ToInstall(s, target));
  auto t1 = Clock::now();
  ASSERT_TRUE(s.WaitUntil([&] { return s.Shows(IDOK, L"Finish"); }, 600000));
  double install = Seconds(t1);
  PostMessageW(s.Frame(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  DWORD code = 1;
  EXPECT_TRUE(s.Exited(&code));
  std::printf("[figure] start to Welcome %.2f s\n", welcome);
  std::printf("[figure] plain CopyFileW loop: %d files in %.2f s\n", copied, baseline);
  std::printf("[figure] Install to Finish: %.2f s, %.2f x the plain copy\n", install, install / baseline);
}

}  // namespace

namespace {

// A window of the system's, titled as it would be, that notes the command it gets.
class SystemWindow {
 public:
  // Does not return until the window exists and can receive commands, because a setup started
  // right after must find it.
  explicit SystemWindow(const wchar_t* title) : title_(title), thread_([this] { Run(); }) {
    while (!ready_) Sleep(5);
  }
  ~SystemWindow() {
    // WM_QUIT makes GetMessageW return 0 and so ends Run's loop; the join keeps the object alive
    // until the thread no longer uses it.
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  WPARAM Command() const { return command_; }

 private:
  static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND) {
      // The object pointer is read only for WM_COMMAND, because messages sent during CreateWindowW
      // arrive before it has been stored.
      reinterpret_cast<SystemWindow*>(GetWindowLongPtrW(w, GWLP_USERDATA))->command_ = wp;
      return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
  }
  void Run() {
    // A plain DWORD is enough: it is written before ready_ is set, and the constructor reads
    // ready_ before anyone uses the id.
    threadId_ = GetCurrentThreadId();
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KnE2ESystemWindow";
    // For a second window this fails because the class already exists in the process, which does
    // no harm, as the first registration has the same Proc.
    RegisterClassW(&wc);
    HWND w = CreateWindowW(wc.lpszClassName, title_, WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr, wc.hInstance,
                           nullptr);
    SetWindowLongPtrW(w, GWLP_USERDATA, LONG_PTR(this));
    MSG msg;
    // Makes sure the thread has a message queue before ready_ is set, as PostThreadMessageW fails
    // without one.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    ready_ = true;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    // A window can be destroyed only by the thread that created it, so this happens here and not
    // in the destructor.
    DestroyWindow(w);
  }
  const wchar_t* title_;
  std::atomic<bool> ready_{false};
  std::atomic<WPARAM> command_{0};
  DWORD threadId_ = 0;
  // Declared last because members are initialised in this order: Run uses the ones above, and
  // started earlier it could have ready_ reset after setting it.
  std::thread thread_;
};

TEST_F(SetupE2E, OnWindows2000TheDeviceDialogsAreDismissedFromTheStart) {
  // Wine reads the Windows version to imitate for a single program from this key, so only
  // processes named setup.exe see Windows 2000.
  const wchar_t* key = L"Software\\Wine\\AppDefaults\\setup.exe";
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
  // 12 bytes are the five characters of win2k and the terminator at 2 bytes each.
  RegSetValueExW(k, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"win2k"), 12);
  RegCloseKey(k);
  std::wstring kit = Kit("w2k", Ini());
  {
    SystemWindow removal(L"Unsafe Removal of Device");
    SystemWindow hardware(L"Found New Hardware Wizard");
    SetupRun s(kit);
    ASSERT_TRUE(s.WaitUntil([&] { return s.Frame() != nullptr; }));
    EXPECT_TRUE(s.WaitUntil([&] { return removal.Command() == IDOK && hardware.Command() == IDCANCEL; }, 5000));
    PostMessageW(s.Frame(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_TRUE(s.WaitUntil([&] { return s.Box() != nullptr; }));
    s.AnswerBox(IDYES);
    DWORD code = 1;
    EXPECT_TRUE(s.Exited(&code));
    EXPECT_EQ(code, 0u);
  }
  // The setting would otherwise apply to later runs of setup.exe as well.
  RegDeleteKeyW(HKEY_CURRENT_USER, key);
}

}  // namespace
