/*
 * Tests the Bluetooth logic against a simulated stack, without a radio. The first tests cover pure
 * helpers for records, port names, the handshake and the passkey. The rest fill a SimStack with
 * radios and devices, put a BluelinkCore on it and compare two things: the events it emits,
 * collected by a Recorder or a lambda, and the stack's log of calls. Prompts and events can be
 * noted in that same log, so their order relative to the stack calls is checked too.
 */
#include "plugins/bl/bluelink_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "sim_radio.h"

using kn_test::SimDevice;
using kn_test::SimStack;

namespace {

struct Event {
  int event;
  std::u16string name;
  uint64_t address;
  bool operator==(const Event&) const = default;
};

// The function returned by Emit holds a pointer to this object, so the recorder must outlive the
// scan that uses it.
struct Recorder {
  std::vector<Event> events;
  kn::BtEmit Emit() {
    // Events without a device pass a null record, stored as an empty name and address 0. The name
    // is copied, so the record need not live beyond the call.
    return [this](int e, const kn::BluetoothDeviceRecord* r) {
      events.push_back({e, r ? std::u16string(r->name) : u"", r ? kn::RecordAddress(*r) : 0});
    };
  }
};

// Writes into the stack's log, which places both prompt calls among the stack calls.
class NotingPrompt : public kn::PairPrompt {
 public:
  explicit NotingPrompt(SimStack& s) : sim(s) {}
  void Begin() override { sim.Note("prompt begin"); }
  void Confirm() override { sim.Note("prompt confirm"); }
  SimStack& sim;
};

// Sixty characters are cut to 41 plus a terminator. Those 42 two-byte characters fill 84 bytes,
// which is where the address starts.
TEST(BluetoothRecord, NameCutAndAddressBytes) {
  const std::u16string sixty(60, u'n');
  const kn::BluetoothDeviceRecord r = kn::MakeDeviceRecord(sixty, 0xFFFF665544332211ull);
  EXPECT_EQ(std::u16string(r.name), std::u16string(41, u'n'));
  const auto* b = reinterpret_cast<const uint8_t*>(&r);
  // Stored lowest byte first, with the top 16 bits (0xFFFF in the input) cleared.
  const uint8_t want[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 0};
  EXPECT_EQ(std::memcmp(b + 84, want, 8), 0);
  const uint8_t six[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  EXPECT_EQ(kn::BtAddress(six), 0x665544332211ull);
  EXPECT_EQ(kn::BtAddress(nullptr), 0u);
}

TEST(BluetoothPorts, SerialCommEntries) {
  // The name prefix is case-sensitive and needs no number after it. The port is read up to the
  // first non-digit, so COM7x gives 7, and 0 and 256 fall outside the range.
  const struct {
    const char16_t* name;
    const char16_t* data;
    int port;
  } cases[] = {
      {u"\\Device\\BthModem0", u"COM5", 5},    {u"\\Device\\BthModem12", u"COM123", 123},
      {u"\\Device\\Serial0", u"COM1", -1},     {u"\\Device\\BthModem1", u"COM", -1},
      {u"\\Device\\BthModem1", u"COMx", -1},   {u"\\Device\\BthModem1", u"COM0", -1},
      {u"\\Device\\BthModem1", u"COM256", -1}, {u"\\Device\\BthModem1", u"COM7x", 7},
      {u"\\device\\bthmodem1", u"COM8", -1},   {u"\\Device\\BthModem", u"COM9", 9},
  };
  for (const auto& c : cases) EXPECT_EQ(kn::BluetoothComPort(c.name, c.data), c.port);
}

TEST(BluetoothPorts, HandshakeMustBeWhole) {
  auto has = [](const std::string& s) {
    return kn::ContainsHandshake(reinterpret_cast<const uint8_t*>(s.data()), int(s.size()));
  };
  EXPECT_TRUE(has(kn::kBtHandshake));
  EXPECT_TRUE(has(std::string("\r\nnoise") + kn::kBtHandshake + "OK"));
  // The first nine characters alone are not accepted.
  EXPECT_FALSE(has(std::string(kn::kBtHandshake, 9)));
  EXPECT_FALSE(has("AT+BTCON\r"));
  EXPECT_FALSE(has(""));
  EXPECT_FALSE(kn::ContainsHandshake(nullptr, 10));
}

// A setting counts if it is made of digits and is at most 16 long. A letter, a leading space or a
// 17th digit brings back the default.
TEST(BluetoothPasskey, SettingOrDefault) {
  EXPECT_EQ(kn::PasskeyOrDefault(u""), u"5173");
  EXPECT_EQ(kn::PasskeyOrDefault(u"8642"), u"8642");
  EXPECT_EQ(kn::PasskeyOrDefault(u"123456"), u"123456");
  EXPECT_EQ(kn::PasskeyOrDefault(u"12a4"), u"5173");
  EXPECT_EQ(kn::PasskeyOrDefault(u" 1234"), u"5173");
  EXPECT_EQ(kn::PasskeyOrDefault(std::u16string(17, u'1')), u"5173");
}

TEST(BluetoothRadio, FirstUsableIsKeptOthersClosed) {
  SimStack sim;
  // The flags are readable information, discovery and incoming connections. 11, 12 and 14 each
  // fail one of them; 13 and 15 pass, and 13 comes first.
  sim.radios = {{11, false}, {12, true, false}, {13}, {14, true, true, false}, {15}};
  kn::BluelinkCore core(sim);
  EXPECT_EQ(core.Radio(), 13u);
  EXPECT_EQ(core.Radio(), 13u);
  // A single "radios" entry shows that the second call used the kept handle. 15 is closed although
  // usable, as one radio is enough.
  EXPECT_EQ(sim.Log(), (std::vector<std::string>{"radios", "close 11", "close 12", "close 14", "close 15"}));
  core.CloseRadio();
  EXPECT_EQ(sim.Log().back(), "close 13");

  SimStack none;
  kn::BluelinkCore empty(none);
  EXPECT_EQ(empty.Radio(), 0u);
  EXPECT_EQ(empty.Authenticate(1, u"5173"), kn::kBlAuthNoRadio);
  Recorder rec;
  empty.Scan(1, rec.Emit());
  // Without a radio a scan ends with this event alone; no scan-done event follows.
  EXPECT_EQ(rec.events, (std::vector<Event>{{kn::BlNoRadio, u"", 0}}));
}

// Four devices for the scan tests: one named at once, one named on its second read, one that stays
// nameless, and one that is not remembered and turns up in an inquiry only.
void Nearby(SimStack& sim) {
  sim.radios = {{7}};
  SimDevice unit{0x0000A1B2C3D4E5F6ull, u"VEK530 unit"};
  SimDevice late{0x000011223344556Full, u"late name"};
  late.nameAfterReads = 2;
  SimDevice nameless{0x0000010203040506ull, u"never"};
  nameless.nameAfterReads = -1;
  SimDevice stranger{0x0000665544332211ull, u"stranger"};
  stranger.remembered = false;
  sim.devices = {unit, late, nameless, stranger};
}

TEST(BluetoothScan, RememberedModeSearchesWithoutInquiry) {
  SimStack sim;
  Nearby(sim);
  kn::BluelinkCore core(sim);
  Recorder rec;
  core.Scan(0, rec.Emit());
  EXPECT_EQ(rec.events, (std::vector<Event>{{kn::BlDeviceFound, u"VEK530 unit", 0xA1B2C3D4E5F6ull},
                                            {kn::BlDeviceFound, u"late name", 0x11223344556Full},
                                            {kn::BlScanDone, u"", 0}}));
  const auto log = sim.Log();
  // Entry 0 is the radio search, so the device search is entry 1.
  EXPECT_EQ(log[1], "search radio 7 auth 0 remembered 1 unknown 0 connected 0 inquiry 0 x10");
  // The late name took two reads; the nameless device three before it was dropped.
  EXPECT_EQ(std::count(log.begin(), log.end(), "info 11223344556F"), 2);
  EXPECT_EQ(std::count(log.begin(), log.end(), "info 010203040506"), 3);
  // Its name came with the search, so no extra read was needed.
  EXPECT_EQ(std::count(log.begin(), log.end(), "info A1B2C3D4E5F6"), 0);
}

TEST(BluetoothScan, InquiryModeFindsUnknownDevices) {
  SimStack sim;
  Nearby(sim);
  kn::BluelinkCore core(sim);
  Recorder rec;
  core.Scan(1, rec.Emit());
  ASSERT_EQ(rec.events.size(), 4u);
  // The nameless device was dropped, so the stranger follows the two named ones directly.
  EXPECT_EQ(rec.events[2], (Event{kn::BlDeviceFound, u"stranger", 0x665544332211ull}));
  EXPECT_EQ(rec.events[3].event, kn::BlScanDone);
  EXPECT_EQ(sim.Log()[1], "search radio 7 auth 1 remembered 1 unknown 1 connected 1 inquiry 1 x10");

  // A usable radio with nothing in range still reports the end of the scan.
  SimStack quiet;
  quiet.radios = {{3}};
  kn::BluelinkCore c2(quiet);
  Recorder none;
  c2.Scan(1, none.Emit());
  EXPECT_EQ(none.events, (std::vector<Event>{{kn::BlScanDone, u"", 0}}));
}

struct PairCase {
  const char* name;
  bool known, authenticated;
  uint32_t authResult, serviceResult;
  int event;
  std::vector<std::string> calls;  // stack calls, prompt hand-overs and events, after the radio search
};

// Each row stops one stage later than the one before: no device information, failed
// authentication, failed service, paired. The service is switched off before it is switched on,
// and the prompt is confirmed only after the paired event.
TEST(BluetoothPair, EventsAndCallsInOrder) {
  const uint64_t a = 0xA1B2C3D4E5F6ull;
  const std::string h = "A1B2C3D4E5F6";
  const PairCase cases[] = {
      {"unknown device", false, false, 0, 0, kn::BlPairNoDeviceInfo, {"info " + h, "event 8"}},
      {"authentication fails",
       true,
       false,
       1244,
       0,
       kn::BlPairAuthFailed,
       {"info " + h, "prompt begin", "auth " + h, "event 9"}},
      {"service fails",
       true,
       false,
       0,
       87,
       kn::BlPairServiceFailed,
       {"info " + h, "prompt begin", "auth " + h, "service off " + h, "service on " + h, "event 10"}},
      {"paired",
       true,
       false,
       0,
       0,
       kn::BlPaired,
       {"info " + h, "prompt begin", "auth " + h, "service off " + h, "service on " + h, "event 11", "prompt confirm"}},
      {"already authenticated",
       true,
       true,
       1244,
       0,
       kn::BlPaired,
       {"info " + h, "prompt begin", "service off " + h, "service on " + h, "event 11", "prompt confirm"}},
  };
  for (const PairCase& c : cases) {
    SimStack sim;
    sim.radios = {{5}};
    if (c.known) {
      // An authResult of 1244 in the already authenticated row would fail the pairing if
      // authentication were tried, so success proves it was skipped.
      SimDevice d{a, u"unit"};
      d.authenticated = c.authenticated;
      d.authResult = c.authResult;
      d.serviceResult = c.serviceResult;
      sim.devices = {d};
    }
    kn::BluelinkCore core(sim);
    NotingPrompt prompt(sim);
    std::vector<int> events;
    // Pairing events carry no device record.
    core.Pair(a, u"5173", prompt, [&](int e, const kn::BluetoothDeviceRecord* r) {
      EXPECT_EQ(r, nullptr);
      events.push_back(e);
      // Noted in the stack's log as well, so the comparison below covers the event's place among
      // the calls.
      sim.Note("event " + std::to_string(e));
    });
    EXPECT_EQ(events, std::vector<int>{c.event}) << c.name;
    auto log = sim.Log();
    log.erase(log.begin());  // the radio search
    EXPECT_EQ(log, c.calls) << c.name;
    // Checks nothing in the rows where authentication is not reached.
    for (const auto& k : sim.Passkeys()) EXPECT_EQ(k, u"5173");
  }
}

TEST(BluetoothAuthenticate, Results) {
  SimStack sim;
  sim.radios = {{5}};
  SimDevice ok{1, u"a"};
  SimDevice refused{2, u"b"};
  refused.authResult = 1244;
  SimDevice done{3, u"c"};
  done.authenticated = true;
  sim.devices = {ok, refused, done};
  kn::BluelinkCore core(sim);
  EXPECT_EQ(core.Authenticate(1, u"9999"), kn::kBlAuthOk);
  EXPECT_EQ(core.Authenticate(1, u"9999"), kn::kBlAuthOk);  // authenticated now: no second attempt
  EXPECT_EQ(core.Authenticate(2, u"9999"), kn::kBlAuthFailed);
  EXPECT_EQ(core.Authenticate(3, u"9999"), kn::kBlAuthOk);
  // Address 4 is not in the device list, so reading its information fails before a passkey is
  // used.
  EXPECT_EQ(core.Authenticate(4, u"9999"), kn::kBlAuthUnknownDevice);
  const auto log = sim.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "auth 000000000001"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "auth 000000000003"), 0);
  // Two attempts in all: one for device 1, whose second call found it authenticated, and the
  // refused one for device 2.
  EXPECT_EQ(sim.Passkeys(), (std::vector<std::u16string>{u"9999", u"9999"}));
}

TEST(BluetoothRemove, SystemResultAndStopDisablesService) {
  SimStack sim;
  sim.radios = {{5}};
  SimDevice d{0x42, u"unit"};
  SimDevice stuck{0x43, u"stuck"};
  stuck.removeResult = 5;
  sim.devices = {d, stuck};
  kn::BluelinkCore core(sim);
  EXPECT_EQ(core.RemoveDevice(0x42), 0u);
  // The first call removed the device, so the second gets the stack's not-found code.
  EXPECT_EQ(core.RemoveDevice(0x42), 1168u);
  EXPECT_EQ(core.RemoveDevice(0x43), 5u);
  sim.ClearLog();
  core.DisableSerialPortService(0x43);
  core.DisableSerialPortService(0);  // no address set: nothing
  // The radio search appears only now because removal works from the address alone and needs no
  // radio.
  EXPECT_EQ(sim.Log(), (std::vector<std::string>{"radios", "info 000000000043", "service off 000000000043"}));
}

}  // namespace
