/*
 * Checks the setup wizard's rules on plain values: folder paths, language sections, the page
 * table, the uninstall entry, the summary, license decoding, and whether and how the setup folder
 * may be deleted. Folder tests build on one normal form that ends in a backslash, which the drive
 * root test takes as its input. The license decoder is the one object here that keeps state
 * between calls; the other checks depend on their arguments alone.
 */
#include "installer/setup/setup_rules.h"

#include <gtest/gtest.h>

#include "installer/setup/setup_ids.h"

namespace {
using namespace kn::setup;

// Narrows one character at a time so that failures print readable text. It suits ASCII, which is
// what these tests use.
std::string N(const std::u16string& s) { return std::string(s.begin(), s.end()); }

TEST(SetupRules, NormalizeFolderPath) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"", u"C:\\"},
      {u"D:", u"D:\\"},
      {u"D:\\", u"D:\\"},
      {u"C:\\Program Files \\\\App", u"C:\\Program Files\\App\\"},
      {u"C:\\a  \\ \\b\\", u"C:\\a\\b\\"},
      {u"\\\\server\\share", u"\\\\server\\share\\"},
      {u"\\\\server\\\\share \\x", u"\\\\server\\share\\x\\"},
      {u"C:\\Tools\\ ", u"C:\\Tools\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(N(NormalizeFolderPath(c.in)), N(c.out)) << N(c.in);
}

// Installing straight into a drive root would mix the files with the drive's own, so the title is
// appended. Other folders come back as typed, without an added backslash, and a share's root does
// not count as a drive root.
TEST(SetupRules, DriveRootsGetTheTitleOnLeavingLocation) {
  struct Case {
    std::u16string in, out;
    bool root;
  } cases[] = {
      {u"E:\\", u"E:\\Steward", true},
      {u"E:", u"E:\\Steward", true},
      {u"E:\\ ", u"E:\\Steward", true},
      {u"E:\\Apps", u"E:\\Apps", false},
      {u"\\\\srv\\share", u"\\\\srv\\share", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(N(FolderAfterLocation(c.in, u"Steward")), N(c.out)) << N(c.in);
    EXPECT_EQ(IsDriveRoot(NormalizeFolderPath(c.in)), c.root) << N(c.in);
  }
}

TEST(SetupRules, LanguageSectionAndTrim) {
  // The language id is written in hex with at least four digits: 1033 is 0x409, so "0409". A
  // longer id keeps its digits, and letters are in lower case.
  EXPECT_EQ(N(LanguageSection(1033)), "Lang0409");
  EXPECT_EQ(N(LanguageSection(2052)), "Lang0804");
  EXPECT_EQ(N(LanguageSection(0x1abcd)), "Lang1abcd");
  EXPECT_EQ(N(Trim(u"  C:\\x y \t")), "C:\\x y");
  EXPECT_EQ(N(Trim(u"   ")), "");
}

TEST(SetupRules, PageTable) {
  // previous, next, dialog, banner, captions
  EXPECT_EQ(PageInfo(0).previous, 0);
  EXPECT_EQ(PageInfo(1).previous, 0);
  EXPECT_EQ(PageInfo(6).previous, 6);
  EXPECT_EQ(PageInfo(6).next, kWizardEnd);
  for (int p = 0; p < 6; ++p) EXPECT_EQ(PageInfo(p).next, p + 1);
  EXPECT_EQ(PageInfo(0).dialog, PageInfo(6).dialog);
  EXPECT_EQ(PageInfo(0).bannerTitle, 0u);
  EXPECT_EQ(PageInfo(5).nextCaption, 0u);
  EXPECT_EQ(PageInfo(5).back, 0u);
  EXPECT_EQ(PageInfo(6).cancel, 0u);
  EXPECT_EQ(PageInfo(1).cancel, unsigned(IDS_NO));
  EXPECT_EQ(PageInfo(4).nextCaption, unsigned(IDS_INSTALL));
}

TEST(SetupRules, UninstallValues) {
  std::vector<RegistryValue> v = UninstallValues(u"Airwave Steward", u"1.00", u"C:\\Program Files\\Airwave Steward\\");
  // Stops here on a wrong count, since the loop below indexes both lists. The values are compared
  // in order.
  ASSERT_EQ(v.size(), 6u);
  struct Want {
    const char* name;
    bool dword;
    const char* text;
    uint32_t number;
  } want[] = {
      {"DisplayName", false, "Airwave Steward", 0},
      {"DisplayIcon", false, "C:\\Program Files\\Airwave Steward\\Airwave Steward.exe", 0},
      {"UninstallString", false, "\"C:\\Program Files\\Airwave Steward\\Uninstall.exe\"", 0},
      {"DisplayVersion", false, "1.00", 0},
      {"NoModify", true, "", 1},
      {"NoRepair", true, "", 1},
  };
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(N(v[i].name), want[i].name);
    EXPECT_EQ(v[i].dword, want[i].dword);
    EXPECT_EQ(N(v[i].text), want[i].text);
    EXPECT_EQ(v[i].number, want[i].number);
  }
  EXPECT_EQ(N(UninstallKey(u"T")), "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\T");
}

TEST(SetupRules, SummaryText) {
  // Folder names are indented by six spaces and followed by an empty line.
  EXPECT_EQ(N(InstallSummary(u"Destination directory:\r\n", u"C:\\A\\", u"Start Menu folder:\r\n", u"M")),
            "Destination directory:\r\n      C:\\A\\\r\n\r\nStart Menu folder:\r\n      M\r\n\r\n");
}

TEST(SetupRules, LicenseBytesAcrossBlocksAndAnOddEnd) {
  LicenseDecoder d;
  // The text is UTF-16 with the low byte first. The first block ends inside 'i', so the decoder
  // must hold that byte until the second block brings its 0.
  const uint8_t a[] = {'H', 0, 'i'};
  const uint8_t b[] = {0, '!', 0, 'x'};
  std::u16string text = d.Feed(a, 3);
  text += d.Feed(b, 4);
  EXPECT_EQ(N(text), "Hi!");  // the odd 'x' is dropped
  LicenseDecoder e;
  EXPECT_EQ(e.Feed(a, 0).size(), 0u);
}

// The order of the checks shows where two reasons apply: a share's root on a remote volume is
// refused as Root, not Remote. A share path counts as remote even when the volume is given as
// fixed. Folder comparison ignores case and a closing backslash, and an empty path is Unknown.
TEST(SetupRules, DeleteRefusals) {
  const std::u16string win = u"C:\\windows", inst = u"C:\\Program Files\\Steward\\";
  struct Case {
    std::u16string source;
    VolumeKind volume;
    bool readOnly;
    DeleteRefusal want;
  } cases[] = {
      {u"C:\\Users\\me\\Downloads\\setup", VolumeKind::Fixed, false, DeleteRefusal::None},
      {u"F:\\kit", VolumeKind::Removable, false, DeleteRefusal::None},
      {u"C:\\", VolumeKind::Fixed, false, DeleteRefusal::Root},
      {u"C:", VolumeKind::Fixed, false, DeleteRefusal::Root},
      {u"\\\\srv\\share", VolumeKind::Remote, false, DeleteRefusal::Root},
      {u"\\\\srv\\share\\kit", VolumeKind::Fixed, false, DeleteRefusal::Remote},
      {u"N:\\kit", VolumeKind::Remote, false, DeleteRefusal::Remote},
      {u"K:\\kit", VolumeKind::CdRom, false, DeleteRefusal::CdRom},
      {u"F:\\kit", VolumeKind::Removable, true, DeleteRefusal::ReadOnly},
      {u"R:\\kit", VolumeKind::Other, false, DeleteRefusal::Unknown},
      {u"C:\\Program Files", VolumeKind::Fixed, false, DeleteRefusal::HoldsInstall},
      {u"c:\\program files\\steward", VolumeKind::Fixed, false, DeleteRefusal::HoldsInstall},
      {u"C:\\windows", VolumeKind::Fixed, false, DeleteRefusal::HoldsWindows},
      {u"", VolumeKind::Fixed, false, DeleteRefusal::Unknown},
  };
  for (const Case& c : cases)
    EXPECT_EQ(int(CheckDeleteFolder(c.source, inst, win, c.volume, c.readOnly)), int(c.want)) << N(c.source);
  // Inside the install folder is not holding it.
  EXPECT_EQ(int(CheckDeleteFolder(u"C:\\Program Files\\Steward\\kit", inst, win, VolumeKind::Fixed, false)),
            int(DeleteRefusal::None));
}

TEST(SetupRules, SelfDeleteScriptIsBoundedLiteralAndRemovesItself) {
  std::string s =
      SelfDeleteScript({"C:\\kit 100%\\setup.exe"}, {"C:\\kit 100%\\sub", "C:\\kit 100%"}, "C:\\T\\kn1.bat", 30);
  // In a batch file a single % starts a variable, so a % in a path is doubled. The counter %n%
  // must stay single.
  EXPECT_NE(s.find("del /f /q \"C:\\kit 100%%\\setup.exe\""), std::string::npos);
  EXPECT_NE(s.find("if exist \"C:\\kit 100%%\\setup.exe\" goto Wait"), std::string::npos);
  // The wait is bounded: after 30 tries the script goes on to the folders even if the file is
  // still there. Two pings take about a second, which serves as the pause between tries.
  EXPECT_NE(s.find("if %n% geq 30 goto Folders"), std::string::npos);
  EXPECT_NE(s.find("ping -n 2 127.0.0.1 >nul"), std::string::npos);
  size_t sub = s.find("rmdir \"C:\\kit 100%%\\sub\""), top = s.find("rmdir \"C:\\kit 100%%\" ");
  EXPECT_NE(sub, std::string::npos);
  EXPECT_NE(top, std::string::npos);
  // The inner folder comes first, because rmdir without /s removes just empty folders. That also
  // spares files the script was not told about.
  EXPECT_LT(sub, top);
  EXPECT_EQ(s.find("/s"), std::string::npos);
  // The last 20 characters are the whole final line. The script must delete itself last, since cmd
  // reads the file as it runs.
  EXPECT_EQ(s.substr(s.size() - 20), "del \"C:\\T\\kn1.bat\"\r\n");
}

}  // namespace
