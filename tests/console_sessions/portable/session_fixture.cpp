/*
 * Surrounds the session code with fakes that record: a protocol that builds simple frames,
 * transports that store what they are given, and callbacks that collect notifications, log lines
 * and bench feeds. SetUp wires them into the services and installs them, and the fakes that are
 * plain functions find the running test through g_test. A built frame is a command byte, a
 * two-byte running checksum and the raw parameters. Records can be written from other threads, so
 * mu guards them and the accessors return copies.
 */
#include "session_fixture.h"

#include <cstring>

#include "common/bytes.h"

namespace kn_test {

// Indexed by command, in milliseconds; 0 means that the frame expects no answer.
int32_t FakeProtocol::timeouts[64];
// Atomic because frames may be built on several threads at once. Values repeat after 65536 frames.
std::atomic<uint16_t> FakeProtocol::nextCrc{0x1000};

namespace {

SessionTest* g_test = nullptr;

// Size of each command's parameter record as the fake reads it.
int ParamSize(int command) {
  switch (command) {
    case CmdAck:
      return 2;
    case CmdNak:
      return 3;
    case CmdReadStoredPositions:
      return 4;
    case CmdReadWaypoints:
    case CmdReadAccessoryIds:
      return 2;
    case CmdOutputControl:
    case CmdTestGps:
      return 8;
    default:
      return 0;
  }
}

// Records that carry their own length.
int ParamSizeOf(int command, const void* param) {
  const uint8_t* p = static_cast<const uint8_t*>(param);
  switch (command) {
    case CmdVerifyPassword:
      return int(std::strlen(static_cast<const char*>(param)));
    case CmdWriteWaypoints:
      // A 16-bit count at offset 6 gives the number of 28-byte entries behind an 8-byte head, so a
      // count of 2 makes 64 bytes.
      return 8 + 28 * kn::Get16(p + 6);
    case CmdCanFileData:
      return 6 + kn::Get16(p + 4);
    default:
      return ParamSize(command);
  }
}

// The cipher functions are ignored, so parameters appear in the recorded frames unencrypted.
ProtocolContext* KN_CDECL FakeCreate(ProtocolEventCallback cb, CipherSetKeyFn, CipherTransformFn, CipherTransformFn) {
  auto* c = new ProtocolContext();
  c->callback = cb;
  c->deviceId = 0xFFFFFFFF;
  return c;
}
void KN_CDECL FakeDestroy(ProtocolContext* c) { delete c; }
// Returns the descriptor inside the context, which the next build overwrites, so a caller must
// copy what it needs first. A length of 0 signals refusal.
FrameDescriptor* KN_CDECL FakeBuild(ProtocolContext* c, int command, const void* param) {
  FrameDescriptor& d = c->descriptor;
  d.command = command;
  d.length = 0;
  // Returns before the timeout lookup, so a negative or too large command never indexes the table,
  // and a refused command uses up no checksum.
  if (command < 0 || command > 50 || command == 48) return &d;
  d.timeout = FakeProtocol::timeouts[command];
  d.crc = FakeProtocol::nextCrc++;
  d.bytes[0] = uint8_t(command);
  kn::Put16(d.bytes + 1, d.crc);
  // A null parameter is never measured, which lets tests queue any accepted command without a
  // record. An ack with its 2-byte checksum gives a length of 5.
  int n = param ? ParamSizeOf(command, param) : 0;
  if (n) std::memcpy(d.bytes + 3, param, size_t(n));
  d.length = 3 + n;
  return &d;
}
void KN_CDECL FakeFeed(ProtocolContext* c, const uint8_t* data, int n) {
  std::lock_guard<std::mutex> g(g_test->mu);
  (void)c;
  // The feed call carries no link, so 0 is stored whichever session received the bytes.
  g_test->fed.push_back({0, std::vector<uint8_t>(data, data + n)});
}
void KN_CDECL FakeSetKey(ProtocolContext* c, const uint8_t* key) { std::memcpy(c->key, key, 16); }

int KN_CDECL RecordSend(int link, const uint8_t* data, int n) {
  std::lock_guard<std::mutex> g(g_test->mu);
  g_test->sent.push_back({link, std::vector<uint8_t>(data, data + n), std::chrono::steady_clock::now()});
  return n;
}
int KN_CDECL RecordClose(int) { return 0; }

}  // namespace

void FakeProtocol::Reset() {
  for (int i = 0; i < 64; ++i) timeouts[i] = 3000;
  // These commands get no wait, so the frame after them is not held back for an answer.
  for (int id : {0, 1, 10, 31, 49, 50}) timeouts[id] = 0;
  nextCrc = 0x1000;
}

kn::ProtocolTable FakeProtocol::Table() {
  kn::ProtocolTable t;
  t.create = FakeCreate;
  t.destroy = FakeDestroy;
  t.build = FakeBuild;
  t.feed = FakeFeed;
  t.setKey = FakeSetKey;
  return t;
}

// A payload too short for a link id gives -1.
int32_t Note::Link() const {
  if (data.size() < 4) return -1;
  return int32_t(kn::Get32(data.data()));
}

void SessionTest::SetUp() {
  g_test = this;
  FakeProtocol::Reset();
  kn::ListInit(&sessions);
  // The list holds pointers to sessions, not the sessions themselves.
  sessions.elementSize = int32_t(sizeof(kn::DeviceSession*));
  services = {};
  services.protocol = FakeProtocol::Table();
  services.transport.uartSend = RecordSend;
  services.transport.netSend = RecordSend;
  services.transport.bluelinkSend = RecordSend;
  services.transport.netCloseClient = RecordClose;
  services.sessionList = &sessions;
  services.currentSession = &current;
  // Reads the member at the time of the call, so a test can switch the transport kind without
  // installing again.
  services.curFunc = [this] { return curFunc; };
  services.autoLog = [] { return false; };
  services.notify = [this](int32_t dialog, int32_t code, const void* data, int32_t n) {
    std::lock_guard<std::mutex> g(mu);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The payload is copied to outlive the call, and the pointer is not read when the size is 0 or
    // less.
    notes.push_back({dialog, code, n > 0 ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>()});
  };
  services.broadcast = [this] {
    std::lock_guard<std::mutex> g(mu);
    // A broadcast has no target dialog, so -1 marks it.
    notes.push_back({-1, kn::NotifyLinkGone, {}});
  };
  services.log = [this](const char* line) {
    std::lock_guard<std::mutex> g(mu);
    logLines.push_back(line);
  };
  services.benchFeed = [this](int type, const void* data) {
    std::lock_guard<std::mutex> g(mu);
    benchFeeds.push_back({type, data ? kn::Get32(static_cast<const uint8_t*>(data)) : 0});
  };
  Install();
}

void SessionTest::TearDown() {
  // Sessions go first, since a live one can still reach the recording fakes through g_test and
  // stands in the list freed next.
  kn::CloseTransport(kn::LinkNone);
  kn::ListFree(&sessions);
  g_test = nullptr;
}

std::vector<Note> SessionTest::Notes() {
  std::lock_guard<std::mutex> g(mu);
  return notes;
}
std::vector<std::pair<int, uint32_t>> SessionTest::BenchFeeds() {
  std::lock_guard<std::mutex> g(mu);
  return benchFeeds;
}
// Clears four of the records under one lock; the fed bytes stay.
void SessionTest::ClearRecords() {
  std::lock_guard<std::mutex> g(mu);
  notes.clear();
  benchFeeds.clear();
  sent.clear();
  logLines.clear();
}

void SessionTest::ExpectRouted(const Routed& r, int32_t link) {
  const std::vector<Note> n = Notes();
  if (r.dialog == kNowhere || r.dialog == kToBench) {
    EXPECT_TRUE(n.empty()) << "command " << r.command;
  } else if (n.size() != 1u) {
    // Reports the count instead of reading a first element that may not exist, and lets the bench
    // check below still run.
    ADD_FAILURE() << "command " << r.command << ": " << n.size() << " notifications";
  } else {
    EXPECT_EQ(n[0].dialog, r.dialog) << "command " << r.command;
    EXPECT_EQ(n[0].code, r.code) << "command " << r.command;
    EXPECT_EQ(n[0].Link(), link) << "command " << r.command;
  }
  const auto b = BenchFeeds();
  if (r.dialog == kToBench)
    EXPECT_EQ(b, (std::vector<std::pair<int, uint32_t>>{{kn::FeedResult, uint32_t(r.code)}}))
        << "command " << r.command;
  else
    EXPECT_TRUE(b.empty()) << "command " << r.command;
}

std::vector<Sent> SessionTest::SentFrames() {
  std::lock_guard<std::mutex> g(mu);
  return sent;
}
std::vector<std::string> SessionTest::Log() {
  std::lock_guard<std::mutex> g(mu);
  return logLines;
}
size_t SessionTest::SentCount() {
  std::lock_guard<std::mutex> g(mu);
  return sent.size();
}

bool SessionTest::WaitFor(const std::function<bool()>& pred, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The predicate runs without mu held, as it usually calls accessors that lock it. It is tried
  // once more after the deadline, so a late success still counts.
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return pred();
}

void SessionTest::Pend(const kn::SessionRef& s, int32_t command) {
  size_t before = SentCount();
  ASSERT_TRUE(kn::QueueCommand(s.get(), command, nullptr));
  // Waits for both signs, because a recorded frame alone does not prove that its wait is
  // registered. The command needs a nonzero timeout, or this never comes true.
  ASSERT_TRUE(WaitFor([&] { return SentCount() > before && s->reply.Peek().pending; }));
}

kn::SessionRef SessionTest::Open(int32_t link) {
  kn::CreateSession(nullptr, link, 0);
  return kn::AcquireSession(link);
}

}  // namespace kn_test
