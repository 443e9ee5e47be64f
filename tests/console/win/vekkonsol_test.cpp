// The program itself, started from a scratch program folder as a user would.
#include <gtest/gtest.h>

#include "console/lang/lang_ids.h"
#include "console/win/program_folder.h"

namespace {

using Files = std::vector<std::pair<std::wstring, std::wstring>>;

// This base set has LangEng.dll but no Res_*.dll and no ksq.ini. A test that needs a language to
// settle adds those files to the returned list.
Files Program() {
  Files f = {{L"VekKonsol.exe", kn_test::StageFile("VekKonsol.exe")},
             {L"cipher.dll", kn_test::StageFile("cipher.dll")},
             {L"protocol.dll", kn_test::StageFile("protocol.dll")},
             {L"LangEng.dll", kn_test::StageFile("LangEng.dll")},
             {L"func.ini", kn_test::FixtureIni("func_all.ini")}};
  return f;
}

// Passed through EnumWindows: the caller fills in pid, and window stays null when no dialog of
// that process is found.
struct Box {
  HWND window = nullptr;
  DWORD pid = 0;
};

// Returning FALSE ends the enumeration at the first match. Class #32770 is the system dialog
// class, shared by message boxes and ordinary dialogs, so the start dialog is found the same way
// as an error message.
BOOL CALLBACK FindBox(HWND w, LPARAM param) {
  auto* box = reinterpret_cast<Box*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  wchar_t cls[16] = {};
  GetClassNameW(w, cls, 16);
  if (pid == box->pid && wcscmp(cls, L"#32770") == 0) {
    box->window = w;
    return FALSE;
  }
  return TRUE;
}

struct Outcome {
  bool exited = false;
  DWORD exitCode = 0;
  std::wstring boxText, boxCaption;
  int boxes = 0;
  bool startDialog = false;  // the first window was the start dialog (its link combo 1005)
};

// Runs the program; every message box it shows is read and answered with OK.
Outcome RunProgram(const std::wstring& folder) {
  Outcome out;
  std::wstring exe = folder + L"VekKonsol.exe";
  // CreateProcessW may write into the command line buffer, so it gets a string of its own. The
  // quotes keep a path with blanks together as one argument.
  std::wstring cmd = L"\"" + exe + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi)) {
    ADD_FAILURE() << "cannot start VekKonsol.exe";
    return out;
  }
  for (int tick = 0; tick < 300; ++tick) {  // 30 s at most
    // The 100 ms wait is also the polling interval between two looks for a dialog.
    if (WaitForSingleObject(pi.hProcess, 100) == WAIT_OBJECT_0) {
      out.exited = true;
      break;
    }
    Box box{nullptr, pi.dwProcessId};
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&box));
    if (box.window && IsWindowVisible(box.window)) {
      wchar_t text[512] = {}, caption[128] = {};
      // 0xFFFF is the control id of the text in a message box. A dialog without such a control
      // leaves the zeroed buffer, and so boxText, empty.
      GetDlgItemTextW(box.window, 0xFFFF, text, 512);
      GetWindowTextW(box.window, caption, 128);
      out.boxText = text;
      out.boxCaption = caption;
      if (out.boxes == 0) out.startDialog = GetDlgItem(box.window, 1005) != nullptr;
      ++out.boxes;
      // Posted, not sent: the OK handler may open the next modal dialog, and a sent message would
      // block this loop until that one closes.
      PostMessageW(box.window, WM_COMMAND, IDOK, 0);
      // Gives the answered box time to vanish, so that the next round does not count it twice.
      Sleep(200);
    }
  }
  if (!out.exited) TerminateProcess(pi.hProcess, 99);
  // TerminateProcess returns before the process has ended. Without this wait the exit code could
  // still read as STILL_ACTIVE.
  WaitForSingleObject(pi.hProcess, 5000);
  GetExitCodeProcess(pi.hProcess, &out.exitCode);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return out;
}

bool HasRunLog(const std::wstring& folder) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + L"Log\\*.log").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return true;
}

// Loading as a data file maps the resources without running any code of the module. A missing file
// or id gives an empty string.
std::wstring ProgramString(const std::wstring& file, UINT id) {
  HMODULE m = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  wchar_t text[512] = {};
  if (m) {
    LoadStringW(m, id, text, 512);
    FreeLibrary(m);
  }
  return text;
}

// The saved Group 0 together with Res_Ang.dll settles on English, and LangEng.dll is in the base
// set, so start-up gets as far as the start dialog.
TEST(VekKonsol, StartsReadsSettingsWritesItsLogAndShowsTheStartDialog) {
  Files files = Program();
  files.push_back({L"Res_Ang.dll", kn_test::FixtureDll("fixture_resources.dll")});
  files.push_back({L"ksq.ini", kn_test::FixtureIni("ksq_saved.ini")});
  std::wstring folder = kn_test::ConsoleFolder("program_good", files);
  Outcome o = RunProgram(folder);
  EXPECT_TRUE(o.exited);
  // The start dialog, confirmed with OK; the saved choice needs nothing more.
  EXPECT_EQ(o.boxes, 1) << std::string(o.boxText.begin(), o.boxText.end());
  EXPECT_TRUE(o.startDialog);
  EXPECT_EQ(o.boxCaption, L"VEK Konsol  - V4.20");
  EXPECT_EQ(o.exitCode, 0u);
  EXPECT_TRUE(HasRunLog(folder));
  EXPECT_TRUE(kn_test::FileExists(folder + L"Position"));
}

TEST(VekKonsol, NoLegacyLanguageLibraryShowsMessage107) {
  std::wstring folder = kn_test::ConsoleFolder("program_no_legacy", Program());
  Outcome o = RunProgram(folder);
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.boxes, 1);
  // No language library was loaded: the program's own text of 107.
  EXPECT_EQ(o.boxText, ProgramString(folder + L"VekKonsol.exe", IDS_NO_LANGUAGE));
  // Without this check, two empty strings would satisfy the comparison above.
  EXPECT_FALSE(o.boxText.empty());
  EXPECT_EQ(o.boxCaption, L"VEK Konsol  - V4.20");
  EXPECT_TRUE(HasRunLog(folder));
  // Start-up gave up after opening the run log but before making the Position folder.
  EXPECT_FALSE(kn_test::FileExists(folder + L"Position"));
}

TEST(VekKonsol, SettledLanguageLibraryMissingShowsMessage107) {
  // Legacy group, only Res_Lus: Portuguese is settled on, and LangPor is not there.
  Files files = Program();
  files.push_back({L"Res_Lus.dll", kn_test::FixtureDll("fixture_resources.dll")});
  files.push_back({L"ksq.ini", kn_test::FixtureIni("ksq_saved.ini")});  // Group 0
  std::wstring folder = kn_test::ConsoleFolder("program_settled_missing", files);
  Outcome o = RunProgram(folder);
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.boxes, 1);
  EXPECT_EQ(o.boxText, ProgramString(folder + L"VekKonsol.exe", IDS_NO_LANGUAGE));
}

}  // namespace
