/*
 * Drives a session's send queue from both ends: a test opens a session, queues commands and
 * inspects the frames that the fixture's recording transport stores. A frame built with a nonzero
 * timeout holds back the next one until its answer arrives or the wait runs out, and that outcome
 * surfaces as a notification or a bench feed. Sending goes on after QueueCommand returns, so the
 * tests poll with WaitFor before they read the recorded copies. Other tests feed bytes inward, or
 * create and drop sessions while they are in use.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/bytes.h"
#include "console/sessions/protocol_events.h"
#include "session_fixture.h"

using namespace kn_test;
using kn::SessionRef;

namespace {

// FakeBuild writes the checksum behind the command byte, so the first frame built after a reset
// yields 0x1000.
uint16_t CrcOf(const Sent& f) { return kn::Get16(f.bytes.data() + 1); }

// Plays the device's answer by raising the event directly on the protocol context, because the
// fake's feed records bytes and raises no events. The checksum names the frame being answered.
void Ack(const SessionRef& s, uint16_t crc) {
  uint8_t d[2];
  kn::Put16(d, crc);
  kn::OnProtocolEvent(s->protocolContext, EvtAck, d, 2);
}

int Count(const std::vector<Note>& notes, int32_t dialog, int32_t code) {
  int n = 0;
  for (const Note& x : notes) n += x.dialog == dialog && x.code == code;
  return n;
}

}  // namespace

class Sender : public SessionTest {};

TEST_F(Sender, OneFrameInFlightUntilItsAnswer) {
  SessionRef s = Open(7);
  ASSERT_TRUE(s);
  ASSERT_TRUE(kn::QueueCommand(s.get(), CmdReadParameters, nullptr));
  ASSERT_TRUE(kn::QueueCommand(s.get(), CmdReadDeviceInfo, nullptr));
  ASSERT_TRUE(WaitFor([&] { return SentCount() >= 1; }));
  // Gives a wrongly released second frame time to show up, yet stays far below the 3000 ms default
  // wait, so the first frame is still unanswered at the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ASSERT_EQ(SentCount(), 1u) << "the second frame waits for the first one's answer";
  Sent first = SentFrames()[0];
  EXPECT_EQ(first.link, 7);
  EXPECT_EQ(first.bytes[0], CmdReadParameters);

  Ack(s, CrcOf(first));
  ASSERT_TRUE(WaitFor([&] { return SentCount() == 2; }));
  EXPECT_EQ(SentFrames()[1].bytes[0], CmdReadDeviceInfo);
  EXPECT_EQ(Count(Notes(), kn::DlgProgress, kn::NotifyAccepted), 1);
  EXPECT_EQ(Count(Notes(), kn::DlgProgress, kn::NotifyTimedOut), 0);
}

TEST_F(Sender, FramesWithoutAnswerAreSpacedAndNeverPending) {
  SessionRef s = Open(1);
  uint16_t crc = 0x55AA;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(kn::QueueCommand(s.get(), CmdAck, &crc));
  ASSERT_TRUE(WaitFor([&] { return SentCount() == 4; }));
  EXPECT_FALSE(s->reply.Peek().pending);
  auto f = SentFrames();
  // Just a lower bound is checked, on the times stamped by RecordSend, so a slow machine cannot
  // fail it. Four frames give three gaps of at least 9 ms.
  for (size_t i = 1; i < f.size(); ++i)
    EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(f[i].at - f[i - 1].at).count(), 9000);
  EXPECT_EQ(kn::Get16(f[0].bytes.data() + 3), 0x55AA);
}

TEST_F(Sender, TimeOutsAreRoutedByCommand) {
  // kNowhere rows expect neither a notification nor a bench feed, kToBench rows expect one bench
  // feed and no notification, and the other rows expect exactly one notification.
  const Routed rows[] = {
      {CmdVerifyPassword, kn::DlgPassword, kn::NotifyTimedOut},
      {CmdReadDeviceInfo, kn::DlgMain, kn::NotifyDeviceInfoTimedOut},
      {CmdSetDeviceTime, kNowhere, 0},
      {CmdTestLed, kNowhere, 0},
      {CmdTestFinish, kNowhere, 0},
      {CmdFirmwareStart, kn::DlgFirmware, kn::NotifyTimedOut},
      {CmdFirmwareData, kn::DlgFirmware, kn::NotifyTimedOut},
      {CmdFirmwareEnd, kn::DlgFirmware, kn::NotifyTimedOut},
      {CmdTestIdentify, kToBench, int32_t(kn::BenchNoAnswer)},
      {CmdBenchWriteParameters, kToBench, int32_t(kn::BenchNoAnswer)},
      {CmdTestGps, kToBench, int32_t(kn::BenchNoAnswer)},
      {CmdTest433, kToBench, int32_t(kn::BenchNoAnswer)},
      {CmdTestVoltage, kToBench, int32_t(kn::BenchNoAnswer)},
      {CmdCanFileStart, kn::DlgCanFile, kn::NotifyTimedOut},
      {CmdCanFileEnd, kn::DlgCanFile, kn::NotifyTimedOut},
      {CmdReadParameters, kn::DlgProgress, kn::NotifyTimedOut},
      {CmdReadStoredPositions, kn::DlgProgress, kn::NotifyTimedOut},
  };
  SessionRef s = Open(3);
  for (const Routed& r : rows) {
    // FakeBuild copies the timeout into the frame, so it has to be set before the command is
    // queued.
    FakeProtocol::timeouts[r.command] = 5;
    // Emptying the records restarts the count, so two sent frames mean this row's command and the
    // ack behind it.
    ClearRecords();
    ASSERT_TRUE(kn::QueueCommand(s.get(), r.command, nullptr));
    // A frame without an answer behind it shows that the wait has ended.
    uint16_t crc = 1;
    ASSERT_TRUE(kn::QueueCommand(s.get(), CmdAck, &crc));
    ASSERT_TRUE(WaitFor([&] { return SentCount() == 2; })) << r.command;
    ExpectRouted(r, 3);
  }
}

TEST_F(Sender, DroppingASessionEndsItsWait) {
  SessionRef s = Open(4);
  // With a wait of 60 s, finishing within 2 s can only come from the drop itself. The second
  // queued command is there to show that it is discarded, not sent once the wait ends.
  FakeProtocol::timeouts[CmdReadParameters] = 60000;
  ASSERT_TRUE(kn::QueueCommand(s.get(), CmdReadParameters, nullptr));
  ASSERT_TRUE(kn::QueueCommand(s.get(), CmdReadParameters, nullptr));
  ASSERT_TRUE(WaitFor([&] { return SentCount() == 1; }));
  auto t0 = std::chrono::steady_clock::now();
  kn::DropSession(4);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  EXPECT_FALSE(kn::AcquireSession(4));
  // Our reference keeps the memory; the session is out of the list and sends nothing more.
  EXPECT_EQ(s->linkId, 4);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(SentCount(), 1u);
  EXPECT_EQ(Count(Notes(), kn::DlgProgress, kn::NotifyTimedOut), 0);
}

TEST_F(Sender, DataForAnUnknownLinkIsDropped) {
  SessionRef s = Open(5);
  const uint8_t bytes[] = {1, 2, 3};
  kn::FeedSession(6, bytes, 3);
  EXPECT_TRUE(fed.empty());
  EXPECT_TRUE(Log().empty());
  // The same bytes on the open link reach the protocol once and give two log lines: the length,
  // then a hex dump with a space after each byte.
  kn::FeedSession(5, bytes, 3);
  ASSERT_EQ(fed.size(), 1u);
  auto log = Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "packet <-- s 3");
  EXPECT_EQ(log[1], "packet <-- 01 02 03 ");
}

TEST_F(Sender, AnAckRacingTheTimeOutGivesOneOutcomeAndLeavesTheNextWaitClean) {
  SessionRef s = Open(8);
  FakeProtocol::timeouts[CmdVerifyPassword] = 3;
  FakeProtocol::timeouts[CmdReadParameters] = 15;
  const int rounds = 120;
  for (int i = 0; i < rounds; ++i) {
    // Records pile up over the rounds, so this index finds the round's first frame. The previous
    // round ended with its second frame timed out, so nothing older is left to send.
    size_t before = SentCount();
    ASSERT_TRUE(kn::QueueCommand(s.get(), CmdVerifyPassword, ""));
    ASSERT_TRUE(kn::QueueCommand(s.get(), CmdReadParameters, nullptr));
    ASSERT_TRUE(WaitFor([&] { return SentCount() > before; }));
    Sent a = SentFrames()[before];
    // Answer around the end of the 3 ms wait.
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + (i % 20) * 100));
    Ack(s, CrcOf(a));
    ASSERT_TRUE(WaitFor([&] { return Count(Notes(), kn::DlgProgress, kn::NotifyTimedOut) == i + 1; }))
        << "the unanswered second frame must time out in round " << i;
  }
  auto n = Notes();
  // Exactly one outcome per round makes the two counts add up to the number of rounds, whichever
  // side won. A late ack must not settle the second frame's wait either, hence no accepted
  // progress notice below.
  EXPECT_EQ(Count(n, kn::DlgPassword, kn::NotifyAccepted) + Count(n, kn::DlgPassword, kn::NotifyTimedOut), rounds);
  EXPECT_EQ(Count(n, kn::DlgProgress, kn::NotifyTimedOut), rounds);
  EXPECT_EQ(Count(n, kn::DlgProgress, kn::NotifyAccepted), 0);
}

TEST_F(Sender, SessionsOutliveTheirUsersWhileDroppedAndRemade) {
  std::atomic<bool> stop{false};
  uint16_t crc = 7;
  std::thread feeder([&] {
    const uint8_t bytes[] = {0x01, 0x04};
    while (!stop) {
      kn::FeedSession(9, bytes, 2);
      // Comes back empty between a drop and the next create. Otherwise the reference keeps the
      // session alive for the two calls below, even if the main thread drops it meanwhile.
      if (SessionRef s = kn::AcquireSession(9)) {
        kn::OnProtocolEvent(s->protocolContext, EvtPoll2A, nullptr, 0);
        kn::QueueCommand(s.get(), CmdAck, &crc);
      }
    }
  });
  for (int i = 0; i < 200; ++i) {
    kn::CreateSession(nullptr, 9, 0);
    kn::DropSession(9);
  }
  stop = true;
  // The thread uses locals of this test, so it must end before they go; no fatal assertion may
  // return from the test before this join.
  feeder.join();
  auto n = Notes();
  ASSERT_GE(n.size(), 200u);
  EXPECT_EQ(n[0].code, kn::NotifySessionOpened);
  EXPECT_EQ(n[0].data.size(), 4u) << "sessions are named by link id, not by pointer";
  EXPECT_EQ(n[0].Link(), 9);
}

TEST_F(Sender, TransportsOpenAndCloseTheirSessions) {
  int closed = 0;
  // A lambda without captures can still reach a static, and stays convertible to a plain function
  // pointer. The static is pointed at this run's counter.
  static int* closedPtr;
  closedPtr = &closed;
  services.transport.netCloseClient = [](int) -> int {
    ++*closedPtr;
    return 0;
  };
  Install();
  const char ip[] = "10.1.2.3";
  // The length 8 covers the address text without its terminator.
  kn::OnNetLinkEvent(1, 0, reinterpret_cast<const uint8_t*>(ip), 8);
  {
    SessionRef s = kn::AcquireSession(0);
    ASSERT_TRUE(s);
    EXPECT_EQ(std::u16string(s->peerName), u"10.1.2.3");
    EXPECT_EQ(s->portNumber, 0);
    EXPECT_EQ(kn::Get32(s->deviceInfo), 3u);
    EXPECT_EQ(s->verified, 0);
    // The services hold a pointer to this variable, so the drop below can reset it to null.
    current = s.get();
  }
  kn::DropSession(0);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(current, nullptr);

  curFunc = kn::LinkUart;
  kn::OnSerialLinkEvent(1, 4, nullptr, 0);
  kn::OnSerialLinkEvent(2, 4, nullptr, 0);
  kn::DropSession(4);
  EXPECT_EQ(closed, 1) << "a serial port is not touched";
  auto n = Notes();
  EXPECT_EQ(Count(n, kn::DlgMain, kn::NotifyLinkLost), 1);

  curFunc = kn::LinkOffline;
  EXPECT_EQ(kn::OpenTransport(kn::LinkOffline), 0);
  // Adds a second session beside the one on link 0, so that closing the transport has two to
  // remove.
  kn::CreateSession(nullptr, 5, 5);
  {
    SessionRef s = kn::AcquireSession(0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->verified, 1);
  }
  kn::CloseTransport(kn::LinkNone);
  EXPECT_FALSE(kn::AcquireSession(0));
  EXPECT_FALSE(kn::AcquireSession(5));
  EXPECT_EQ(sessions.count, 0);
}

TEST_F(Sender, NothingIsQueuedWhenTheBuildRefuses) {
  SessionRef s = Open(2);
  // FakeBuild answers command 48 with a length of 0, which QueueCommand must turn into false
  // without touching the queue.
  EXPECT_FALSE(kn::QueueCommand(s.get(), 48, nullptr));
  EXPECT_EQ(s->sendQueue.count, 0);
}

TEST_F(Sender, SecretsStayOutOfTheRunLog) {
  SessionRef s = Open(2);
  ASSERT_TRUE(kn::SendPasswordCommand(s.get(), u"hunter2"));
  ASSERT_TRUE(WaitFor([&] { return SentCount() == 1; }));
  // An identity reply in the clear, split over two chunks.
  const uint8_t part1[] = {0x01, 0xAC, 0x50, 0x11};
  const uint8_t part2[] = {0x22, 0x33, 0x44, 0x04, 0x01, 0xAC, 0x02, 0x04};
  kn::FeedSession(2, part1, 4);
  // This chunk begins in the middle of the reply, so hiding its first bytes depends on what the
  // previous call saw.
  kn::FeedSession(2, part2, 8);
  for (const std::string& line : Log()) {
    EXPECT_EQ(line.find("68 75 6e"), std::string::npos) << line;  // "hun"
    EXPECT_EQ(line.find("11 "), std::string::npos) << line;
    EXPECT_EQ(line.find("33 "), std::string::npos) << line;
  }
  auto log = Log();
  ASSERT_FALSE(log.empty());
  // Three header bytes and seven password characters make 10; the line gives the command and size
  // but no content.
  EXPECT_EQ(log[0], "packet --> command 2, 10 bytes");
  // An ordinary packet after the reply is logged byte for byte, which shows that the hiding has
  // ended.
  const uint8_t plain[] = {0x01, 0xAC, 0x02, 0x55, 0x04};
  kn::FeedSession(2, plain, 5);
  EXPECT_EQ(Log().back(), "packet <-- 01 ac 02 55 04 ");
}
