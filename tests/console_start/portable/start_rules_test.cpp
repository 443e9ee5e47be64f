/*
 * Checks the decisions behind the start dialog without opening a window: which link types and
 * languages are offered, how the controls look, how typed text becomes a port, and what follows
 * when a dialog ends. The offer tests share a ConsoleState that is cleared before each of them and
 * then set field by field. The table tests need no state and compare plain inputs with results.
 * Group 1 takes its link types from FunctionFlags, while the list of group 0 stays the same when
 * those flags change.
 */
#include "console/start/start_rules.h"

#include <gtest/gtest.h>

#include <cstring>

#include "console/core/console_state.h"

namespace {

// Keeps the order of the offers, so a comparison also checks the order in which a combo box would
// show them.
std::vector<int32_t> Values(const std::vector<kn::Offer>& offers) {
  std::vector<int32_t> v;
  for (const kn::Offer& o : offers) v.push_back(o.value);
  return v;
}

class StartRules : public ::testing::Test {
 protected:
  // Types 3, 6 and 7 stay 0 in the table, and these are the ones missing from the list of group 0.
  void SetUp() override {
    kn::ClearConsoleState(state);
    for (int i : {0, 1, 2, 4, 5}) state.StartDialogLinkTable[i] = 1;
  }
  kn::ConsoleState state;
};

TEST_F(StartRules, LinkTypesOfferedPerGroup) {
  // Twelve flags are set but group 1 offers only 0 to 7, so flags 8 to 11 add nothing to this
  // list.
  for (int i = 0; i < 12; ++i) state.FunctionFlags[i] = 1;
  // The legacy group never offers Bluetooth or the self-tests, whatever func.ini says.
  EXPECT_EQ(Values(kn::LinkOffers(0, state)), (std::vector<int32_t>{0, 1, 2, 4, 5}));
  EXPECT_EQ(Values(kn::LinkOffers(1, state)), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  int32_t flags[8] = {1, 0, 2, 1, 1, 0, 1, 1};  // 2: menu entry only, not offered here
  // Only the first eight flags are replaced. A flag must be exactly 1 to count: types 1 and 5 have
  // 0 and type 2 has 2, which leaves 0, 3, 4, 6 and 7.
  std::memcpy(state.FunctionFlags, flags, sizeof flags);
  std::vector<kn::Offer> offers = kn::LinkOffers(1, state);
  EXPECT_EQ(Values(offers), (std::vector<int32_t>{0, 3, 4, 6, 7}));
  // Index 1 is link type 3 here, so the string id belongs to the type and not to the position.
  EXPECT_EQ(offers[1].stringId, 897u);
  std::memset(state.FunctionFlags, 0, sizeof state.FunctionFlags);  // no func.ini
  EXPECT_TRUE(kn::LinkOffers(1, state).empty());
  EXPECT_EQ(Values(kn::LinkOffers(0, state)), (std::vector<int32_t>{0, 1, 2, 4, 5}));
}

TEST_F(StartRules, LanguagesOfferedPerGroupAndPicking) {
  state.LanguagePresent[0] = state.LanguagePresent[2] = 1;
  state.LegacyLanguagePresent[1] = 1;
  std::vector<kn::Offer> current = kn::LanguageOffers(1, state);
  EXPECT_EQ(Values(current), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(current[1].stringId, 893u);
  EXPECT_EQ(Values(kn::LanguageOffers(0, state)), (std::vector<int32_t>{1}));
  // The result is a position in the list, not a value: language 2 stands at index 1. An empty list
  // gives -1, so a caller must check before using it as an index.
  EXPECT_EQ(kn::PickOffer(current, 2), 1);
  EXPECT_EQ(kn::PickOffer(current, 1), 0);  // not offered: the first
  EXPECT_EQ(kn::PickOffer({}, 0), -1);
}

TEST(StartRulesTable, ControlsPerGroupAndLinkType) {
  using kn::PortFill;
  // COM port and baud rate are separate: UART in group 0 enables both, in group 1 only the rate,
  // with the port shown but disabled. Link 12 is outside the offered types and gets the same
  // controls as offline work.
  const struct {
    int group, link;
    bool server, com, comEnabled;
    PortFill fill;
    bool baud;
  } rows[] = {
      {0, 0, false, true, false, PortFill::None, false},   {0, 1, false, true, true, PortFill::Every, true},
      {0, 2, false, true, true, PortFill::UsbOnly, false}, {0, 4, true, false, false, PortFill::None, false},
      {0, 5, true, false, false, PortFill::None, false},   {1, 1, false, true, false, PortFill::None, true},
      {1, 4, true, false, false, PortFill::None, false},   {1, 5, true, false, false, PortFill::None, false},
      {1, 0, false, true, false, PortFill::None, false},   {1, 2, false, true, false, PortFill::None, false},
      {1, 3, false, true, false, PortFill::None, false},   {1, 6, false, true, false, PortFill::None, false},
      {1, 7, false, true, false, PortFill::None, false},   {1, 12, false, true, false, PortFill::None, false},
  };
  for (const auto& r : rows) {
    kn::LinkControls c = kn::LinkControlsFor(r.group, r.link);
    std::string at = "group " + std::to_string(r.group) + " link " + std::to_string(r.link);
    EXPECT_EQ(c.serverPortShown, r.server) << at;
    EXPECT_EQ(c.serverPortEnabled, r.server) << at;
    EXPECT_EQ(c.comPortShown, r.com) << at;
    EXPECT_EQ(c.comPortEnabled, r.comEnabled) << at;
    EXPECT_EQ(c.comPortFill, r.fill) << at;
    EXPECT_EQ(c.baudEnabled, r.baud) << at;
    EXPECT_EQ(c.baudFill, r.baud) << at;
  }
}

// Leading blanks are skipped and reading stops at the first character that is no digit, so "80x1"
// gives 80. A minus gives 0, a number too large for 32 bits gives -1, and 70000 passes although it
// is above 65535. In the last case 18 zeros and the 1 fill the 19 characters.
TEST(StartRulesTable, ServerPortText) {
  const struct {
    const char16_t* text;
    int32_t port;
  } cases[] = {
      {u"5050", 5050},
      {u"70000", 70000},
      {u"abc", 0},
      {u"", 0},
      {u"80x1", 80},
      {u" 12", 12},
      {u"-5", 0},
      {u"99999999999", -1},
      // only the first 19 characters count
      {u"0000000000000000001234", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(kn::ParseServerPort(c.text), c.port);
}

TEST(StartRulesTable, BaudRatesPortsAndVersions) {
  // The result is an index into the rates 9600, 19200, 38400, 57600 and 115200; a rate not among
  // them falls back to 0.
  EXPECT_EQ(kn::PickBaudRate(57600), 3);
  EXPECT_EQ(kn::PickBaudRate(115200), 4);
  EXPECT_EQ(kn::PickBaudRate(1234), 0);
  std::vector<kn::SerialCommValue> values = {
      {u"\\Device\\Serial0", u"COM1"}, {u"\\Device\\USBSER000", u"COM7"}, {u"\\Device\\USBSER001", u"COM12"}};
  std::vector<kn::PortEntry> all = kn::PortEntries(values, false);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].text, u"COM1");
  EXPECT_EQ(all[0].number, 1);
  // The filter goes by the device name, so Serial0 drops out and both USBSER entries stay.
  std::vector<kn::PortEntry> usb = kn::PortEntries(values, true);
  ASSERT_EQ(usb.size(), 2u);
  EXPECT_EQ(usb[1].text, u"COM12");
  EXPECT_EQ(usb[1].number, 12);
  EXPECT_EQ(kn::PickPort(usb, 12), 1);
  // Unlike the baud rate, a port that is not in the list gives -1 and not the first entry.
  EXPECT_EQ(kn::PickPort(usb, 1), -1);
  // The last two digits follow the point and are padded with a zero: 117 is 1 and 17, 5 is 0 and
  // 05.
  EXPECT_EQ(kn::FormatPluginVersion(117), u"V1.17");
  EXPECT_EQ(kn::FormatPluginVersion(100), u"V1.00");
  EXPECT_EQ(kn::FormatPluginVersion(5), u"V0.05");
}

TEST(StartRulesTable, DialogOutcomes) {
  // A false first argument gives 0 whatever the others say. A true second argument gives 1 before
  // the group counts; after that group 1 gives 2 and group 0 gives 3.
  EXPECT_EQ(kn::StartDialogOutcome(false, true, 1), 0);
  EXPECT_EQ(kn::StartDialogOutcome(true, true, 0), 1);
  EXPECT_EQ(kn::StartDialogOutcome(true, false, 1), 2);
  EXPECT_EQ(kn::StartDialogOutcome(true, false, 0), 3);
  EXPECT_EQ(kn::MainWindowOutcome(false, true), 0);
  EXPECT_EQ(kn::MainWindowOutcome(true, true), 1);
  EXPECT_EQ(kn::MainWindowOutcome(true, false), 2);
}

}  // namespace
