/*
 * Checks the decisions behind the connect dialogs without opening a real port or starting a
 * process. The first tests turn a saved link or a choice in the list into a ConnectPlan and check
 * keys, ports, notifications and typed values. The rest follow the phone bridge: a batch file must
 * leave a marker in a file, then adb forwards a port, and the link is tried until it opens.
 * FakeSystem stands behind the BridgeSystem interface for those steps, and counts looks, opens and
 * sleep time so that retry limits can be checked exactly.
 */
#include "legacy/console/connect/connect_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "legacy/console/connect/adb_runner.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {
namespace {

// The expected values in the order the tables below list them. The rows use positional
// initialisers, so a field added or moved here shifts every row.
struct Plan {
  ConnectAction action;
  // linkKind and kind agree in the plans below except for Offline, which has linkKind 8 but kind
  // 0.
  int32_t linkKind, kind, port, baud;
  int attempts;
};
// Compares field by field so that a failure names the field that differs.
void ExpectPlan(const ConnectPlan& p, const Plan& e) {
  EXPECT_EQ(p.action, e.action);
  EXPECT_EQ(p.linkKind, e.linkKind);
  EXPECT_EQ(p.kind, e.kind);
  EXPECT_EQ(p.port, e.port);
  EXPECT_EQ(p.baud, e.baud);
  EXPECT_EQ(p.attempts, e.attempts);
}

// The saved number is not the link kind: saved 2 gives kind 3. Numbers with no link, such as 3 and
// 12, give an empty plan and no name.
TEST(ConnectRules, SavedLinkToPlanAndName) {
  struct Case {
    int32_t saved;
    Plan plan;
    uint32_t name;
  } cases[] = {
      {0, {ConnectAction::Offline, 8, 0, 0, 0, 0}, IDS_LINK_OFFLINE},
      {1, {ConnectAction::OpenAndRead, 1, 1, 7, 57600, 5}, IDS_LINK_UART},
      {2, {ConnectAction::OpenAndRead, 3, 3, 7, 921600, 3}, IDS_LINK_USB},
      {4, {ConnectAction::OpenServer, 4, 4, 8028, 0, 1}, IDS_LINK_TCP},
      {5, {ConnectAction::OpenServer, 5, 5, 8028, 0, 1}, IDS_LINK_UDP},
      {3, {ConnectAction::None, 0, 0, 0, 0, 0}, 0},
      {12, {ConnectAction::None, 0, 0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    // Every row gets the same arguments, so the plan shows which ones a link uses: servers take
    // port 8028, serial links take COM port 7, and only UART takes the saved 57600. USB has its
    // own fixed speed.
    ExpectPlan(PlanForSavedLink(c.saved, 8028, 7, 57600), c.plan);
    EXPECT_EQ(SavedLinkName(c.saved), c.name);
  }
}

TEST(ConnectRules, ListPositionToPlan) {
  struct Case {
    // The meaning of the fields depends on the position. The last text is the speed at position 1
    // but the network port at position 2, where the third value picks TCP (1) or UDP (0). For
    // serial links the port number comes from the name, so "COM12" gives 12.
    LinkChoice choice;
    Plan plan;
  } cases[] = {
      {{0, u"COM12", 0, u""}, {ConnectAction::OpenAndRead, 3, 3, 12, 921600, 3}},
      {{1, u"COM3", 0, u"19200"}, {ConnectAction::OpenAndRead, 1, 1, 3, 19200, 5}},
      {{2, u"TCP", 1, u"9000"}, {ConnectAction::OpenServer, 4, 4, 9000, 0, 1}},
      {{2, u"UDP", 0, u"9001"}, {ConnectAction::OpenServer, 5, 5, 9001, 0, 1}},
      {{3, u"COM4", 0, u""}, {ConnectAction::OpenAndRead, 6, 6, 4, 115200, 1}},
      {{4, u"", 0, u""}, {ConnectAction::PhoneBridge, 7, 7, 7555, 115200, 1}},
      {{5, u"", 0, u""}, {ConnectAction::Offline, 8, 0, 0, 0, 0}},
      {{6, u"", 0, u""}, {ConnectAction::None, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice.position);
    ExpectPlan(PlanForChoice(c.choice), c.plan);
  }
}

TEST(ConnectRules, KeyRule) {
  // 32 hex digits in mixed case, read as 16 pairs. None of the pairs is 00, so each bad row below
  // breaks the rule only through its own change.
  const std::u16string good = u"0123456789abcdefABCDEF0123456789";
  struct Case {
    std::u16string key;
    bool ok;
  } cases[] = {
      {good, true},
      {u"00" + good.substr(2), false},  // first pair 00, whatever follows
      {good.substr(0, 30) + u"00", false},
      {u"1001" + good.substr(4), true},  // "00" across a pair boundary is fine
      {good.substr(0, 31), false},
      {good + u"1", false},
      {good.substr(0, 31) + u"g", false},
      {u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key.begin(), c.key.end()));
    EXPECT_EQ(KeyRuleOk(c.key), c.ok);
  }
}

TEST(ConnectRules, PortsByDeviceAndSavedSelection) {
  // The filter goes by the device name on the left, since the COM name does not tell what kind of
  // port it is. The Bluetooth port matches none of the filters tested.
  const std::vector<kn::SerialCommValue> values = {
      {u"\\Device\\Serial0", u"COM1"}, {u"\\Device\\USBSER000", u"COM7"}, {u"\\Device\\BthModem0", u"COM9"},
      {u"\\Device\\Serial1", u"COM2"}, {u"\\Device\\USBSER001", u"COM8"},
  };
  EXPECT_EQ(PortsFor(PortFilterFor(kPositionUsb), values), (std::vector<std::u16string>{u"COM7", u"COM8"}));
  EXPECT_EQ(PortsFor(PortFilterFor(kPositionUart), values), (std::vector<std::u16string>{u"COM1", u"COM2"}));
  EXPECT_EQ(PortsFor(PortFilterFor(kPositionPacedSerial), values), (std::vector<std::u16string>{u"COM1", u"COM2"}));
  EXPECT_TRUE(PortsFor(PortFilterFor(kPositionServer), values).empty());
  EXPECT_TRUE(PortsFor(PortFilterFor(kPositionPhoneBridge), values).empty());

  const std::vector<std::u16string> ports = {u"COM1", u"COM12", u"COM2"};
  // The result is a place in the list, not a COM number. The whole number must match: 2 finds COM2
  // at place 2 and not COM12 at place 1. A port that is gone falls back to the first entry, and an
  // empty list gives -1.
  EXPECT_EQ(SelectedPort(ports, 2), 2);
  EXPECT_EQ(SelectedPort(ports, 12), 1);
  EXPECT_EQ(SelectedPort(ports, 5), 0);
  EXPECT_EQ(SelectedPort({}, 1), -1);
}

// While the dialog waits for the identity, other reports may arrive first. They have to be
// ignored, since ending on them would break off a connection that is still being set up.
TEST(ConnectRules, OnlyIdentityAndStatusesEndTheDialog) {
  struct Case {
    uint32_t notification;
    ConnectNotifyAction action;
    uint32_t message;
  } cases[] = {
      {1125, ConnectNotifyAction::IdentityRead, 0},
      {1126, ConnectNotifyAction::Fail, IDS_BAD_CONFIG_VERSION},
      {1130, ConnectNotifyAction::Fail, IDS_UNEXPECTED_ERROR},
      {1148, ConnectNotifyAction::Fail, IDS_UNEXPECTED_ERROR},
      {1132, ConnectNotifyAction::Ignore, 0},  // a position report before the identity
      {1131, ConnectNotifyAction::Ignore, 0},
      {1165, ConnectNotifyAction::Ignore, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notification);
    ConnectNotifyOutcome o = ConnectNotify(c.notification);
    EXPECT_EQ(o.action, c.action);
    EXPECT_EQ(o.message, c.message);
  }
}

// Each failing row has one fault, and the focus flag points to the field that holds it. A missing
// selection has no such field, so it only gives a message. An empty sleep value is accepted.
TEST(ConnectRules, ScanConnectChecks) {
  const std::u16string key = u"0123456789ABCDEF0123456789ABCDEF";
  struct Case {
    bool selected;
    std::u16string key, sleep;
    uint32_t message;
    bool focusKey, focusSleep;
  } cases[] = {
      {true, key, u"65535", 0, false, false},
      {true, key, u"", 0, false, false},
      {false, key, u"1", IDS_SELECT_UNIT, false, false},
      {true, key.substr(1), u"1", IDS_KEY_LENGTH, true, false},
      {true, key, u"65536", IDS_SLEEP_RANGE, false, true},
      {true, key, u"4294967296", IDS_SLEEP_RANGE, false, true},  // no wrap to 0
      {true, u"0123456789abcdef0123456789ABCDEF", u"1", IDS_KEY_CHARACTERS, true, false},
  };
  for (const Case& c : cases) {
    ScanVerdict v = CheckScanConnect(c.selected, c.key, c.sleep);
    EXPECT_EQ(v.message, c.message);
    EXPECT_EQ(v.focusKey, c.focusKey);
    EXPECT_EQ(v.focusSleep, c.focusSleep);
  }
}

// The prompt needs both a nonzero first argument and a kind of 1 or 3, the kinds that the plans
// above use for UART and USB. The loop runs over the other kinds too, including 0 and 8.
TEST(ConnectRules, PasswordPromptOnlyOnUartAndUsb) {
  for (int32_t kind = 0; kind <= 8; ++kind) {
    EXPECT_EQ(NeedsPasswordPrompt(1, kind), kind == 1 || kind == 3) << kind;
    EXPECT_FALSE(NeedsPasswordPrompt(0, kind));
  }
}

TEST(ConnectRules, AdbMarker) {
  // Only "iV" falls within the limit, so the marker is incomplete in the bytes that are read.
  std::string late(kAdbMarkerReadLimit - 2, 'x');
  late += "iVEK";  // straddles the read limit: not among the bytes read
  // Four bytes less than the limit lets the marker end exactly on the last byte read, which still
  // counts.
  std::string inside(kAdbMarkerReadLimit - 4, 'x');
  inside += "iVEK";
  struct Case {
    std::string bytes;
    bool found;
  } cases[] = {
      {"iVEK", true}, {"ok iVEK\r\n", true}, {"iVE", false}, {"ivek", false},
      {"", false},    {late, false},         {inside, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AdbMarkerFound(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.found)
        << c.bytes.size();
  }
}

// With /s, cmd.exe removes the first and last quote after /c and keeps the rest as it is. The
// doubled quotes therefore leave the path of the batch file quoted, which it needs because of the
// space in "Program Files".
TEST(AdbRunner, CommandLinesQuoteFullPaths) {
  const std::u16string sys = u"C:\\windows\\system32\\";
  const std::u16string prog = u"C:\\Program Files\\K\u00f6nsol \u4e2d\\";
  ProcessLaunch b = AdbBatchLaunch(sys, prog);
  EXPECT_EQ(b.application, u"C:\\windows\\system32\\cmd.exe");
  EXPECT_EQ(b.commandLine,
            u"\"C:\\windows\\system32\\cmd.exe\" /d /s /c \"\"C:\\Program Files\\K\u00f6nsol \u4e2d\\adb.bat\"\"");
  EXPECT_EQ(b.currentFolder, prog);

  ProcessLaunch a = AdbLaunch(prog, kAdbForwardArguments);
  EXPECT_EQ(a.application, prog + u"adb.exe");
  EXPECT_EQ(a.commandLine, u"\"" + prog + u"adb.exe\" forward tcp:7555 tcp:8028");
  EXPECT_EQ(AdbLaunch(prog, kAdbKillArguments).commandLine, u"\"" + prog + u"adb.exe\" kill-server");

  // An empty application is the sign that no command line was built. A quote would end the quoted
  // path early, cmd.exe expands percent signs even inside quotes, and a folder without its last
  // backslash would run into the file name. AdbLaunch applies the same rule although it does not
  // go through cmd.exe.
  for (const std::u16string& bad : {std::u16string(u"C:\\a\"b\\"), std::u16string(u"C:\\%PATH%\\"),
                                    std::u16string(u"C:\\a\nb\\"), std::u16string(u"C:\\no-slash"), std::u16string()}) {
    EXPECT_TRUE(AdbBatchLaunch(sys, bad).application.empty());
    EXPECT_TRUE(AdbLaunch(bad, kAdbKillArguments).application.empty());
  }
}

// The bridge's steps against a scripted system.
class FakeSystem : public BridgeSystem {
 public:
  // The whole file system of the fake: a path exists if it is in this list. Contents are not
  // stored, and reads return markerText.
  std::vector<std::u16string> files;
  bool removable = true;
  int markerAfterLooks = -1;  // the batch writes the marker after this many looks; -1 never
  std::string markerText = "iVEK";
  int openSucceedsAt = -1;  // 1-based try; -1 never
  std::vector<std::u16string> started;
  std::vector<bool> shown;
  // Sleeping only adds up here, so the long retry loops run at once and their total wait can be
  // compared.
  uint32_t slept = 0;
  int looks = 0, opens = 0;

  bool Has(const std::u16string& p) const { return std::find(files.begin(), files.end(), p) != files.end(); }
  bool FileExists(const std::u16string& p) override { return Has(p); }
  // A file that is not there counts as removed. Failure is reported only for a file that exists
  // and cannot be deleted.
  bool RemoveFile(const std::u16string& p) override {
    if (!Has(p)) return true;
    if (!removable) return false;
    files.erase(std::find(files.begin(), files.end(), p));
    return true;
  }
  // Records the launch and reports success without running anything. The marker that the batch
  // would write is produced by ReadStart instead.
  bool Start(const ProcessLaunch& l, bool s) override {
    started.push_back(l.commandLine);
    shown.push_back(s);
    return true;
  }
  void Sleep(uint32_t ms) override { slept += ms; }
  bool ReadStart(const std::u16string& p, size_t limit, std::string& bytes) override {
    ++looks;
    // The look is counted before this test, so with markerAfterLooks at 9 the file appears on the
    // tenth look, and with 0 on the first.
    if (markerAfterLooks >= 0 && looks > markerAfterLooks) files.push_back(p);
    if (!Has(p)) return false;
    bytes = markerText.substr(0, limit);
    return true;
  }
  int32_t OpenLink(int32_t port, int32_t baud) override {
    EXPECT_EQ(port, 7555);
    EXPECT_EQ(baud, 115200);
    // Opens are counted from 1 before the comparison, so openSucceedsAt = 1 means the first try.
    // All other tries return a negative code.
    return ++opens == openSucceedsAt ? 0 : -995;
  }
};

const std::u16string kSys = u"C:\\windows\\system32\\";
const std::u16string kProg = u"C:\\K folder\\";

// The batch file must exist and an old marker must be gone before anything is started. Then the
// marker is looked for at most ten times: appearing on the tenth look is in time, and one that
// needs an eleventh is too late. A file with the wrong text is read again until the looks run out.
TEST(AdbRunner, StartBridge) {
  struct Case {
    const char* name;
    bool batch, stale, removable;
    int markerAfter;
    std::string text;
    int32_t result;
    int looks;
  } cases[] = {
      {"answers at once", true, false, true, 0, "iVEK", 0, 1},
      {"answers late", true, false, true, 9, "iVEK", 0, 10},
      {"never answers", true, false, true, -1, "iVEK", kBridgeNoAnswer, 10},
      {"too late", true, false, true, 10, "iVEK", kBridgeNoAnswer, 10},
      {"wrong text", true, false, true, 0, "nope", kBridgeNoAnswer, 10},
      {"no batch file", false, false, true, 0, "iVEK", kBridgeNoAnswer, 0},
      // a leftover marker must not pass before the batch has run
      {"stale marker removed", true, true, true, -1, "iVEK", kBridgeNoAnswer, 10},
      {"stale marker kept", true, true, false, 0, "iVEK", kBridgeNoAnswer, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem s;
    if (c.batch) s.files.push_back(kProg + u"adb.bat");
    if (c.stale) s.files.push_back(kProg + u"temp.txt");
    s.removable = c.removable;
    s.markerAfterLooks = c.markerAfter;
    s.markerText = c.text;
    EXPECT_EQ(StartAdbBridge(s, kSys, kProg), c.result);
    EXPECT_EQ(s.looks, c.looks);
    // Each look costs one second, including the one that succeeds. When the bridge gives up before
    // starting the batch, no time is spent.
    EXPECT_EQ(s.slept, 1000u * c.looks);
    // The batch is started once at most, and not at all if the batch file is missing or the old
    // marker cannot be removed.
    EXPECT_EQ(s.started.size(), c.batch && c.removable ? 1u : 0u);
  }
}

// The forward command is started once, then the link is tried up to 51 times at 100 ms each, so
// giving up takes 5100 ms. Without adb.exe there is no try at all. Both failures return
// kBridgeNoLink, not the code from the last OpenLink.
TEST(AdbRunner, OpenLinkAndStopServer) {
  struct Case {
    bool adb;
    int succeedsAt;
    int32_t result;
    int opens;
  } cases[] = {
      {true, 1, 0, 1},
      {true, 51, 0, 51},
      {true, 52, kBridgeNoLink, 51},
      {true, -1, kBridgeNoLink, 51},
      {false, 1, kBridgeNoLink, 0},
  };
  for (const Case& c : cases) {
    FakeSystem s;
    if (c.adb) s.files.push_back(kProg + u"adb.exe");
    s.openSucceedsAt = c.succeedsAt;
    EXPECT_EQ(OpenAdbLink(s, kProg), c.result);
    EXPECT_EQ(s.opens, c.opens);
    EXPECT_EQ(s.slept, 100u * c.opens);
    if (c.adb) {
      // This has to be checked before StopAdbServer, which may start a command of its own.
      ASSERT_EQ(s.started.size(), 1u);
      EXPECT_EQ(s.started[0], u"\"C:\\K folder\\adb.exe\" forward tcp:7555 tcp:8028");
      EXPECT_FALSE(s.shown[0]);
    }
    // The result tells whether adb.exe was there to run, even if the link never opened.
    EXPECT_EQ(StopAdbServer(s, kProg), c.adb);
  }
}

}  // namespace
}  // namespace konsol
