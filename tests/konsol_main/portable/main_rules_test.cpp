/*
 * Checks the rules that turn a unit's state into what the console shows and does: which menu
 * commands are enabled, the identity column, the status line, the reaction to a link peer and the
 * report file. The rules are called as plain functions, mostly with tables of inputs and the exact
 * result expected. Raw readout bytes first become a UnitIdentity, which the column and the report
 * then turn into text. Those two and the status line get their wording through the Text lookup, so
 * they run without the resource library. No test depends on another.
 */
#include "legacy/console/main_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "legacy/res_lus/res_lus_ids.h"

namespace {

using konsol::MenuInputs;

// Drops the greyed commands, so comparing these sets says nothing of a command missing from the
// states; the tests compare the number of states for that.
std::set<uint16_t> Enabled(const std::vector<konsol::MenuItemState>& states) {
  std::set<uint16_t> on;
  for (const auto& s : states)
    if (s.enabled) on.insert(s.command);
  return on;
}

const std::set<uint16_t> kConfiguration = {32771, 32772, 32773, 32774, 32775, 32776, 32827, 32828, 32830, 32846,
                                           32841, 32849, 32831, 32843, 32777, 32807, 32805, 32817, 32824};
// Together with kConfiguration this is what each case of the menu test with a true first input has
// enabled; link, SIM, model and modem version only add to it.
const std::set<uint16_t> kAlways = {32780, 32781, 32782, 32783, 32784, 32792, 32793, 32845, 32795,
                                    32818, 32819, 32820, 32808, 32794, 32842, 32785, 32804};

std::set<uint16_t> Union(std::set<uint16_t> a, std::initializer_list<uint16_t> b) {
  a.insert(b);
  return a;
}

TEST(KonsolMenu, StateByLinkSimModelAndModemVersion) {
  std::set<uint16_t> base = kConfiguration;
  base.insert(kAlways.begin(), kAlways.end());
  struct Case {
    const char* what;
    MenuInputs in;
    std::set<uint16_t> on;
  };
  // 32778 comes with UART and USB, 32779 needs a SIM flag of 1 or 2 there as well, and 32836
  // appears with flag 1, on UART as on TCP. For model 12, 32847 and 32848 are there at version 205
  // and missing at 199. The first case has model 12 at 205 too, yet its false first input greys
  // everything.
  const Case cases[] = {
      {"greyed", {false, konsol::kLinkUart, 1, 12, 205}, {}},
      {"UART, SIM ready, model 0", {true, konsol::kLinkUart, 1, 0, 0}, Union(base, {32778, 32779, 32836})},
      {"USB, no SIM", {true, konsol::kLinkUsb, 0, 0, 0}, Union(base, {32778, 32829})},
      {"USB, SIM PIN", {true, konsol::kLinkUsb, 2, 0, 0}, Union(base, {32778, 32779, 32829})},
      {"TCP, SIM ready", {true, konsol::kLinkTcpServer, 1, 0, 0}, Union(base, {32836})},
      {"model 12 at 2.05", {true, konsol::kLinkTcpServer, 0, 12, 205}, Union(base, {32844, 32838, 32847, 32848})},
      {"model 12 at 1.99", {true, konsol::kLinkTcpServer, 0, 12, 199}, Union(base, {32844, 32838})},
      {"model 14", {true, konsol::kLinkUdpServer, 0, 14, 300}, Union(base, {32844, 32838, 32833, 32837})},
      {"model 9", {true, konsol::kLinkUdpServer, 0, 9, 0}, Union(base, {32833, 32837, 32839, 32821})},
      {"model 17", {true, konsol::kLinkUdpServer, 0, 17, 0}, Union(base, {32840})},
      {"model 19", {true, konsol::kLinkUdpServer, 0, 19, 0}, Union(base, {32821})},
      {"model 20", {true, konsol::kLinkUdpServer, 0, 20, 0}, Union(base, {32833, 32837, 32821})},
      {"model 3", {true, konsol::kLinkPhoneBridge, 0, 3, 0}, Union(base, {32833, 32837})},
  };
  for (const Case& c : cases) {
    auto states = konsol::MenuStates(c.in);
    EXPECT_EQ(Enabled(states), c.on) << c.what;
    // Every handled command is named, 32825 always greyed.
    EXPECT_EQ(states.size(), konsol::MenuRuleCommands().size());
  }
}

TEST(KonsolMenu, Presets) {
  std::set<uint16_t> paced = kConfiguration;
  paced.erase(32805);
  paced.erase(32817);
  paced.insert(32780);
  // 32825 is enabled here, although the ordinary menu rules keep it greyed in each case above.
  std::set<uint16_t> remote = Union(kConfiguration, {32780, 32785, 32825});
  std::set<uint16_t> offline = kConfiguration;
  offline.erase(32807);
  offline.erase(32817);
  offline.insert({32782, 32840, 32842, 32837});
  EXPECT_EQ(Enabled(konsol::PresetStates(konsol::MenuPreset::PacedSerial)), paced);
  EXPECT_EQ(Enabled(konsol::PresetStates(konsol::MenuPreset::RemoteUnit)), remote);
  EXPECT_EQ(Enabled(konsol::PresetStates(konsol::MenuPreset::Offline)), offline);
  EXPECT_EQ(konsol::PresetStates(konsol::MenuPreset::Offline).size(), konsol::MenuRuleCommands().size());
}

TEST(KonsolMenu, ModemVersionNumber) {
  // The number is major times 100 plus minor, read after the first "_V": "_V12.3b" gives 12 * 100
  // + 3 = 1203, where the minor counts as 3 and not 30. A missing minor counts as 0, and an
  // underscore may stand for the dot, as in "X_V3_1". Without digits right after the first "_V"
  // the result is 0, even if a later "_V" has some.
  const std::pair<const char16_t*, int32_t> cases[] = {
      {u"BGS2_V2.05", 205}, {u"_V1.99", 199}, {u"MODEM", 0},  {u"", 0},      {u"X_V3_1", 301},
      {u"_V12.3b", 1203},   {u"_V2", 200},    {u"_V2.", 200}, {u"_Vx.5", 0}, {u"A_V_B_V4.10", 0},
  };
  for (auto [text, number] : cases) EXPECT_EQ(konsol::ModemVersionNumber(text), number);
}

// The readout with every identity field filled to its end, no zero anywhere.
std::vector<uint8_t> FullReadout(uint8_t sim) {
  std::vector<uint8_t> r(konsol::kUnitInfoSize, 0);
  auto fill = [&](const konsol::InfoField& f, char16_t c) {
    // offset counts bytes but chars counts 16-bit characters, hence the factor 2; memcpy works at
    // any alignment of the byte buffer.
    for (size_t i = 0; i < f.chars; ++i) std::memcpy(&r[f.offset + 2 * i], &c, 2);
  };
  fill(konsol::kProductNameField, u'P');
  fill(konsol::kModuleIdField, u'M');
  fill(konsol::kApplicationField, u'A');
  fill(konsol::kModemField, u'V');
  fill(konsol::kWirelessField, u'W');
  fill(konsol::kImsiField, u'S');
  fill(konsol::kImeiField, u'E');
  r[konsol::kSimFlagOffset] = sim;
  return r;
}

std::u16string Text(int id) {
  static const std::map<int, std::u16string> texts = {
      {IDS_SIM_NONE, u"SEM SIM CARD"},
      {IDS_SIM_READY, u"SIM CARD PRONTO"},
      {IDS_SIM_PIN, u"SIM PIN"},
      {IDS_SIM_PUK, u"SIM PUK"},
      {IDS_LINK_USB, u"USB"},
      {IDS_LINK_TCP, u"TCP"},
      {IDS_LINK_UDP, u"UDP"},
      {IDS_LINK_UART, u"UART"},
      {IDS_SERIAL_DISCONNECTED, u"Desconectado"},
      {IDS_SERIAL_CONNECTED, u"Conexão %s: [COM%d]"},
      {IDS_SERVER_CLIENT, u"Conexão %s [%d], cliente:[%s]"},
      {IDS_SERVER_NO_CLIENT, u"Conexão %s [%d], sem cliente."},
      {IDS_LINK_OFFLINE, u"Offline"},
      {IDS_LINK_ADB, u"ADB"},
      {IDS_LABEL_PRODUCT, u"NOME DO PRODUTO:"},
      {IDS_LABEL_MODULE_ID, u"ID DO MÓDULO:"},
      {IDS_LABEL_MODEM, u"VERSÃO DO MODEM:"},
      {IDS_LABEL_APPLICATION, u"VERSÃO DA APLICAÇÃO:"},
      {IDS_LABEL_WIRELESS, u"VERSÃO DO WIRELESS:"},
      {IDS_LABEL_IMSI, u"IMSI:"},
      {IDS_LABEL_IMEI, u"IMEI:"},
      {IDS_REPORT_REFERENCE, u"Referência da configuração"},
  };
  auto it = texts.find(id);
  return it == texts.end() ? std::u16string() : it->second;
}

TEST(KonsolIdentity, TextsStayInsideTheirFields) {
  std::vector<uint8_t> r = FullReadout(1);
  konsol::UnitIdentity id = konsol::ReadUnitIdentity(r.data(), r.size());
  // No field has a terminator, so each text must end by its field's size: a reader looking only
  // for a zero would run on past the field and return a longer text.
  EXPECT_EQ(id.productName, std::u16string(32, u'P'));
  EXPECT_EQ(id.moduleId, std::u16string(16, u'M'));
  EXPECT_EQ(id.applicationVersion, std::u16string(64, u'A'));
  EXPECT_EQ(id.modemVersion, std::u16string(64, u'V'));
  EXPECT_EQ(id.wirelessVersion, std::u16string(64, u'W'));
  EXPECT_EQ(id.imsi, std::u16string(32, u'S'));
  EXPECT_EQ(id.imei, std::u16string(20, u'E'));
  EXPECT_EQ(id.simFlag, 1);
  // A short buffer yields nothing rather than a read past it.
  EXPECT_EQ(konsol::ReadUnitIdentity(r.data(), r.size() - 1).productName, u"");
}

// The modem version is the readout's main firmware text (2368), the application version the
// second one (2496): what the library writes there is what the list and the menus read.
TEST(KonsolIdentity, VersionsAtTheReadoutsFirmwareTexts) {
  std::vector<uint8_t> readout(2985, 0);
  auto put = [&](size_t at, const std::u16string& text) { std::memcpy(&readout[at], text.data(), 2 * text.size()); };
  put(2368, u"VEK540_V02.05_2019-05-06 07:08:09");
  put(2496, u"APP_V01.10_2020-11-12 13:14:15");
  put(2752, u"VEK540");
  // The identity block starts at byte 2336 of the readout, so the three texts lie at 32, 160 and
  // 416 within it.
  konsol::UnitIdentity id = konsol::ReadUnitIdentity(readout.data() + 2336, konsol::kUnitInfoSize);
  EXPECT_EQ(id.modemVersion, u"VEK540_V02.05_2019-05-06 07:08:09");
  EXPECT_EQ(id.applicationVersion, u"APP_V01.10_2020-11-12 13:14:15");
  EXPECT_EQ(id.productName, u"VEK540");
  EXPECT_EQ(konsol::ModemVersionNumber(id.modemVersion), 205);
}

TEST(KonsolIdentity, ColumnBySimFlag) {
  const std::pair<uint8_t, const char16_t*> cases[] = {
      {0, u"SEM SIM CARD"}, {1, u"SIM CARD PRONTO"}, {2, u"SIM PIN"}, {3, u"SIM PUK"}, {4, u""}, {255, u""}};
  for (auto [sim, text] : cases) {
    std::vector<uint8_t> r = FullReadout(sim);
    auto column = konsol::IdentityColumn(konsol::ReadUnitIdentity(r.data(), r.size()), Text);
    ASSERT_EQ(column.size(), 8u);
    EXPECT_EQ(column[5], text) << int(sim);
    // The readout holds an IMSI in each case, but the column shows it only with flag 1; the IMEI
    // is shown whatever the flag.
    EXPECT_EQ(column[6], sim == 1 ? std::u16string(32, u'S') : u"") << int(sim);
    EXPECT_EQ(column[7], std::u16string(20, u'E'));
  }
}

TEST(KonsolIdentity, ReferenceTextInsideItsField) {
  std::vector<uint8_t> image(konsol::kReferenceTextOffset + konsol::kReferenceTextSize + 8, 'x');
  std::u16string text = konsol::ReferenceText(image.data(), image.size());
  EXPECT_EQ(text.size(), konsol::kReferenceTextSize / 2);
  // Bytes 4 and 5 are the third 16-bit character, so two characters of 0x7878 are left ('x' is
  // 0x78).
  image[konsol::kReferenceTextOffset + 4] = 0;
  image[konsol::kReferenceTextOffset + 5] = 0;
  EXPECT_EQ(konsol::ReferenceText(image.data(), image.size()), u"\u7878\u7878");
  // Ten bytes would hold the two characters and their terminator, yet the text is empty: the whole
  // field must lie inside the image.
  EXPECT_EQ(konsol::ReferenceText(image.data(), konsol::kReferenceTextOffset + 10), u"");
}

qlp::LinkPeerRecord Peer(uint32_t kind, uint32_t port, const char16_t* address) {
  qlp::LinkPeerRecord p{};
  p.kind = kind;
  p.port = port;
  for (size_t i = 0; address[i] && i < 63; ++i) p.address[i] = address[i];
  return p;
}

TEST(KonsolStatusRow, TextPerLink) {
  qlp::LinkPeerRecord full{};
  full.kind = 4;
  full.port = 7;
  for (auto& c : full.address) c = u'9';  // no terminator: the text stops at the field's end
  struct Case {
    int32_t link;
    qlp::LinkPeerRecord peer;
    std::u16string text;
  };
  // On UART the record's kind decides: 0 reads as disconnected even with a port number given. On
  // server links an empty address means no client, and the number in brackets is the port.
  const Case cases[] = {
      {konsol::kLinkUart, Peer(0, 3, u""), u"Desconectado"},
      {konsol::kLinkUart, Peer(1, 3, u""), u"Conexão UART: [COM3]"},
      {konsol::kLinkPacedSerial, Peer(6, 4, u""), u"Conexão UART: [COM4]"},
      {konsol::kLinkUsb, Peer(3, 12, u""), u"Conexão USB: [COM12]"},
      {konsol::kLinkTcpServer, Peer(4, 5000, u""), u"Conexão TCP [5000], sem cliente."},
      {konsol::kLinkTcpServer, Peer(4, 5000, u"127.0.0.1"), u"Conexão TCP [5000], cliente:[127.0.0.1]"},
      {konsol::kLinkUdpServer, Peer(5, 6000, u"10.0.0.2"), u"Conexão UDP [6000], cliente:[10.0.0.2]"},
      {konsol::kLinkTcpServer, full, u"Conexão TCP [7], cliente:[" + std::u16string(64, u'9') + u"]"},
      {konsol::kLinkPhoneBridge, Peer(7, 0, u""), u"ADB"},
      {konsol::kLinkOffline, Peer(0, 0, u""), u"Offline"},
      {konsol::kLinkNone, Peer(0, 0, u""), u""},
  };
  for (const Case& c : cases) EXPECT_EQ(konsol::StatusRowText(c.link, c.peer, Text), c.text) << c.link;
}

TEST(KonsolPeerNotice, ActionPerLink) {
  using konsol::PeerAction;
  auto none = Peer(0, 0, u"");
  auto a = Peer(5, 6000, u"10.0.0.2");
  auto b = Peer(5, 6000, u"10.0.0.3");
  struct Case {
    int32_t link;
    qlp::LinkPeerRecord previous, peer;
    bool asked;
    PeerAction action;
    bool askedAfter;
  };
  // A TCP client gets the request at once, while a UDP sender starts the timer and sets the flag,
  // so that its following datagrams start nothing again.
  const Case cases[] = {
      {konsol::kLinkUart, none, Peer(1, 3, u""), false, PeerAction::UpdateMenuEnabled, false},
      {konsol::kLinkUsb, none, Peer(3, 3, u""), false, PeerAction::UpdateMenuEnabled, false},
      {konsol::kLinkTcpServer, none, Peer(4, 1, u"1.2.3.4"), false, PeerAction::SendIdentityRequest, false},
      {konsol::kLinkTcpServer, none, Peer(4, 1, u""), false, PeerAction::UpdateMenuGreyed, false},
      {konsol::kLinkUdpServer, none, a, false, PeerAction::StartIdentityTimer, true},
      {konsol::kLinkUdpServer, a, a, true, PeerAction::None, true},                // the same sender: asked once
      {konsol::kLinkUdpServer, a, b, true, PeerAction::StartIdentityTimer, true},  // another sender
      {konsol::kLinkUdpServer, none, none, false, PeerAction::None, false},
      {konsol::kLinkPacedSerial, none, Peer(6, 1, u""), false, PeerAction::PacedPreset, false},
      {konsol::kLinkOffline, none, none, false, PeerAction::OfflinePreset, false},
      {konsol::kLinkPhoneBridge, none, none, false, PeerAction::None, false},
  };
  for (const Case& c : cases) {
    auto r = konsol::OnPeerNotice(c.link, c.previous, c.peer, c.asked);
    EXPECT_EQ(r.action, c.action) << c.link;
    EXPECT_EQ(r.identityAsked, c.askedAfter) << c.link;
  }
}

std::string Latin1(const std::u16string& s) {
  std::string out;
  // Latin-1 has the same codes as the first 256 of Unicode, so those characters keep their number
  // as one byte.
  for (char16_t c : s) out += c < 256 ? char(c) : '?';
  return out;
}

TEST(KonsolReport, LinesByteForByte) {
  konsol::UnitIdentity id;
  id.productName = u"VEK540";
  id.moduleId = u"123456";
  id.modemVersion = u"BGS2_V2.05";
  id.applicationVersion = u"1.2";
  id.wirelessVersion = u"0.9";
  id.imsi = u"724000000000001";
  id.imei = u"350000000000002";
  id.simFlag = 1;
  std::string withSim = konsol::ReportText(id, u"Frota A", Text, Latin1);
  // The literals are split because a hex escape takes in every hex digit after it: unsplit, \xD3
  // would swallow the D of "DULO".
  EXPECT_EQ(withSim,
            "NOME DO PRODUTO:    VEK540\r\n"
            "ID DO M\xD3"
            "DULO:    123456\r\n"
            "VERS\xC3"
            "O DO MODEM:    BGS2_V2.05\r\n"
            "VERS\xC3"
            "O DA APLICA\xC7\xC3"
            "O:    1.2\r\n"
            "VERS\xC3"
            "O DO WIRELESS:    0.9\r\n"
            "IMSI:    724000000000001\r\n"
            "IMEI:    350000000000002\r\n"
            "Refer\xEAncia da configura\xE7\xE3o:    Frota A\r\n");
  // The identity still holds the IMSI; without a ready SIM its line shrinks to the bare label,
  // with no spaces after it.
  id.simFlag = 0;
  std::string noSim = konsol::ReportText(id, u"", Text, Latin1);
  EXPECT_NE(noSim.find("\r\nIMSI:\r\nIMEI:"), std::string::npos);
  EXPECT_EQ(noSim.find("724000000000001"), std::string::npos);
  // Month, day and time parts are padded to two digits, so 2026, 1, 2 and 3, 4, 5 become 20260102
  // and 030405.
  EXPECT_EQ(konsol::ReportFileName(u"123456", 2026, 1, 2, 3, 4, 5), u"123456_20260102_030405");
}

}  // namespace
