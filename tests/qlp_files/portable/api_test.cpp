// The library's entry points against a unit behind an in-memory transport: downloads,
// position reports and log parts, aiding fetches and uploads, open and close.
#include "legacy/qlp_protocol/api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "common/bytes.h"
#include "common/crc16.h"
#include "legacy/qlp_protocol/agps.h"
#include "legacy/qlp_protocol/download.h"
#include "legacy/qlp_protocol/file_io.h"
#include "legacy/qlp_protocol/pos_file.h"
#include "legacy/qlp_protocol/pos_kml.h"
#include "legacy/qlp_protocol/pos_ops.h"
#include "legacy/qlp_protocol/reply_decoder.h"
#include "qlp_files/portable/fake_link.h"
#include "qlp_files/portable/gsd_fixture.h"

using namespace qlp_test;

namespace {

// One callback as the tests keep it. The value is copied out during the callback, so no pointer
// into the library's data is held afterwards; it stays 0 for codes whose data is not read.
struct Event {
  int32_t code;
  uint32_t value;
};
// Guards g_events. OnEvent appends under it and the tests read under it, through WaitFor or with a
// lock of their own.
std::mutex g_mutex;
std::condition_variable g_cv;
std::vector<Event> g_events;

void QLP_CDECL OnEvent(int32_t event, const void* data) {
  uint32_t v = 0;
  // Only these four codes have their first four bytes read. For the others, or with null data, the
  // value is 0, so a test may compare values only for these codes.
  if (data && (event == 0 || event == 4 || event == 5 || event == 8)) v = kn::Get32(static_cast<const uint8_t*>(data));
  std::lock_guard<std::mutex> l(g_mutex);
  g_events.push_back({event, v});
  g_cv.notify_all();
}

// Waits until `pred` holds over the events seen so far.
template <typename P>
bool WaitFor(P pred, int ms = 5000) {
  // The predicate runs with g_mutex held and must not lock it again. It sees the whole list since
  // SetUp, so an event that came before the wait counts at once, and expected counts are totals,
  // not new arrivals.
  std::unique_lock<std::mutex> l(g_mutex);
  return g_cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return pred(g_events); });
}
// Takes no lock itself: the caller holds g_mutex, as WaitFor does around its predicate.
int Count(const std::vector<Event>& e, int32_t code) {
  int n = 0;
  for (const Event& x : e) n += x.code == code;
  return n;
}
// For state that signals no condition variable. The default 5000 ms gives 1000 tries 5 ms apart
// and then a last one. The predicate runs without a lock, so it takes whatever mutex its data
// needs.
template <typename P>
bool Eventually(P pred, int ms = 5000) {
  for (int i = 0; i < ms / 5; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pred();
}

// A fixed time, 2026-01-01 00:00:00 UTC, so that the time patched into an upload can be checked
// exactly in ExpectUploaded.
int64_t Clock() { return 1767225600; }

// Drives the one library instance of the process against a fake unit and a fake aiding server. As
// that instance outlives each test, SetUp points it at this fixture's fakes again and empties the
// event list, and TearDown closes whatever link a test left open.
class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
    api.SetTransportFactory(&factory);
    api.SetTimeScale(0.01);
    api.Parts().SetAidingConnection(&server);
    api.Parts().SetAidingFile(dir + u"agps_ephemeris.bin");
    api.Parts().SetClock(&Clock);
    qlp::AidingSettings s;
    s.host = "127.0.0.1";
    s.account = "ops@example.net";
    s.password = "pw-7734-secret";
    api.Parts().SetAidingSettings(s);
    std::lock_guard<std::mutex> l(g_mutex);
    g_events.clear();
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT can leave its link open. It is closed here, while the
    // unit and the server still exist; the fixture's members are destroyed only after TearDown.
    if (api.IsOpen()) api.Close();
    api.Parts().SetAidingConnection(nullptr);
  }
  void Open(int32_t kind = qlp::LKIND_UART) {
    qlp::LinkOpenRecord r{kind, 3, 115200, &OnEvent};
    // A fatal failure in a helper returns from the helper only; the test body goes on.
    ASSERT_EQ(api.Open(&r), 0);
  }
  int32_t Download(const std::u16string& path, uint8_t type) {
    // Zeroed first, because the copy below leaves out the path's terminator: the zeros after the
    // path end it.
    kn::DownloadRequest req{};
    req.type = type;
    std::memcpy(req.path, path.c_str(), 2 * path.size());
    return api.SendCommand(3, &req);
  }

  qlp::LegacyApi& api = qlp::LegacyApi::Instance();
  // Declared before the factory, which is built from it.
  FakeUnit unit;
  FakeFactory factory{unit};
  FakeAidingServer server;
  std::u16string dir;
};

TEST_F(ApiTest, OpenCloseAndTheirResults) {
  qlp::LinkOpenRecord r{qlp::LKIND_UART, 3, 115200, &OnEvent};
  EXPECT_EQ(api.Close(), qlp::LERR_NOT_OPEN);
  EXPECT_EQ(api.SendCommand(26, nullptr), qlp::LERR_NOT_OPEN);
  EXPECT_EQ(api.Open(nullptr), qlp::LERR_NULL_ARGUMENT);
  factory.refuse = qlp::LERR_PORT;
  // A refused port must leave the library closed, or the first Open of the loop below would not
  // return 0.
  EXPECT_EQ(api.Open(&r), qlp::LERR_PORT);
  factory.refuse = 0;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(api.Open(&r), 0);
    // Events are not cleared between rounds, so round i waits for a total of i + 1 peers.
    EXPECT_TRUE(WaitFor([&](auto& e) { return Count(e, qlp::LEVT_LINK_PEER) == i + 1; }));
    EXPECT_EQ(api.Open(&r), qlp::LERR_ALREADY_OPEN);
    EXPECT_EQ(api.Scan(115200, &OnEvent), qlp::LERR_ALREADY_OPEN);
    EXPECT_EQ(api.SendCommand(25, nullptr), qlp::LERR_UNKNOWN_COMMAND);
    EXPECT_EQ(api.Close(), 0);
  }
  ASSERT_EQ(api.Scan(9600, &OnEvent), 0);
  // The three rounds above account for three peer events, so a fourth can only come from the scan.
  EXPECT_TRUE(WaitFor([](auto& e) { return Count(e, qlp::LEVT_LINK_PEER) >= 4; }));
  EXPECT_EQ(api.Close(), 0);
  uint8_t on = 0;
  EXPECT_EQ(api.SendCommand(42, &on), 0);  // without a link
  EXPECT_EQ(api.PosFileOperate(7, nullptr, nullptr), qlp::LERR_BAD_OPERATION);
}

TEST_F(ApiTest, DownloadOfAFileInAcknowledgedChunks) {
  Open();
  // A length that needs padding: 2501 bytes go out as 2504, the last three being 0xFF. At 800
  // bytes a chunk that makes 800, 800, 800 and 104, hence four chunks and the progress totals
  // below.
  std::vector<uint8_t> file(2501);
  // The pattern repeats every 256 bytes, and 800 is no multiple of that, so neighbouring full
  // chunks differ and a swapped or repeated one shows up in the comparison.
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 7);
  ASSERT_TRUE(kn::WriteFileAside(dir + u"fw.bin", file.data(), file.size()));
  // A missing file is refused by the call itself and must leave no download behind, since the next
  // call has to succeed.
  EXPECT_EQ(Download(dir + u"missing.bin", 1), qlp::LERR_DOWNLOAD_FILE);
  ASSERT_EQ(Download(dir + u"fw.bin", 1), 0);
  ASSERT_TRUE(WaitFor([](auto& e) { return Count(e, qlp::LEVT_DOWNLOAD_DONE) == 1; }));
  std::vector<uint32_t> progress;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    for (const Event& e : g_events) {
      if (e.code == qlp::LEVT_DOWNLOAD_STARTED) {
        EXPECT_EQ(e.value, 2504u);
      }
      if (e.code == qlp::LEVT_DOWNLOAD_PROGRESS) progress.push_back(e.value);
    }
  }
  EXPECT_EQ(progress, (std::vector<uint32_t>{800, 1600, 2400, 2504}));
  std::lock_guard<std::mutex> l(unit.mutex);
  ASSERT_EQ(unit.chunks.size(), 4u);
  std::vector<uint8_t> got;
  uint32_t at = kn::DownloadAddress(1, qlp::MemoryLayoutFlag() != 0, 0);
  for (const auto& [address, data] : unit.chunks) {
    // Each chunk must start where the one before it ended; the first starts at the address that
    // belongs to the file type.
    EXPECT_EQ(address, at);
    Append(&got, data);
    at += uint32_t(data.size());
  }
  std::vector<uint8_t> padded = file;
  padded.resize(2504, 0xFF);
  EXPECT_EQ(got, padded);
  // The CRC runs over the padded 2504 bytes, not over the 2501 of the file.
  const uint16_t crc = kn::Crc16Xmodem(padded.data(), padded.size());
  EXPECT_EQ(kn::Get16(&unit.downloadEnd[0]), crc);
  EXPECT_EQ(api.Library().markers.downloadFileType.load(), 0);
}

TEST_F(ApiTest, TheDownloadRecordIsReadWithinItsBytes) {
  Open();
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::u16string path = dir + u"small.bin";
  ASSERT_TRUE(kn::WriteFileAside(path, data, sizeof data));
  // The host's record ends with the flag at 524: 525 bytes, nothing after them.
  std::vector<uint8_t> record(525, 0);
  record[0] = 2;
  // The path field runs from offset 4 to the flag at 524, which is 520 bytes or 260 UTF-16 units.
  // The vector is exactly as long as the record, so a memory checker can see a read past the flag.
  std::memcpy(&record[4], path.c_str(), 2 * path.size());
  record[524] = 9;
  ASSERT_EQ(api.SendCommand(3, record.data()), 0);
  ASSERT_TRUE(WaitFor([](auto& e) { return Count(e, qlp::LEVT_DOWNLOAD_DONE) == 1; }));
  std::lock_guard<std::mutex> l(unit.mutex);
  ASSERT_EQ(unit.downloadEnd.size(), 8u);
  EXPECT_EQ(unit.downloadEnd[3], 9);  // the flag
  EXPECT_EQ(unit.downloadEnd[2], 2);
}

TEST_F(ApiTest, CancelNakAndCloseDuringADownload) {
  Open();
  std::vector<uint8_t> file(8000, 0x5A);
  ASSERT_TRUE(kn::WriteFileAside(dir + u"fw.bin", file.data(), file.size()));
  // Cancel: the next acknowledged chunk ends it, no end frame.
  unit.silent = true;
  ASSERT_EQ(Download(dir + u"fw.bin", 2), 0);
  // The silent unit still records commands but holds back its answer. Waiting for the start frame
  // makes sure that the cancel meets a download already under way.
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> l(unit.mutex);
    return !unit.commands.empty();
  }));
  // The same command with a null record cancels instead of starting.
  EXPECT_EQ(api.SendCommand(3, nullptr), 0);
  unit.silent = false;  // the start frame is sent again on its time-out and answered now
  ASSERT_TRUE(WaitFor([](auto& e) { return Count(e, qlp::LEVT_DOWNLOAD_CANCELLED) == 1; }));
  {
    std::lock_guard<std::mutex> l(unit.mutex);
    EXPECT_TRUE(unit.downloadEnd.empty());
  }
  // NAK of a chunk: the host gets the status and the download is over.
  unit.nakCommand = ':';
  ASSERT_EQ(Download(dir + u"fw.bin", 2), 0);
  ASSERT_TRUE(WaitFor([](auto& e) { return Count(e, qlp::LEVT_STATUS) >= 1; }));
  // Polled, because the status event may reach the test before the download has been marked as
  // over.
  EXPECT_TRUE(Eventually([&] { return !api.Parts().Download().Active(); }));
  // Close while chunks are under way.
  unit.nakCommand = 0;
  ASSERT_EQ(Download(dir + u"fw.bin", 4), 0);
  EXPECT_TRUE(WaitFor([](auto& e) { return Count(e, qlp::LEVT_DOWNLOAD_PROGRESS) >= 1; }));
  EXPECT_EQ(api.Close(), 0);
  // Not polled: by the time Close returns, the download must already have ended.
  EXPECT_FALSE(api.Parts().Download().Active());
  EXPECT_EQ(api.Library().markers.downloadFileType.load(), 0);
}

// Latitude and longitude are in millionths of a degree: -23500000 is -23.5. With aiding set, the
// report carries the flag and the tail that make the library fetch or upload aiding data.
std::vector<uint8_t> PositionReport(uint16_t counter, int32_t lat, int32_t lon, bool aiding) {
  Report r;
  r.counter = counter;
  r.lat = lat;
  r.lon = lon;
  r.status = 0x8000;
  if (aiding) {
    r.flags = 0x20;
    r.tail = {'=', 1, 2, 3, 4};
  }
  return r.Bytes();
}

TEST_F(ApiTest, ReportsAndALogDownloadAreFiledDecodedAndExported) {
  const std::u16string live = dir + u"live.gsd", log = dir + u"log.gsd", kml = dir + u"out.kml";
  ASSERT_EQ(api.PosFileOperate(kn::POSOP_SET_RECORD_FILE, const_cast<char16_t*>(live.c_str()), nullptr), 0);
  ASSERT_EQ(api.PosFileOperate(kn::POSOP_SET_LOG_FILE, const_cast<char16_t*>(log.c_str()), nullptr), 0);
  unit.logParts = 2;
  unit.logData = {PositionReport(11, 1000000, 2000000, false), PositionReport(12, 1100000, 2100000, false)};
  Open();
  for (uint16_t i = 1; i <= 3; ++i) unit.Send('1', PositionReport(i, -23000000 - i, -46000000, false));
  ASSERT_TRUE(WaitFor([](auto& e) { return Count(e, qlp::LEVT_POSITION_REPORT) == 3; }));
  const uint8_t start[5] = {1, 0, 0, 0, 0};
  ASSERT_EQ(api.SendCommand(4, const_cast<uint8_t*>(start)), 0);
  ASSERT_TRUE(WaitFor([](auto& e) { return Count(e, qlp::LEVT_LOG_PART) == 2; }));
  EXPECT_EQ(api.Close(), 0);

  kn::PositionRowSet* set = nullptr;
  ASSERT_EQ(api.PosFileOperate(kn::POSOP_DECODE, const_cast<char16_t*>(live.c_str()), &set), 0);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->count, 3u);
  // Rows come newest first: the live file got counters 1, 2, 3 and row 0 shows 3. In the log file,
  // with 11 and 12, row 1 is therefore 11.
  EXPECT_EQ(Text(set->rows[0], 96, 16), "3");
  EXPECT_EQ(Text(set->rows[0], 48, 24), std::to_string(0x01020304));  // the learned device id
  ASSERT_EQ(api.PosFileOperate(kn::POSOP_DECODE, const_cast<char16_t*>(log.c_str()), &set), 0);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->count, 2u);
  EXPECT_EQ(Text(set->rows[1], 96, 16), "11");
  kn::KmlExportRequest req{};
  std::memcpy(req.input, log.c_str(), 2 * log.size());
  std::memcpy(req.output, kml.c_str(), 2 * kml.size());
  // The rest of the request stays zero, so the range is 0 to 1 and takes in both log records.
  req.last = 1;
  EXPECT_EQ(api.PosFileOperate(kn::POSOP_EXPORT_KML, &req, nullptr), 0);
  std::vector<uint8_t> text;
  ASSERT_TRUE(kn::ReadWholeFile(kml, &text));
  const std::string s(text.begin(), text.end());
  // KML writes longitude before latitude, so the report with latitude 1000000 and longitude
  // 2000000 reads 2.000000,1.000000.
  EXPECT_NE(s.find("<coordinates>2.000000,1.000000</coordinates>"), std::string::npos);
  EXPECT_NE(s.find("<coordinates>2.100000,1.100000</coordinates>"), std::string::npos);
  // No pointer is passed, so the library itself keeps track of the decoded rows; set must not be
  // used after this.
  api.PosFileOperate(kn::POSOP_FREE, nullptr, nullptr);
}

// The aiding file the unit received: its time patched, checksums good.
void ExpectUploaded(FakeUnit& unit, const std::vector<uint8_t>& body) {
  std::lock_guard<std::mutex> l(unit.mutex);
  // Has to be fatal: the fixed offsets and the comparison below rely on the two lengths being
  // equal.
  ASSERT_EQ(unit.aidingBytes.size(), body.size());
  EXPECT_TRUE(kn::CheckAidingFile(unit.aidingBytes.data(), unit.aidingBytes.size()));
  // GPS week and time of week for Clock. 1767225600 less the GPS epoch 315964800 is 1451260800 s,
  // or 2399 weeks and 345600 s, which is 4 days. GPS time runs 18 leap seconds ahead of UTC, hence
  // the 18 in the milliseconds below.
  EXPECT_EQ(kn::Get16(&unit.aidingBytes[24]), 2399);
  EXPECT_EQ(kn::Get32(&unit.aidingBytes[26]), (4u * 86400 + 18) * 1000);
  // The patched time lies within the first 56 bytes; everything after them must arrive as the
  // server sent it.
  EXPECT_TRUE(std::equal(body.begin() + 56, body.end(), unit.aidingBytes.begin() + 56));
  const uint16_t crc = kn::Crc16Xmodem(unit.aidingBytes.data(), unit.aidingBytes.size());
  EXPECT_EQ(unit.aidingEnd, (std::vector<uint8_t>{uint8_t(crc), uint8_t(crc >> 8)}));
}

TEST_F(ApiTest, AidingIsFetchedUploadedAndTheFileKept) {
  const auto body = AidingBody(3);
  server.reply = AidingReplyText(body);
  Open();
  unit.Send('1', PositionReport(1, -23500000, -46600000, true));
  ASSERT_TRUE(Eventually([&] { return unit.aidingUploads == 1; }));
  ExpectUploaded(unit, body);
  {
    std::lock_guard<std::mutex> l(server.mutex);
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0],
              "cmd=aid;user=ops@example.net;pwd=pw-7734-secret;lat=-23.500000;lon=-46.600000;alt=0.0;pacc=300000.00");
    EXPECT_EQ(server.port, 46434);
  }
  EXPECT_EQ(api.Parts().Aiding().State(), kn::kAidingHeld);
  // Near the remembered position: the stored file goes up at once, no new fetch.
  unit.Send('1', PositionReport(2, -23400000, -46600000, true));
  // The second report is 0.1 degree of latitude away, about 11 km, which still counts as near.
  ASSERT_TRUE(Eventually([&] { return unit.aidingUploads == 2; }));
  EXPECT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(api.Close(), 0);
  // The file holds the body only; no written file holds the password.
  std::vector<uint8_t> kept;
  ASSERT_TRUE(kn::ReadWholeFile(dir + u"agps_ephemeris.bin", &kept));
  // Equal to the body as served: the time patch goes into the uploaded bytes and not into the
  // stored file.
  EXPECT_EQ(kept, body);
  // A second link starts with the data held.
  Open();
  EXPECT_EQ(api.Parts().Aiding().State(), kn::kAidingHeld);
}

TEST_F(ApiTest, ARefusedUploadStopsAndTheNextOneStarts) {
  const auto body = AidingBody(2);
  server.reply = AidingReplyText(body);
  unit.nakCommand = ',';
  Open();
  unit.Send('1', PositionReport(1, -23500000, -46600000, true));
  ASSERT_TRUE(WaitFor([](auto& e) { return Count(e, qlp::LEVT_STATUS) == 1; }));
  // The refused upload must be over before the next report is sent, so that this report can start
  // a new one.
  EXPECT_TRUE(Eventually([&] { return !api.Parts().Upload().Running(); }));
  unit.nakCommand = 0;
  unit.Send('1', PositionReport(2, -23500000, -46600000, true));  // data held: uploads at once
  // One and not two: the refused upload never completed and is not counted.
  EXPECT_TRUE(Eventually([&] { return unit.aidingUploads == 1; }));
  ExpectUploaded(unit, body);
}

TEST_F(ApiTest, FarReportsDuringAFetchFetchTwiceAndUploadOnce) {
  const auto body = AidingBody(2);
  server.reply = AidingReplyText(body);
  server.stall = true;
  Open();
  unit.Send('1', PositionReport(1, -23500000, -46600000, true));
  // Waits until the fetch is blocked in the stalled server, so that the second report surely
  // arrives during it.
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> l(server.mutex);
    return server.inReceive == 1;
  }));
  unit.Send('1', PositionReport(2, -18000000, -46600000, true));  // about 610 km on
  // The stall is lifted only after the library has noted the far report; otherwise the first fetch
  // could finish and upload before that.
  ASSERT_TRUE(Eventually([&] { return api.Parts().Aiding().State() == kn::kAidingRefetch; }));
  {
    std::lock_guard<std::mutex> l(server.mutex);
    server.stall = false;
    server.cv.notify_all();
  }
  ASSERT_TRUE(Eventually([&] { return unit.aidingUploads == 1; }));
  // Leaves time for a wrong second upload to show itself before the count is checked again.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(unit.aidingUploads, 1);
  std::lock_guard<std::mutex> l(server.mutex);
  ASSERT_EQ(server.requests.size(), 2u);
  EXPECT_NE(server.requests[1].find("lat=-18.000000"), std::string::npos);
}

TEST_F(ApiTest, BadOrCutRepliesUploadNothingAndKeepTheLastGoodFile) {
  const auto good = AidingBody(1);
  // The stored file is built differently from the replies below, so an overwrite by one of them
  // would be noticed.
  ASSERT_TRUE(kn::WriteFileAside(dir + u"agps_ephemeris.bin", good.data(), good.size()));
  auto bad = AidingBody(2);
  bad[80] ^= 0x01;  // a payload byte: the checksum no longer holds
  // In each case, npos as the cut lets the whole reply through, while 100 ends it after 100 bytes.
  const struct {
    const char* name;
    std::string reply;
    size_t cut;
    bool refuse;
  } cases[] = {{"bad UBX", AidingReplyText(bad), std::string::npos, false},
               {"cut short", AidingReplyText(AidingBody(2)), 100, false},
               {"unreachable", "", std::string::npos, true}};
  Open();
  int32_t lat = -23500000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> l(server.mutex);
      server.reply = c.reply;
      server.cutAt = c.cut;
      server.refuse = c.refuse;
    }
    // Read before the report is sent, so that the wait below is for this round's fetch and not an
    // earlier one.
    const int before = api.Parts().Fetches();
    unit.Send('1', PositionReport(1, lat, -46600000, true));
    lat += 100000;
    ASSERT_TRUE(Eventually([&] { return api.Parts().Fetches() == before + 1; }));
    // Idle and not held, although a good file is on disk: the next round relies on its report
    // starting a fetch again.
    ASSERT_TRUE(Eventually([&] { return api.Parts().Aiding().State() == kn::kAidingIdle; }));
    EXPECT_EQ(unit.aidingUploads, 0);
    std::vector<uint8_t> kept;
    ASSERT_TRUE(kn::ReadWholeFile(dir + u"agps_ephemeris.bin", &kept));
    EXPECT_EQ(kept, good);
  }
}

TEST_F(ApiTest, CloseEndsAStalledFetch) {
  server.reply = AidingReplyText(AidingBody(1));
  server.stall = true;
  Open();
  unit.Send('1', PositionReport(1, -23500000, -46600000, true));
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> l(server.mutex);
    return server.inReceive == 1;
  }));
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(api.Close(), 0);
  // The server never answers here, so Close has to break off the blocked receive rather than wait
  // for it.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
  EXPECT_EQ(api.Parts().Aiding().State(), kn::kAidingStop);
  EXPECT_EQ(unit.aidingUploads, 0);
  // The next link is not held off by the stop of the last one.
  server.stall = false;
  Open();
  // Nothing was fetched before the stop, so the new link starts idle, and the report below has to
  // bring a full fetch and upload.
  EXPECT_EQ(api.Parts().Aiding().State(), kn::kAidingIdle);
  unit.Send('1', PositionReport(2, -23500000, -46600000, true));
  EXPECT_TRUE(Eventually([&] { return unit.aidingUploads == 1; }));
}

}  // namespace
