// net.dll loaded from the program folder, with real TCP and UDP clients on loopback.
#include <gtest/gtest.h>
#include <windows.h>
#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "plugins/net/net_rules.h"
#include "plugins/plugin_api.h"
#include "support/paths.h"
#include "support/plugin_dll.h"
#include "support/transport_events.h"
#include "support/win_process.h"

namespace {

using kn_test::EventRecorder;
using kn_test::WaitUntil;
using namespace kn::net;

// These five types match the plug-in's slots 0 to 4 in this order. The slots are cast to them
// without any check, so a changed signature or calling convention in the DLL still compiles here
// and fails only at run time.
typedef int(KN_CDECL* NetStartFn)(TransportEventCallback, int, int);
typedef void(KN_CDECL* NetStopFn)();
typedef int(KN_CDECL* NetSendFn)(int, const uint8_t*, int);
typedef int(KN_CDECL* NetCloseClientFn)(int);
typedef int(KN_CDECL* NetSetTimeoutFn)(int, int);

EventRecorder g_events;
// What the callback does besides recording, switched by the tests.
std::atomic<bool> g_echo{false};        // answer every data event from inside the callback
std::atomic<int> g_blockMs{0};          // stay inside the callback this long on data
// Raised only for data events, after any echo has been sent, and lowered once the requested block
// is over.
std::atomic<bool> g_inCallback{false};  // a data callback is running
std::atomic<bool> g_stopped{false};     // NetStop has returned: no callback may come now
std::atomic<int> g_lateCallbacks{0};
NetSendFn g_send = nullptr;

// The one callback given to every start. It counts a late call before anything else, so a callback
// after NetStop is noticed whatever its event, and it records the event before the echo or the
// block can delay it.
void KN_CDECL OnEvent(int event, int link, const uint8_t* data, int length) {
  if (g_stopped) ++g_lateCallbacks;
  g_events.Add(event, link, data, length);
  if (event != NetEventData) return;
  g_inCallback = true;
  if (g_echo) g_send(link, data, length);
  if (int ms = g_blockMs.load()) Sleep(DWORD(ms));
  g_inCallback = false;
}

// The DLL is loaded once for the suite and its slots are kept in statics. Each test starts its own
// server with Start, and TearDown stops it even when an assertion ended the test early. The
// callback is a plain function without a context pointer, so what it shares with the tests lives
// in the globals above.
class NetDll : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    PluginRecord rec{};
    // A fatal failure inside LoadPlugin only returns from LoadPlugin. The wrapper ends the setup
    // here too, before the slots of an unfilled record are used.
    ASSERT_NO_FATAL_FAILURE(kn_test::LoadPlugin(kn_test::StageFile("net.dll"), &dll_, &rec));
    ASSERT_EQ(rec.kind, 2u);
    ASSERT_EQ(rec.count, 5u);
    start_ = reinterpret_cast<NetStartFn>(rec.slots[0]);
    stop_ = reinterpret_cast<NetStopFn>(rec.slots[1]);
    g_send = reinterpret_cast<NetSendFn>(rec.slots[2]);
    close_ = reinterpret_cast<NetCloseClientFn>(rec.slots[3]);
    timeout_ = reinterpret_cast<NetSetTimeoutFn>(rec.slots[4]);
  }
  static void TearDownTestSuite() {
    if (dll_) FreeLibrary(dll_);
    WSACleanup();
  }
  void SetUp() override {
    g_events.Clear();
    g_echo = false;
    g_blockMs = 0;
    // Must be false before a test starts its server, or the first client event would count as
    // late.
    g_stopped = false;
    g_lateCallbacks = 0;
  }
  // Also runs after tests that called Stop themselves, so NetStop has to accept a call when
  // nothing is running.
  void TearDown() override { stop_(); }

  // A port that was free a moment ago.
  static int FreePort(int type) {
    // Binding to port 0 lets the system choose, and getsockname reads the choice back. TCP and UDP
    // ports are separate, so the type must be the one the server will use.
    SOCKET s = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    closesocket(s);
    return ntohs(a.sin_port);
  }
  // Another process can take the port between FreePort and the start, so a bind failure is tried
  // again with a new port, five times at most. Any other error is reported as a test failure.
  // Returns 0 when no attempt worked.
  int Start(int mode) {
    int type = mode == kModeUdp ? SOCK_DGRAM : SOCK_STREAM;
    for (int attempt = 0; attempt < 5; ++attempt) {
      int port = FreePort(type);
      int r = start_(OnEvent, port, mode);
      if (r == 0) return port;
      EXPECT_EQ(r, kBindFailed);
    }
    ADD_FAILURE() << "no port to start on";
    return 0;
  }
  void Stop() {
    stop_();
    // Set only after NetStop has returned: callbacks that run while it is still stopping are
    // allowed.
    g_stopped = true;
  }

  static sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(u_short(port));
    return a;
  }
  static SOCKET Connect(int port, int receiveBuffer = 0) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The buffer size has to be set before connect, because TCP agrees on window scaling in the
    // handshake.
    if (receiveBuffer)
      setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer), sizeof receiveBuffer);
    // The receive time-out turns an answer that never comes into a failed expectation instead of a
    // hung test.
    DWORD ms = 3000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    sockaddr_in a = Loopback(port);
    EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return s;
  }
  static SOCKET UdpClient(u_long address = INADDR_LOOPBACK) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    // Port 0 gives each client its own port at once. The address is the same for all of them, so
    // the port is what tells them apart.
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    DWORD ms = 3000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    return s;
  }
  static void SendTo(SOCKET s, int port, const std::string& text) {
    sockaddr_in a = Loopback(port);
    ASSERT_EQ(sendto(s, text.data(), int(text.size()), 0, reinterpret_cast<sockaddr*>(&a), sizeof a), int(text.size()));
  }
  // One recv only. An empty string stands for a closed connection, an error or a time-out alike.
  static std::string ReceiveSome(SOCKET s) {
    char buf[4096];
    int n = recv(s, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
  }
  static std::string ReceiveExactly(SOCKET s, size_t n) {
    std::string out;
    char buf[65536];
    while (out.size() < n) {
      // Never asks for more than is still missing, so the result cannot grow past n. It comes back
      // shorter when the connection ends or a read times out.
      int r = recv(s, buf, int(std::min(sizeof buf, n - out.size())), 0);
      if (r <= 0) break;
      out.append(buf, size_t(r));
    }
    return out;
  }
  static int Send(int client, const std::string& text) {
    return g_send(client, reinterpret_cast<const uint8_t*>(text.data()), int(text.size()));
  }

  static HMODULE dll_;
  static NetStartFn start_;
  static NetStopFn stop_;
  static NetCloseClientFn close_;
  static NetSetTimeoutFn timeout_;
};
HMODULE NetDll::dll_ = nullptr;
NetStartFn NetDll::start_ = nullptr;
NetStopFn NetDll::stop_ = nullptr;
NetCloseClientFn NetDll::close_ = nullptr;
NetSetTimeoutFn NetDll::timeout_ = nullptr;

TEST_F(NetDll, TcpClientsConnectExchangeCloseAndAreClosedByTheConsole) {
  int port = Start(1);
  ASSERT_NE(port, 0);
  // The port differs from the one in use, so the refusal comes from the running server and not
  // from a failed bind.
  EXPECT_EQ(start_(OnEvent, port + 1, 1), kAlreadyRunning);
  EXPECT_EQ(timeout_(0, 5), kUnknownClient) << "no idle time-out in TCP mode";

  SOCKET a = Connect(port);
  ASSERT_TRUE(g_events.WaitCount(NetEventClient, 0, 1, 3000));
  EXPECT_EQ(g_events.Events()[0].data, "127.0.0.1");

  // Unit to console, more than one read buffer; console to unit, more than the client's
  // receive buffer, so the plug-in's socket must wait for room.
  std::string up(3 * 4096 + 123, '\0');
  // The 12411 bytes need at least four events of up to 4096. The letters repeat every 23 bytes,
  // and 4096 leaves a remainder of 2, so a lost or swapped block shifts the letters and shows in
  // the comparison.
  for (size_t i = 0; i < up.size(); ++i) up[i] = char('a' + i % 23);
  ASSERT_EQ(send(a, up.data(), int(up.size()), 0), int(up.size()));
  EXPECT_TRUE(g_events.WaitData(NetEventData, 0, up, 3000));
  for (const auto& e : g_events.Events()) {
    if (e.event == NetEventData) {
      EXPECT_LE(e.data.size(), 4096u);
    }
  }
  EXPECT_EQ(Send(0, "answer"), 0);
  EXPECT_EQ(ReceiveSome(a), "answer");
  EXPECT_EQ(Send(7, "x"), kUnknownClient);

  SOCKET b = Connect(port, 4096);
  ASSERT_TRUE(g_events.WaitCount(NetEventClient, 1, 1, 3000)) << "second client is number 1";
  std::string down(8 << 20, '\0');
  // i * 7 alone would repeat every 256 bytes. The added i >> 9 makes neighbouring 512-byte blocks
  // differ: byte 0 is 0, byte 512 is 3585, which is 1 in a char.
  for (size_t i = 0; i < down.size(); ++i) down[i] = char(i * 7 + (i >> 9));
  std::string got;
  std::thread reader([&] {
    // The late start leaves NetSend facing a client that does not read yet. The reading needs its
    // own thread because the test thread is inside Send meanwhile.
    Sleep(200);
    got = ReceiveExactly(b, down.size());
  });
  EXPECT_EQ(Send(1, down), 0);
  reader.join();
  EXPECT_TRUE(got == down) << "received " << got.size() << " of " << down.size() << " bytes";

  // The unit hangs up: client lost, but the record stays until the console closes it.
  closesocket(a);
  ASSERT_TRUE(g_events.WaitCount(NetEventLost, 0, 1, 3000));
  // Sending to a lost client still reports success while its record exists. Only the close below
  // makes the number unknown.
  EXPECT_EQ(Send(0, "late"), 0);
  EXPECT_EQ(close_(0), 0);
  EXPECT_EQ(close_(0), kUnknownClient);
  EXPECT_EQ(Send(0, "late"), kUnknownClient);

  // The console closes a live client: the unit sees the connection end.
  EXPECT_EQ(close_(1), 0);
  char c;
  EXPECT_LE(recv(b, &c, 1, 0), 0);
  closesocket(b);
  EXPECT_EQ(g_events.Count(NetEventLost, 1), 0) << "a client the console closed is not reported";

  // A new start counts clients from 0 again.
  Stop();
  g_stopped = false;
  // Client 0 of the first run is still recorded, and would satisfy the wait for the new client 0
  // at once.
  g_events.Clear();
  port = Start(1);
  SOCKET c2 = Connect(port);
  EXPECT_TRUE(g_events.WaitCount(NetEventClient, 0, 1, 3000));
  Stop();
  EXPECT_EQ(Send(0, "x"), kUnknownClient);
  closesocket(c2);
  EXPECT_EQ(g_lateCallbacks, 0);
}

// The console is sending to a unit that reads nothing, its socket full: closing the client
// (or stopping) must not sit out the send's wait for room.
TEST_F(NetDll, CloseDoesNotWaitForASendToAUnitThatReadsNothing) {
  int port = Start(1);
  ASSERT_NE(port, 0);
  SOCKET unit = Connect(port, 4096);
  ASSERT_TRUE(g_events.WaitCount(NetEventClient, 0, 1, 3000));
  std::string big(8 << 20, 'x');
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    Send(0, big);
    sent = true;
  });
  Sleep(500);
  // Proves that the sender is still inside NetSend. Had all 8 MiB fitted in the buffers, the close
  // below would test nothing.
  ASSERT_FALSE(sent) << "the socket never filled";
  auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(close_(0), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(kSendWaitMs / 2));
  // The unit's socket stays open until the sender is back, so a hang-up by the unit cannot be what
  // released it.
  sender.join();
  closesocket(unit);
}

TEST_F(NetDll, StartRefusesAPortInUseAndStaysStopped) {
  for (int mode : {1, 2}) {
    SOCKET taken = socket(AF_INET, mode == 2 ? SOCK_DGRAM : SOCK_STREAM, 0);
    // The zeroed address means every interface and a port chosen by the system.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    if (mode == 1) listen(taken, 1);
    int len = sizeof a;
    getsockname(taken, reinterpret_cast<sockaddr*>(&a), &len);
    EXPECT_EQ(start_(OnEvent, ntohs(a.sin_port), mode), kBindFailed) << "mode " << mode;
    closesocket(taken);
    // Had the failed start left the server marked as running, Start would get kAlreadyRunning and
    // report it.
    EXPECT_NE(Start(mode), 0) << "still stopped after the failure";
    Stop();
  }
  // 65616 cut to 16 bits is 80, and -1 would become 65535. Both are valid ports, so a truncating
  // plug-in could start on the wrong one.
  EXPECT_EQ(start_(OnEvent, 65536 + 80, 1), kBindFailed) << "port settings beyond 16 bits are not truncated";
  EXPECT_EQ(start_(OnEvent, -1, 2), kBindFailed);
}

TEST_F(NetDll, UdpSendersBecomeClientsAndEveryIdleOneTimesOut) {
  int port = Start(kModeUdp);
  ASSERT_NE(port, 0);
  SOCKET a = UdpClient();
  SOCKET b = UdpClient();

  SendTo(a, port, "one");
  ASSERT_TRUE(g_events.WaitData(NetEventData, 0, "one", 3000));
  auto events = g_events.Events();
  // Exactly two events, the new client first and its datagram second.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, NetEventClient);
  EXPECT_EQ(events[0].data, "127.0.0.1");
  SendTo(a, port, "two");
  ASSERT_TRUE(g_events.WaitData(NetEventData, 0, "onetwo", 3000));
  EXPECT_EQ(g_events.Count(NetEventClient, -1), 1) << "same address and port: same client";

  SendTo(b, port, "bee");
  ASSERT_TRUE(g_events.WaitData(NetEventData, 1, "bee", 3000));

  EXPECT_EQ(Send(0, "reply"), 0);
  EXPECT_EQ(ReceiveSome(a), "reply");
  EXPECT_EQ(Send(9, "x"), kUnknownClient);
  EXPECT_EQ(timeout_(9, 1), kUnknownClient);

  // Both clients get a short time-out; b is the latest sender, a must time out as well.
  EXPECT_EQ(timeout_(0, 1), 0);
  EXPECT_EQ(timeout_(1, 1), 0);
  SendTo(b, port, "last");
  ASSERT_TRUE(g_events.WaitCount(NetEventLost, 0, 2, 5000)) << "idle client a is reported, and again on later passes";
  ASSERT_TRUE(g_events.WaitCount(NetEventLost, 1, 1, 5000));
  EXPECT_EQ(close_(0), 0);
  EXPECT_EQ(close_(1), 0);
  // Lets a report already under way arrive before the count is taken. The second pause is the one
  // being tested.
  Sleep(300);
  int lostAfterClose = g_events.Count(NetEventLost, -1);
  Sleep(300);
  EXPECT_EQ(g_events.Count(NetEventLost, -1), lostAfterClose) << "closed clients are not reported again";

  // A closed sender that speaks again is a new client.
  SendTo(a, port, "again");
  // Numbers are not reused: the sender that was client 0 comes back as 2, although 0 and 1 are
  // closed.
  EXPECT_TRUE(g_events.WaitData(NetEventData, 2, "again", 3000));
  EXPECT_EQ(g_events.Count(NetEventClient, 2), 1);
  Stop();
  closesocket(a);
  closesocket(b);
}

TEST_F(NetDll, UdpClientTableIsBounded) {
  int port = Start(kModeUdp);
  ASSERT_NE(port, 0);
  std::vector<SOCKET> senders;
  for (int i = 0; i < kMaxUdpClients + 8; ++i) senders.push_back(UdpClient());
  for (SOCKET s : senders) SendTo(s, port, "hi");
  ASSERT_TRUE(g_events.WaitCount(NetEventClient, -1, kMaxUdpClients, 10000));
  // Gives the eight surplus senders time to show up wrongly before the exact counts are checked.
  Sleep(300);
  EXPECT_EQ(g_events.Count(NetEventClient, -1), kMaxUdpClients) << "senders beyond the limit are dropped";
  EXPECT_EQ(g_events.Count(NetEventData, -1), kMaxUdpClients);

  // Room again after the console closes one: a new sender is taken.
  EXPECT_EQ(close_(3), 0);
  SOCKET late = UdpClient();
  SendTo(late, port, "in");
  EXPECT_TRUE(g_events.WaitCount(NetEventClient, -1, kMaxUdpClients + 1, 3000));
  Stop();
  for (SOCKET s : senders) closesocket(s);
  closesocket(late);
}

// Stop while units send, the console answers from inside the callback and sits in it, and
// another thread keeps sending: no hang, no crash, no callback after NetStop, and no thread
// or handle left behind.
TEST_F(NetDll, StopDuringTrafficRepeatedLeavesNothingBehind) {
  // One start, traffic and stop. The echo answers on the callback's thread while sender calls
  // NetSend from another, and drain empties the unit's socket so that the replies do not fill it.
  auto round = [&](int mode) {
    g_events.Clear();
    g_stopped = false;
    g_echo = true;
    g_blockMs = 0;
    int port = Start(mode);
    std::atomic<bool> run{true};
    SOCKET unit = mode == kModeUdp ? UdpClient() : Connect(port);
    std::thread traffic([&] {
      sockaddr_in to = Loopback(port);
      while (run) {
        if (mode == kModeUdp)
          sendto(unit, "ping", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        else
          send(unit, "ping", 4, 0);
        Sleep(5);
      }
    });
    std::thread drain([&] {
      char buf[4096];
      while (recv(unit, buf, sizeof buf, 0) > 0) {
      }
    });
    EXPECT_TRUE(g_events.WaitCount(NetEventData, 0, 5, 5000));
    std::thread sender([&] {
      while (run) Send(0, "from the console");
    });
    // Switched on only after five data events, so traffic is flowing before callbacks become slow.
    // The wait that follows makes Stop meet a callback that is still running.
    g_blockMs = 300;
    EXPECT_TRUE(WaitUntil([] { return g_inCallback.load(); }, 3000));
    Stop();
    // Cleared only after Stop, so both sending threads stay busy through the whole shutdown.
    run = false;
    traffic.join();
    sender.join();
    // Closed after the threads that send have ended, but before drain is joined: over UDP no
    // hang-up ends its recv, so the close does.
    closesocket(unit);
    drain.join();
    g_echo = false;
  };
  // The first round brings up what the sockets layer keeps for the process.
  round(1);
  round(kModeUdp);
  Sleep(100);
  // The baseline comes after a round in each mode. One handle leaked per start would then show as
  // four more after the next four rounds.
  int threads = kn_test::ThreadCount();
  long handles = kn_test::HandleCount();
  for (int i = 0; i < 2; ++i) {
    round(1);
    round(kModeUdp);
  }
  // Polled, because a thread may take a moment to leave the process count.
  EXPECT_TRUE(WaitUntil([&] { return kn_test::ThreadCount() <= threads; }, 2000))
      << kn_test::ThreadCount() << " threads, " << threads << " before";
  EXPECT_LE(kn_test::HandleCount(), handles);
  // The rounds do not reset this counter, so it covers all six.
  EXPECT_EQ(g_lateCallbacks, 0);
}

}  // namespace
