/*
 * These tests feed protocol events to a session through OnProtocolEvent and check what follows:
 * session fields, notifications, bench feeds, log files and sent frames. Most replies count only
 * while their command is in flight, so a test first opens a session, then calls Pend, then
 * ClearRecords, then delivers the event. Woken then confirms that the frame is no longer pending
 * before the results are compared. Reports from the unit and polls go the other way: they are
 * answered at once and must leave a pending frame alone. The last tests check the argument bytes
 * built by the command wrappers and the copying of records between sessions.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/bytes.h"
#include "console/sessions/position_log_file.h"
#include "console/sessions/protocol_events.h"
#include "session_fixture.h"
#include "support/paths.h"

using namespace kn_test;
using kn::SessionRef;

namespace {

// Low byte first, the order in which an acknowledgement carries its checksum: 0xBEEF becomes EF
// BE.
std::vector<uint8_t> U16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

// The rest of the record stays zero, including the extra length, so no extra block belongs to it
// and it can be passed on alone.
std::vector<uint8_t> Record(uint16_t sequence, uint16_t crc = 0) {
  std::vector<uint8_t> r(kn::kPositionRecordSize, 0);
  kn::Put16(r.data() + kn::kRecSequence, sequence);
  kn::Put16(r.data() + kn::kRecFrameCrc, crc);
  r[91] = 42;  // speed
  return r;
}

// Drops the payload and link of each note so that expectations can be written as short lists;
// order is kept, and a test that cares about the payload reads Notes() itself.
std::vector<std::pair<int32_t, int32_t>> Codes(const std::vector<Note>& n) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const Note& x : n) out.push_back({x.dialog, x.code});
  return out;
}

}  // namespace

class Events : public SessionTest {
 protected:
  // An empty vector is delivered as a null pointer with length 0. The context is the only link to
  // the session: an event on a context that belongs to no session changes nothing.
  void Event(const SessionRef& s, int code, const std::vector<uint8_t>& data) {
    kn::OnProtocolEvent(s->protocolContext, code, data.empty() ? nullptr : data.data(), int(data.size()));
  }
  // Delivers a length with a null pointer, for events where the length alone decides. Nothing may
  // be read from the data on that path.
  void EventN(const SessionRef& s, int code, int n) { kn::OnProtocolEvent(s->protocolContext, code, nullptr, n); }
  // An acknowledgement or refusal matches the frame in flight only by this checksum, so it has to
  // be read while that frame is pending.
  uint16_t PendingCrc(const SessionRef& s) { return s->reply.Peek().crc; }
  // The sender was woken: its frame is no longer pending, without a time-out.
  bool Woken(const SessionRef& s) {
    return WaitFor([&] { return !s->reply.Peek().pending; }, 1000);
  }
  // The command in flight answered by the event: the notifications it caused.
  std::vector<std::pair<int32_t, int32_t>> Answer(const SessionRef& s, int32_t command, int event,
                                                  const std::vector<uint8_t>& data) {
    // Pend comes before ClearRecords so that anything noted while sending is dropped and only the
    // effects of the event are returned. The notes are read after the wake-up, when the answer has
    // been handled.
    Pend(s, command);
    ClearRecords();
    Event(s, event, data);
    EXPECT_TRUE(Woken(s)) << "command " << command << " event " << event;
    return Codes(Notes());
  }
  // A refusal of the frame in flight, with its reason.
  std::vector<uint8_t> Refusal(const SessionRef& s, uint8_t reason) {
    // The reason comes first and the checksum follows, low byte first: reason 'X' for checksum
    // 0x1234 gives 58 34 12. An acknowledgement has the checksum alone.
    uint16_t crc = PendingCrc(s);
    return {reason, uint8_t(crc), uint8_t(crc >> 8)};
  }
};

using CodeList = std::vector<std::pair<int32_t, int32_t>>;

// (pending command, acknowledgement or refusal) -> notification and wake-up.
TEST_F(Events, AcknowledgementsAndRefusalsByPendingCommand) {
  // Each row names the command to put in flight and where its answer must turn up. Rows with
  // kToBench expect a bench code instead of a dialog notification.
  const struct {
    Routed to;
    bool ack;
  } rows[] = {
      {{CmdReadParameters, kn::DlgProgress, kn::NotifyAccepted}, true},
      {{CmdReadParameters, kn::DlgProgress, kn::NotifyRefused}, false},
      {{CmdVerifyPassword, kn::DlgPassword, kn::NotifyAccepted}, true},
      {{CmdVerifyPassword, kn::DlgPassword, kn::NotifyRefused}, false},
      {{CmdSetDeviceTime, kNowhere, 0}, true},
      {{CmdFirmwareStart, kn::DlgFirmware, kn::NotifyAccepted}, true},
      {{CmdFirmwareEnd, kn::DlgFirmware, kn::NotifyRefused}, false},
      {{CmdBenchWriteParameters, kToBench, int32_t(kn::BenchPassed)}, true},
      {{CmdBenchWriteParameters, kToBench, int32_t(kn::BenchWriteRefused)}, false},
      {{CmdTestIdentify, kToBench, int32_t(kn::BenchTestRefused)}, false},
      {{CmdTestGsr, kToBench, int32_t(kn::BenchTestRefused)}, false},
      {{CmdTestVoltage, kToBench, int32_t(kn::BenchTestRefused)}, false},
      {{CmdTestIo, kn::DlgProgress, kn::NotifyAccepted}, true},
      {{CmdCanFileData, kn::DlgCanFile, kn::NotifyAccepted}, true},
      {{CmdCanFileEnd, kn::DlgCanFile, kn::NotifyRefused}, false},
      {{CmdClearStoredPositions, kn::DlgProgress, kn::NotifyAccepted}, true},
  };
  SessionRef s = Open(11);
  // All rows share one session, so a row may start only when the frame before it has been
  // answered; that is why the wake-up is asserted and not merely expected.
  for (const auto& r : rows) {
    Pend(s, r.to.command);
    ClearRecords();
    // The reason must not be 'V' here, because that one takes a different route on a local link;
    // 'X' gets the ordinary refusal.
    Event(s, r.ack ? EvtAck : EvtNak, r.ack ? U16(PendingCrc(s)) : Refusal(s, 'X'));
    ASSERT_TRUE(Woken(s)) << r.to.command;
    ExpectRouted(r.to, 11);
  }
}

TEST_F(Events, UnmatchedAcknowledgementsAreLoggedAndChangeNothing) {
  SessionRef s = Open(1);
  Event(s, EvtAck, U16(0x4242));
  ASSERT_FALSE(Log().empty());
  // With nothing in flight the command and awaited checksum are logged as 0. The third number is
  // the received checksum in decimal: 0x4242 is 66 * 256 + 66 = 16962.
  EXPECT_EQ(Log().back(), "not wait ack 0 0 16962");
  Pend(s, CmdReadParameters);
  uint16_t crc = PendingCrc(s);
  Event(s, EvtAck, U16(uint16_t(crc + 1)));
  // Now the first number is the pending command, followed by the awaited checksum and the one
  // received.
  EXPECT_EQ(Log().back(), "not wait ack 3 " + std::to_string(crc) + " " + std::to_string(crc + 1));
  // A refusal of another frame is ignored without trace.
  Event(s, EvtNak, {'V', uint8_t(crc + 1), uint8_t((crc + 1) >> 8)});
  EXPECT_TRUE(s->reply.Peek().pending);
  // The records are not cleared in this test, so the one note left from opening the session proves
  // that none of the three events caused another.
  EXPECT_TRUE(Notes().size() == 1u && Notes()[0].code == kn::NotifySessionOpened);
}

TEST_F(Events, RefusalWithReasonVResetsThePasswordOnlyOnLocalLinks) {
  // On the serial link reason 'V' clears verified and replaces the usual refusal by two notes,
  // link gone and then password reset. On the TCP server link verified stays 1 and only the
  // refusal is reported.
  const struct {
    int32_t link;
    int32_t verifiedAfter;
    CodeList notes;
  } cases[] = {
      {kn::LinkUart, 0, {{-1, kn::NotifyLinkGone}, {kn::DlgMain, kn::NotifyPasswordReset}}},
      {kn::LinkTcpServer, 1, {{kn::DlgProgress, kn::NotifyRefused}}},
  };
  SessionRef s = Open(2);
  for (const auto& c : cases) {
    // The link is read from this shared variable, not from the session, so it is set before the
    // event. verified is set again in each round because the first case leaves it at 0.
    curFunc = c.link;
    s->verified = 1;
    Pend(s, CmdReadParameters);
    ClearRecords();
    Event(s, EvtNak, Refusal(s, 'V'));
    ASSERT_TRUE(Woken(s)) << c.link;
    EXPECT_EQ(s->verified, c.verifiedAfter) << c.link;
    EXPECT_EQ(Codes(Notes()), c.notes) << c.link;
  }
}

TEST_F(Events, RepliesAreStoredOnlyWhenTheirCommandIsPending) {
  SessionRef s = Open(3);
  // Any value but zero would do: the image buffer of the new session starts at 0, so 0x5A shows
  // whether the reply was copied.
  std::vector<uint8_t> image(kn::kParameterImageBytes, 0x5A);
  std::vector<uint8_t> info(kn::kDeviceInfoBytes, 0);
  kn::Put32(info.data() + offsetof(kn::DeviceInfo, family), 1);
  kn::Put32(info.data() + offsetof(kn::DeviceInfo, deviceId), 123456);

  Pend(s, CmdReadDeviceInfo);
  ClearRecords();
  Event(s, EvtParameterSet, image);  // another command is pending: dropped
  EXPECT_TRUE(s->reply.Peek().pending);
  // A dropped reply must neither wake the sender nor leave its data behind. The right event below
  // can still answer the same frame.
  EXPECT_EQ(s->imageRead[0], 0);
  Event(s, EvtDeviceInfo, info);
  ASSERT_TRUE(Woken(s));
  EXPECT_EQ(Codes(Notes()), (CodeList{{kn::DlgMain, kn::NotifyDeviceInfo}}));
  EXPECT_EQ(kn::Get32(s->deviceInfo + offsetof(kn::DeviceInfo, deviceId)), 123456u);

  // The order counts: the configuration dialog hears of the new image before the progress dialog
  // is told that the command has finished.
  EXPECT_EQ(Answer(s, CmdReadParameters, EvtParameterSet, image),
            (CodeList{{kn::DlgConfig, kn::NotifyConfigReceived}, {kn::DlgProgress, kn::NotifyAccepted}}));
  EXPECT_EQ(s->imageRead[kn::kParameterImageBytes - 1], 0x5A);
  // Another sub-code: no image.
  EXPECT_EQ(Answer(s, CmdReadParameters, EvtParameterSet, {}), (CodeList{{kn::DlgProgress, kn::NotifyRefused}}));

  // Two 16-bit numbers, low byte first: 5, 0 is the first stored position and 9, 0 the last.
  EXPECT_EQ(Answer(s, CmdReadStoredPositionRange, EvtStoredPositionRange, {5, 0, 9, 0}),
            (CodeList{{kn::DlgProgress, kn::NotifyAccepted}}));
  EXPECT_EQ(s->downloadFirst, 5);
  EXPECT_EQ(s->downloadLast, 9);
}

TEST_F(Events, StoredPositionsGoToTheDownloadFileInSequence) {
  std::string dir = ScratchDir("events_download");
  // Records are appended to a log that already exists, so a file left by an earlier run would
  // spoil the count below.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string path = dir + "/download.log";
  SessionRef s = Open(4);
  kn::Put32(s->deviceInfo, 1);  // family known: a model code of 3 makes no valid file
  // Each byte is widened as it is, which holds for ASCII paths. No terminator is written; the loop
  // relies on the buffer being zero behind the path.
  for (size_t i = 0; i < path.size(); ++i) s->downloadLogPath[i] = char16_t(path[i]);
  // downloadFirst doubles as the next sequence number expected and moves on with each record
  // accepted.
  s->downloadFirst = 5;
  s->downloadTarget = 9;
  Pend(s, CmdReadStoredPositions);
  ClearRecords();
  // Starting from 5: 4 is too old and dropped, 5 is taken and 6 is expected next, the second 5 is
  // dropped, 6 is taken. That leaves downloadFirst at 7 and two records counted.
  for (uint16_t seq : {4, 5, 5, 6}) Event(s, EvtStoredPosition, Record(seq));
  EXPECT_TRUE(s->reply.Peek().pending) << "records do not end the wait";
  EXPECT_EQ(s->downloadFirst, 7);
  EXPECT_EQ(s->downloadCount, 2);
  // Four bytes are no record: this length ends the wait, and the count stays at the two records
  // taken.
  EventN(s, EvtStoredPosition, 4);
  ASSERT_TRUE(Woken(s));
  EXPECT_EQ(s->downloadCount, 2);
  EXPECT_EQ(Codes(Notes()), (std::vector<std::pair<int32_t, int32_t>>{{kn::DlgProgress, kn::NotifyAccepted}}));
  EXPECT_EQ(s->positions.count, 0) << "downloaded records are not kept in memory";
  kn::PositionLogMeta meta;
  std::vector<kn::LoadedPosition> got;
  ASSERT_TRUE(kn::ReadPositionLogFile(path, &meta, &got));
  ASSERT_EQ(got.size(), 2u);
  // Offset 44 holds the sequence number, so these lines show which two records reached the file
  // and in what order.
  EXPECT_EQ(kn::Get16(got[0].record.data() + 44), 5);
  EXPECT_EQ(kn::Get16(got[1].record.data() + 44), 6);

  Pend(s, CmdReadStoredPositions);
  EventN(s, EvtStoredPosition, 0);  // an empty frame ends the download
  ASSERT_TRUE(Woken(s));
  // The count jumps from 2 to 9, the value of downloadTarget, although no further record came.
  EXPECT_EQ(s->downloadCount, 9);
}

TEST_F(Events, WaypointAndAccessoryBlocksAreClampedToTheirLists) {
  SessionRef s = Open(5);
  // Builds a block of four 16-bit header words and 28-byte entries from offset 8; 8 + 35 * 28 =
  // 988 bytes, so 35 entries fit. n is written as given even when it is larger, which lets a block
  // claim more than it holds.
  auto block = [](uint16_t total, uint16_t start, uint16_t n) {
    std::vector<uint8_t> b(988, 0);
    kn::Put16(b.data(), total);
    kn::Put16(b.data() + 2, 1);
    kn::Put16(b.data() + 4, start);
    kn::Put16(b.data() + 6, n);
    for (int i = 0; i < n && i < 35; ++i) kn::Put32(b.data() + 8 + 28 * i, 1000u + start + i);
    return b;
  };
  s->waypointCount = 0;
  Pend(s, CmdReadWaypoints);
  // The start index equals waypointCount, both 0, so the block is taken; the last entry gets id
  // 1000 + 0 + 34.
  Event(s, EvtWaypointBlock, block(40, 0, 35));
  ASSERT_TRUE(Woken(s));
  EXPECT_EQ(s->waypointCount, 35);
  EXPECT_EQ(s->waypointTotal, 40);
  EXPECT_EQ(s->waypoints[34].id, 1034u);
  Pend(s, CmdReadWaypoints);
  Event(s, EvtWaypointBlock, block(40, 70, 5));  // another start index: not stored
  // The sender is woken even though nothing was stored; a block that does not continue the list
  // must not leave the command hanging.
  ASSERT_TRUE(Woken(s));
  EXPECT_EQ(s->waypointCount, 35);
  // Ten places are left in a list of 2000. The block claims 200 entries and holds 35, so the
  // smallest limit wins and ten are copied; the last has id 1000 + 1990 + 9. The total of 3000 is
  // cut to 2000 as well.
  s->waypointCount = 1990;
  Pend(s, CmdReadWaypoints);
  Event(s, EvtWaypointBlock, block(3000, 1990, 200));  // count beyond the block and the list
  ASSERT_TRUE(Woken(s));
  EXPECT_EQ(s->waypointCount, 2000);
  EXPECT_EQ(s->waypointTotal, 2000);
  EXPECT_EQ(s->waypoints[1999].id, 1000u + 1990 + 9);

  // n is the count the answer claims, held the number of ids really in it. Passing them apart
  // allows answers whose count is wrong.
  auto ids = [](uint32_t n, uint32_t first, uint32_t held) {
    std::vector<uint8_t> b(8 + 4 * held, 0);
    kn::Put32(b.data(), n);
    for (uint32_t i = 0; i < held; ++i) kn::Put32(b.data() + 8 + 4 * i, first + i);
    return b;
  };
  Pend(s, CmdReadAccessoryIds);
  Event(s, EvtAccessoryIds, ids(3, 77, 3));
  ASSERT_TRUE(Woken(s));
  EXPECT_EQ(s->accessoryCount, 3);
  EXPECT_EQ(s->accessoryIds[2], 79u);
  EXPECT_EQ(s->accessoryDone, 0);
  // Two places are left of 5000, so only the first two ids, 5 and 6, are stored, in places 4998
  // and 4999. A full list also sets accessoryDone, as nothing more could be taken.
  s->accessoryCount = 4998;
  Pend(s, CmdReadAccessoryIds);
  Event(s, EvtAccessoryIds, ids(100000, 5, 10));  // claims more than it holds and than fits
  ASSERT_TRUE(Woken(s));
  EXPECT_EQ(s->accessoryCount, 5000);
  EXPECT_EQ(s->accessoryIds[4999], 6u);
  EXPECT_EQ(s->accessoryDone, 1);
  s->accessoryCount = 0;
  // Cleared so that the 1 expected below can come only from the empty answer, the other way in
  // which the list ends.
  s->accessoryDone = 0;
  Pend(s, CmdReadAccessoryIds);
  Event(s, EvtAccessoryIds, ids(0, 0, 0));
  ASSERT_TRUE(Woken(s));
  EXPECT_EQ(s->accessoryDone, 1);
}

TEST_F(Events, SelfTestAnswersFeedTheBench) {
  SessionRef s = Open(6);
  Pend(s, CmdTestIdentify);
  ClearRecords();
  // A four-byte answer is fed to the bench as a plain result, read low byte first.
  Event(s, EvtTestIdentity, {3, 0, 0, 0});
  ASSERT_TRUE(Woken(s));
  EXPECT_EQ(BenchFeeds(), (std::vector<std::pair<int, uint32_t>>{{kn::FeedResult, 3}}));

  // The version value fed to the bench comes from the stored device information, not from the
  // answer, so it must be in place before the event.
  s->deviceInfo[offsetof(kn::DeviceInfo, hasField15)] = 1;
  kn::Put32(s->deviceInfo + offsetof(kn::DeviceInfo, bytes15), 0x01020304);
  Pend(s, CmdTestIdentify);
  ClearRecords();
  std::vector<uint8_t> rec(kn::kTestIdentitySize, 0);
  kn::Put32(rec.data(), 0xABCD);
  // A full-size record gives two feeds in fixed order: the versions, then the identity from the
  // first four bytes of the record.
  Event(s, EvtTestIdentity, rec);
  ASSERT_TRUE(Woken(s));
  EXPECT_EQ(BenchFeeds(),
            (std::vector<std::pair<int, uint32_t>>{{kn::FeedVersions, 0x01020304}, {kn::FeedIdentity, 0xABCD}}));

  Pend(s, CmdTestIo);
  ClearRecords();
  Event(s, EvtTestIo, {1, 0, 0, 0});
  ASSERT_TRUE(Woken(s));
  // The records are not cleared between these two tests, so the list below holds both feeds:
  // result 1, then the two bytes 34 12 as 0x1234.
  Pend(s, CmdTestGprs);
  Event(s, EvtTestGprs, {0x34, 0x12});
  ASSERT_TRUE(Woken(s));
  EXPECT_EQ(BenchFeeds(), (std::vector<std::pair<int, uint32_t>>{{kn::FeedResult, 1}, {kn::FeedMeasured, 0x1234}}));
  Pend(s, CmdTestTemperature);
  ClearRecords();
  Event(s, EvtTestGprs, {0x34, 0x12});  // the answer of another test is dropped
  EXPECT_TRUE(s->reply.Peek().pending);
  EXPECT_TRUE(BenchFeeds().empty());
}

TEST_F(Events, LiveReportsAreStoredLoggedAndAnsweredAtOnce) {
  std::string dir = ScratchDir("events_live");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/Position");
  // Services are changed first and put into use by Install, before the session opens. The fixed
  // stamp makes the name of the live log predictable.
  services.autoLog = [] { return true; };
  services.programFolderAnsi = [dir] { return dir + "/"; };
  services.sessionStamp = [] { return std::string("20240102_030405"); };
  Install();
  SessionRef s = Open(7);
  kn::Put32(s->deviceInfo, 2);
  kn::Put32(s->deviceInfo + 4, 31337);
  Pend(s, CmdReadParameters);  // a pending frame does not hold the answer back
  ClearRecords();
  Event(s, EvtPositionReport, Record(100, 0xBEEF));
  Event(s, EvtPositionReport, Record(100, 0xBEF0));  // the unit repeats it
  // From here on reports are answered with a refusal, yet they are still stored and logged.
  s->refuseReports = 1;
  Event(s, EvtPositionReport, Record(101, 0xBEF1));
  EXPECT_TRUE(s->reply.Peek().pending);
  // Memory keeps all three reports, the repeat included; only the log file drops the repeat.
  EXPECT_EQ(s->positions.count, 3);

  auto f = SentFrames();
  ASSERT_EQ(f.size(), 3u);
  // An answer ends with the checksum of the report it belongs to, low byte first. Bytes 1 and 2
  // are compared with themselves and so left open. A refusal adds its reason, here 'S'.
  EXPECT_EQ(f[0].bytes, (std::vector<uint8_t>{CmdAck, f[0].bytes[1], f[0].bytes[2], 0xEF, 0xBE}));
  EXPECT_EQ(f[1].bytes[0], CmdAck);
  EXPECT_EQ(f[2].bytes, (std::vector<uint8_t>{CmdNak, f[2].bytes[1], f[2].bytes[2], 0xF1, 0xBE, 'S'}));

  auto n = Notes();
  // Each report causes two notes, list first and then view, so n[4] is the list note of the third
  // report. Its second word is 2, the zero-based index of that record.
  ASSERT_EQ(n.size(), 6u);
  EXPECT_EQ(n[0].dialog, kn::DlgPositionList);
  EXPECT_EQ(n[1].dialog, kn::DlgPositionView);
  EXPECT_EQ(n[4].code, kn::NotifyPositionReceived);
  EXPECT_EQ(n[4].data.size(), 8u);
  EXPECT_EQ(n[4].Link(), 7);
  EXPECT_EQ(kn::Get32(n[4].data.data() + 4), 2u);

  std::string live = kn::LiveLogPath(dir + "/", 31337, "20240102_030405");
  EXPECT_EQ(std::string(s->logPath), live);
  kn::PositionLogMeta meta;
  std::vector<kn::LoadedPosition> got;
  ASSERT_TRUE(kn::ReadPositionLogFile(live, &meta, &got));
  // The two records are 100 and the refused 101.
  EXPECT_EQ(got.size(), 2u) << "a repeated report is logged once";
  EXPECT_EQ(meta.deviceId, 31337u);

  ClearRecords();
  Event(s, EvtPoll53, {});
  f = SentFrames();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].bytes[0], CmdPollReply53);
  EXPECT_TRUE(s->reply.Peek().pending);
}

TEST_F(Events, FieldTestDataAndStrayEvents) {
  SessionRef s = Open(8);
  ClearRecords();
  Event(s, EvtGpsFieldTestData, {'$', 'G', 'P'});
  auto n = Notes();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].dialog, kn::DlgFieldTest);
  // The payload is preceded by its length as four bytes, here 3, so the receiver can tell how much
  // text follows.
  EXPECT_EQ(n[0].data, (std::vector<uint8_t>{3, 0, 0, 0, '$', 'G', 'P'}));
  ClearRecords();
  Pend(s, CmdReadParameters);
  // None of these codes may answer the pending command, whatever data comes with them.
  for (int code : {2, 4, 23, 33, 38, 47, 51, 99}) Event(s, code, {1, 2, 3, 4});
  // A context that belongs to no session: even an acknowledgement on it must be ignored.
  ProtocolContext stranger{};
  uint8_t crc[2] = {0, 0};
  kn::OnProtocolEvent(&stranger, EvtAck, crc, 2);
  EXPECT_TRUE(s->reply.Peek().pending);
  EXPECT_EQ(Notes().size(), 0u);
}

TEST_F(Events, CommandWrappersBuildTheirArgumentRecords) {
  SessionRef s = Open(9);
  FakeProtocol::timeouts[CmdReadStoredPositions] = 0;  // nothing awaited: frames go out back to back
  for (int c : {CmdOutputControl, CmdReadWaypoints, CmdWriteWaypoints, CmdTestGps, CmdReadAccessoryIds, CmdCanFileData})
    FakeProtocol::timeouts[c] = 0;
  services.deviceTimeNow = [] { return 0x01020304u; };
  Install();
  s->outputNumber = 2;
  s->outputRepeat = 5;
  s->outputValueA = 0x1234;
  s->outputValueB = 0xABCD;
  s->waypointTotal = 40;
  s->waypointHeader2 = 3;
  s->waypointSent = 0;
  for (int i = 0; i < 40; ++i) s->waypoints[i].id = 500u + uint32_t(i);
  const uint8_t can[3] = {9, 8, 7};
  ASSERT_TRUE(kn::ReadStoredPositionsCommand(0x0102, 0x0304, s.get()));
  ASSERT_TRUE(kn::OutputTestCommand(s.get()));
  ASSERT_TRUE(kn::ReadWaypointsCommand(35, s.get()));
  ASSERT_TRUE(kn::WriteWaypointsNext(s.get()));
  EXPECT_EQ(s->waypointChunk, 35);
  // Moved on by hand; the next call takes its start index from here and sends what is left, 40 -
  // 35 = 5 waypoints.
  s->waypointSent = 35;
  ASSERT_TRUE(kn::WriteWaypointsNext(s.get()));
  EXPECT_EQ(s->waypointChunk, 5);
  ASSERT_TRUE(kn::TestGpsCommand(s.get(), 2));
  ASSERT_TRUE(kn::ReadAccessoryIdsCommand(100, s.get()));
  ASSERT_TRUE(kn::CanFileDataCommand(s.get(), can, 3, 0x00010000));
  uint8_t big[129] = {};
  // One byte over the limit is refused without sending anything, which is why eight frames, not
  // nine, are awaited next.
  EXPECT_FALSE(kn::CanFileDataCommand(s.get(), big, 129, 0));
  ASSERT_TRUE(WaitFor([&] { return SentCount() == 8; }));
  auto f = SentFrames();
  // Skips the command byte and the two bytes behind it, leaving the argument record.
  auto arg = [&](size_t i) { return std::vector<uint8_t>(f[i].bytes.begin() + 3, f[i].bytes.end()); };
  EXPECT_EQ(arg(0), (std::vector<uint8_t>{0x02, 0x01, 0x04, 0x03}));
  // After the first two bytes come the number, the repeat count and the two values, low byte
  // first.
  EXPECT_EQ(arg(1), (std::vector<uint8_t>{3, 0, 2, 5, 0x34, 0x12, 0xCD, 0xAB}));
  EXPECT_EQ(arg(2), (std::vector<uint8_t>{35, 0}));
  std::vector<uint8_t> w = arg(3);
  ASSERT_EQ(w.size(), 8u + 35 * 28);
  // Total 40, second header word 3, start 0, count 35. The last entry of the block is waypoint 34
  // with id 500 + 34.
  EXPECT_EQ(std::vector<uint8_t>(w.begin(), w.begin() + 8), (std::vector<uint8_t>{40, 0, 3, 0, 0, 0, 35, 0}));
  EXPECT_EQ(kn::Get32(w.data() + 8 + 34 * 28), 534u);
  w = arg(4);
  ASSERT_EQ(w.size(), 8u + 5 * 28);
  // The second block starts at 35 and counts 5, so its first id is 500 + 35.
  EXPECT_EQ(std::vector<uint8_t>(w.begin(), w.begin() + 8), (std::vector<uint8_t>{40, 0, 3, 0, 35, 0, 5, 0}));
  EXPECT_EQ(kn::Get32(w.data() + 8), 535u);
  // The argument 2 as four bytes, then the device time 0x01020304 from the service set above.
  EXPECT_EQ(arg(5), (std::vector<uint8_t>{2, 0, 0, 0, 4, 3, 2, 1}));
  EXPECT_EQ(arg(6), (std::vector<uint8_t>{100, 0}));
  // Offset 0x00010000 as four bytes, length 3 as two, then the data.
  EXPECT_EQ(arg(7), (std::vector<uint8_t>{0, 0, 1, 0, 3, 0, 9, 8, 7}));
}

TEST_F(Events, AnotherSessionOfTheSameUnitHandsOverItsRecords) {
  SessionRef older = Open(1), newer = Open(2), other = Open(3);
  kn::Put32(older->deviceInfo + 4, 777);
  kn::Put32(newer->deviceInfo + 4, 777);
  kn::Put32(other->deviceInfo + 4, 778);
  const uint8_t address[6] = {1, 2, 3, 4, 5, 6};
  std::memcpy(other->deviceInfo + 188, address, 6);
  std::vector<uint8_t> r = Record(1);
  // AppendPositionEntry takes no length, so the length in the record has to agree with the block
  // passed along.
  kn::Put16(r.data() + 138, 2);
  const uint8_t extra[2] = {0xAA, 0xBB};
  kn::AppendPositionEntry(older.get(), r.data(), extra);
  kn::AppendPositionEntry(older.get(), Record(2).data(), nullptr);
  // The result 1 is not a record count: two records were copied. The source is found by the equal
  // device id at offset 4, so the session with id 778 is passed over.
  EXPECT_EQ(kn::CopySessionRecords(newer.get()), 1);
  ASSERT_EQ(newer->positions.count, 2);
  auto* a = static_cast<kn::PositionEntry*>(kn::ListGetAt(&older->positions, 0));
  auto* b = static_cast<kn::PositionEntry*>(kn::ListGetAt(&newer->positions, 0));
  ASSERT_NE(b->extra, nullptr);
  EXPECT_NE(b->extra, a->extra) << "a fresh copy of the extra block";
  EXPECT_EQ(b->extra[1], 0xBB);
  // No other session has id 999 now, and -1 reports that there is nothing to copy from.
  kn::Put32(newer->deviceInfo + 4, 999);
  EXPECT_EQ(kn::CopySessionRecords(newer.get()), -1);
  EXPECT_TRUE(kn::FindSessionByAddress(address));
  const uint8_t none[6] = {6, 5, 4, 3, 2, 1};
  EXPECT_FALSE(kn::FindSessionByAddress(none));
}
