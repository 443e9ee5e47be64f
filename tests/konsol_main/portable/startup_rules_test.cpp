/*
 * Checks the portable start-up and text-formatting rules without a window or a settings file on
 * disk. Settings are read through a fake profile backed by a map, so a case decides which keys
 * exist; the values read are then passed on to the functions that pick the resource library and
 * build the window title. The folder and formatter tests call their functions directly on
 * literals.
 */
#include "legacy/console/startup_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "legacy/console/text_format.h"

namespace {

// ksq.ini with the keys a case sets; others absent.
class FakeProfile : public kn::Profile {
 public:
  std::map<std::string, int32_t> values;
  // An absent key yields the caller's default, so the tests see the defaults chosen by the reading
  // code.
  int32_t ReadInt(const char* section, const char* key, int32_t def) override {
    EXPECT_STREQ(section, "CONFIG");
    auto it = values.find(key);
    return it == values.end() ? def : it->second;
  }
  void WriteInt(const char*, const char*, int32_t) override { ADD_FAILURE() << "the console never writes ksq.ini"; }
};

TEST(KonsolStartup, LanguageAndTitleFromKsq) {
  struct Case {
    std::optional<int32_t> language, packet;
    int index;
    const char16_t* library;
    const char16_t* title;
  };
  // The packet number splits into hundreds and a two-digit rest: 305 gives V3.05 and 1 gives
  // V0.01. Languages 3 and -1 fall back to index 0.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 0, u"res_ang.dll", u"VEK Konsol  - V0.00"},
      {1, 420, 1, u"res_lus.dll", u"VEK Konsol  - V4.20"},
      {2, 305, 2, u"res_sin.dll", u"VEK Konsol  - V3.05"},
      {3, 1, 0, u"res_ang.dll", u"VEK Konsol  - V0.01"},
      {-1, 12345, 0, u"res_ang.dll", u"VEK Konsol  - V123.45"},
  };
  for (const Case& c : cases) {
    FakeProfile ksq;
    if (c.language) ksq.values["CurLanguage"] = *c.language;
    if (c.packet) ksq.values["PacketVersion"] = *c.packet;
    konsol::StartupSettings s = konsol::ReadStartupSettings(ksq);
    EXPECT_EQ(s.language, c.index);
    EXPECT_EQ(std::u16string(konsol::ResourceLibraryName(s.language)), c.library);
    EXPECT_EQ(konsol::WindowTitle(s.packetVersion), c.title);
  }
}

TEST(KonsolStartup, LinkSettingsDefaultsAndSavedChoice) {
  FakeProfile empty;
  konsol::LinkSettings d = konsol::ReadLinkSettings(empty);
  EXPECT_EQ(d.curFunc, 0);
  EXPECT_EQ(d.serverPort, 0);
  EXPECT_EQ(d.comPort, 1);
  EXPECT_EQ(d.uartSpeed, 115200);

  // Saved 3, 6, 7 and the negative values read back as 0, while the other link fields keep what
  // was saved.
  const std::pair<int32_t, int32_t> choices[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0},  {4, 4},
                                                 {5, 5}, {6, 0}, {7, 0}, {-1, 0}, {INT32_MIN, 0}};
  for (auto [saved, read] : choices) {
    FakeProfile ksq;
    ksq.values = {{"CurFunc", saved}, {"SvrPort", 9000}, {"ComPort", 7}, {"UartSpeed", 9600}};
    konsol::LinkSettings s = konsol::ReadLinkSettings(ksq);
    EXPECT_EQ(s.curFunc, read) << saved;
    EXPECT_EQ(s.serverPort, 9000);
    EXPECT_EQ(s.comPort, 7);
    EXPECT_EQ(s.uartSpeed, 9600);
  }
}

TEST(KonsolStartup, ProgramFolder) {
  EXPECT_EQ(konsol::ProgramFolderOf(u"C:\\VEK\\Konsol.exe"), u"C:\\VEK\\");
  // Without a backslash the result is empty, not the file name.
  EXPECT_EQ(konsol::ProgramFolderOf(u"Konsol.exe"), u"");
}

TEST(KonsolTextFormat, SpecifiersAndWhatHasNoArgument) {
  using konsol::Arg;
  EXPECT_EQ(konsol::FormatText(u"%s [%d] %s", {Arg(u"TCP"), Arg(5000), Arg(u"1.2.3.4")}), u"TCP [5000] 1.2.3.4");
  // The sign counts towards the width, so -3 already fills %02d.
  EXPECT_EQ(konsol::FormatText(u"%04d|%02d|%d%%", {Arg(7), Arg(-3), Arg(-42)}), u"0007|-3|-42%");
  EXPECT_EQ(konsol::FormatText(u"%lu/%x", {Arg(-1), Arg(255)}), u"4294967295/ff");
  // Too few or mismatched arguments leave the specifier as it stands.
  EXPECT_EQ(konsol::FormatText(u"O ICCID é %s.", {}), u"O ICCID é %s.");
  // A mismatched argument is not used up: %d stays, and %s still takes the x.
  EXPECT_EQ(konsol::FormatText(u"%d %s", {Arg(u"x")}), u"%d x");
  EXPECT_EQ(konsol::FormatText(u"50%", {}), u"50%");
}

}  // namespace
