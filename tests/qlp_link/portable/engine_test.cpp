/*
 * Runs the link engine against a simulated unit over an in-memory transport, then checks which
 * frames the unit saw and which events reached the host callback. A test builds an EngineRig, sets
 * up answers or write faults, starts the rig and issues commands. The engine's own threads carry
 * the frames, so results are polled with WaitUntil under a time limit. The rig's scale shortens
 * the engine's waits: the 10 s time-out of command 14 becomes 100 ms at 0.01. Events are collected
 * in a Recorder shared by the whole process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/bytes.h"
#include "legacy/qlp_protocol/builders.h"
#include "qlp_link/portable/engine_fixture.h"
#include "qlp_link/portable/qlp_fixture.h"

using namespace qlp;
using kn_sim::Answer;
using qlp_test::EngineRig;
using qlp_test::Recorder;
using qlp_test::WaitUntil;
using Clock = std::chrono::steady_clock;

namespace {

Answer Silent() {
  Answer a;
  a.kind = Answer::Silent;
  return a;
}
Answer Nak(uint8_t reason) {
  Answer a;
  a.kind = Answer::Nak;
  a.reason = reason;
  return a;
}
// The unit ignores the first frames and answers the one after them, so AckAfter(3) makes it see
// four frames in all.
Answer AckAfter(int ignored) {
  Answer a;
  a.ignoreFirst = ignored;
  return a;
}

}  // namespace

TEST(LegacyEngine, PeerFirstThenExchangesInOrderNoneRewritten) {
  EngineRig rig(LKIND_TCP_CLIENT, 1.0);
  ASSERT_TRUE(rig.Start());
  for (int i = 0; i < 60; ++i) {
    const uint8_t arg = uint8_t(i);
    ASSERT_EQ(rig.Command(8, &arg), 0);
  }
  // Both conditions are needed: the unit counts a frame before its answer is back, so only an
  // empty queue shows that the last exchange has ended.
  ASSERT_TRUE(WaitUntil([&] { return rig.unit.Count('4') == 60 && rig.engine->QueuedCount() == 0; }, 10000));
  // Leaves time for a surplus frame to arrive, which the exact size check below would then catch.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto frames = rig.unit.Frames();
  ASSERT_EQ(frames.size(), 60u);
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].payload, std::vector<uint8_t>{uint8_t(i)});
  const auto events = Recorder::Get().Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].event, LEVT_LINK_PEER);
  EXPECT_EQ(events[0].address, u"");
  EXPECT_EQ(rig.lib->peer.kind, uint32_t(LKIND_TCP_CLIENT));
  EXPECT_EQ(rig.lib->peer.port, 4000u);
  EXPECT_EQ(Recorder::Get().Statuses(), std::vector<int32_t>{});
  EXPECT_EQ(rig.transport.goodFrames.load(), 60);
  // Every later message echoes what the unit sent.
  EXPECT_EQ(rig.lib->codec.learnedHeader.load(), 0xA5);
  EXPECT_EQ(rig.lib->codec.learnedDeviceId.load(), 0x0C0FFEE1u);
}

TEST(LegacyEngine, ReplyFasterThanTheWriteIsNotLost) {
  EngineRig rig(LKIND_UART, 0.01);
  // Forces the order in which the answer is read before Write has returned. An engine that began
  // to expect the answer only after the write would miss it and write '8' again.
  rig.transport.holdWrites = true;
  ASSERT_TRUE(rig.Start());
  ASSERT_EQ(rig.Command(14), 0);  // '8' is written again on every time-out
  ASSERT_TRUE(WaitUntil([&] { return rig.engine->QueuedCount() == 0; }, 2000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // three time-outs
  EXPECT_EQ(rig.unit.Count('8'), 1u);
}

// Runs one command whose answer is missing or late, then a second one as a marker. The marker's
// '5' can reach the unit only once the first command is finished, so the counts of the first are
// final when '5' is seen.
TEST(LegacyEngine, TimeOutsDropReadsAndWritesAndRewriteTheRest) {
  struct Case {
    int32_t kind;
    int32_t command;
    uint8_t byte;
    Answer answer;
    // One for a frame dropped on its time-out, otherwise the ignored frames plus the answered one:
    // AckAfter(3) gives 4 and AckAfter(2) gives 3.
    size_t written;  // frames of that command byte the unit sees
    // A dropped frame reports LST_TIMEOUT once, while a frame that is written again and answered
    // in the end reports nothing.
    std::vector<int32_t> statuses;
  } cases[] = {
      {LKIND_UART, 2, '2', Silent(), 1, {LST_TIMEOUT}}, {LKIND_UDP_SERVER, 2, '2', Silent(), 1, {LST_TIMEOUT}},
      {LKIND_UART, 6, '3', Silent(), 1, {LST_TIMEOUT}}, {LKIND_UART, 14, '8', AckAfter(3), 4, {}},
      {LKIND_TCP_CLIENT, 40, '>', AckAfter(2), 3, {}},
  };
  for (const Case& t : cases) {
    EngineRig rig(t.kind, 0.02);  // time-outs well above the receive thread's 20 ms pause
    rig.unit.SetAnswer(t.byte, t.answer);
    ASSERT_TRUE(rig.Start());
    // A value other than zero lets the check for '3' tell an untouched count from one that was
    // lowered or cleared.
    rig.lib->markers.writesInFlight = 3;
    ASSERT_EQ(rig.Command(t.command), 0);
    const uint8_t next = 1;
    ASSERT_EQ(rig.Command(9, &next), 0);  // follows once the first is done
    ASSERT_TRUE(WaitUntil([&] { return rig.unit.Count('5') == 1; }, 5000)) << t.command;
    EXPECT_EQ(rig.unit.Count(t.byte), t.written) << t.command;
    EXPECT_EQ(Recorder::Get().Statuses(), t.statuses) << t.command;
    if (t.byte == '3') {
      // Only a parameter-write frame's time-out touches the write's count.
      EXPECT_EQ(rig.lib->markers.writesInFlight.load(), 3);
    }
    // Nothing but '5' came after the first command was done with.
    const auto frames = rig.unit.Frames();
    EXPECT_EQ(frames.back().command, '5');
  }
}

TEST(LegacyEngine, NaksHeartbeatAndTheUnitsOwnFrames) {
  struct Case {
    uint8_t reason;
    int32_t status;
  } naks[] = {{0x48, LST_NAK_CRC},   {0x49, LST_NAK_REFUSED}, {0x50, LST_NAK_REFUSED}, {0x51, LST_NAK_REFUSED},
              {0x52, LST_NAK_STATE}, {0x55, LST_NAK_STATE},   {0xA0, LST_NAK_A0},      {0xA1, LST_NAK_A1},
              {0xA2, LST_NAK_A2},    {0x30, LST_NAK_REFUSED}};
  EngineRig rig(LKIND_TCP_CLIENT, 0.01);
  ASSERT_TRUE(rig.Start());
  // Grows by one status with each NAK. Comparing the whole list each round proves that a NAK gives
  // exactly one status and that the order is kept.
  std::vector<int32_t> expected;
  for (const Case& n : naks) {
    rig.unit.SetAnswer('4', Nak(n.reason));
    const uint8_t arg = 0;
    ASSERT_EQ(rig.Command(8, &arg), 0);
    expected.push_back(n.status);
    // Waiting here before the next round keeps SetAnswer from changing the answer of a frame that
    // is still under way.
    ASSERT_TRUE(Recorder::Get().WaitFor([&](auto&) { return Recorder::Get().Statuses() == expected; }, 2000))
        << int(n.reason);
  }
  // Ten NAKs for ten commands: a NAK ends its exchange just as an ACK does, and the frame is not
  // written again.
  EXPECT_EQ(rig.unit.Count('4'), std::size(naks));  // each completed by its NAK
  ASSERT_EQ(rig.Command(49), 0);
  ASSERT_TRUE(WaitUntil([&] { return Recorder::Get().Count(LEVT_HEARTBEAT) == 1; }, 2000));

  // A NAK with nothing awaited, a '*' poll and a frame with a bad CRC.
  rig.unit.SendFrame(0x03, {0x49, 0, 0});
  rig.unit.SendFrame('*', {});
  rig.unit.SendBadCrc('7', {1});
  // The engine answers the bad CRC with a 0x03 frame of its own and the poll with a '*' frame, so
  // both turn up among the frames the unit received.
  ASSERT_TRUE(WaitUntil([&] { return rig.unit.Count(0x03) == 1 && rig.unit.Count('*') == 1; }, 2000));
  const auto frames = rig.unit.Frames();
  const auto nak = std::find_if(frames.begin(), frames.end(), [](auto& f) { return f.command == 0x03; });
  ASSERT_NE(nak, frames.end());
  ASSERT_EQ(nak->payload.size(), 3u);
  // The engine sends the same reason code that it reports as LST_NAK_CRC when the unit sends it,
  // as in the first row of the table.
  EXPECT_EQ(nak->payload[0], 0x48);
  // Calling back() is valid here because the ten NAK statuses are already recorded.
  ASSERT_TRUE(WaitUntil([&] { return Recorder::Get().Statuses().back() == LST_CRC; }, 2000));
  expected.push_back(LST_CRC);
  // Only LST_CRC was added, so the NAK that came with nothing awaited left no status.
  EXPECT_EQ(Recorder::Get().Statuses(), expected);
}

// The data pointer of a status event leads to a variable of the reporting thread. The test keeps
// both pointers and reads them after both events, which would show one value twice if the send and
// receive threads shared a variable.
TEST(LegacyEngine, EachThreadReportsThroughItsOwnStatus) {
  EngineRig rig(LKIND_TCP_CLIENT, 0.01);
  rig.transport.failWrites = 1;
  ASSERT_TRUE(rig.Start());
  const uint8_t arg = 0;
  ASSERT_EQ(rig.Command(8, &arg), 0);
  rig.unit.SendBadCrc('7', {});
  ASSERT_TRUE(WaitUntil([&] { return Recorder::Get().Statuses().size() == 2; }, 2000));
  const int32_t* sent = nullptr;
  const int32_t* received = nullptr;
  // Sorts the two pointers by the status recorded during the callback, not by what they point to
  // now. That is what makes the later reads through them a real check.
  for (const auto& e : Recorder::Get().Events()) {
    if (e.event != LEVT_STATUS) continue;
    (e.status == LST_SEND_FAILED ? sent : received) = static_cast<const int32_t*>(e.data);
  }
  ASSERT_TRUE(sent && received);
  EXPECT_NE(sent, received);
  EXPECT_EQ(*sent, LST_SEND_FAILED);
  EXPECT_EQ(*received, LST_CRC);
  EXPECT_EQ(rig.unit.Count('4'), 0u);  // dropped, never written again
}

TEST(LegacyEngine, UdpBeforeAnyDatagramDropsEveryFrame) {
  EngineRig rig(LKIND_UDP_SERVER, 0.01);
  rig.transport.noPeer = true;
  ASSERT_TRUE(rig.Start());
  const uint8_t arg = 0;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(rig.Command(8, &arg), 0);
  // One status for each of the three frames: a failed write drops its frame at once and the next
  // one is tried.
  ASSERT_TRUE(WaitUntil([&] { return Recorder::Get().Statuses().size() == 3; }, 2000));
  EXPECT_EQ(Recorder::Get().Statuses(), std::vector<int32_t>(3, LST_SEND_FAILED));
  rig.transport.noPeer = false;
  ASSERT_EQ(rig.Command(8, &arg), 0);
  // The unit sees only the fourth command, so none of the three dropped frames was kept for later.
  ASSERT_TRUE(WaitUntil([&] { return rig.unit.Count('4') == 1 && rig.engine->QueuedCount() == 0; }, 2000));
}

// On a TCP server a failed write keeps its frame. The server is closed, listens again after a
// pause, and the frame goes to the next client.
TEST(LegacyEngine, TcpServerRelistensWhileHostCallsReturnAtOnce) {
  EngineRig rig(LKIND_TCP_SERVER, 0.6);  // the re-listen pause is 3 s, well above a loaded machine's delays
  rig.transport.failWrites = 1;
  ASSERT_TRUE(rig.Start());
  ASSERT_TRUE(WaitUntil([&] { return rig.engine->ClientConnected(); }, 1000));
  const uint8_t arg = 7;
  ASSERT_EQ(rig.Command(8, &arg), 0);
  ASSERT_TRUE(WaitUntil([&] { return rig.transport.closeServerCalls == 1; }, 1000));
  // The client counts as gone once the old receive thread has ended.
  ASSERT_TRUE(WaitUntil([&] { return !rig.engine->ClientConnected(); }, 1000));
  // Calls are queued at once while the send thread waits to listen again.
  const auto t0 = Clock::now();
  for (int i = 0; i < 20; ++i) ASSERT_EQ(rig.Command(8, &arg), 0);
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(500));
  // Proves that the twenty calls above were made during the pause. Had the engine already been
  // listening again, their speed would say nothing.
  EXPECT_EQ(rig.transport.relistens.load(), 0);  // still waiting to listen again
  // The frame whose write failed plus the twenty queued during the pause make 21.
  ASSERT_TRUE(WaitUntil([&] { return rig.unit.Count('4') == 21; }, 10000));
  EXPECT_EQ(rig.transport.relistens.load(), 1);
  EXPECT_EQ(rig.transport.accepts.load(), 2);  // the new receive thread accepted the next client
  EXPECT_TRUE(rig.engine->ClientConnected());
  EXPECT_EQ(Recorder::Get().Count(LEVT_LINK_PEER), 2u);

  // A client lost: event 2 empty, then the next accepted.
  rig.transport.loseClient = true;
  // The event count below is read without a further wait, so the test relies on the loss being
  // reported before the next client is accepted.
  ASSERT_TRUE(WaitUntil([&] { return rig.transport.accepts == 3; }, 2000));
  EXPECT_EQ(Recorder::Get().Count(LEVT_LINK_PEER), 3u);
  EXPECT_EQ(Recorder::Get().Statuses(), std::vector<int32_t>{});
}

// A failed write of this ':' frame on a UART makes the engine reopen the port and write the frame
// again, with no status to the host. The transport notes whether a reader was inside Read while
// Reopen ran.
TEST(LegacyEngine, UartReopenHoldsTheReadersOff) {
  EngineRig rig(LKIND_UART, 0.05);
  rig.transport.failWrites = 1;
  ASSERT_TRUE(rig.Start());
  const uint8_t chunk[4] = {1, 2, 3, 4};
  ASSERT_EQ(rig.engine->SendFrame(':', chunk, sizeof chunk, 0x003A), 0);
  ASSERT_TRUE(WaitUntil([&] { return rig.unit.Count(':') == 1 && rig.engine->QueuedCount() == 0; }, 3000));
  EXPECT_EQ(rig.transport.reopens.load(), 1);
  EXPECT_FALSE(rig.transport.readerDuringReopen.load());
  EXPECT_EQ(Recorder::Get().Statuses(), std::vector<int32_t>{});
}

// Checks the two triggers of a keep-alive apart from each other, the period and the number of ':'
// frames, and between them that a TCP client sends none.
TEST(LegacyEngine, KeepAlivesEveryPeriodAndEveryEighteenChunks) {
  {
    EngineRig rig(LKIND_UART, 0.05);  // every 200 ms
    ASSERT_TRUE(rig.Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const auto k = rig.unit.KeepAlives();
    // 1100 ms hold five periods of 200 ms; one more or one less is allowed for scheduling.
    ASSERT_GE(k.size(), 4u);
    ASSERT_LE(k.size(), 6u);
    for (size_t i = 1; i < k.size(); ++i) EXPECT_GT(k[i] - k[i - 1], std::chrono::milliseconds(150));
  }
  {
    EngineRig other(LKIND_TCP_CLIENT, 0.05);
    ASSERT_TRUE(other.Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(other.unit.KeepAlives().empty());
  }
  EngineRig rig(LKIND_UART, 1.0);  // the period is far off: only the chunk count wakes it
  ASSERT_TRUE(rig.Start());
  const uint8_t chunk[2] = {9, 9};
  for (int i = 0; i < 40; ++i) ASSERT_EQ(rig.engine->SendFrame(':', chunk, 2, 0x003A), 0);
  // At scale 1.0 the period is 4 s. Ending the wait at 3.9 s makes sure that a keep-alive due by
  // time cannot be taken for one due by count.
  ASSERT_TRUE(WaitUntil([&] { return rig.engine->QueuedCount() == 0; }, 3900));
  const auto keep = rig.unit.KeepAlives();
  ASSERT_EQ(keep.size(), 2u);
  std::vector<size_t> before;
  // For each keep-alive, counts the ':' frames that reached the unit before it.
  for (auto at : keep) {
    size_t n = 0;
    for (const auto& f : rig.unit.Frames()) n += f.command == ':' && f.at < at;
    before.push_back(n);
  }
  // The second keep-alive comes 18 chunks after the first, 37 - 19. The three chunks left of the
  // 40 are too few for a third.
  EXPECT_EQ(before, (std::vector<size_t>{19, 37}));
}

// The unit never answers '=', and at scale 1.0 its time-out is far off, so a quick return from
// Stop can only mean that the wait was broken off.
TEST(LegacyEngine, StopWhileBlockedEndsAtOnceAndNothingFollows) {
  for (int32_t kind : {LKIND_TCP_CLIENT, LKIND_UART, LKIND_TCP_SERVER}) {
    EngineRig rig(kind, 1.0);
    rig.unit.SetAnswer('=', Silent());
    ASSERT_TRUE(rig.Start());
    const uint8_t arg = 2;
    ASSERT_EQ(rig.Command(20, &arg), 0);  // 180 s time-out
    // Stop must come after the frame has reached the unit, or it would not meet an exchange still
    // waiting for its answer.
    ASSERT_TRUE(WaitUntil([&] { return rig.unit.Count('=') == 1; }, 1000));
    const auto t0 = Clock::now();
    rig.engine->Stop();
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(500)) << kind;
    // Counted after Stop has returned, so events reported during the shutdown itself are allowed.
    // The heartbeat and the bad frame sent next would each add one if a receiver were still
    // running.
    const size_t events = Recorder::Get().Events().size();
    rig.unit.SendFrame(0x88, {});
    rig.unit.SendBadCrc('7', {});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Recorder::Get().Events().size(), events) << kind;
    // The unanswered '=' frame is gone too: Stop leaves nothing queued.
    EXPECT_EQ(rig.engine->QueuedCount(), 0u);
  }
}

TEST(LegacyEngine, UsbHandshakeTextIsAnEvent) {
  EngineRig rig(LKIND_USB, 0.01);
  ASSERT_TRUE(rig.Start());
  rig.unit.SendRaw(std::vector<uint8_t>(kHandshakeText, kHandshakeText + kHandshakeLength));
  ASSERT_TRUE(WaitUntil([&] { return Recorder::Get().Count(LEVT_USB_HANDSHAKE) == 1; }, 2000));
  EXPECT_EQ(rig.Command(34), 0);
  // The in-memory transport does no handshake on opening, so the one counted here comes from
  // command 34.
  ASSERT_TRUE(WaitUntil([&] { return rig.unit.Handshakes() == 1; }, 2000));
}

TEST(LegacyEngine, CoordinatorLink) {
  kn_sim::LegacyUnitConfig config;
  config.coordinator = true;
  EngineRig rig(LKIND_COORDINATOR, 0.01, config);
  ASSERT_TRUE(rig.Start());
  ASSERT_EQ(rig.Command(37), 0);
  ASSERT_TRUE(WaitUntil([&] { return Recorder::Get().Count(LEVT_COORD_SCAN_IDS) == 1; }, 2000));
  for (const auto& e : Recorder::Get().Events())
    if (e.event == LEVT_COORD_SCAN_IDS) {
      EXPECT_EQ(kn::Get32(e.result.data()), 2u);
      EXPECT_EQ(kn::Get32(e.result.data() + 4), 0x11223344u);
    }
  // The loop puts '0' at offsets 4, 6, up to 66, which reads as 32 UTF-16 digits; the first and
  // last four bytes stay zero.
  std::vector<uint8_t> connect(72, 0);
  for (int i = 0; i < 32; ++i) connect[4 + 2 * i] = '0';
  ASSERT_EQ(rig.Command(38, connect.data()), 0);
  ASSERT_TRUE(WaitUntil([&] { return Recorder::Get().Count(LEVT_COORD_CONNECTED) == 1; }, 2000));
  const uint8_t arg = 0;
  ASSERT_EQ(rig.Command(8, &arg), 0);
  ASSERT_TRUE(WaitUntil([&] { return rig.unit.Count('4') == 1 && rig.engine->QueuedCount() == 0; }, 2000));
  rig.unit.SendFrame(0x88, {});
  ASSERT_TRUE(WaitUntil([&] { return Recorder::Get().Count(LEVT_HEARTBEAT) == 1; }, 2000));
  // Only the scan and the connect count as coordinator messages; the '4' frame passed through the
  // same link as an ordinary frame.
  EXPECT_EQ(rig.unit.CoordinatorMessages().size(), 2u);
}

TEST(LegacyEngine, EncryptedLink) {
  kn_sim::LegacyUnitConfig config;
  config.encrypt = true;
  EngineRig rig(LKIND_TCP_CLIENT, 0.01, config);
  const uint8_t on = 1;
  CipherFunctions f{&qlp_test::TestEncrypt, &qlp_test::TestDecrypt};
  // The cipher is switched on and its functions are set on the library, not through the engine,
  // and both are done before Start so that the first frame already goes out encrypted.
  ASSERT_EQ(DispatchLibraryCommand(*rig.lib, 42, &on), 0);
  ASSERT_EQ(DispatchLibraryCommand(*rig.lib, 43, &f), 0);
  ASSERT_TRUE(rig.Start());
  const uint8_t arg = 3;
  ASSERT_EQ(rig.Command(8, &arg), 0);
  ASSERT_TRUE(WaitUntil([&] { return rig.engine->QueuedCount() == 0 && rig.unit.Count('4') == 1; }, 2000));
  const auto frames = rig.unit.Frames();
  EXPECT_TRUE(frames[0].encrypted);
  EXPECT_EQ(frames[0].payload, std::vector<uint8_t>{3});
  // The header is learned in its plain form, the same 0xA5 as on a link without encryption.
  EXPECT_EQ(rig.lib->codec.learnedHeader.load(), 0xA5);
  // Longer than one 100 ms time-out, so an ACK that was not understood would show as a second '4'.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(rig.unit.Count('4'), 1u);  // the encrypted ACK completed it
}

TEST(LegacyEngine, HostMayCommandFromInsideAStatus) {
  // A host that answers a failed write with a new command at once, from the callback.
  EngineRig rig(LKIND_TCP_CLIENT, 0.01);
  rig.transport.failWrites = 1;
  // Starts at 1 so that the 0 expected below proves the command was issued from the callback and
  // accepted.
  std::atomic<int32_t> resent{1};
  // The hook runs on the engine's own thread, inside the report of the failed write. If the engine
  // held a lock there that DispatchCommand also needs, the test would hang.
  Recorder::Get().SetHook([&](int32_t event, const void* data) {
    if (event == LEVT_STATUS && *static_cast<const int32_t*>(data) == LST_SEND_FAILED) {
      const uint8_t again = 5;
      resent = DispatchCommand(*rig.engine, 8, const_cast<uint8_t*>(&again));
    }
  });
  ASSERT_TRUE(rig.Start());
  const uint8_t arg = 4;
  ASSERT_EQ(rig.Command(8, &arg), 0);
  ASSERT_TRUE(WaitUntil([&] { return rig.unit.Count('4') == 1; }, 2000));
  EXPECT_EQ(resent.load(), 0);
  // The payload is 5, not 4: the failed frame was dropped and only the hook's command reached the
  // unit.
  EXPECT_EQ(rig.unit.Frames()[0].payload, std::vector<uint8_t>{5});
  // The Recorder outlives this test and the hook refers to a local variable, so it has to be
  // removed before that variable goes out of scope.
  Recorder::Get().SetHook(nullptr);
}

TEST(LegacyEngine, StartAndStopWhileTheUnitTalks) {
  // Replies racing the close: nothing is touched after Stop (the sanitizers watch).
  for (int round = 0; round < 15; ++round) {
    EngineRig rig(round % 2 ? LKIND_UART : LKIND_TCP_CLIENT, 0.01);
    ASSERT_TRUE(rig.Start());
    for (int i = 0; i < 5; ++i) {
      rig.unit.SendFrame(0x88, {});
      const uint8_t arg = uint8_t(i);
      rig.Command(8, &arg);
    }
    // The pause runs from 0 to 4 ms over the rounds, so Stop meets the exchanges at different
    // points.
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 5));
    rig.engine->Stop();
  }
}
