// Konsol.exe as a process, started from a scratch program folder: the start-up failures,
// the library the language picks, and a start that connects offline and reaches the main
// window.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/paths.h"
#include "support/program_folder.h"

namespace {

struct Outcome {
  bool exited = false;
  DWORD exitCode = 0;
  std::wstring boxText;
  int boxes = 0;
  bool mainWindow = false;  // a window with the unit list (1000) came up
};

struct Find {
  DWORD pid;
  HWND box = nullptr;
  HWND main = nullptr;
};

BOOL CALLBACK FindWindows(HWND w, LPARAM param) {
  auto* f = reinterpret_cast<Find*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  wchar_t cls[16] = {};
  GetClassNameW(w, cls, 16);
  if (pid == f->pid && wcscmp(cls, L"#32770") == 0) {
    if (GetDlgItem(w, 1000))
      f->main = w;
    else if (IsWindowVisible(w) && GetDlgItem(w, 0xFFFF))  // a message box: its text
      f->box = w;
  }
  return TRUE;
}

void WriteKsq(const std::wstring& folder, int language) {
  std::wstring ksq = folder + L"ksq.ini";
  WritePrivateProfileStringW(L"CONFIG", L"CurLanguage", std::to_wstring(language).c_str(), ksq.c_str());
  WritePrivateProfileStringW(L"CONFIG", L"PacketVersion", L"420", ksq.c_str());
}

// Runs Konsol from folder with the working folder cwd; every message box is read and closed,
// and the main window once it is up.
Outcome RunKonsol(const std::wstring& folder, const std::wstring& cwd) {
  Outcome out;
  std::wstring exe = folder + L"Konsol.exe";
  std::wstring cmd = L"\"" + exe + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd.c_str(), &si, &pi)) {
    ADD_FAILURE() << "cannot start Konsol.exe";
    return out;
  }
  for (int tick = 0; tick < 200; ++tick) {  // 20 s at most
    if (WaitForSingleObject(pi.hProcess, 100) == WAIT_OBJECT_0) {
      out.exited = true;
      break;
    }
    Find f{pi.dwProcessId};
    EnumWindows(FindWindows, reinterpret_cast<LPARAM>(&f));
    if (f.main && !out.mainWindow) PostMessageW(f.main, WM_CLOSE, 0, 0);
    out.mainWindow = out.mainWindow || f.main;
    if (f.box) {
      wchar_t text[512] = {};
      GetDlgItemTextW(f.box, 0xFFFF, text, 512);
      out.boxText = text;
      ++out.boxes;
      PostMessageW(f.box, WM_COMMAND, IDOK, 0);
      Sleep(200);
    }
  }
  if (!out.exited) TerminateProcess(pi.hProcess, 99);
  WaitForSingleObject(pi.hProcess, 5000);
  GetExitCodeProcess(pi.hProcess, &out.exitCode);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return out;
}

const wchar_t kNoResources[] = L"Cannot find resource dll file!";
const wchar_t kNoProtocol[] = L"Não foi possivel carregar o arquivo de biblioteca (dll) do sistema.";

TEST(KonsolProcess, StartFailuresAndTheLanguagesLibrary) {
  struct Case {
    const char* what;
    int language;
    bool lus, ang, protocol;
    const wchar_t* message;  // nullptr: the main window opens and the program ends
  };
  const Case cases[] = {
      {"no resource library", 1, false, true, true, kNoResources},
      {"Portuguese, no link library", 1, true, false, false, kNoProtocol},
      {"language 3 loads res_ang", 3, false, true, false, kNoProtocol},
      {"language -1 loads res_ang", -1, false, true, false, kNoProtocol},
      {"English without res_ang", 0, true, false, true, kNoResources},
      {"everything there", 1, true, false, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kn_test::FolderFiles files = {{L"Konsol.exe", kn_test::StageFile("Konsol.exe")}};
    if (c.lus) files.push_back({L"res_lus.dll", kn_test::StageFile("res_lus.dll")});
    if (c.ang) files.push_back({L"res_ang.dll", kn_test::StageFile("res_ang.dll")});
    if (c.protocol) files.push_back({L"qlp_protocol.dll", kn_test::StageFile("qlp_protocol.dll")});
    std::wstring folder = kn_test::MakeProgramFolder("konsol_start", files);
    ASSERT_FALSE(folder.empty());
    WriteKsq(folder, c.language);
    Outcome out = RunKonsol(folder, folder);
    EXPECT_TRUE(out.exited);
    if (c.message) {
      EXPECT_EQ(out.boxes, 1);
      EXPECT_EQ(out.boxText, c.message);
      EXPECT_FALSE(out.mainWindow);
    } else {
      // No saved link: the connect flow goes offline and the main window opens.
      EXPECT_EQ(out.boxes, 0) << std::string(out.boxText.begin(), out.boxText.end());
      EXPECT_TRUE(out.mainWindow);
    }
  }
}

TEST(KonsolProcess, AResourceLibraryOnlyInTheWorkingFolderIsNotLoaded) {
  std::wstring folder =
      kn_test::MakeProgramFolder("konsol_cwd_program", {{L"Konsol.exe", kn_test::StageFile("Konsol.exe")},
                                                        {L"qlp_protocol.dll", kn_test::StageFile("qlp_protocol.dll")}});
  std::wstring cwd =
      kn_test::MakeProgramFolder("konsol_cwd_other", {{L"res_lus.dll", kn_test::StageFile("res_lus.dll")}});
  ASSERT_FALSE(folder.empty());
  ASSERT_FALSE(cwd.empty());
  WriteKsq(folder, 1);
  Outcome out = RunKonsol(folder, cwd);
  EXPECT_TRUE(out.exited);
  EXPECT_EQ(out.boxText, kNoResources);
}

}  // namespace
