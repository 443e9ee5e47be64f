// The wrappers: each record as the library receives it, refusals that send nothing, and no
// export called while the unit-state lock is held.
#include "legacy/console/binding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/bytes.h"
#include "legacy/console/routing.h"
#include "legacy/qlp_protocol/download.h"
#include "legacy/qlp_protocol/param_write.h"
#include "legacy/qlp_protocol/pos_kml.h"
#include "legacy/qlp_protocol/pos_ops.h"

namespace konsol {
namespace {

// What a recorder saw during one call. The bytes are copied at once, because a wrapper may pass a
// record that lives no longer than the call; rawA and rawB are kept for comparing addresses, not
// for reading through them later.
struct Call {
  std::string what;
  int32_t number = 0;
  std::vector<uint8_t> record;   // the argument's bytes at the call
  std::vector<uint8_t> pointed;  // bytes behind a pointer the record carries
  std::u16string a, b;
  void* rawA = nullptr;
  void* rawB = nullptr;
  bool lockHeld = false;
};
std::vector<Call> g_calls;
// Returned by the open, command and operate recorders, so a test can play a library that fails.
int32_t g_result = 0;
// RecCommand can't know how long a record is, so the test sets the size before it sends. A size
// larger than the real record would read past its end.
size_t g_recordSize = 0;   // bytes of the argument to keep
// Since 0 means none, a pointer at the very start of a record can't be followed this way; the
// configuration test loads its two pointers from the recorded bytes instead.
size_t g_pointerAt = 0;    // offset of a pointer in the argument, 0 none
size_t g_pointedSize = 0;  // bytes behind it
kn::PositionRowSet g_rows{3, nullptr};

// Asked from another thread: the lock is recursive for its owner.
bool LockHeld() {
  bool held = false;
  std::thread([&] {
    held = !UnitStateLock().try_lock();
    // The helper thread must give the lock back itself, as a mutex may be released only by the
    // thread that owns it.
    if (!held) UnitStateLock().unlock();
  }).join();
  return held;
}
// Null gets a visible text of its own, so it can't be mistaken for an empty string.
std::u16string Text(const void* p) { return p ? std::u16string(static_cast<const char16_t*>(p)) : u"(null)"; }

// Like RecClose, this fills its place in the export table and records nothing.
int32_t QLP_STDCALL RecScan(int32_t, qlp::LinkEventCallback) { return 0; }
int32_t QLP_STDCALL RecOpen(const qlp::LinkOpenRecord* r) {
  Call c;
  c.what = "open";
  c.record.assign(reinterpret_cast<const uint8_t*>(r), reinterpret_cast<const uint8_t*>(r) + sizeof *r);
  c.rawA = reinterpret_cast<void*>(r->callback);
  c.lockHeld = LockHeld();
  g_calls.push_back(c);
  return g_result;
}
int32_t QLP_STDCALL RecClose() { return 0; }
int32_t QLP_STDCALL RecCommand(int32_t n, void* a) {
  Call c;
  c.what = "command";
  c.number = n;
  const auto* p = static_cast<const uint8_t*>(a);
  // A null argument leaves the record empty, whatever size was set.
  if (p) c.record.assign(p, p + g_recordSize);
  if (p && g_pointerAt) {
    // The offset need not be aligned for a pointer, as with 10 in the waypoint test, so the value
    // goes through kn::Load instead of a cast.
    const uint8_t* q = kn::Load<const uint8_t*>(p, g_pointerAt);
    if (q) c.pointed.assign(q, q + g_pointedSize);
    c.rawA = const_cast<uint8_t*>(q);
  }
  c.lockHeld = LockHeld();
  g_calls.push_back(c);
  return g_result;
}
// The meaning of b depends on the operation: for a decode it is where the row set's address is
// stored, for a copy it is the second path, and for the export it is just noted. Decoding hands
// out g_rows whatever g_result says.
int32_t QLP_STDCALL RecOperate(uint32_t op, void* a, void* b) {
  Call c;
  c.what = "operate";
  c.number = int32_t(op);
  c.rawA = a;
  c.rawB = b;
  c.lockHeld = LockHeld();
  if (op == kn::POSOP_DECODE) {
    c.a = Text(a);
    *static_cast<kn::PositionRowSet**>(b) = &g_rows;
  } else if (op == kn::POSOP_COPY) {
    c.a = Text(a);
    c.b = Text(b);
  } else if (op == kn::POSOP_EXPORT_KML) {
    c.record.assign(static_cast<uint8_t*>(a), static_cast<uint8_t*>(a) + sizeof(kn::KmlExportRequest));
  }
  g_calls.push_back(c);
  return g_result;
}

// Each test starts with empty records, result 0, the recorders bound as the library, a known
// session path and a fresh unit state. The state is global and shared with the wrappers, so it is
// reset under its lock.
struct BindingTest : ::testing::Test {
  void SetUp() override {
    g_calls.clear();
    g_result = 0;
    g_recordSize = g_pointerAt = g_pointedSize = 0;
    ProtocolExports e;
    e.scan = &RecScan;
    e.open = &RecOpen;
    e.close = &RecClose;
    e.sendCommand = &RecCommand;
    e.posFileOperate = &RecOperate;
    SetBoundExports(e);
    SetSessionPaths(u"C:\\Prog\\", "20260102_030405");
    UnitStateGuard s;
    ResetUnitState(*s);
  }
  void TearDown() override { SetBoundExports({}); }
  // Checks that exactly one call was made and that the lock was free during it. With no call it
  // adds an empty one, so the returned reference is valid and the test fails instead of crashing.
  // The reference points into g_calls: it is dead after a clear or another recorded call.
  const Call& Only() {
    EXPECT_EQ(g_calls.size(), 1u);
    if (g_calls.empty()) g_calls.emplace_back();
    EXPECT_FALSE(g_calls[0].lockHeld);
    return g_calls[0];
  }
};

// Builds a fixed text field of room characters, two bytes each, padded with zeros. The text must
// be shorter than room: "+5511" in a room of 32 gives 10 bytes of text and 54 zeros.
std::vector<uint8_t> Wide(const char16_t* t, size_t room) {
  std::vector<uint8_t> out(room * 2);
  for (size_t i = 0; t[i]; ++i) kn::Store<char16_t>(out.data(), 2 * i, t[i]);
  return out;
}
std::u16string Repeat(char16_t c, size_t n) { return std::u16string(n, c); }

TEST_F(BindingTest, SessionStampAndLogPath) {
  EXPECT_EQ(FormatSessionStamp({2026, 1, 2, 3, 4, 5}), "20260102_030405");
  EXPECT_EQ(SessionLogPath(), u"C:\\Prog\\pos_20260102_030405.log");
}

TEST_F(BindingTest, PositionFileWrappers) {
  // Null stands for the session's own log. Opening also sets the path that ShownLogPath reports,
  // which the KML export further down takes as its source.
  EXPECT_EQ(PosFileOpen(nullptr), &g_rows);
  EXPECT_EQ(Only().number, kn::POSOP_DECODE);
  EXPECT_EQ(g_calls[0].a, SessionLogPath());
  EXPECT_EQ(ShownLogPath(), SessionLogPath());
  g_calls.clear();
  EXPECT_EQ(PosFileOpen(u"D:\\old.log"), &g_rows);
  EXPECT_EQ(Only().a, u"D:\\old.log");
  EXPECT_EQ(ShownLogPath(), u"D:\\old.log");

  g_calls.clear();
  EXPECT_TRUE(PosFileSaveAs(u"E:\\copy.log", nullptr));
  EXPECT_EQ(Only().number, kn::POSOP_COPY);
  // The log shown is now D:\old.log, yet a save without a source still copies the session log.
  EXPECT_EQ(g_calls[0].a, SessionLogPath());
  EXPECT_EQ(g_calls[0].b, u"E:\\copy.log");
  g_calls.clear();
  // A failing library makes the save return false, but the request was still sent with the given
  // source.
  g_result = -974;
  EXPECT_FALSE(PosFileSaveAs(u"E:\\copy.log", u"F:\\src.log"));
  EXPECT_EQ(Only().a, u"F:\\src.log");

  g_calls.clear();
  g_result = -992;
  EXPECT_EQ(PosFileExportKml(u"E:\\out.kml", 0x00FF00, 2, 9), -992);
  const Call& c = Only();
  // Two paths of 260 two-byte characters take 520 bytes each, and three 32-bit values add 12: 520
  // + 520 + 12 = 1052. The offsets below follow from that.
  ASSERT_EQ(c.record.size(), 1052u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(c.record.data())), u"D:\\old.log");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(c.record.data() + 520)), u"E:\\out.kml");
  EXPECT_EQ(kn::Get32(c.record.data() + 1040), 0x00FF00u);
  EXPECT_EQ(kn::Get32(c.record.data() + 1044), 2u);
  EXPECT_EQ(kn::Get32(c.record.data() + 1048), 9u);
  EXPECT_EQ(c.rawB, nullptr);
}

TEST_F(BindingTest, TooLongTextsAreRefusedAndNothingIsSent) {
  // The lengths sit one above each limit, since the terminator needs a place too: 259 characters
  // of path, 31 of number, 8 of PIN and 255 of accessory text still fit.
  const std::u16string path260 = Repeat(u'p', 260), path259 = Repeat(u'p', 259);
  const std::u16string number32 = Repeat(u'9', 32), pin9 = Repeat(u'1', 9), text256 = Repeat(u't', 256);
  AccessoryTextRequest request{};
  EXPECT_EQ(PosFileOpen(path260.c_str()), nullptr);
  EXPECT_FALSE(PosFileSaveAs(path260.c_str(), nullptr));
  EXPECT_FALSE(PosFileSaveAs(u"x", path260.c_str()));
  EXPECT_FALSE(PosFileSaveAs(nullptr, nullptr));
  EXPECT_EQ(PosFileExportKml(path260.c_str(), 0, 0, 0), kRefused);
  EXPECT_EQ(SendPauseGprs(5, true, number32.c_str()), kRefused);
  EXPECT_EQ(SendFirmwarePart(2, 0, path260.c_str()), kRefused);
  EXPECT_EQ(SendFirmwarePart(2, 0, nullptr), kRefused);
  // The scanned unit's text needs exactly 32 characters, so one too few is refused just like one
  // too many.
  EXPECT_EQ(ConnectScannedUnit(1, Repeat(u'A', 31).c_str(), 0), kRefused);
  EXPECT_EQ(ConnectScannedUnit(1, Repeat(u'A', 33).c_str(), 0), kRefused);
  EXPECT_EQ(ConnectScannedUnit(1, nullptr, 0), kRefused);
  EXPECT_EQ(SendPinCode(pin9.c_str(), nullptr, 1), kRefused);
  EXPECT_EQ(SendPinCode(nullptr, pin9.c_str(), 1), kRefused);
  EXPECT_EQ(WriteAccessoryGroupName(0, text256.c_str()), kRefused);
  EXPECT_EQ(SendAccessoryText(request, text256.c_str(), 0), kRefused);
  EXPECT_TRUE(g_calls.empty());
  // At the limits they go.
  g_recordSize = 4;
  EXPECT_NE(PosFileOpen(path259.c_str()), nullptr);
  EXPECT_EQ(SendPauseGprs(5, true, Repeat(u'9', 31).c_str()), 0);
  EXPECT_EQ(SendPinCode(Repeat(u'1', 8).c_str(), Repeat(u'2', 8).c_str(), 1), 0);
  EXPECT_EQ(WriteAccessoryGroupName(0, Repeat(u't', 255).c_str()), 0);
  // One file operation and three commands; the refusals above added nothing.
  EXPECT_EQ(g_calls.size(), 4u);
}

TEST_F(BindingTest, CommandRecords) {
  struct Row {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    int32_t (*send)();
    int32_t number;
    std::vector<uint8_t> record;
  };
  auto pause = [] { return SendPauseGprs(30, true, u"+5511"); };
  auto pauseOff = [] { return SendPauseGprs(1, false, nullptr); };
  auto pin = [] { return SendPinCode(u"1234", nullptr, 1); };
  // The last argument goes first in the record, followed by the other two in little-endian order:
  // 1, then 02 01, then 04 03.
  auto log = [] { return RequestPositionLog(0x0102, 0x0304, 1); };
  auto scanned = [] { return ConnectScannedUnit(0xA1B2C3D4, u"00112233445566778899AABBCCDDEEFF", 0x0506); };
  auto readText = [] { return ReadAccessoryText(2, 17); };
  // Two single bytes and a number field of 32 characters make 66 bytes. Switched off and without a
  // number, the same 66 bytes are zero except for the first.
  std::vector<uint8_t> pauseRec = {30, 1};
  auto n = Wide(u"+5511", 32);
  pauseRec.insert(pauseRec.end(), n.begin(), n.end());
  std::vector<uint8_t> pauseOffRec(66, 0);
  pauseOffRec[0] = 1;
  // The third argument takes one byte, then two fields of 9 characters follow: 1 + 18 + 18 = 37.
  // The second PIN is null here, so its field stays zero.
  std::vector<uint8_t> pinRec(37, 0);
  pinRec[0] = 1;
  auto p = Wide(u"1234", 9);
  std::copy(p.begin(), p.end(), pinRec.begin() + 1);
  // Four bytes of id, 33 characters including the terminator and a 16-bit value: 4 + 66 + 2 = 72,
  // which puts the last value at offset 70.
  std::vector<uint8_t> scannedRec(72, 0);
  kn::Put32(scannedRec.data(), 0xA1B2C3D4);
  auto k = Wide(u"00112233445566778899AABBCCDDEEFF", 33);
  std::copy(k.begin(), k.end(), scannedRec.begin() + 4);
  kn::Put16(scannedRec.data() + 70, 0x0506);
  const Row rows[] = {
      {"pause", pause, 10, pauseRec},
      {"pause off", pauseOff, 10, pauseOffRec},
      {"pin", pin, 11, pinRec},
      {"log", log, 4, {1, 2, 1, 4, 3}},
      {"scanned", scanned, 38, scannedRec},
      {"read text", readText, 41, {3, 2, 17, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    g_calls.clear();
    g_recordSize = r.record.size();
    // A distinct failure code shows that the wrappers hand the library's result back unchanged.
    g_result = -995;
    EXPECT_EQ(r.send(), -995);
    EXPECT_EQ(Only().number, r.number);
    EXPECT_EQ(g_calls[0].record, r.record);
  }
}

TEST_F(BindingTest, FirmwarePartIsTheLibrarysDownloadRequest) {
  g_recordSize = sizeof(kn::DownloadRequest);
  SendFirmwarePart(4, 1, u"C:\\fw.bin");
  const Call& c = Only();
  EXPECT_EQ(c.number, 3);
  EXPECT_EQ(kn::Get32(c.record.data()), 4u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(c.record.data() + 4)), u"C:\\fw.bin");
  // The path field starts at 4 and has room for 260 characters, so the byte after it is at 4 + 520
  // = 524.
  EXPECT_EQ(c.record[524], 1);
}

TEST_F(BindingTest, OpenServerLinkHandsTheCallback) {
  g_result = -997;
  EXPECT_EQ(OpenServerLink(4, 9000, 0), -997);
  const Call& c = Only();
  EXPECT_EQ(kn::Get32(c.record.data()), 4u);
  EXPECT_EQ(kn::Get32(c.record.data() + 4), 9000u);
  EXPECT_EQ(c.rawA, reinterpret_cast<void*>(&OnLinkEvent));
}

TEST_F(BindingTest, WaypointsExSendsACopyOfItsBlockTakenUnderTheLock) {
  {
    // The inner block ends the guard before the wrapper is called; otherwise Only would find the
    // lock held during the call.
    UnitStateGuard s;
    WaypointExTable& t = s->waypointsEx;
    t.pointCount = 30;
    t.searchGroup = 2;
    t.writeStart = 10;
    t.writeBlock = 3;
    // Each record is filled with its own index, so the bytes sent tell which records they came
    // from.
    for (int i = 0; i < 2000; ++i) std::memset(t.records[i], uint8_t(i), 28);
  }
  g_recordSize = 10;
  // The pointer follows five 16-bit fields. With start 10 and block 3, the last of these is the
  // byte length, 3 * 28 = 84, and the bytes behind the pointer run from record 10 to record 12.
  g_pointerAt = 10;
  g_pointedSize = 3 * 28;
  EXPECT_EQ(SendWaypointsEx(), 0);
  const Call& c = Only();
  EXPECT_EQ(c.number, 51);
  EXPECT_EQ(c.record, (std::vector<uint8_t>{30, 0, 2, 0, 10, 0, 3, 0, 84, 0}));
  ASSERT_EQ(c.pointed.size(), 84u);
  EXPECT_EQ(c.pointed[0], 10);
  EXPECT_EQ(c.pointed[83], 12);
  // Not a pointer into the state: the library may read it while the state changes.
  UnitStateGuard s;
  EXPECT_NE(c.rawA, static_cast<void*>(s->waypointsEx.records[10]));
}

TEST_F(BindingTest, WaypointsExBlockStopsAtTheTable) {
  {
    UnitStateGuard s;
    s->waypointsEx.writeStart = 1990;
    s->waypointsEx.writeBlock = 50;
  }
  g_recordSize = 10;
  SendWaypointsEx();
  // From 1990 there are 10 records left of 2000, so the block of 50 shrinks to 10 and its length
  // to 280 bytes. A start of 2000 leaves nothing to send and is refused.
  EXPECT_EQ(kn::Get16(Only().record.data() + 6), 10);
  EXPECT_EQ(kn::Get16(g_calls[0].record.data() + 8), 280);
  g_calls.clear();
  UnitStateGuard()->waypointsEx.writeStart = 2000;
  EXPECT_EQ(SendWaypointsEx(), kRefused);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(BindingTest, WriteConfigurationCopiesTheImagesAndMarksANewReferenceText) {
  struct Row {
    const char16_t* oldText;
    const char16_t* newText;
    uint8_t changed;
  };
  // The mark is set when the new text is not empty and differs from the old one; clearing the text
  // does not count as a change.
  const Row rows[] = {{u"ref-a", u"ref-b", 1}, {u"ref-a", u"ref-a", 0}, {u"ref-a", u"", 0}, {u"", u"x", 1}};
  for (const Row& r : rows) {
    qlp::ConfigImage* old;
    qlp::ConfigImage* neu;
    {
      UnitStateGuard s;
      s->referenceTextChanged = 0;
      old = &s->unitConfigImage;
      neu = &s->workingConfigImage;
      std::memset(old, 0, sizeof *old);
      std::memset(neu, 0, sizeof *neu);
      neu->bytes[100] = 0x5A;
      // The reference text begins at the odd offset 967, so its characters are stored bytewise
      // through kn::Store.
      for (size_t i = 0; r.oldText[i]; ++i) kn::Store<char16_t>(old->bytes, 967 + 2 * i, r.oldText[i]);
      for (size_t i = 0; r.newText[i]; ++i) kn::Store<char16_t>(neu->bytes, 967 + 2 * i, r.newText[i]);
    }
    g_calls.clear();
    g_recordSize = sizeof(qlp::ConfigWriteRecord);
    WriteConfiguration(old, neu);
    const Call& c = Only();
    EXPECT_EQ(c.number, 5);
    const auto* sentOld = kn::Load<const qlp::ConfigImage*>(c.record.data(), 0);
    const auto* sentNew = kn::Load<const qlp::ConfigImage*>(c.record.data(), sizeof(void*));
    // The record must carry the addresses of copies, not of the images in the unit state. Just the
    // addresses are compared, as the copies need not outlive the call.
    EXPECT_NE(sentOld, old);
    EXPECT_NE(sentNew, neu);
    EXPECT_EQ(UnitStateGuard()->referenceTextChanged, r.changed);
  }
  // A reference text filling its field is compared within it, not past it.
  {
    UnitStateGuard s;
    s->referenceTextChanged = 0;
    // 33 characters fill the 66 bytes of the field and leave no terminator. The bytes right behind
    // it differ, so a comparison that ran on would report a change.
    for (size_t i = 0; i < 33; ++i) {
      kn::Store<char16_t>(s->unitConfigImage.bytes, 967 + 2 * i, u'r');
      kn::Store<char16_t>(s->workingConfigImage.bytes, 967 + 2 * i, u'r');
    }
    s->unitConfigImage.bytes[967 + 66] = 1;
    s->workingConfigImage.bytes[967 + 66] = 2;
  }
  WriteConfiguration(&UnitStateUnlocked().unitConfigImage, &UnitStateUnlocked().workingConfigImage);
  EXPECT_EQ(UnitStateGuard()->referenceTextChanged, 0);
  // Apply only: both null.
  g_calls.clear();
  WriteConfiguration(nullptr, nullptr);
  EXPECT_EQ(kn::Load<const void*>(Only().record.data(), 0), nullptr);
}

TEST_F(BindingTest, AccessoryWrappers) {
  uint8_t connect[20];
  for (int i = 0; i < 20; ++i) connect[i] = uint8_t(i + 1);
  g_recordSize = 20;
  g_result = -995;
  // The library answers -995 here, and the wrapper still returns 1.
  EXPECT_EQ(ConnectAccessory(connect), 1);
  EXPECT_EQ(Only().number, 23);
  EXPECT_EQ(g_calls[0].record, std::vector<uint8_t>(connect, connect + 20));

  const uint8_t block[5] = {9, 8, 7, 6, 5};
  const uint32_t id = 0x01020304;
  g_calls.clear();
  g_recordSize = 8;
  g_pointerAt = 8;
  g_pointedSize = 5;
  g_result = 0;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(SendAccessoryConfig(5, block, &id, 1), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "vek_sendCfgResult");
  EXPECT_EQ(Only().number, 24);
  // After two zero bytes come the last argument 1 and the length 5, then the id in little-endian
  // order. The pointer to the block follows at offset 8.
  EXPECT_EQ(g_calls[0].record, (std::vector<uint8_t>{0, 0, 1, 5, 4, 3, 2, 1}));
  EXPECT_EQ(g_calls[0].pointed, std::vector<uint8_t>(block, block + 5));
  // The cancel: no block, length 0, still sent.
  g_calls.clear();
  ::testing::internal::CaptureStdout();
  SendAccessoryConfig(0, nullptr, nullptr, 0);
  ::testing::internal::GetCapturedStdout();
  // A null id is sent as zeros, and the null block pointer leaves nothing to record behind it.
  EXPECT_EQ(Only().record, std::vector<uint8_t>(8, 0));
  EXPECT_TRUE(g_calls[0].pointed.empty());

  g_calls.clear();
  g_pointerAt = offsetof(AccessoryTextRequest, text);
  g_pointedSize = 6;
  g_recordSize = 4;
  WriteAccessoryGroupName(1, u"Ab");
  // The length byte counts characters without the terminator, so "Ab" gives 2, while the six bytes
  // behind the pointer include it.
  EXPECT_EQ(Only().record, (std::vector<uint8_t>{4, 1, 0, 2}));
  EXPECT_EQ(g_calls[0].pointed, (std::vector<uint8_t>{'A', 0, 'b', 0, 0, 0}));

  struct Row {
    uint8_t mode, type;
  };
  // Mode 0xFF gives type 0, and modes 0 and 7 give type 2. The 9 that the request came in with is
  // replaced in each case, and its length 0 becomes 3.
  for (Row r : {Row{0xFF, 0}, Row{0, 2}, Row{7, 2}}) {
    g_calls.clear();
    AccessoryTextRequest request{9, 2, 5, 0, nullptr};
    SendAccessoryText(request, u"xyz", r.mode);
    EXPECT_EQ(Only().record, (std::vector<uint8_t>{r.type, 2, 5, 3}));
  }
}

// Under the lock the wrappers still copy and send: the lock nests for its owner.
TEST_F(BindingTest, WrappersRunUnderTheCallersLock) {
  g_recordSize = sizeof(qlp::ConfigWriteRecord);
  UnitStateGuard s;
  EXPECT_EQ(WriteConfiguration(&s->unitConfigImage, &s->workingConfigImage), 0);
  // Only is not used here, because it expects the lock to be free during the call, and this test
  // holds it on purpose.
  EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(BindingTest, NoLibraryMeansNotOpen) {
  SetBoundExports({});
  EXPECT_EQ(RequestPositionLog(1, 0, 1), qlp::LERR_NOT_OPEN);
  EXPECT_EQ(OpenServerLink(4, 1, 0), qlp::LERR_NOT_OPEN);
  EXPECT_EQ(PosFileOpen(nullptr), nullptr);
}

}  // namespace
}  // namespace konsol
