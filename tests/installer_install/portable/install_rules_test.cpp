/*
 * Checks the installer's text and decision rules with plain values: how log lines and box texts
 * are built, which systems count as 64-bit or Windows 2000, and which file and driver names an
 * uninstall accepts. The tests share no state, so they can run in any order. The tables pair an
 * input with its expected result, and the input is added to the failure message so that a failing
 * row can be found.
 */
#include "installer/install/install_rules.h"

#include <gtest/gtest.h>

namespace {
using namespace kn::install;

TEST(InstallRules, LogLinesAndBoxTexts) {
  EXPECT_EQ(LogLine("2024-05-06_07-08-09", "StartSetup..."), "[2024-05-06_07-08-09] : StartSetup...\n");
  EXPECT_EQ(LogLine("s", ""), "[s] : \n");
  EXPECT_EQ(SystemTextLine("Access is denied.", 5), "        [SYS MESSAGE] : Access is denied.\n");
  // Without a system text the log shows the code as a signed decimal: 0xE0000203 is 3758096899,
  // and less 2^32 that is -536870397. The box below shows the same code in hex.
  EXPECT_EQ(SystemTextLine("", 0xE0000203u), "        [SYS MESSAGE] : ErrCode[-536870397]\n");
  EXPECT_EQ(SystemBoxText("Access is denied.", 5), "Access is denied.\n");
  EXPECT_EQ(SystemBoxText("", 0xE0000203u), "ERROR: (0xe0000203)\n");
  EXPECT_EQ(BoxText("CreateSetupInfo fail", "x\n"), "CreateSetupInfo fail \n x\n");
  EXPECT_EQ(TrimSystemText("The system cannot find the file specified.\r\n"),
            "The system cannot find the file specified.");
}

TEST(InstallRules, VersionRules) {
  // Platform 2 with architecture 9 counts as x64 for 5.2 and 6.0 but not for 6.1 or 10.0. Windows
  // 2000 is exactly 5.0 on platform 2.
  struct Case {
    uint32_t platform, major, minor;
    uint16_t arch;
    bool x64, win2k;
  } cases[] = {
      {2, 5, 2, 9, true, false},  {2, 6, 0, 9, true, false},  {2, 6, 1, 9, false, false},  // 7 x64 stays 32-bit
      {2, 5, 2, 0, false, false}, {2, 6, 0, 6, false, false}, {1, 5, 2, 9, false, false},  {2, 5, 0, 0, false, true},
      {2, 5, 1, 0, false, false}, {1, 5, 0, 0, false, false}, {2, 10, 0, 9, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.platform << " " << c.major << "." << c.minor << " arch " << c.arch);
    EXPECT_EQ(IsX64Rule(c.platform, c.major, c.minor, c.arch), c.x64);
    EXPECT_EQ(IsWindows2000Rule(c.platform, c.major, c.minor), c.win2k);
  }
  EXPECT_STREQ(DriverSection(false), "Driver32");
  EXPECT_STREQ(DriverSection(true), "Driver64");
}

TEST(InstallRules, NamesOfInstalledFiles) {
  struct Case {
    const char* in;
    const char* pnf;
    const char* file;
  } cases[] = {
      {"oem12.inf", "oem12.PNF", "oem12.inf"},
      {"my.modem.inf", "my.modem.PNF", "my.modem.inf"},
      {"noext", "noext.PNF", "noext"},
      {"\\Driver\\mdmusbser.sys", "\\Driver\\mdmusbser.PNF", "mdmusbser.sys"},
  };
  for (const Case& c : cases) {
    // The text after the last dot is replaced, so my.modem.inf keeps its first dot. A name without
    // a dot gets .PNF appended, and a folder in front stays.
    EXPECT_EQ(PnfTwin(c.in), c.pnf) << c.in;
    EXPECT_EQ(FileNamePart(c.in), c.file) << c.in;
  }
}

// A name from the registry is joined to a system folder, so separators, a drive colon, "..",
// control characters and an empty name are refused. 255 characters pass and 256 do not.
TEST(InstallRules, RegistryNamedFilesArePlainNamesOnly) {
  struct Case {
    std::string name;
    bool plain;
  } cases[] = {
      {"oem3.inf", true},
      {"mdmusbser.sys", true},
      {"", false},
      {"..\\win.ini", false},
      {"..", false},
      {"a/b.inf", false},
      {"C:oem.inf", false},
      {"C:\\x\\oem.inf", false},
      {"\\\\srv\\s\\x.inf", false},
      {std::string(256, 'a'), false},
      {std::string(255, 'a'), true},
      {"a\tb", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name;
}

TEST(InstallRules, OnlyThePackagesOwnDriverIsRemoved) {
  // An empty second argument means the package's default driver, mdmusbser.sys. A given name
  // replaces it, and case is ignored.
  EXPECT_TRUE(IsPackageDriver("mdmusbser.sys", ""));
  EXPECT_TRUE(IsPackageDriver("MDMUSBSER.SYS", ""));
  EXPECT_TRUE(IsPackageDriver("unitmdm.sys", "UnitMdm.sys"));
  EXPECT_FALSE(IsPackageDriver("usbser.sys", ""));
  EXPECT_FALSE(IsPackageDriver("usbser.sys", "mdmusbser.sys"));
  EXPECT_FALSE(IsPackageDriver("..\\mdmusbser.sys", ""));
  EXPECT_FALSE(IsPackageDriver("", ""));
  EXPECT_TRUE(SameName("usb\\vid_0471&pid_5209", kHardwareId));
  // The whole name must match: this one lacks the last digit of the hardware id, and a prefix is
  // not enough.
  EXPECT_FALSE(SameName("USB\\VID_0471&PID_520", kHardwareId));
}

}  // namespace
