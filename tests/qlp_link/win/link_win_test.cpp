// The legacy link's real transports under Wine: loopback TCP both ways, UDP with a stranger,
// and COM ports on socat pty pairs (see serial_harness.sh), each against the simulated unit.
#include <gtest/gtest.h>
#include <windows.h>
#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "common/win/serial_comm_win.h"
#include "legacy/qlp_protocol/builders.h"
#include "legacy/qlp_protocol/engine.h"
#include "legacy/qlp_protocol/win/link_transports.h"
#include "qlp_link/portable/engine_fixture.h"
#include "support/paths.h"
#include "support/free_port.h"
#include "tests/sim/win/legacy_link.h"

using namespace qlp;
using kn_sim::Answer;
using kn_sim::LegacyLink;
using kn_sim::LegacyUnit;
using qlp_test::Recorder;
using qlp_test::WaitUntil;
using Clock = std::chrono::steady_clock;

namespace {

// A global object, so its constructor runs before main and Winsock is ready before the first test
// opens a socket.
struct Winsock {
  Winsock() {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
  }
} g_winsock;

int FreshPort() { return kn_test::FreeLoopbackPort(); }

// A link opened the way the open export does it, on a short time scale.
struct Link {
  // Opens the transport and starts the engine on it. If opening fails, `error` holds the reason,
  // `engine` stays null and `started` stays false, so a test must check one of them before it uses
  // the engine.
  Link(int32_t kind, int32_t port, int32_t baud = 115200, double scale = 0.02) {
    // The Recorder is shared by all links in the process. Clearing it here also wipes the events
    // of a link that is still open, so a test has to check those before it makes a second Link.
    Recorder::Get().Clear();
    transport = OpenLinkTransport(kind, port, baud, &error);
    if (!transport) return;
    LinkConfig c;
    c.kind = kind;
    c.port = port;
    c.baud = baud;
    c.callback = &Recorder::Callback;
    c.timeScale = scale;
    engine = std::make_unique<LinkEngine>(*lib, *transport, c);
    started = engine->Start();
  }
  ~Link() {
    if (engine) engine->Stop();
  }
  int32_t Command(int32_t command, const void* argument = nullptr) {
    return DispatchCommand(*engine, command, const_cast<void*>(argument));
  }
  // The order of these members matters: they are destroyed in reverse, so the engine goes before
  // the transport and the library it refers to.
  std::unique_ptr<LinkLibrary> lib = std::make_unique<LinkLibrary>();
  std::unique_ptr<LinkTransport> transport;
  std::unique_ptr<LinkEngine> engine;
  int32_t error = 0;
  bool started = false;
};

// The addresses of the peer events in the order they came; an empty one stands for a start or a
// lost client.
std::vector<std::u16string> Peers() {
  std::vector<std::u16string> out;
  for (const auto& e : Recorder::Get().Events())
    if (e.event == LEVT_LINK_PEER) out.push_back(e.address);
  return out;
}

Answer Silent() {
  Answer a;
  a.kind = Answer::Silent;
  return a;
}

const uint8_t kZero = 0;

}  // namespace

TEST(LegacyLinkWin, TcpClientKind7) {
  const int port = FreshPort();
  {
    // Nothing listens on the port yet, so the connect must fail. The block ends this link before
    // the server takes the same port.
    Link none(LKIND_TCP_CLIENT, port);
    EXPECT_EQ(none.error, LERR_NOT_OPEN);
  }
  LegacyUnit unit;
  auto peer = LegacyLink::TcpServer(&unit, port);
  ASSERT_TRUE(peer);
  Link link(LKIND_TCP_CLIENT, port);
  ASSERT_TRUE(link.started);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(link.Command(8, &kZero), 0);
  ASSERT_TRUE(WaitUntil([&] { return unit.Count('4') == 5 && link.engine->QueuedCount() == 0; }, 5000));
  EXPECT_EQ(Peers(), std::vector<std::u16string>{u""});
  EXPECT_EQ(Recorder::Get().Statuses(), std::vector<int32_t>{});
}

TEST(LegacyLinkWin, TcpServerKind4ClientsComeAndGo) {
  const int port = FreshPort();
  Link link(LKIND_TCP_SERVER, port, 0, 0.05);
  ASSERT_TRUE(link.started);
  LegacyUnit unit;
  auto client = LegacyLink::TcpClient(&unit, port);
  ASSERT_TRUE(client);
  ASSERT_TRUE(WaitUntil([&] { return link.engine->ClientConnected(); }, 3000));
  ASSERT_EQ(link.Command(8, &kZero), 0);
  ASSERT_TRUE(WaitUntil([&] { return unit.Count('4') == 1 && link.engine->QueuedCount() == 0; }, 3000));
  client.reset();  // lost: event 2 empty, then the next client's address
  // The loss has to be seen before the next client connects. Otherwise the next wait for
  // ClientConnected could be satisfied by the old client.
  ASSERT_TRUE(WaitUntil([&] { return !link.engine->ClientConnected(); }, 3000));
  LegacyUnit next;
  auto second = LegacyLink::TcpClient(&next, port);
  ASSERT_TRUE(second);
  ASSERT_TRUE(WaitUntil([&] { return link.engine->ClientConnected(); }, 3000));
  EXPECT_EQ(Peers(), (std::vector<std::u16string>{u"", u"127.0.0.1", u"", u"127.0.0.1"}));
  ASSERT_EQ(link.Command(8, &kZero), 0);
  ASSERT_TRUE(WaitUntil([&] { return next.Count('4') == 1; }, 3000));
  // The first link still holds the port, so a second server on it is refused. This comes last
  // because making the Link clears the recorded events checked above.
  Link again(LKIND_TCP_SERVER, port);
  EXPECT_EQ(again.error, LERR_SOCKET);
}

// Follows one '4' frame over a lost client: written to the first unit, left unanswered, written
// again without success after the time-out, kept while the server listens again, and delivered to
// the second unit.
TEST(LegacyLinkWin, TcpServerRelistensAfterAFailedWrite) {
  const int port = FreshPort();
  Link link(LKIND_TCP_SERVER, port, 0, 0.02);  // re-listen after 100 ms, awaited 40 ms after
  ASSERT_TRUE(link.started);
  LegacyUnit unit;
  // Without an answer the frame stays pending, which is what leads to a second write after the
  // client has gone.
  unit.SetAnswer('4', Silent());
  auto client = LegacyLink::TcpClient(&unit, port);
  ASSERT_TRUE(WaitUntil([&] { return link.engine->ClientConnected(); }, 3000));
  ASSERT_EQ(link.Command(8, &kZero), 0);
  ASSERT_TRUE(WaitUntil([&] { return unit.Count('4') == 1; }, 3000));
  client.reset();  // the rewrite after the time-out finds no client
  const auto t0 = Clock::now();
  // The four peer events are the link's start, the first client's address, its loss and the start
  // of the new listener.
  ASSERT_TRUE(WaitUntil([&] { return Peers().size() >= 4; }, 5000));  // lost, then the new listener's start
  for (int i = 0; i < 10; ++i) ASSERT_EQ(link.Command(9, &kZero), 0);
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(4));
  LegacyUnit next;
  auto second = LegacyLink::TcpClient(&next, port, 5000);
  ASSERT_TRUE(second);
  // The kept '4' arrives once, together with all ten '5' frames queued while no client was there,
  // and none of this produced a status.
  ASSERT_TRUE(WaitUntil([&] { return next.Count('4') == 1 && next.Count('5') == 10; }, 5000));
  EXPECT_EQ(Recorder::Get().Statuses(), std::vector<int32_t>{});
}

TEST(LegacyLinkWin, UdpServerKind5FollowsOnlyGoodFrames) {
  const int port = FreshPort();
  Link link(LKIND_UDP_SERVER, port, 0, 0.02);
  ASSERT_TRUE(link.started);
  ASSERT_EQ(link.Command(8, &kZero), 0);  // no sender yet
  ASSERT_TRUE(WaitUntil([&] { return Recorder::Get().Statuses() == std::vector<int32_t>{LST_SEND_FAILED}; }, 3000));

  LegacyUnit unit;
  auto peer = LegacyLink::Udp(&unit, port);
  unit.SendFrame(0x88, {});
  ASSERT_TRUE(WaitUntil([&] { return Recorder::Get().Count(LEVT_HEARTBEAT) == 1; }, 3000));
  // The heartbeat was the first good frame, so its sender's address follows the empty one from the
  // start.
  EXPECT_EQ(Peers(), (std::vector<std::u16string>{u"", u"127.0.0.1"}));

  // A stranger's datagrams without a good frame take neither the address nor the link.
  LegacyUnit strangerUnit;
  auto stranger = LegacyLink::Udp(&strangerUnit, port);
  strangerUnit.SendRaw({'h', 'e', 'l', 'l', 'o'});
  strangerUnit.SendBadCrc(0x88, {});
  // Gives the link time to take in the stranger's datagrams. Without the pause the next command
  // could go out before them and the check would prove nothing.
  Sleep(200);
  ASSERT_EQ(link.Command(8, &kZero), 0);
  ASSERT_TRUE(WaitUntil([&] { return unit.Count('4') == 1 && link.engine->QueuedCount() == 0; }, 3000));
  // A link that followed every datagram would have sent the '4' here instead of to the unit.
  EXPECT_EQ(strangerUnit.Frames().size(), 0u);
  EXPECT_EQ(Peers().size(), 3u);  // every good datagram: the unit's ACK

  // A parameter read unanswered on UDP times out after its short time.
  unit.SetAnswer('2', Silent());
  ASSERT_EQ(link.Command(2), 0);
  // Only the last status is compared, so one caused by the stranger's bad frame does no harm. The
  // list is not empty, as it starts with LST_SEND_FAILED.
  ASSERT_TRUE(WaitUntil([&] { return Recorder::Get().Statuses().back() == LST_TIMEOUT; }, 3000));
}

// ---- Serial links on socat pairs ----------------------------------------------------------

namespace {

std::string SerialDir() {
  const char* d = std::getenv("KN_SERIAL_DIR");
  return d ? d : "";
}

// Opens the unit's end of a pair: number 31 is the path ending in /unit31, while the link under
// test opens COM31 at the other end.
std::unique_ptr<LegacyLink> UnitOn(LegacyUnit* unit, int com) {
  return LegacyLink::Serial(unit, kn_test::WinPath(SerialDir() + "/unit" + std::to_string(com)));
}

// Opens the key that lists the serial ports, or creates it if it is absent. It is volatile because
// Windows allows only volatile subkeys below a volatile key. The caller closes the handle.
HKEY SerialMap() {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, REG_OPTION_VOLATILE,
                  KEY_ALL_ACCESS, nullptr, &key, nullptr);
  return key;
}

// Replaces the whole list of serial ports with the given device names and port names; an empty
// argument just clears it.
void ListOnly(const std::vector<std::pair<std::wstring, std::wstring>>& values) {
  HKEY key = SerialMap();
  for (;;) {
    wchar_t name[512];
    // Set again on each pass, since RegEnumValueW overwrites it with the length of the name it
    // found.
    DWORD length = 512;
    // Index 0 is read each time because deleting a value moves the rest down; a rising index would
    // skip every other one.
    if (RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    RegDeleteValueW(key, name);
  }
  // The size is in bytes and includes the closing null: COM33 takes 6 * 2 = 12.
  for (const auto& v : values)
    RegSetValueExW(key, v.first.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.second.c_str()),
                   DWORD((v.second.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

}  // namespace

// Opens each serial kind against a unit that either echoes the handshake or sends other bytes. The
// coordinator kind opens without any handshake, so it succeeds even though its unit does not echo.
TEST(LegacyLinkWin, SerialKindsHandshakeAndRefuseOtherAnswers) {
  ASSERT_FALSE(SerialDir().empty());
  struct Case {
    int32_t kind;
    bool echo;
    int32_t error;
  } cases[] = {{LKIND_UART, true, 0},         {LKIND_USB, true, 0}, {LKIND_PACED_SERIAL, true, 0},
               {LKIND_COORDINATOR, false, 0}, {9, true, 0},         {LKIND_USB, false, LERR_PORT},
               {LKIND_UART, false, LERR_PORT}};
  for (const Case& t : cases) {
    kn_sim::LegacyUnitConfig config;
    config.echoHandshake = t.echo;
    config.coordinator = t.kind == LKIND_COORDINATOR;
    LegacyUnit unit(config);
    if (!t.echo) unit.SendRaw({'O', 'K', '\r', '\n'});  // other bytes than the handshake
    auto end = UnitOn(&unit, 31);
    ASSERT_TRUE(end);
    Link link(t.kind, 31, 115200, 0.01);
    EXPECT_EQ(link.error, t.error) << t.kind;
    // A refused open has still sent its handshake once; only the coordinator kind sends none.
    EXPECT_EQ(unit.Handshakes(), t.kind == LKIND_COORDINATOR ? 0 : 1) << t.kind;
    // The engine is null after a refused open, so no command may be issued.
    if (t.error) continue;
    ASSERT_EQ(link.Command(8, &kZero), 0);
    ASSERT_TRUE(WaitUntil([&] { return unit.Count('4') == 1 && link.engine->QueuedCount() == 0; }, 3000)) << t.kind;
  }
}

TEST(LegacyLinkWin, PacedSerialWritesOneByteAtATime) {
  LegacyUnit unit;
  auto end = UnitOn(&unit, 32);
  Link link(LKIND_PACED_SERIAL, 32, 115200, 0.01);
  ASSERT_TRUE(link.started);
  // Taken after opening, so the bytes of the opening handshake are not counted.
  const size_t before = end->Received();
  // 6 head bytes, 12 payload bytes and 2 CRC bytes make the 20; the start and end bytes bring the
  // frame to at least 22, and escaping can add more.
  const uint8_t payload[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // a 20-byte message
  const auto t0 = Clock::now();
  ASSERT_EQ(link.engine->SendFrame('4', payload, sizeof payload, 0x0034), 0);
  ASSERT_TRUE(WaitUntil([&] { return unit.Count('4') == 1; }, 3000));
  // At 115200 baud 22 bytes need only about 2 ms, so a span of 40 ms shows pauses between the
  // bytes.
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(40));
  EXPECT_GE(end->Received() - before, 22u);
}

TEST(LegacyLinkWin, UartKeepAlives) {
  LegacyUnit unit;
  auto end = UnitOn(&unit, 33);
  Link link(LKIND_UART, 33, 115200, 0.05);  // every 200 ms
  ASSERT_TRUE(link.started);
  Sleep(1100);
  const auto k = unit.KeepAlives();
  // Five periods of 200 ms fit into 1100 ms; the limits leave room of two on either side.
  EXPECT_GE(k.size(), 3u);
  EXPECT_LE(k.size(), 7u);
}

// The scan should pass over COM31, whose device name is not a USB one, try COM32 and get no echo,
// then stop at COM33. The handshake counts of the four units show which ports were really opened.
TEST(LegacyLinkWin, ScanTriesUsbPortsInOrder) {
  kn_sim::LegacyUnitConfig silent;
  silent.echoHandshake = false;
  LegacyUnit serialUnit, quietUnit(silent), usbUnit, laterUnit;
  auto a = UnitOn(&serialUnit, 31);
  auto b = UnitOn(&quietUnit, 32);
  auto c = UnitOn(&usbUnit, 33);
  auto d = UnitOn(&laterUnit, 34);
  ListOnly({{L"\\Device\\Serial0", L"COM31"},
            {L"\\Device\\USBSER000", L"COM32"},
            {L"\\Device\\USBSER00" + std::wstring(300, L'9'), L"COM34"},  // too long: passed over
            {L"\\Device\\USBSER001", L"COM33"},
            {L"\\Device\\USBSER002", L"COM34"}});
  int32_t port = 0;
  auto transport = ScanUsbSerialPorts(115200, &port);
  ASSERT_TRUE(transport);
  EXPECT_EQ(port, 33);
  EXPECT_EQ(serialUnit.Handshakes(), 0);  // a port that is not USB is never opened
  EXPECT_EQ(quietUnit.Handshakes(), 1);
  EXPECT_EQ(usbUnit.Handshakes(), 1);
  // COM34 is listed twice, once under the overlong name ahead of COM33. A count of 0 shows both
  // that this name was passed over and that the scan ended at the first port that answered.
  EXPECT_EQ(laterUnit.Handshakes(), 0);
  ListOnly({{L"\\Device\\USBSER000", L"COM32"}});
  transport.reset();
  // The only port left is the one whose unit does not echo, so the scan comes back with no
  // transport.
  EXPECT_FALSE(ScanUsbSerialPorts(115200, &port));
  ListOnly({});
}

namespace {

// Asks the harness to drop (close, as an unplugged unit) or make again one pty pair.
bool HarnessRequest(const std::string& what) {
  const std::string path = kn_test::WinPath(SerialDir() + "/ctl/" + what);
  // The empty file is the request itself, and its name says what to do, as in drop-34. It is
  // opened without sharing, so the handle is closed before the wait begins.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  // The file's disappearance is the sign that the request was carried out; after 5 s without it
  // the result is false.
  return WaitUntil([&] { return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES; }, 5000);
}

}  // namespace

TEST(LegacyLinkWin, UartReopensForADownloadChunkWhileHostCallsReturn) {
  LegacyUnit first;
  auto end = UnitOn(&first, 34);
  ASSERT_TRUE(end);
  Link link(LKIND_UART, 34, 115200, 0.05);
  ASSERT_TRUE(link.started);
  // The unit lets go of its end before the harness drops the pair.
  end.reset();
  ASSERT_TRUE(HarnessRequest("drop-34"));
  const uint8_t chunk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(link.engine->SendFrame(':', chunk, sizeof chunk, 0x003A), 0);
  // Lets the send thread run into the failed write and begin to reopen the port, so the calls
  // timed below are made while it is busy with that.
  Sleep(300);
  const auto t0 = Clock::now();
  for (int i = 0; i < 10; ++i) ASSERT_EQ(link.Command(9, &kZero), 0);
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(500));
  // The pair must exist again before the second unit can open its end of it.
  ASSERT_TRUE(HarnessRequest("make-34"));
  LegacyUnit second;
  auto again = UnitOn(&second, 34);
  ASSERT_TRUE(again);
  // The chunk whose write failed is kept and reaches the new unit, followed by the ten commands
  // queued in the meantime.
  ASSERT_TRUE(WaitUntil([&] { return second.Count(':') >= 1 && second.Count('5') == 10; }, 10000));
  EXPECT_GE(second.Handshakes(), 1);  // the reopen's handshake
  EXPECT_EQ(Recorder::Get().Statuses(), std::vector<int32_t>{});
}

TEST(LegacyLinkWin, StopWhileBlockedEndsAtOnce) {
  struct Case {
    int32_t kind;
    int com;
  } cases[] = {{LKIND_TCP_SERVER, 0}, {LKIND_UDP_SERVER, 0}, {LKIND_TCP_CLIENT, 0}, {LKIND_UART, 33}};
  for (const Case& t : cases) {
    // The same number serves as a COM number for the UART and as a network port for the other
    // kinds, where com is 0.
    const int port = t.com ? t.com : FreshPort();
    LegacyUnit unit;
    unit.SetAnswer('=', Silent());
    std::unique_ptr<LegacyLink> end;
    if (t.kind == LKIND_TCP_CLIENT) end = LegacyLink::TcpServer(&unit, port);
    if (t.kind == LKIND_UART) end = UnitOn(&unit, t.com);
    Link link(t.kind, port, 115200, 1.0);
    ASSERT_TRUE(link.started) << t.kind;
    // The TCP server has no client in this test, so Stop meets it while it is waiting for one,
    // with nothing queued.
    if (t.kind != LKIND_TCP_SERVER) {
      const uint8_t arg = 2;
      ASSERT_EQ(link.Command(20, &arg), 0);  // awaited for 180 s
    }
    Sleep(200);
    const auto t0 = Clock::now();
    link.engine->Stop();
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(1500)) << t.kind;
    // Taken after Stop has returned: events during the shutdown are allowed, later ones are not.
    const size_t events = Recorder::Get().Events().size();
    unit.SendFrame(0x88, {});
    Sleep(100);
    EXPECT_EQ(Recorder::Get().Events().size(), events) << t.kind;
  }
}

TEST(LegacyLinkWin, ManyFastExchangesNoneWrittenTwice) {
  const int port = FreshPort();
  LegacyUnit unit;
  auto peer = LegacyLink::TcpServer(&unit, port);
  Link link(LKIND_TCP_CLIENT, port, 0, 0.01);  // 100 ms time-outs: a lost answer would show as a rewrite
  ASSERT_TRUE(link.started);
  for (int i = 0; i < 150; ++i) {
    const uint8_t arg = uint8_t(i);
    ASSERT_EQ(link.Command(8, &arg), 0);
  }
  // Compares with >= so that a frame written twice still ends the wait; the exact check after the
  // pause then reports it.
  ASSERT_TRUE(WaitUntil([&] { return unit.Count('4') >= 150 && link.engine->QueuedCount() == 0; }, 20000));
  // Longer than one time-out, so a rewrite that is still due would arrive before the count.
  Sleep(150);
  EXPECT_EQ(unit.Count('4'), 150u);
  const auto seen = unit.Frames();
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].payload, std::vector<uint8_t>{uint8_t(i)}) << i;
}

TEST(LegacyLinkWin, WayPointFramesWrittenAgainUntilAnswered) {
  const int port = FreshPort();
  LegacyUnit unit;
  Answer late;
  late.ignoreFirst = 2;
  unit.SetAnswer('8', late);
  auto peer = LegacyLink::TcpServer(&unit, port);
  Link link(LKIND_TCP_CLIENT, port, 0, 0.02);  // every 200 ms
  ASSERT_TRUE(link.started);
  ASSERT_EQ(link.Command(14), 0);
  ASSERT_EQ(link.Command(9, &kZero), 0);  // waits behind it
  ASSERT_TRUE(WaitUntil([&] { return unit.Count('5') == 1; }, 5000));
  // Two ignored frames and the answered one, written at about 0, 200 and 400 ms; the '5' queued
  // behind them goes out only after that.
  EXPECT_EQ(unit.Count('8'), 3u);
  EXPECT_EQ(unit.Frames().back().command, '5');
}

TEST(LegacyLinkWin, CoordinatorOverSerial) {
  kn_sim::LegacyUnitConfig config;
  config.coordinator = true;
  LegacyUnit unit(config);
  auto end = UnitOn(&unit, 32);
  Link link(LKIND_COORDINATOR, 32, 115200, 0.01);
  ASSERT_TRUE(link.started);
  ASSERT_EQ(link.Command(37), 0);
  ASSERT_TRUE(WaitUntil([&] { return Recorder::Get().Count(LEVT_COORD_SCAN_IDS) == 1; }, 3000));
  // An ordinary command passes over the coordinator link here without a connect command before it.
  ASSERT_EQ(link.Command(8, &kZero), 0);
  ASSERT_TRUE(WaitUntil([&] { return unit.Count('4') == 1 && link.engine->QueuedCount() == 0; }, 3000));
}

TEST(LegacyLinkWin, UsbHandshakeFromTheUnitIsAnEvent) {
  LegacyUnit unit;
  auto end = UnitOn(&unit, 33);
  Link link(LKIND_USB, 33, 115200, 0.01);
  ASSERT_TRUE(link.started);
  unit.SendRaw(std::vector<uint8_t>(kHandshakeText, kHandshakeText + kHandshakeLength));
  ASSERT_TRUE(WaitUntil([&] { return Recorder::Get().Count(LEVT_USB_HANDSHAKE) == 1; }, 3000));
  ASSERT_EQ(link.Command(34), 0);  // written at once, outside the queue
  // The first handshake was the one made on opening the port, the second is the one from command
  // 34.
  ASSERT_TRUE(WaitUntil([&] { return unit.Handshakes() == 2; }, 3000));
  EXPECT_EQ(Recorder::Get().Statuses(), std::vector<int32_t>{});
}
