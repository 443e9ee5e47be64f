// install.dll under Wine: loaded by full path, its log, and the driver installed and removed
// from a scratch program folder by a small host program, as setup and an uninstaller call it.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/paths.h"
#include "support/program_folder.h"

namespace {

using LogFn = int (*)(int, const char*, ...);
using EntryFn = int (*)();

// The buffer starts zeroed, so a failed call gives an empty string. The callers add the separator
// themselves.
std::string WindowsFolder() {
  char buf[MAX_PATH] = {};
  GetWindowsDirectoryA(buf, MAX_PATH);
  return buf;
}
std::string LogPath() { return WindowsFolder() + "\\temp\\mdmSetup.log"; }

// Binary mode keeps the byte count equal to the file's size, which the offsets from LogSize rely
// on. A file that cannot be opened reads as empty.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
// Taken before an action and later passed to LogLinesSince or Messages, so that lines of earlier
// runs in the same log are skipped. It is 0 while there is no log.
size_t LogSize() { return ReadAll(LogPath()).size(); }

// The log's lines written since `from`, without the time stamps' brackets checked apart.
std::vector<std::string> LogLinesSince(size_t from) {
  std::string all = ReadAll(LogPath());
  std::vector<std::string> lines;
  std::string line;
  // A line is kept once its '\n' is seen, so an unfinished last line is left out. An offset at or
  // past the end gives no lines.
  for (size_t i = from; i < all.size(); ++i) {
    if (all[i] == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (all[i] != '\r') {
      line += all[i];
    }
  }
  return lines;
}
// The message of a time-stamped line ("[stamp] : message"), or the line itself.
std::string Message(const std::string& line) {
  // The stamp has 19 characters after '[', so "] : " sits at 20 to 23 and the message starts at
  // 24. A line of exactly 24 characters passes the length test and gives an empty message.
  if (line.size() > 23 && line[0] == '[' && line.compare(20, 4, "] : ") == 0) return line.substr(24);
  return line;
}
// Drops the system text lines, whose wording depends on the system, so that front() and back() are
// the first and last messages of a run.
std::vector<std::string> Messages(size_t from) {
  std::vector<std::string> out;
  for (const std::string& l : LogLinesSince(from))
    if (l.rfind("        [SYS MESSAGE]", 0) != 0) out.push_back(Message(l));
  return out;
}
// Compares whole lines, so trailing spaces in the expected text count.
bool Has(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l == text) return true;
  return false;
}

// Answers the message boxes of this process with OK and keeps their texts.
class BoxAnswerer {
 public:
  BoxAnswerer() : thread_([this] { Run(); }) {}
  // The thread sees the flag at its next round and is joined before the members it uses are
  // destroyed.
  ~BoxAnswerer() {
    stop_ = true;
    thread_.join();
  }
  std::vector<std::wstring> Texts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }

 private:
  struct Find {
    DWORD pid;
    HWND found;
  };
  // Looks for a visible dialog of this process that has a control 0xFFFF, the id a message box
  // gives its text. "#32770" is the window class of system dialogs. FALSE ends the enumeration at
  // the first match, and the result goes back through the Find that lParam points to.
  static BOOL CALLBACK Each(HWND w, LPARAM p) {
    auto* f = reinterpret_cast<Find*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, 16);
    if (pid == f->pid && wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w) && GetDlgItem(w, 0xFFFF)) {
      f->found = w;
      return FALSE;
    }
    return TRUE;
  }
  void Run() {
    while (!stop_) {
      Find f{GetCurrentProcessId(), nullptr};
      EnumWindows(Each, reinterpret_cast<LPARAM>(&f));
      if (f.found) {
        wchar_t text[1024] = {};
        GetDlgItemTextW(f.found, 0xFFFF, text, 1024);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          // The text is stored before the box is answered, so once the call that showed the box
          // has returned, Texts() already holds it.
          texts_.push_back(text);
        }
        // Posted, not sent, so this thread does not wait for the box. The pause after it gives the
        // box time to close; otherwise the next round could find it again and store its text
        // twice.
        PostMessageW(f.found, WM_COMMAND, IDOK, 0);
        Sleep(100);
      }
      Sleep(20);
    }
  }
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::wstring> texts_;
  // Declared last because members are built in this order: the flag, the mutex and the list must
  // exist before the thread starts to use them.
  std::thread thread_;
};

class InstallDll : public ::testing::Test {
 protected:
  // Loads the DLL once for the whole suite. A failed load leaves module_ null, and SetUp then
  // stops each test before it asks for an export.
  static void SetUpTestSuite() { module_ = LoadLibraryW(kn_test::StageFile("install.dll").c_str()); }
  void SetUp() override { ASSERT_NE(module_, nullptr); }
  LogFn Log() const { return reinterpret_cast<LogFn>(GetProcAddress(module_, "Log")); }
  static HMODULE module_;
};
HMODULE InstallDll::module_ = nullptr;

TEST_F(InstallDll, ExportsTheThreeFunctionsByName) {
  for (const char* name : {"InstallDriver", "UnInstallDriver", "Log"})
    EXPECT_NE(GetProcAddress(module_, name), nullptr) << name;
}

// The flags add up: 1 writes to the file, 2 shows a box, 4 adds the text of the last error and 8
// formats the message. So 9 gives one line in the file and 13 gives two. Without 8 the message is
// left empty, not written raw. The last error must survive the call, because a caller may still
// want to read it.
TEST_F(InstallDll, LogFlagsFileTextFormatAndLastError) {
  LogFn log = Log();
  size_t start = LogSize();
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(log(9, "InstallDriver fail %d", 3), 1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(log(1, "ignored without flag 8"), 1);
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(log(13, "with %s", "system text"), 1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  SetLastError(0x2000ABCD);  // no system text
  log(13, "odd code");
  std::string longText(400, 'x');
  log(9, "%s", longText.c_str());

  std::vector<std::string> lines = LogLinesSince(start);
  // Seven lines: one for each of the two calls with 9 and the call with 1, and two for each of the
  // two calls with 13.
  ASSERT_EQ(lines.size(), 7u);
  // "[%Y-%m-%d_%H-%M-%S] : message"
  ASSERT_GE(lines[0].size(), 24u);
  // Spot checks of the stamp's layout: the year fills 1 to 4, so '-' is at 5, '_' between date and
  // time at 11, and '-' after the hour at 14.
  EXPECT_EQ(lines[0][0], '[');
  EXPECT_EQ(lines[0][5], '-');
  EXPECT_EQ(lines[0][11], '_');
  EXPECT_EQ(lines[0][14], '-');
  EXPECT_EQ(Message(lines[0]), "InstallDriver fail 3");
  EXPECT_EQ(Message(lines[1]), "");
  EXPECT_EQ(Message(lines[2]), "with system text");
  EXPECT_EQ(lines[3].rfind("        [SYS MESSAGE] : ", 0), 0u);
  EXPECT_GT(lines[3].size(), std::string("        [SYS MESSAGE] : ").size());
  EXPECT_EQ(Message(lines[4]), "odd code");
  // 0x2000ABCD is 536870912 + 43981 = 536914893. The top bit is clear, so the signed form stays
  // positive.
  EXPECT_EQ(lines[5], "        [SYS MESSAGE] : ErrCode[536914893]");
  // A formatted message is cut at 255 characters: of the 400 sent, 255 arrive.
  EXPECT_EQ(Message(lines[6]), std::string(255, 'x'));
}

TEST_F(InstallDll, BoxesShowMessageAndSystemText) {
  LogFn log = Log();
  size_t start = LogSize();
  std::vector<std::wstring> texts;
  {
    // A message box blocks its caller until it is answered, so the answering thread must be
    // running before the first call that shows one.
    BoxAnswerer answer;
    SetLastError(0x2000ABCD);
    // 6 is 2 + 4, a box with system text. Without 8 the message is empty, so the box text starts
    // directly with the " \n " that joins the two parts.
    EXPECT_EQ(log(6, "not formatted"), 1);  // box only, empty message
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(log(15, "CreateSetupInfo fail"), 1);
    texts = answer.Texts();
  }
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], L" \n ERROR: (0x2000abcd)\n");
  EXPECT_EQ(texts[1].rfind(L"CreateSetupInfo fail \n ", 0), 0u);
  // The literal is what the box would show with an empty system text, so a longer text proves that
  // one was added without fixing its wording.
  EXPECT_GT(texts[1].size(), std::wstring(L"CreateSetupInfo fail \n \n").size());
  std::vector<std::string> lines = LogLinesSince(start);
  ASSERT_EQ(lines.size(), 2u);  // flag 6 writes nothing
  EXPECT_EQ(Message(lines[0]), "CreateSetupInfo fail");
}

// A scratch program folder: the host program, install.dll, the driver package and a
// Setup.ini of the test's.
std::wstring PackageFolder(const std::string& name, const std::string& ini, const std::wstring& hostName) {
  // The folder path ends in a backslash: names are appended to it directly here and in RunHost.
  std::wstring dir = kn_test::FreshFolder("installer_install/" + name);
  std::wstring fixtures = kn_test::Widen(kn_test::SourceFile("tests/installer_install/fixtures/package/Driver/"));
  CreateDirectoryW((dir + L"Driver").c_str(), nullptr);
  for (const wchar_t* f : {L"mdmusbser.inf", L"mdmusbser.sys"})
    CopyFileW((fixtures + f).c_str(), (dir + L"Driver\\" + f).c_str(), FALSE);
  CopyFileW(kn_test::StageFile("install.dll").c_str(), (dir + L"install.dll").c_str(), FALSE);
  std::wstring host =
      kn_test::Widen(kn_test::WinPath(std::string(KN_BINARY_DIR) + "/tests/installer_install/driver_host_fixture.exe"));
  EXPECT_TRUE(CopyFileW(host.c_str(), (dir + hostName).c_str(), FALSE));
  // Takes one byte per character, so it is right for an ASCII path.
  std::string ascii(dir.begin(), dir.end());
  // The temporary stream is closed at the end of the statement, so Setup.ini is complete before a
  // host starts.
  std::ofstream(ascii + "Setup.ini", std::ios::binary) << ini;
  return dir;
}

// The section is the one DriverSection gives for a system that is not x64. The paths start with a
// backslash and are relative to the program folder.
const char* kGoodIni = "[Driver32]\r\ninf=\\Driver\\mdmusbser.inf\r\nsys=\\Driver\\mdmusbser.sys\r\n";

// Runs the host with the folder as its current directory and returns its exit code. The test's own
// values are -1 when it could not be started, 998 when it was ended after 60 seconds, and 999 when
// no exit code could be read.
int RunHost(const std::wstring& dir, const std::wstring& exe, const std::wstring& arg) {
  std::wstring path = dir + exe;
  std::wstring cmd = L"\"" + path + L"\" " + arg;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
  // literal.
  if (!CreateProcessW(path.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi)) return -1;
  DWORD code = 999;
  if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 998);
  // Ending a process is asynchronous. Without this second wait the code read next could still be
  // that of a running process.
  WaitForSingleObject(pi.hProcess, 5000);
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return int(code);
}

std::string DriversFolder() { return WindowsFolder() + "\\system32\\drivers\\"; }
std::string InfFolder() { return WindowsFolder() + "\\inf\\"; }
bool Exists(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(InstallDriver, InstallsTheInfAndCopiesTheDriverFile) {
  std::wstring dir = PackageFolder("install_good", kGoodIni, L"host.exe");
  // Removes a copy left by an earlier run, so that the comparison below proves that this run
  // copied the file.
  DeleteFileA((DriversFolder() + "mdmusbser.sys").c_str());
  size_t start = LogSize();
  EXPECT_EQ(RunHost(dir, L"host.exe", L"install"), 1);
  EXPECT_EQ(ReadAll(DriversFolder() + "mdmusbser.sys"),
            ReadAll(kn_test::SourceFile("tests/installer_install/fixtures/package/Driver/mdmusbser.sys")));
  std::vector<std::string> m = Messages(start);
  ASSERT_GE(m.size(), 8u);
  EXPECT_EQ(m.front(), "StartSetup...");
  EXPECT_TRUE(Has(m, "IsX64System Is64Bit[0]"));
  EXPECT_TRUE(Has(m, "DeleteSpecifyFile " + DriversFolder() + "mdmusbser.sys"));
  EXPECT_TRUE(Has(m, "SetupDriver OK."));
  EXPECT_TRUE(Has(m, "SetupEnd."));
  EXPECT_EQ(m.back(), std::string(60, '='));
  // No message of a good run may contain "fail", whichever step wrote it.
  for (const std::string& l : m) EXPECT_EQ(l.find("fail"), std::string::npos) << l;
  // No hardware window is open in this test, so the closer has nothing to report.
  EXPECT_FALSE(Has(m, "Remove New Detect Dlg "));
}

TEST(InstallDriver, MissingInfOrSysFails) {
  struct Case {
    const char* name;
    const char* ini;
    const char* missing;
  } cases[] = {
      {"no_inf", "[Driver32]\r\ninf=\\Driver\\absent.inf\r\nsys=\\Driver\\mdmusbser.sys\r\n", "\\Driver\\absent.inf"},
      {"no_sys", "[Driver32]\r\ninf=\\Driver\\mdmusbser.inf\r\nsys=\\Driver\\absent.sys\r\n", "\\Driver\\absent.sys"},
  };
  for (const Case& c : cases) {
    std::wstring dir = PackageFolder(c.name, c.ini, L"host.exe");
    size_t start = LogSize();
    // A missing file ends the run with 3, where a good installation gives 1.
    EXPECT_EQ(RunHost(dir, L"host.exe", L"install"), 3) << c.name;
    std::vector<std::string> m = Messages(start);
    // Leaves out the folder's last backslash because the value from the ini brings its own:
    // "...\no_inf" + "\Driver\absent.inf".
    std::string folder(dir.begin(), dir.end() - 1);
    EXPECT_TRUE(Has(m, "Can't find file " + folder + c.missing)) << c.name;
    EXPECT_TRUE(Has(m, "SetupDriver  fail.")) << c.name;
    EXPECT_FALSE(Has(m, "SetupEnd.")) << c.name;
  }
}

TEST(InstallDriver, OnWindows2000AlsoUpdatesPresentDevices) {
  // Wine reports Windows 2000 to a program of this name only.
  const wchar_t* exe = L"host_w2k.exe";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\host_w2k.exe", 0, nullptr, 0, KEY_WRITE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // 12 bytes are the five characters of "win2k" and the terminator, two bytes each.
  RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"win2k"), 12);
  RegCloseKey(key);
  std::wstring dir = PackageFolder("install_w2k", kGoodIni, exe);
  // Confirms that the setting took effect before the installation is tried; otherwise the test
  // would pass without reaching the Windows 2000 path.
  EXPECT_EQ(RunHost(dir, exe, L"version"), 500);
  size_t start = LogSize();
  EXPECT_EQ(RunHost(dir, exe, L"install"), 1);
  std::vector<std::string> m = Messages(start);
  EXPECT_TRUE(Has(m, "SetupDriver OK."));
  for (const std::string& l : m) EXPECT_EQ(l.find("UpdateDriverForPlugAndPlayDevices fail"), std::string::npos) << l;
}

// The new-hardware window the system shows when the unit's modem appears.
class HardwareWindow {
 public:
  // Returns once the window exists and its thread can take messages. A host started earlier could
  // miss the window.
  explicit HardwareWindow(const wchar_t* title) : title_(title), thread_([this] { Run(); }) {
    while (!ready_) Sleep(5);
  }
  ~HardwareWindow() {
    // WM_QUIT goes to the thread and not to the window, so the loop ends even if the window was
    // already closed.
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  bool CloseAsked() const { return closeAsked_; }

 private:
  static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // The system uses the low four bits of wParam for itself, so they are masked off before the
    // comparison.
    if (msg == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_CLOSE) {
      reinterpret_cast<HardwareWindow*>(GetWindowLongPtrW(w, GWLP_USERDATA))->closeAsked_ = true;
      DestroyWindow(w);
      return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
  }
  void Run() {
    // Set before ready_, so the constructor's wait also guarantees that the destructor reads a
    // valid id.
    threadId_ = GetCurrentThreadId();
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KnHardwareWindow";
    // The class stays registered after the first window, so later registrations fail and the
    // existing class is used.
    RegisterClassW(&wc);
    HWND w = CreateWindowW(L"KnHardwareWindow", title_, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                           wc.hInstance, nullptr);
    // Messages sent during creation arrive before this pointer is set. Proc reads it just for a
    // close request, which can come once the window is known.
    SetWindowLongPtrW(w, GWLP_USERDATA, LONG_PTR(this));
    ShowWindow(w, SW_SHOW);
    MSG msg;
    // Creates the thread's message queue. Until it exists, a WM_QUIT posted by the destructor
    // would be lost and the join would not end.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    ready_ = true;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    // A close request has already destroyed the window, so this is for the case that none came.
    if (IsWindow(w)) DestroyWindow(w);
  }
  const wchar_t* title_;
  std::atomic<bool> ready_{false}, closeAsked_{false};
  DWORD threadId_ = 0;
  std::thread thread_;
};

TEST(InstallDriver, ClosesTheNewHardwareWindowsOfEveryLanguage) {
  std::wstring dir = PackageFolder("install_closer", kGoodIni, L"host.exe");
  for (const wchar_t* title : {L"Found New Hardware Wizard", L"找到新的硬件向导", L"Найдено новое оборудование"}) {
    HardwareWindow window(title);
    size_t start = LogSize();
    EXPECT_EQ(RunHost(dir, L"host.exe", L"install"), 1);
    for (int i = 0; i < 1000 && !window.CloseAsked(); ++i) Sleep(10);  // a loaded machine is slow
    EXPECT_TRUE(window.CloseAsked());
    std::vector<std::string> m = Messages(start);
    EXPECT_TRUE(Has(m, "Remove New Detect Dlg "));
    // The closer is waited for: its line comes before the end of the installation.
    EXPECT_EQ(m.back(), std::string(60, '='));
  }
}

// Entries of the modem class as the system keeps them for installed devices.
const wchar_t* kModemClass = L"SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}";

// Writes one entry under the modem class. The type applies to the other values but not to
// MatchingDeviceId, which stays a string so that the entry still matches the device and the odd
// type is what gets tested. The byte count includes the terminator.
void ModemEntry(const std::wstring& sub, const std::vector<std::pair<std::wstring, std::wstring>>& values,
                DWORD type = REG_SZ) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kModemClass) + L"\\" + sub).c_str(), 0, nullptr, 0,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  for (const auto& [name, value] : values)
    RegSetValueExW(key, name.c_str(), 0, name == L"MatchingDeviceId" ? REG_SZ : type,
                   reinterpret_cast<const BYTE*>(value.c_str()), DWORD((value.size() + 1) * 2));
  RegCloseKey(key);
}
// The content does not matter: the test checks whether the file is still there.
void Sentinel(const std::string& path) { std::ofstream(path, std::ios::binary) << "sentinel"; }

TEST(UnInstallDriver, RemovesOnlyThisPackagesFilesAndRefusesHostileValues) {
  std::wstring dir = PackageFolder("uninstall", kGoodIni, L"host.exe");
  std::string inf = InfFolder(), drv = DriversFolder(), win = WindowsFolder();
  for (const std::string& f : {inf + "oem901.inf", inf + "oem901.PNF", inf + "oem902.inf", inf + "oem903.inf",
                               drv + "mdmusbser.sys", drv + "kn_shared.sys", win + "\\kn_outside.ini"})
    Sentinel(f);
  // DeleteFile refuses a read-only file, so the uninstall has to clear the attribute first.
  SetFileAttributesA((inf + "oem901.inf").c_str(), FILE_ATTRIBUTE_READONLY);
  // The id is in lower case, so it is found just when case is ignored. No value names oem901.PNF;
  // it must go as the twin of the inf.
  ModemEntry(L"9901", {{L"MatchingDeviceId", L"usb\\vid_0471&pid_5209"},
                       {L"InfPath", L"oem901.inf"},
                       {L"NTMPDriver", L"mdmusbser.sys"}});
  // Same device, but values that would reach outside the folders or a shared driver.
  ModemEntry(L"9902", {{L"MatchingDeviceId", L"USB\\VID_0471&PID_5209"},
                       {L"InfPath", L"..\\kn_outside.ini"},
                       {L"NTMPDriver", L"kn_shared.sys"}});
  // The device matches but InfPath is binary, so it must not be taken as a file name and
  // oem903.inf stays.
  ModemEntry(L"9903", {{L"MatchingDeviceId", L"USB\\VID_0471&PID_5209"}, {L"InfPath", L"oem903.inf"}}, REG_BINARY);
  // Another device's entry.
  ModemEntry(L"9904", {{L"MatchingDeviceId", L"USB\\VID_1234&PID_0001"}, {L"InfPath", L"oem902.inf"}});

  size_t start = LogSize();
  EXPECT_EQ(RunHost(dir, L"host.exe", L"uninstall"), 1);
  EXPECT_FALSE(Exists(inf + "oem901.inf"));
  EXPECT_FALSE(Exists(inf + "oem901.PNF"));
  EXPECT_FALSE(Exists(drv + "mdmusbser.sys"));
  // From the inf folder "..\kn_outside.ini" leads to this file in the Windows folder, so its
  // survival shows that the path was not followed.
  EXPECT_TRUE(Exists(win + "\\kn_outside.ini"));
  EXPECT_TRUE(Exists(drv + "kn_shared.sys"));
  EXPECT_TRUE(Exists(inf + "oem902.inf"));
  EXPECT_TRUE(Exists(inf + "oem903.inf"));
  std::vector<std::string> m = Messages(start);
  EXPECT_EQ(m.front(), "StartUnInstall...");
  EXPECT_TRUE(Has(m, "DeleteIntalledDriver oem901.inf"));
  EXPECT_TRUE(Has(m, "RemoveDriver refused InfPath[..\\kn_outside.ini]"));
  EXPECT_TRUE(Has(m, "RemoveDriver keeps NTMPDriver[kn_shared.sys]"));
  // Refused values do not fail the run: the remaining work is done and the result is still OK.
  EXPECT_TRUE(Has(m, "RemoveDriver OK."));
  EXPECT_EQ(m.back(), std::string(60, '='));

  // Takes away the entries and the files the uninstall had to leave, so that they do not reach a
  // later run.
  for (const wchar_t* sub : {L"9901", L"9902", L"9903", L"9904"})
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (std::wstring(kModemClass) + L"\\" + sub).c_str());
  for (const std::string& f : {inf + "oem902.inf", inf + "oem903.inf", drv + "kn_shared.sys", win + "\\kn_outside.ini"})
    DeleteFileA(f.c_str());
}

}  // namespace
