// The delete option: only what was there at start goes, files in use by a script of its
// own, and never a folder that must not go.
#include "installer_setup/win/wizard_fixture.h"

namespace kn_test {
namespace {

// The name pattern holds this process's id, so scripts of other runs in the shared temp folder are
// not counted. No match gives an empty list.
std::vector<std::wstring> Scripts() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::vector<std::wstring> out;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(
      (std::wstring(temp) + L"kn_setup_" + std::to_wstring(GetCurrentProcessId()) + L"_*.bat").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  // FindFirstFileW has already filled in the first entry, so it is stored before the next one is
  // asked for.
  do out.push_back(std::wstring(temp) + fd.cFileName);
  while (FindNextFileW(h, &fd));
  FindClose(h);
  return out;
}

class DeleteOptionTest : public WizardTest {
 protected:
  void Ask() { WriteFile(source_ + L"\\Setup.ini", "[ConfigInfo]\r\nDelete=1\r\n"); }
  // Records the folder's tree in the shared configuration. Deletion goes by this list, so a file
  // created afterwards is left alone.
  void Snapshot() { kn::setup::Config().sourceEntries = kn::setup::ListTree(source_); }
  // Puts the priorities of the process and the thread back to normal, so that a change made during
  // the deletion does not carry over into later tests.
  void TearDown() override {
    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    WizardTest::TearDown();
  }
};

TEST_F(DeleteOptionTest, RemovesWhatWasThereAtStartAndScriptsTheFilesInUse) {
  MakeKit();
  Ask();
  Snapshot();
  // Written after the snapshot, so it is on no list. It also keeps doc, and with it the source
  // folder, from becoming empty.
  WriteFile(source_ + L"\\doc\\late.txt", "appeared after the start");
  // A share mode of 0 keeps others from opening or deleting the file while the handle is open, as
  // with a running program.
  HANDLE held =
      CreateFileW((source_ + L"\\Uninstall.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  SetCurrentDirectoryW(root_.c_str());  // the folder itself cannot go while it is current
  CopyFileW((source_ + L"\\Setup.ini").c_str(), (root_ + L"Setup.ini").c_str(), FALSE);
  kn::setup::ReadDeleteOption();
  EXPECT_FALSE(Exists(source_ + L"\\Setup.exe"));
  EXPECT_FALSE(Exists(source_ + L"\\doc\\Help.chm"));
  EXPECT_TRUE(Exists(source_ + L"\\doc\\late.txt"));
  EXPECT_TRUE(Exists(source_ + L"\\Uninstall.exe"));
  std::vector<std::wstring> scripts = Scripts();
  ASSERT_EQ(scripts.size(), 1u);
  std::string text;
  {
    // The inner block closes the stream, since an open handle could stop the script from deleting
    // itself.
    std::ifstream in(N(scripts[0]), std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_NE(text.find("del /f /q \"" + N(source_) + "\\Uninstall.exe\""), std::string::npos);
  // The closing quote right after the folder name makes this the line for the source folder itself
  // and not for one inside it.
  EXPECT_NE(text.find("rmdir \"" + N(source_) + "\" "), std::string::npos);
  // Once the file is free the script removes it, leaves the folder that is not empty, and
  // removes itself.
  CloseHandle(held);
  // Waits up to 300 times 100 ms, 30 seconds, because the script pauses between its own tries.
  for (int i = 0; i < 300 && (Exists(source_ + L"\\Uninstall.exe") || Exists(scripts[0])); ++i) Sleep(100);
  EXPECT_FALSE(Exists(source_ + L"\\Uninstall.exe"));
  EXPECT_FALSE(Exists(scripts[0]));
  EXPECT_TRUE(Exists(source_ + L"\\doc\\late.txt"));
}

TEST_F(DeleteOptionTest, RefusesAFolderHoldingTheInstallFolderAndDoesNothingUnasked) {
  MakeKit();
  Snapshot();
  kn::setup::ReadDeleteOption();  // Delete=0
  EXPECT_TRUE(Exists(source_ + L"\\Setup.exe"));
  Ask();
  // The install folder now lies inside the source folder, so deleting the source would take the
  // new installation with it.
  kn::setup::Config().installFolder = source_ + L"\\Program\\";
  kn::setup::ReadDeleteOption();
  EXPECT_TRUE(Exists(source_ + L"\\Setup.exe"));
  EXPECT_TRUE(Recorder::Get().Logged("Setup folder not removed, holds the install folder: " + N(source_)));
  // A refusal must also leave no script behind, which would delete files later.
  EXPECT_TRUE(Scripts().empty());
}

}  // namespace
}  // namespace kn_test

namespace kn_test {
namespace {

// A machine with a hard disk, a CD-ROM of another label and the unit's disc on K:, whose
// door opens after `opensAfter` commands (never when negative).
class FakeDrives : public kn::setup::CdDoor {
 public:
  explicit FakeDrives(int opensAfter) : opensAfter_(opensAfter) {}
  std::vector<std::wstring> Drives() override { return {L"C:\\", L"D:\\", L"K:\\", L"Z:\\"}; }
  // K: is a CD-ROM until enough open commands have come and then has no root, which tells the
  // caller that the disc is out. With a negative count this never happens.
  UINT DriveType(const std::wstring& root) override {
    if (root == L"C:\\" || root == L"Z:\\") return DRIVE_FIXED;
    if (root == L"K:\\" && opensAfter_ >= 0 && doors_ >= opensAfter_) return DRIVE_NO_ROOT_DIR;
    return DRIVE_CDROM;
  }
  std::wstring Label(const std::wstring& root) override { return root == L"K:\\" ? L"Kelvaron" : L"Other"; }
  // Records the command and reports success. Just the door command is counted, not the open and
  // close around it.
  bool Send(const std::wstring& command) override {
    commands.push_back(command);
    if (command.rfind(L"set mycd door open", 0) == 0) ++doors_;
    return true;
  }
  // Stores the length and does not sleep, so twenty pauses of 700 ms cost the test no time.
  void Pause(DWORD ms) override { pauses.push_back(ms); }
  std::vector<std::wstring> commands;
  std::vector<DWORD> pauses;

 private:
  int opensAfter_;
  int doors_ = 0;
};

TEST_F(WizardTest, EjectOpensTheUnitsDiscDoorAndTriesAtMostTwentyTimes) {
  struct Case {
    int opensAfter;
    size_t pauses;
    bool logged;
  } cases[] = {{1, 0, false}, {3, 2, false}, {-1, 20, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opensAfter);
    // Clears the messages of the case before, which would otherwise satisfy or spoil the log check
    // at the end.
    Recorder::Get().Reset();
    FakeDrives drives(c.opensAfter);
    kn::setup::CdDoor* before = kn::setup::InstallCdDoor(&drives);
    kn::setup::EjectDeviceCdrom();
    // Puts the former door back before drives goes out of scope, so no pointer to it is left.
    kn::setup::InstallCdDoor(before);
    ASSERT_GE(drives.commands.size(), 3u);
    EXPECT_EQ(drives.commands[0], L"open K:\\ type cdaudio alias mycd wait");
    EXPECT_EQ(drives.commands[1], L"set mycd door open wait");
    EXPECT_EQ(drives.commands[2], L"close mycd wait");
    // A try is three commands, and a pause lies between two tries. Opening after 3 gives 2 pauses
    // and 9 commands; a door that stays shut gives 20 pauses and 63 commands, then the log line.
    EXPECT_EQ(drives.commands.size(), 3 * (c.pauses + 1));
    EXPECT_EQ(drives.pauses, std::vector<DWORD>(c.pauses, 700));
    EXPECT_EQ(Recorder::Get().Logged("try to eject cdrom times[-1]"), c.logged);
  }
}

}  // namespace
}  // namespace kn_test
