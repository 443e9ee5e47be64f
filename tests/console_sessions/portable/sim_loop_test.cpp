// The simulated unit against the sessions with the real protocol and cipher code, over an
// in-process link that behaves as the network transport does (one reader thread per client,
// every callback under one lock).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "common/bytes.h"
#include "console/sessions/position_log.h"
#include "console/sessions/position_log_file.h"
#include "console/sessions/protocol_events.h"
#include "plugins/cipher/cipher_slots.h"
#include "plugins/protocol/protocol.h"
#include "session_fixture.h"
#include "support/paths.h"
#include "tests/sim/sim_unit.h"

using namespace kn_test;
using kn::SessionRef;

namespace {

// Links of simulated units, numbered as the network transport numbers its clients.
class Loop {
 public:
  // Send is installed as a plain function and gets no loop pointer, so it finds the loop through
  // this static. The pointer stays set through the base tear-down, so a send made there still
  // finds a loop.
  static Loop*& Instance() {
    static Loop* loop = nullptr;
    return loop;
  }
  // Link numbers count up from 0 and are not used again. Each call starts one reader thread, which
  // plays the network side of that client.
  int Connect(kn_sim::SimUnit* unit) {
    int link;
    {
      std::lock_guard<std::mutex> g(listMu_);
      link = next_++;
      units_[link] = unit;
    }
    readers_.emplace_back([this, link, unit] {
      {
        std::lock_guard<std::mutex> cb(callbackMu_);
        kn::OnNetLinkEvent(1, link, reinterpret_cast<const uint8_t*>("127.0.0.1"), 9);
      }
      while (!stop_) {
        // Output is fetched before callbackMu_ is taken, so a unit is not asked for bytes under
        // the callback lock. With nothing to hand on, the thread sleeps 1 ms instead of spinning.
        std::vector<uint8_t> out = hold_ ? std::vector<uint8_t>() : unit->Output();
        if (!out.empty()) {
          std::lock_guard<std::mutex> cb(callbackMu_);
          kn::OnNetLinkEvent(3, link, out.data(), int(out.size()));
          // Raised after the callback has returned, so a test that sees the count knows the
          // console has been through that chunk.
          ++forwarded_;
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
    });
    return link;
  }
  // An unknown link gives -995. The list lock is released before Receive runs, and what the unit
  // answers comes back through Output on its reader thread, not from inside this call.
  static int KN_CDECL Send(int link, const uint8_t* data, int n) {
    Loop* l = Instance();
    kn_sim::SimUnit* unit = nullptr;
    {
      std::lock_guard<std::mutex> g(l->listMu_);
      auto it = l->units_.find(link);
      if (it == l->units_.end()) return -995;
      unit = it->second;
    }
    unit->Receive(data, size_t(n));
    return 0;
  }
  // While held, what the units send waits in them (a slow link).
  void Hold(bool hold) { hold_ = hold; }
  // Chunks handed to the console so far.
  size_t Forwarded() const { return forwarded_; }
  // Runs twice in a normal test, from TearDown and from the destructor; the cleared list leaves
  // the second call nothing to join. stop_ is not reset, so a loop that was stopped stays stopped.
  void Stop() {
    stop_ = true;
    for (std::thread& t : readers_) t.join();
    readers_.clear();
  }
  ~Loop() { Stop(); }

 private:
  // listMu_ guards the map and the counter, callbackMu_ puts the callbacks of the readers in a
  // single row. They are separate so that a session sending from inside a callback needs only
  // listMu_ and does not wait for itself.
  std::mutex listMu_, callbackMu_;
  std::map<int, kn_sim::SimUnit*> units_;
  int next_ = 0;
  std::atomic<bool> stop_{false}, hold_{false};
  std::atomic<size_t> forwarded_{0};
  std::vector<std::thread> readers_;
};

class SimLoop : public SessionTest {
 protected:
  // The base set-up comes first because the lines below replace single fields of the services it
  // prepared, and Install must follow them to take effect. The folder is emptied so that log files
  // of an earlier run cannot add to the counts.
  void SetUp() override {
    SessionTest::SetUp();
    dir = ScratchDir("sim_loop");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/Position");
    services.protocol.create = ProtocolCreate;
    services.protocol.destroy = ProtocolDestroy;
    services.protocol.build = ProtocolBuildCommand;
    services.protocol.feed = ProtocolFeed;
    services.protocol.setKey = ProtocolSetKey;
    services.protocol.cipherSetKey = CipherSetKey;
    services.protocol.cipherEncrypt = CipherEncryptEcb;
    services.protocol.cipherDecrypt = CipherDecryptEcb;
    services.transport.netSend = Loop::Send;
    services.autoLog = [] { return true; };
    services.programFolderAnsi = [this] { return dir + "/"; };
    // A fixed stamp makes the name of the live log predictable; the first test builds the same
    // path from this text.
    services.sessionStamp = [] { return std::string("20240601_101010"); };
    Install();
    loop = std::make_unique<Loop>();
    Loop::Instance() = loop.get();
  }
  // The readers are joined first, so no callback can reach a session while the base class takes
  // things down.
  void TearDown() override {
    loop->Stop();
    SessionTest::TearDown();
    Loop::Instance() = nullptr;
  }
  // Counts the matching notes recorded so far, not those since the last wait. To wait for a second
  // note of the same kind, pass 2, as the download test does.
  bool WaitNote(int32_t dialog, int32_t code, size_t count = 1) {
    return WaitFor([&] {
      size_t n = 0;
      for (const Note& x : Notes()) n += x.dialog == dialog && x.code == code;
      return n >= count;
    });
  }

  std::string dir;
  std::unique_ptr<Loop> loop;
};

}  // namespace

TEST_F(SimLoop, IdentityKeyConfigurationAndLiveReports) {
  kn_sim::SimUnit unit;
  int link = loop->Connect(&unit);
  ASSERT_TRUE(WaitNote(kn::DlgMain, kn::NotifySessionOpened));
  SessionRef s = kn::AcquireSession(link);
  ASSERT_TRUE(s);
  EXPECT_EQ(std::u16string(s->peerName), u"127.0.0.1");

  // What the main window does with the notifications.
  ASSERT_TRUE(kn::QueueCommand(s.get(), CmdReadDeviceInfo, nullptr));
  ASSERT_TRUE(WaitNote(kn::DlgMain, kn::NotifyDeviceInfo));
  // The answer is read by offsets: the device id at 4, the name at 8 and the key at 220.
  EXPECT_EQ(kn::Get32(s->deviceInfo + 4), unit.Config().deviceId);
  EXPECT_EQ(kn::Get32(s->deviceInfo), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(s->deviceInfo + 8), "VEK542");
  // The key from the identity answer has to be set before the next command is queued, because the
  // unit expects that frame to be encrypted; the check of seen[1] below proves it was.
  ProtocolSetKey(s->protocolContext, s->deviceInfo + 220);
  kn::RewriteLiveLogHeader(s.get());
  ASSERT_TRUE(kn::QueueCommand(s.get(), CmdReadParameters, nullptr));
  ASSERT_TRUE(WaitNote(kn::DlgConfig, kn::NotifyConfigReceived));
  EXPECT_EQ(s->imageRead[475], 7);
  EXPECT_EQ(kn::Get16(s->imageRead + 936), 300);
  EXPECT_STREQ(reinterpret_cast<const char*>(s->imageRead + 980), "apn.example");
  EXPECT_EQ(std::memcmp(s->imageRead + 192, unit.Config().key, 16), 0);
  std::vector<kn_sim::Seen> seen = unit.Frames();
  // Two commands were queued, so two frames must have arrived: the identity request in the clear,
  // as the console had no key yet, then the parameter request.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].encrypted);
  EXPECT_EQ(seen[1].type, 0x29);
  EXPECT_TRUE(seen[1].encrypted) << "frames after the identity are encrypted";

  std::vector<uint16_t> crcs;
  // Reports 1 to 20 and a second 20 make 21 frames. Each is acknowledged and each enters the
  // position list, so both counts are 21, while the log file read below holds 20 because the
  // repeat is not stored twice.
  for (uint16_t seq = 1; seq <= 20; ++seq) crcs.push_back(unit.SendLiveReport(seq));
  unit.SendLiveReport(20);  // a repeat
  ASSERT_TRUE(WaitFor([&] { return unit.LiveAcked() == 21; })) << unit.LiveAcked();
  EXPECT_EQ(unit.AcksFor(crcs), 21u) << "the repeat is the same frame, so it has the same CRC";
  EXPECT_EQ(s->positions.count, 21);
  ASSERT_TRUE(WaitNote(kn::DlgPositionList, kn::NotifyPositionReceived, 21));
  // Index 0 is the report received first, so its number at offset 44 is 1.
  auto* first = static_cast<kn::PositionEntry*>(kn::ListGetAt(&s->positions, 0));
  EXPECT_EQ(kn::Get16(first->record + 44), 1);
  EXPECT_EQ(first->record[91], 41);

  std::string live = kn::LiveLogPath(dir + "/", unit.Config().deviceId, "20240601_101010");
  kn::PositionLogMeta meta;
  std::vector<kn::LoadedPosition> got;
  ASSERT_TRUE(kn::ReadPositionLogFile(live, &meta, &got));
  EXPECT_EQ(got.size(), 20u);
  EXPECT_EQ(meta.deviceId, unit.Config().deviceId);
  EXPECT_STREQ(meta.text1, "SIM 4.20");

  // The unit asks here and the console answers by itself; the test queues no command for it.
  unit.SendPoll(0x2A);
  ASSERT_TRUE(WaitFor([&] { return unit.PollAnswers() == 1; }));
}

// An identity answer that comes after the time-out is dropped; the request made again on the
// time-out must still bring one the console can read, though the unit has its key in use.
TEST_F(SimLoop, IdentityAskedAgainAfterALateAnswer) {
  kn_sim::SimUnit unit;
  // Held before the link exists, so no answer can slip through. The session still opens, because
  // the link-up event does not depend on the hold.
  loop->Hold(true);
  int link = loop->Connect(&unit);
  ASSERT_TRUE(WaitNote(kn::DlgMain, kn::NotifySessionOpened));
  SessionRef s = kn::AcquireSession(link);
  ASSERT_TRUE(kn::QueueCommand(s.get(), CmdReadDeviceInfo, nullptr));
  ASSERT_TRUE(WaitNote(kn::DlgMain, kn::NotifyDeviceInfoTimedOut));
  // The answer had left the unit's logic before the time-out and was only waiting for the link,
  // which is what makes it late and not lost.
  ASSERT_TRUE(unit.IdentitySent());
  loop->Hold(false);
  // Without this wait the check below could pass merely because the late answer had not arrived
  // yet.
  ASSERT_TRUE(WaitFor([&] { return loop->Forwarded() >= 1; }));
  for (const Note& x : Notes())
    EXPECT_FALSE(x.dialog == kn::DlgMain && x.code == kn::NotifyDeviceInfo) << "no request waits for it";

  ASSERT_TRUE(kn::QueueCommand(s.get(), CmdReadDeviceInfo, nullptr));
  ASSERT_TRUE(WaitNote(kn::DlgMain, kn::NotifyDeviceInfo));
  EXPECT_EQ(kn::Get32(s->deviceInfo + 4), unit.Config().deviceId);
  EXPECT_EQ(std::memcmp(s->deviceInfo + 220, unit.Config().key, 16), 0);
}

TEST_F(SimLoop, PasswordsDownloadsAndRefusals) {
  kn_sim::UnitConfig cfg;
  // The refusal concerns parameter writes; the password and the stored positions below are still
  // accepted.
  cfg.refuseWrites = true;
  kn_sim::SimUnit unit(cfg);
  int link = loop->Connect(&unit);
  ASSERT_TRUE(WaitNote(kn::DlgMain, kn::NotifySessionOpened));
  SessionRef s = kn::AcquireSession(link);
  ASSERT_TRUE(kn::QueueCommand(s.get(), CmdReadDeviceInfo, nullptr));
  ASSERT_TRUE(WaitNote(kn::DlgMain, kn::NotifyDeviceInfo));
  ProtocolSetKey(s->protocolContext, s->deviceInfo + 220);

  ASSERT_TRUE(kn::SendPasswordCommand(s.get(), u"9999"));
  ASSERT_TRUE(WaitNote(kn::DlgPassword, kn::NotifyRefused));
  ASSERT_TRUE(kn::SendPasswordCommand(s.get(), u"1234"));
  ASSERT_TRUE(WaitNote(kn::DlgPassword, kn::NotifyAccepted));
  // 31 32 33 34 are the character codes of "1234", so the log must not show the password as a hex
  // dump either.
  for (const std::string& line : Log()) EXPECT_EQ(line.find("31 32 33 34"), std::string::npos) << line;

  std::vector<uint8_t> image(kn::kParameterImageBytes, 0);
  // 0x10 is bit 4 of the first byte.
  image[0] = 0x10;  // parameter 4
  image[475] = 9;
  ASSERT_TRUE(kn::QueueCommand(s.get(), CmdWriteParameters, image.data()));
  ASSERT_TRUE(WaitNote(kn::DlgProgress, kn::NotifyRefused));

  std::string path = dir + "/stored.log";
  // Widening byte by byte holds for ASCII paths only. No terminator is written, so the rest of the
  // field must already be zero.
  for (size_t i = 0; i < path.size(); ++i) s->downloadLogPath[i] = char16_t(path[i]);
  ASSERT_TRUE(kn::QueueCommand(s.get(), CmdReadStoredPositionRange, nullptr));
  ASSERT_TRUE(WaitNote(kn::DlgProgress, kn::NotifyAccepted));
  EXPECT_EQ(s->downloadFirst, 10);
  EXPECT_EQ(s->downloadLast, 14);
  // Positions 10 to 14 are 14 - 10 + 1 = 5 records.
  s->downloadTarget = 5;
  ASSERT_TRUE(kn::ReadStoredPositionsCommand(s->downloadFirst, s->downloadLast, s.get()));
  // The range answer already gave one accepted note for this dialog, so the end of the download is
  // the second.
  ASSERT_TRUE(WaitNote(kn::DlgProgress, kn::NotifyAccepted, 2));
  EXPECT_EQ(s->downloadCount, 5);
  // The first number has moved past each stored record, from 10 to 15, one beyond the last.
  EXPECT_EQ(s->downloadFirst, 15);
  kn::PositionLogMeta meta;
  std::vector<kn::LoadedPosition> got;
  ASSERT_TRUE(kn::ReadPositionLogFile(path, &meta, &got));
  ASSERT_EQ(got.size(), 5u);
  // Index 4 of a download that began at 10 is record 14, so the order was kept.
  EXPECT_EQ(kn::Get16(got[4].record.data() + 44), 14);
}
