// The phone bridge's runner under Wine: the system's cmd.exe runs the program folder's
// adb.bat by quoted path (blanks and a non-ANSI character in it), the program folder's
// adb.exe gets its command line, and copies planted on the search path or in the current
// folder never run.
#include "legacy/console/connect/win/adb_runner_win.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "support/paths.h"
#include "support/program_folder.h"

namespace konsol {
namespace {

// Copies unit by unit, which is enough because wchar_t on Windows holds the same 16-bit UTF-16
// units as char16_t.
std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

bool Exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Returns an empty text while the log can't be opened, so a test can poll it before the file
// exists. Sharing for reading and writing lets it open the log while the probe still has it open.
std::wstring ReadLog(const std::wstring& p) {
  HANDLE f =
      CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return L"";
  wchar_t buf[1024] = {};
  DWORD n = 0;
  ReadFile(f, buf, sizeof buf - sizeof(wchar_t), &n, nullptr);
  CloseHandle(f);
  return std::wstring(buf, n / sizeof(wchar_t));
}

// Writes the bytes exactly as given, so the batch files keep the line ends spelled out in the
// tests.
void WriteBytes(const std::wstring& p, const std::string& bytes) {
  HANDLE f = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(f);
}

// Builds a program folder, a folder on the search path and a current folder, and puts the probe
// into each as cmd.exe and adb.exe. A copy that runs leaves a log named after itself in its own
// folder, so the logs show which one was started.
class AdbRunnerWin : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = kn_test::FreshFolder("konsol_bridge");
    program_ = base_ + L"Kon sol \u00f6\u4e2d\\";
    decoyPath_ = base_ + L"on path\\";
    decoyCurrent_ = base_ + L"current\\";
    for (const std::wstring& d : {program_, decoyPath_, decoyCurrent_})
      ASSERT_TRUE(CreateDirectoryW(d.c_str(), nullptr));
    probe_ = kn_test::Widen(kn_test::WinPath(std::string(KN_BINARY_DIR) + "/tests/konsol_connect/planted_probe.exe"));
    for (const std::wstring& d : {program_, decoyPath_, decoyCurrent_})
      for (const wchar_t* name : {L"cmd.exe", L"adb.exe"})
        ASSERT_TRUE(CopyFileW(probe_.c_str(), (d + name).c_str(), FALSE));
    // 32768 characters cover the longest value an environment variable can have; the same buffer
    // then receives the current folder.
    wchar_t old[32768];
    GetEnvironmentVariableW(L"PATH", old, 32768);
    oldPath_ = old;
    // The planted folder goes to the front of PATH, so a search by bare name would find its copies
    // before the system's own.
    SetEnvironmentVariableW(L"PATH", (decoyPath_ + L";" + oldPath_).c_str());
    GetCurrentDirectoryW(MAX_PATH, old);
    oldCurrent_ = old;
    SetCurrentDirectoryW(decoyCurrent_.c_str());
  }
  // PATH and the current folder belong to the whole process, so they are put back for the tests
  // that follow.
  void TearDown() override {
    SetEnvironmentVariableW(L"PATH", oldPath_.c_str());
    SetCurrentDirectoryW(oldCurrent_.c_str());
  }
  // The program folder is checked for cmd.exe but not for adb.exe, because its adb.exe is the one
  // copy that is meant to run.
  void ExpectDecoysUnused() {
    for (const std::wstring& d : {decoyPath_, decoyCurrent_, program_})
      EXPECT_FALSE(Exists(d + L"cmd.exe.log")) << std::string(d.begin(), d.end());
    EXPECT_FALSE(Exists(decoyPath_ + L"adb.exe.log"));
    EXPECT_FALSE(Exists(decoyCurrent_ + L"adb.exe.log"));
  }

  std::wstring base_, program_, decoyPath_, decoyCurrent_, probe_, oldPath_, oldCurrent_;
};

TEST_F(AdbRunnerWin, BatchRunsByQuotedPathAndItsMarkerIsFound) {
  WriteBytes(program_ + L"adb.bat", "@echo iVEK> temp.txt\r\n");
  WinBridgeSystem system(nullptr);
  EXPECT_EQ(StartAdbBridge(system, SystemFolder(), U(program_)), 0);
  // The batch writes to a bare file name, so the marker lands here only if the batch runs with the
  // program folder as its current folder.
  EXPECT_TRUE(Exists(program_ + L"temp.txt"));
  ExpectDecoysUnused();
}

TEST_F(AdbRunnerWin, MissingBatchOrStaleMarkerFail) {
  WinBridgeSystem system(nullptr);
  EXPECT_EQ(StartAdbBridge(system, SystemFolder(), U(program_)), kBridgeNoAnswer);
  // A leftover marker from an earlier run, and a batch that never writes one.
  WriteBytes(program_ + L"temp.txt", "iVEK");
  WriteBytes(program_ + L"adb.bat", "@rem no phone\r\n");
  EXPECT_EQ(StartAdbBridge(system, SystemFolder(), U(program_)), kBridgeNoAnswer);
  // The old marker is gone although the batch wrote none: it is removed before the answer is
  // judged, so a marker from an earlier run can't count as success.
  EXPECT_FALSE(Exists(program_ + L"temp.txt"));
  ExpectDecoysUnused();
}

TEST_F(AdbRunnerWin, AdbExeOfTheProgramFolderForwardsAndStops) {
  const std::wstring log = program_ + L"adb.exe.log";
  int tries = 0;
  // Plays the connection attempt: it fails with -995 until the probe has written its log, so the
  // link opens only once adb.exe has really been started.
  WinBridgeSystem system([&](int32_t, int32_t) -> int32_t {
    ++tries;
    return Exists(log) ? 0 : -995;
  });
  EXPECT_EQ(OpenAdbLink(system, U(program_)), 0);
  EXPECT_GE(tries, 1);
  EXPECT_TRUE(StopAdbServer(system, U(program_)));
  // Waits up to 50 times 100 ms, about 5 seconds, because the probe may write its second line only
  // after StopAdbServer has returned.
  for (int i = 0; i < 50 && ReadLog(log).find(L"kill-server") == std::wstring::npos; ++i) Sleep(100);
  const std::wstring quoted = L"\"" + program_ + L"adb.exe\"";
  // Comparing the whole log proves the quoted path, the order of the two commands and that nothing
  // else was run.
  EXPECT_EQ(ReadLog(log), quoted + L" forward tcp:7555 tcp:8028\n" + quoted + L" kill-server\n");
  ExpectDecoysUnused();

  // With adb.exe gone from the program folder, both calls must fail, although copies still stand
  // on the search path and in the current folder.
  DeleteFileW((program_ + L"adb.exe").c_str());
  EXPECT_EQ(OpenAdbLink(system, U(program_)), kBridgeNoLink);
  EXPECT_FALSE(StopAdbServer(system, U(program_)));
}

}  // namespace
}  // namespace konsol
