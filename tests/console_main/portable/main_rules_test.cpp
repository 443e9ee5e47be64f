// The main window's device menu table, identity rows and saved text.
#include "console/main/main_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "common/bytes.h"
#include "console/core/console_state.h"
#include "console/lang/ids_main.h"

namespace {

using kn::MenuState;

// Turns the menu list into a map by command id. Repeated ids would collapse into one, so a size
// check counts distinct commands.
std::map<uint32_t, MenuState> States(bool row, int link, const uint8_t* info, bool gps = true) {
  kn::MenuContext c;
  c.hasRow = row;
  c.linkType = link;
  c.deviceInfo = info;
  c.gpsFieldTest = gps;
  std::map<uint32_t, MenuState> m;
  for (const kn::MenuEntryState& e : kn::DeviceMenuStates(c)) m[e.command] = e.state;
  return m;
}

TEST(MainMenus, NoRowAndSelfTestGreyEverything) {
  // Every byte is 1, so each capability is present and a grey entry can come only from the missing
  // row or the link type.
  uint8_t info[276];
  std::memset(info, 1, sizeof info);
  for (auto [row, link] : {std::pair{false, 1}, std::pair{true, 6}, std::pair{true, 7}, std::pair{false, 0}}) {
    auto m = States(row, link, info);
    EXPECT_EQ(m.size(), 24u);
    for (auto [id, s] : m) EXPECT_EQ(s, MenuState::Grey) << id << " link " << link;
  }
  // Removal wins over greying: without the GPS field test the entry is gone even when there is no
  // row.
  EXPECT_EQ(States(false, 1, info, false)[32807], MenuState::Removed);
}

TEST(MainMenus, ByLinkTypeAndCapability) {
  uint8_t none[276] = {};
  uint8_t all[276] = {};
  // The 17 capability bytes lie at offsets 248 to 264, so capability 4 is byte 252.
  for (int k = 0; k < 17; ++k) all[248 + k] = 1;
  struct Case {
    uint32_t id;
    int cap;  // capability that switches it (-1: none, -2: any of 0..3)
    MenuState offline;
    // on UART, USB, Bluetooth, TCP, UDP with every capability
    MenuState linked[5];
  };
  const MenuState On = MenuState::On, G = MenuState::Grey;
  const Case cases[] = {
      {32787, -1, On, {On, On, On, On, On}}, {32790, -1, On, {On, On, On, On, On}},
      {32791, -1, G, {On, On, On, On, On}},  {32792, -1, G, {On, On, On, On, On}},
      {32794, 4, G, {On, On, On, On, On}},   {32797, 5, G, {On, On, On, On, On}},
      {32799, -2, G, {On, On, On, On, On}},  {32800, 6, G, {On, On, On, On, On}},
      {32801, 14, G, {On, On, On, On, On}},  {32802, 6, G, {On, On, On, On, On}},
      {32803, -1, G, {On, On, On, G, G}},    {32804, 16, G, {On, On, On, On, On}},
      {32805, 15, On, {On, On, On, On, On}}, {32806, 12, On, {On, On, On, On, On}},
      {32807, -1, On, {On, On, G, G, G}},    {32808, -1, G, {G, G, G, On, On}},
      {32832, -1, G, {On, G, G, G, G}},      {32833, -1, G, {On, G, G, G, G}},
  };
  for (const Case& c : cases) {
    // Offline states are checked with no capabilities at all, which shows that entries such as
    // 32805 stay on without a link even though a linked unit needs capability 15 for them.
    EXPECT_EQ(States(true, 0, none)[c.id], c.offline) << c.id;
    for (int link = 1; link <= 5; ++link) {
      EXPECT_EQ(States(true, link, all)[c.id], c.linked[link - 1]) << c.id << " link " << link;
      if (c.cap == -1) continue;
      // Without its capability the entry is grey on a linked unit.
      uint8_t one[276] = {};
      if (c.cap >= 0) {
        EXPECT_EQ(States(true, link, none)[c.id], MenuState::Grey) << c.id;
        // Only the entry's own capability is set, so On also proves that it depends on no other.
        one[248 + c.cap] = 1;
        EXPECT_EQ(States(true, link, one)[c.id], MenuState::On) << c.id << " cap " << c.cap;
      } else {
        for (int k = 0; k < 4; ++k) {
          std::memset(one, 0, sizeof one);
          // Each of the four is enough by itself, and the value 2 shows that the test is for
          // nonzero and not for 1.
          one[248 + k] = 2;
          EXPECT_EQ(States(true, link, one)[c.id], MenuState::On) << c.id << " cap " << k;
        }
        EXPECT_EQ(States(true, link, none)[c.id], MenuState::Grey);
      }
    }
  }
  EXPECT_EQ(States(true, 1, all, false)[32807], MenuState::Removed);
  EXPECT_EQ(States(true, 0, all, false)[32807], MenuState::Removed);
}

kn::InfoTexts Texts() {
  kn::InfoTexts t;
  t.load = [](uint32_t id) {
    std::string s = "#" + std::to_string(id);
    return std::u16string(s.begin(), s.end());
  };
  t.modelVariant = [](uint32_t model, uint8_t v) {
    std::string s = "M" + std::to_string(model) + "/" + std::to_string(v);
    return std::u16string(s.begin(), s.end());
  };
  t.ansi = [](const uint8_t* f, int width) {
    std::u16string s;
    // Stops at the first zero byte or at the field width, whichever comes first.
    for (int i = 0; i < width && f[i]; ++i) s.push_back(f[i]);
    return s;
  };
  return t;
}

TEST(MainInfo, RowsFromTheIdentity) {
  uint8_t d[276] = {};
  kn::Put32(d, 1);
  // Above the signed 32-bit range, so an id printed as signed would come out negative.
  kn::Put32(d + 4, 4000000000u);
  std::memcpy(d + 8, "VEK542", 6);
  std::memcpy(d + 40, "SIM 4.20", 8);
  std::memcpy(d + 124, "8901", 4);
  std::memcpy(d + 196, "AA:BB:CC:DD:EE:FF", 17);
  std::memset(d + 144, 'x', 20);  // fills its field: cut at the field's end
  // This field begins right after the 20 filled bytes, so reading past the width would add "t14"
  // to the row before it.
  std::memcpy(d + 164, "t14", 3);
  d[216] = 25;
  d[217] = 2;
  kn::Put32(d + 236, 3);
  // The context points to d and does not copy it, so the later changes to d are seen by the next
  // BuildInfoRows call.
  kn::InfoContext c{true, d, kn::LinkUart, 5};
  kn::InfoRowsResult r = kn::BuildInfoRows(c, Texts());
  EXPECT_TRUE(r.identity);
  const std::u16string want[11] = {u"M1/2",
                                   u"4000000000",
                                   u"P2.5",
                                   u"VEK542",
                                   u"SIM 4.20",
                                   u"8901",
                                   u"AA:BB:CC:DD:EE:FF",
                                   u"#655",
                                   std::u16string(20, u'x'),
                                   u"t14",
                                   u"UART COM5"};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(r.values[i], want[i]) << "row " << i;
  // A nonzero byte 255 (capability 7) adds text 781 in brackets after the status text.
  d[248 + 7] = 1;
  EXPECT_EQ(kn::BuildInfoRows(c, Texts()).values[7], u"#655 (#781)");
  // Byte 255 is still set here, so the bracketed text must vanish together with the status.
  kn::Put32(d + 236, 10);  // outside 0..9: no status text at all
  EXPECT_EQ(kn::BuildInfoRows(c, Texts()).values[7], u"");
  d[248 + 7] = 0;
  struct Status {
    uint32_t v;
    uint32_t id;
  } statuses[] = {{0, 652}, {6, 658}, {7, 725}, {8, 726}, {9, 619}};
  // The ids are not one run: 0 to 6 map to 652 plus the value (3 gives 655), while 7, 8 and 9 jump
  // to 725, 726 and 619.
  for (auto s : statuses) {
    kn::Put32(d + 236, s.v);
    std::string w = "#" + std::to_string(s.id);
    EXPECT_EQ(kn::BuildInfoRows(c, Texts()).values[7], std::u16string(w.begin(), w.end()));
  }

  // No identity yet (model code 3), and no row.
  kn::Put32(d, 3);
  r = kn::BuildInfoRows(c, Texts());
  EXPECT_FALSE(r.identity);
  EXPECT_EQ(r.values[0], u"---");
  for (int i = 1; i < 10; ++i) EXPECT_TRUE(r.values[i].empty());
  // Without a row the device info may be null, and the link row then names the link without a
  // port.
  r = kn::BuildInfoRows(kn::InfoContext{false, nullptr, kn::LinkBluetooth, 0}, Texts());
  EXPECT_TRUE(r.values[0].empty());
  EXPECT_EQ(r.values[10], u"BlueTooth");
}

// The hardware byte counts tenths: 25 gives 2 and 5, hence P2.5, and 20 drops its zero decimal.
// 255 is the largest value the byte can hold.
TEST(MainInfo, HardwareAndLinkTexts) {
  EXPECT_EQ(kn::FormatHardware(25), u"P2.5");
  EXPECT_EQ(kn::FormatHardware(20), u"P2");
  EXPECT_EQ(kn::FormatHardware(0), u"P0");
  EXPECT_EQ(kn::FormatHardware(255), u"P25.5");
  struct Case {
    int link;
    bool row;
    const char16_t* text;
  } cases[] = {{0, true, u"#894"},  {1, true, u"UART COM3"},      {6, true, u"UART COM3"},
               {1, false, u"UART"}, {3, true, u"BlueTooth COM3"}, {4, true, u"TCP"},
               {5, false, u"UDP"},  {2, true, u"USB COM3"},       {7, false, u"USB"}};
  // The port number 3 appears only for a row on links 1, 2, 3 or 6. TCP and UDP never show it in
  // these cases, and links 6 and 7 share the names of UART and USB.
  for (const Case& c : cases) EXPECT_EQ(kn::LinkText(c.link, c.row, 3, Texts()), c.text) << c.link;
}

TEST(MainInfo, SavedText) {
  std::u16string labels[11], values[11];
  for (std::u16string& l : labels) l.assign(1, u'L');
  // Longer than the export allows, so the value is cut to 99 characters.
  values[0] = std::u16string(150, u'v');
  std::u16string text = kn::InfoExportText(labels, values);
  EXPECT_EQ(text.substr(0, 6), u"L:\t\t\t\t");
  // A label, a colon and four tabs make 6 characters, so the first line ends at 6 + 99 = 105.
  EXPECT_EQ(text.find(u"\r\n"), size_t(6 + 99));
  // Each of the 11 lines has 6 characters before its value and 2 for the line end, which gives 88,
  // and the one filled value adds 99: 187 in all.
  EXPECT_EQ(text.size(), size_t(11 * 8 + 99));
  std::vector<uint8_t> bytes = kn::Utf16FileBytes(u"A\u00e9");
  // The file starts with the byte order mark FF FE, and each character follows with its low byte
  // first.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xFF, 0xFE, 'A', 0, 0xE9, 0}));
  // Month, day and time parts are padded to two digits, so names of the same unit sort by time.
  EXPECT_EQ(kn::InfoExportName(u"12345", 2026, 3, 4, 5, 6, 7), u"12345_20260304_050607");
}

// Both conditions are needed: byte 219 must be set and the link must be UART, USB or Bluetooth.
// TCP, UDP, offline and links 6 and 7 ask for no password even with the byte set.
TEST(MainRules, PasswordRequired) {
  uint8_t d[276] = {};
  d[219] = 1;
  for (int link : {1, 2, 3}) EXPECT_TRUE(kn::PasswordRequired(link, d)) << link;
  for (int link : {0, 4, 5, 6, 7}) EXPECT_FALSE(kn::PasswordRequired(link, d)) << link;
  d[219] = 0;
  EXPECT_FALSE(kn::PasswordRequired(1, d));
}

}  // namespace
