// Configuration reads and writes end to end under Wine: the library's real transports on
// loopback TCP (kind 4), UDP (kind 5) and a COM port on a socat pty pair (kind 1), the
// simulated legacy unit on the other end, a recording host callback.
#include <gtest/gtest.h>
#include <windows.h>
#include <winsock2.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "legacy/qlp_protocol/builders.h"
#include "legacy/qlp_protocol/engine.h"
#include "legacy/qlp_protocol/param_write.h"
#include "legacy/qlp_protocol/reply_decoder.h"
#include "legacy/qlp_protocol/win/link_transports.h"
#include "qlp_replies/portable/link_harness.h"
#include "support/paths.h"
#include "support/free_port.h"
#include "tests/sim/legacy_unit_config.h"
#include "tests/sim/win/legacy_link.h"

using namespace qlp;
using kn_test::Recorder;

namespace {

// The global object runs WSAStartup during static initialisation, before any test opens a socket.
struct Winsock {
  Winsock() {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
  }
} g_winsock;

int FreshPort() { return kn_test::FreeLoopbackPort(); }

constexpr int kCom = 35;  // the harness's pty pair

// Fills an image from the seed alone, so a test can build the expected contents again. Fields with
// an id below 4 stay zero. The counter moves on by one per filled field, which makes neighbouring
// fields differ, and the same field differ between nearby seeds.
ConfigImage Image(int seed) {
  ConfigImage im;
  std::memset(im.bytes, 0, sizeof im.bytes);
  int n = seed;
  for (const ImageField& f : kConfigImageFields) {
    if (f.id < 4) continue;
    ++n;
    if (IsTextKind(f.kind)) {
      char16_t text[kMaxFieldChars];
      // Hex fields get 32 digits. Other texts get 1 to FieldChars characters and so are never
      // empty: with n = 5 and room for 4, the length is 1 + 5 % 4 = 2 and the text is "fg".
      size_t len = f.kind == FieldKind::kHex ? 32 : 1 + size_t(n) % FieldChars(f);
      for (size_t i = 0; i < len; ++i)
        text[i] = char16_t(f.kind == FieldKind::kHex ? "0123456789abcdef"[(n + i) % 16] : 'a' + (n + i) % 26);
      WriteFieldText(im.bytes, f, text, len);
    } else {
      // The value wraps to a byte: n = 2 and width 2 give 7, 8.
      for (size_t i = 0; i < f.width; ++i) im.bytes[f.offset + i] = uint8_t(n * 3 + i + 1);
    }
  }
  return im;
}

// Looks at the same fields that Image fills, so a difference in a field with an id below 4 does
// not make two images unequal.
bool SameWrittenFields(const ConfigImage& a, const ConfigImage& b) {
  for (const ImageField& f : kConfigImageFields) {
    if (f.id < 4) continue;
    if (IsTextKind(f.kind) ? !FieldTextsEqual(a.bytes, b.bytes, f) : !FieldBytesEqual(a.bytes, b.bytes, f))
      return false;
  }
  return true;
}

// The unit and the library on a real link of one kind.
struct Rig {
  // Each early return leaves ready false, which the test asserts before it uses the rig. The
  // serial peer is opened before the transport, while the TCP and UDP peers come after Start
  // because they need the server's port.
  explicit Rig(int32_t kind) {
    Recorder().Clear();
    UseSystemCodePage();
    CommandHooks hooks;
    hooks.writeParameters = &WriteParameterImages;
    SetCommandHooks(hooks);
    config = std::make_unique<kn_sim::LegacyConfigUnit>(unit);
    int port = kind == LKIND_UART ? kCom : FreshPort();
    if (kind == LKIND_UART) {
      const char* dir = std::getenv("KN_SERIAL_DIR");
      if (!dir) return;
      peer = kn_sim::LegacyLink::Serial(&unit, kn_test::WinPath(std::string(dir) + "/unit" + std::to_string(kCom)));
    }
    int32_t error = 0;
    transport = OpenLinkTransport(kind, port, 115200, &error);
    // A port found free can be taken before it is opened, so up to 20 fresh ones are tried. The
    // assignment inside the call keeps port equal to the one that was opened, which the
    // configuration and the peer use below. A serial port is fixed and is not retried.
    for (int i = 0; !transport && kind != LKIND_UART && i < 20; ++i)
      transport = OpenLinkTransport(kind, port = FreshPort(), 115200, &error);
    if (!transport) return;
    LinkConfig c;
    c.kind = kind;
    c.port = port;
    c.baud = 115200;
    c.callback = &kn_test::LinkRecorder::Callback;
    c.decoder = &DispatchReply;
    c.timeScale = 0.05;
    engine = std::make_unique<LinkEngine>(*lib, *transport, c);
    ResetReplyState(*engine);
    if (!engine->Start()) return;
    if (kind == LKIND_TCP_SERVER) {
      peer = kn_sim::LegacyLink::TcpClient(&unit, port);
      // Waits up to about three seconds for the engine to see the client, so that the first
      // command has a connection to go out on.
      for (int i = 0; i < 300 && !engine->ClientConnected(); ++i) Sleep(10);
    } else if (kind == LKIND_UDP_SERVER) {
      peer = kn_sim::LegacyLink::Udp(&unit, port);
      unit.SendFrame('(', {});  // the server answers whoever sent the last good frame
      // The packet event shows that the server has received the frame and so has an address to
      // send commands to.
      if (Recorder().WaitFor(LEVT_UNIT_PACKET).event != LEVT_UNIT_PACKET) return;
    }
    ready = peer != nullptr;
  }
  // The engine is stopped while the peer, the transport and the unit still exist. The hooks are
  // set outside this object, so they are cleared for the next rig.
  ~Rig() {
    if (engine) engine->Stop();
    SetCommandHooks(CommandHooks{});
  }
  int32_t Command(int32_t command, void* argument = nullptr) { return DispatchCommand(*engine, command, argument); }

  // Members are destroyed in reverse order: the engine goes before the transport and library it
  // was built on, and the peer before the unit it was given. Keep this order when adding members.
  kn_sim::LegacyUnit unit;
  std::unique_ptr<kn_sim::LegacyConfigUnit> config;
  std::unique_ptr<kn_sim::LegacyLink> peer;
  std::unique_ptr<LinkLibrary> lib = std::make_unique<LinkLibrary>();
  std::unique_ptr<LinkTransport> transport;
  std::unique_ptr<LinkEngine> engine;
  bool ready = false;
};

class ConfigE2e : public ::testing::TestWithParam<int32_t> {};

}  // namespace

TEST_P(ConfigE2e, ReadsWritesApplyAndWaypoints) {
  Rig rig(GetParam());
  ASSERT_TRUE(rig.ready);
  const ConfigImage first = Image(1), second = Image(2), defaults = Image(3);
  rig.config->SetImage(first);
  rig.config->SetDefaults(defaults);

  // Command 2: the identity read.
  ASSERT_EQ(rig.Command(2), 0);
  kn_test::Recorded r = Recorder().WaitFor(LEVT_IDENTITY_READ);
  ASSERT_EQ(r.data.size(), kUnitReadoutSize);
  // The readout holds these bytes at the same offset as the image, so both sides use one offset.
  EXPECT_EQ(std::memcmp(r.data.data() + 676, first.bytes + 676, 2), 0);
  EXPECT_EQ(kn_test::ReadoutWide(r.data, 2336, 16), u"1234567");

  // Command 36 with text reports coming in between: one event 43.
  ASSERT_EQ(rig.Command(36), 0);
  std::vector<uint8_t> report(40, 0);
  report[0] = 0x0A;
  report[22] = 2;
  report[24] = 'h', report[25] = 'i';
  rig.unit.SendFrame('1', report);
  r = Recorder().WaitFor(LEVT_ALL_GROUPS_READ);
  EXPECT_EQ(std::memcmp(r.data.data() + 1818, first.bytes + 1818, 202), 0);
  EXPECT_GE(Recorder().WaitCount(LEVT_POSITION_TEXT, 1), 1);
  EXPECT_EQ(Recorder().Count(LEVT_ALL_GROUPS_READ), 1);

  // Command 5: one event 14, and the unit holds the new image.
  ConfigWriteRecord write{&first, &second};
  ASSERT_EQ(rig.Command(5, &write), 0);
  Recorder().WaitFor(LEVT_CONFIG_WRITTEN);
  EXPECT_TRUE(SameWrittenFields(rig.config->Image(), second));
  // Reads back over the link as well, which also gives a second event 14 time to show before the
  // count below.
  ASSERT_EQ(rig.Command(2), 0);
  r = Recorder().WaitFor(LEVT_IDENTITY_READ);
  EXPECT_EQ(std::memcmp(r.data.data() + 1622, second.bytes + 1622, 130), 0);
  EXPECT_EQ(Recorder().Count(LEVT_CONFIG_WRITTEN), 1);

  // A write refused in the middle: its status, no event 14; written again, it goes through.
  ConfigWriteRecord back{&second, &first};
  rig.config->RefuseWriteFrame(2, 0x49);
  ASSERT_EQ(rig.Command(5, &back), 0);
  EXPECT_EQ(Recorder().WaitFor(LEVT_STATUS).status, LST_NAK_REFUSED);
  // The status can arrive while frames of the write are still outstanding. Waiting up to about
  // five seconds for zero keeps the next write from overlapping this one.
  for (int i = 0; i < 500 && rig.engine->Markers().writesInFlight != 0; ++i) Sleep(10);
  EXPECT_EQ(rig.engine->Markers().writesInFlight, 0);
  EXPECT_EQ(Recorder().Count(LEVT_CONFIG_WRITTEN), 1);
  // Frames accepted before the refusal can have changed the unit, so it is put back to the image
  // that the record names as the old one.
  rig.config->SetImage(second);
  ASSERT_EQ(rig.Command(5, &back), 0);
  Recorder().WaitFor(LEVT_CONFIG_WRITTEN);
  EXPECT_TRUE(SameWrittenFields(rig.config->Image(), first));

  // Apply: the unit resets, one event 34 with the fresh readout.
  ConfigWriteRecord apply{nullptr, nullptr};
  ASSERT_EQ(rig.Command(5, &apply), 0);
  r = Recorder().WaitFor(LEVT_DEFAULTS_APPLIED);
  EXPECT_EQ(std::memcmp(r.data.data() + 678, defaults.bytes + 678, 2), 0);
  // Another round trip gives a repeated event 34 time to arrive before it is counted.
  ASSERT_EQ(rig.Command(2), 0);
  Recorder().WaitFor(LEVT_IDENTITY_READ);
  EXPECT_EQ(Recorder().Count(LEVT_DEFAULTS_APPLIED), 1);

  // A way-point read.
  std::vector<kn_sim::WaypointRuleBytes> points(2);
  for (size_t i = 0; i < points.size(); ++i) {
    points[i].fill(0);
    points[i][0] = uint8_t(0x30 + i);
  }
  rig.config->SetWaypoints(points);
  ASSERT_EQ(rig.Command(14), 0);
  r = Recorder().WaitFor(LEVT_WAYPOINTS_READ);
  // Four bytes come before the points and each point takes 68, so two points make 140 bytes and
  // the second begins at 72.
  ASSERT_EQ(r.data.size(), 4u + 2 * 68);
  EXPECT_EQ(r.data[4], 0x30);
  EXPECT_EQ(r.data[4 + 68], 0x31);
}

// The number of the kind ends the test name, so the TCP run is listed as kind4.
INSTANTIATE_TEST_SUITE_P(Kinds, ConfigE2e, ::testing::Values(LKIND_TCP_SERVER, LKIND_UDP_SERVER, LKIND_UART),
                         [](const ::testing::TestParamInfo<int32_t>& i) { return "kind" + std::to_string(i.param); });
