/*
 * Tests the port watcher over linked pairs of serial ports: the plug-in opens one end and a
 * FakeUnit answers on the other. Tests ask for watcher passes through BluelinkWatch, then wait for
 * the events that the callbacks record in g_watch. From there they check data in both directions,
 * failed handshakes, lost ports, stopping and the locking between callbacks. The simulated stack
 * takes the place of the Bluetooth calls and must stay installed until the transport has stopped.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

#include "bl/portable/sim_radio.h"
#include "bl_events.h"
#include "fail_new.h"
#include "fake_unit.h"
#include "plugins/bl/win/bl_win.h"
#include "pty_link.h"

using kn_test::BlCall;
using kn_test::FakeUnit;
using kn_test::PtyLink;

namespace {

kn_test::BlEvents g_watch;
HANDLE g_stopper = nullptr;  // a console thread that stops the transport when a port is lost
std::atomic<bool> g_stopOnLoss{false};
DWORD WINAPI StopTransport(LPVOID) { return DWORD(BluelinkStop()); }
void KN_CDECL OnWatch(int event, int link, const uint8_t* data, int length) {
  g_watch.Add(event, link, data, length);
  // The exchange clears the flag as it reads it, so one armed loss starts one stopping thread. The
  // stop needs a thread of its own: it waits for the reader that is running this callback, and
  // called from here it would wait for itself.
  if (event == kn::BlPortLost && g_stopOnLoss.exchange(false)) {
    g_stopper = CreateThread(nullptr, 0, StopTransport, nullptr, 0, nullptr);
    Sleep(150);  // the stop now waits for this reader, which still has its record
  }
}

// A serial stream may arrive cut at any point, so the pieces for one port are joined before they
// are compared.
std::string DataOf(const std::vector<BlCall>& calls, int link) {
  std::string s;
  for (const BlCall& c : calls)
    if (c.event == kn::BlReceived && c.link == link) s.append(c.data.begin(), c.data.end());
  return s;
}

int Count(const std::vector<BlCall>& calls, int event, int link) {
  int n = 0;
  for (const BlCall& c : calls) n += c.event == event && c.link == link;
  return n;
}

class BlWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.radios = {{9}};
    sim_.devices = {{0x665544332211ull, u"unit"}};
    kn::BluelinkUseApi(&sim_);
    g_watch.Clear();
  }
  void TearDown() override {
    // Stopping comes first, so that no transport thread is left using the simulation when it goes
    // away.
    BluelinkStop();
    kn::BluelinkUseApi(nullptr);
  }
  // A watcher pass now rather than in three seconds.
  void Pass() { ASSERT_EQ(BluelinkWatch(&OnWatch), 0); }
  // Counts openings since SetUp cleared the record, so a test that expects a port to open again
  // asks for 2 or 3.
  bool Opened(int link, int times = 1) {
    return g_watch.WaitFor([&](const auto& calls) { return Count(calls, kn::BlPortOpened, link) >= times; });
  }

  kn_test::SimStack sim_;
};

TEST_F(BlWatch, HandshakeThenDataBothWaysThenStop) {
  PtyLink link(60, 61);
  ASSERT_TRUE(link.ok());
  FakeUnit unit(61, FakeUnit::Echo);
  ASSERT_TRUE(unit.ok());
  EXPECT_EQ(BluelinkSend(60, reinterpret_cast<const uint8_t*>("x"), 1), 0) << "not watching yet";
  Pass();
  Pass();
  ASSERT_TRUE(Opened(60));
  // Two passes but one handshake: a port that is already open is not greeted again.
  EXPECT_EQ(unit.handshakes(), 1);
  EXPECT_EQ(g_watch.Calls().front().event, kn::BlPortOpened);

  const std::string up = "$POS,1,2,3*7F\r\n";
  ASSERT_TRUE(unit.Send(up));
  ASSERT_TRUE(g_watch.WaitFor([&](const auto& calls) { return DataOf(calls, 60) == up; }));
  const std::string down = "command to the unit";
  // The result is the number of bytes sent, here 19; a port that is not open gives 0.
  EXPECT_EQ(BluelinkSend(60, reinterpret_cast<const uint8_t*>(down.data()), int(down.size())), int(down.size()));
  EXPECT_TRUE(g_watch.WaitFor([&](const auto&) { return unit.Received() == down; })) << unit.Received();
  EXPECT_EQ(BluelinkSend(59, reinterpret_cast<const uint8_t*>("x"), 1), 0) << "unknown port";

  // Lowest byte first, this is the simulated unit's address 665544332211, the form in which the
  // log shows it below.
  const uint8_t address[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  EXPECT_EQ(BluelinkSetAddress(60, address), 0);
  EXPECT_EQ(BluelinkSetAddress(58, address), -1);
  // Cleared so that the entry found below can come only from the stop.
  sim_.ClearLog();
  EXPECT_EQ(BluelinkStop(), 0);
  const auto log = sim_.Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "service off 665544332211"), log.end());
  EXPECT_EQ(BluelinkSend(60, reinterpret_cast<const uint8_t*>("x"), 1), 0) << "stopped";
  EXPECT_EQ(BluelinkStop(), 0) << "a second stop does nothing";
  // Stopped ports are closed: the unit's side can be opened by a new watcher.
  Pass();
  Pass();
  EXPECT_TRUE(Opened(60, 2));
}

TEST_F(BlWatch, StopNeedsNoAllocation) {
  PtyLink link(66, 67);
  ASSERT_TRUE(link.ok());
  FakeUnit unit(67, FakeUnit::Echo);
  ASSERT_TRUE(unit.ok());
  Pass();
  Pass();
  ASSERT_TRUE(Opened(66));
  const uint8_t address[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  // With an address set, the stop also has a service to switch off, and that too must work without
  // memory.
  ASSERT_EQ(BluelinkSetAddress(66, address), 0);
  int stopped = -1;
  {
    kn_test::FailNew fail;
    stopped = BluelinkStop();
  }
  EXPECT_EQ(stopped, 0);
  EXPECT_EQ(BluelinkSend(66, reinterpret_cast<const uint8_t*>("x"), 1), 0) << "stopped";
  // The port was closed: a new watcher opens it again.
  Pass();
  Pass();
  EXPECT_TRUE(Opened(66, 2));
}

TEST_F(BlWatch, PartialHandshakeIsClosedAndTriedAgain) {
  PtyLink link(62, 63);
  ASSERT_TRUE(link.ok());
  FakeUnit unit(63, FakeUnit::Partial);
  ASSERT_TRUE(unit.ok());
  Pass();
  Pass();
  // The unit has seen the handshake and answers with its first six characters, which must not
  // count as a connection.
  ASSERT_TRUE(g_watch.WaitFor([&](const auto&) { return unit.handshakes() >= 1; }));
  Sleep(400);  // the plug-in reads on until 20 ms after the last byte
  EXPECT_EQ(Count(g_watch.Calls(), kn::BlPortOpened, 62), 0);
  unit.SetMode(FakeUnit::Echo);
  Pass();
  EXPECT_TRUE(Opened(62));
  // One failed attempt and one good one; the mode was changed before the pass that makes the
  // second.
  EXPECT_EQ(unit.handshakes(), 2);
}

// Wine reports a vanished pty as a quiet port, where Windows fails the read: the test fails
// the reads of the dropped port itself.
std::atomic<int> g_vanished{0};
BOOL VanishingRead(int port, HANDLE h, void* buffer, DWORD size, DWORD* read) {
  // Other ports are read as usual, and 0 matches no port used here, so resetting g_vanished ends
  // the failure.
  if (port == g_vanished) {
    *read = 0;
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }
  return ReadFile(h, buffer, size, read, nullptr);
}

TEST_F(BlWatch, LostPortIsReportedFreedByItsOwnerAndFoundAgain) {
  kn::BluelinkSetPortRead(&VanishingRead);
  auto link = std::make_unique<PtyLink>(64, 65);
  ASSERT_TRUE(link->ok());
  auto unit = std::make_unique<FakeUnit>(65, FakeUnit::Echo);
  Pass();
  Pass();
  ASSERT_TRUE(Opened(64));
  // The unit goes first, closing its own end before the processes behind the ports are ended.
  unit.reset();
  link->Drop();
  g_vanished = 64;
  ASSERT_TRUE(g_watch.WaitForEvent(kn::BlPortLost));
  // Reset as soon as the loss is reported; otherwise reads would fail again once the port is
  // reopened.
  g_vanished = 0;
  EXPECT_EQ(g_watch.Calls().back().link, 64);
  EXPECT_EQ(BluelinkSend(64, reinterpret_cast<const uint8_t*>("x"), 1), 0) << "lost";
  // The old link's destructor removes the names of ports 64 and 65. It has to run before the next
  // link creates them, or it would delete the new ones.
  link.reset();

  PtyLink again(64, 65);
  ASSERT_TRUE(again.ok());
  FakeUnit back(65, FakeUnit::Echo);
  Pass();
  ASSERT_TRUE(Opened(64, 2));
  const std::string down = "after reconnect";
  EXPECT_EQ(BluelinkSend(64, reinterpret_cast<const uint8_t*>(down.data()), int(down.size())), int(down.size()));
  EXPECT_TRUE(g_watch.WaitFor([&](const auto&) { return back.Received() == down; }));
  EXPECT_EQ(Count(g_watch.Calls(), kn::BlPortLost, 64), 1);

  // Lost again while the console stops the transport from another thread.
  g_stopOnLoss = true;
  g_vanished = 64;
  ASSERT_TRUE(g_watch.WaitFor([](const auto& calls) { return Count(calls, kn::BlPortLost, 64) == 2; }));
  // The callback records the loss before it creates the thread, so seeing the second loss does not
  // yet mean that the handle is there.
  ASSERT_TRUE(g_watch.WaitFor([](const auto&) { return g_stopper != nullptr; }));
  // The thread ending in time shows that the stop and the reader it waits for do not block each
  // other.
  EXPECT_EQ(WaitForSingleObject(g_stopper, 5000), WAIT_OBJECT_0);
  CloseHandle(g_stopper);
  g_stopper = nullptr;
  g_vanished = 0;
  // Its port was closed once: a new watcher opens it again.
  Pass();
  Pass();
  EXPECT_TRUE(Opened(64, 3));
  kn::BluelinkSetPortRead(nullptr);
}

// Port watcher and readers call in under the one callback lock; the scan thread does not.
std::atomic<int> g_inside{0}, g_maxInside{0};
HANDLE g_scanDone = nullptr;
std::atomic<bool> g_scanSeenInside{false};

void KN_CDECL SlowWatch(int event, int link, const uint8_t* data, int length) {
  const int now = ++g_inside;
  // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends once the
  // stored maximum is at least now.
  int seen = g_maxInside;
  while (now > seen && !g_maxInside.compare_exchange_weak(seen, now)) {
  }
  g_watch.Add(event, link, data, length);
  if (event == kn::BlReceived) {
    // Held here, a scan must still report its end.
    if (WaitForSingleObject(g_scanDone, 3000) == WAIT_OBJECT_0) g_scanSeenInside = true;
    // Stretches the callback so that a second one running alongside would be counted in g_inside.
    Sleep(100);
  }
  --g_inside;
}
kn_test::BlEvents g_scan;
void KN_CDECL OnScan(int event, int link, const uint8_t* data, int length) {
  g_scan.Add(event, link, data, length);
  if (event == kn::BlScanDone) SetEvent(g_scanDone);
}

TEST_F(BlWatch, WatchEventsUnderTheCallbackLockScanEventsWithout) {
  PtyLink a(66, 67), b(68, 69);
  ASSERT_TRUE(a.ok() && b.ok());
  FakeUnit ua(67, FakeUnit::Echo), ub(69, FakeUnit::Echo);
  // Created before the watcher starts, since SlowWatch waits on it. It is manual-reset: after the
  // scan's end, later callbacks pass it at once.
  g_scanDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_EQ(BluelinkWatch(&SlowWatch), 0);
  ASSERT_EQ(BluelinkWatch(&SlowWatch), 0);
  ASSERT_TRUE(Opened(66) && Opened(68));
  // A scan is accepted while the watcher runs.
  ASSERT_EQ(BluelinkScan(&OnScan, 0), 0);
  for (int i = 0; i < 3; ++i) {
    ua.Send("a" + std::to_string(i));
    ub.Send("b" + std::to_string(i));
  }
  // Three short sends may arrive as fewer or more pieces; only their joined order per port is
  // checked.
  EXPECT_TRUE(g_watch.WaitFor([](const auto& calls) {
    return DataOf(calls, 66) == "a0a1a2" && DataOf(calls, 68) == "b0b1b2";
  })) << DataOf(g_watch.Calls(), 66)
      << " / " << DataOf(g_watch.Calls(), 68);
  EXPECT_EQ(g_maxInside, 1) << "two watch callbacks ran at once";
  EXPECT_TRUE(g_scanSeenInside) << "the scan's end waited for the callback lock";
  EXPECT_EQ(g_scan.Codes(), (std::vector<int>{kn::BlDeviceFound, kn::BlScanDone}));
  // The stop has to precede closing the event that the callbacks use.
  BluelinkStop();
  CloseHandle(g_scanDone);
}

}  // namespace
