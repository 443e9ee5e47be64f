// End to end under Wine: the real library, loaded from a program folder of its own with its
// settings file, serves a simulated legacy unit on a loopback TCP link: downloads of each file
// type, cancel and refusal; reports and a log download filed, decoded and exported; aiding
// fetched from the fake server and uploaded to the unit.
#include <gtest/gtest.h>
#include <windows.h>
#include <winsock2.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "common/bytes.h"
#include "legacy/qlp_protocol/agps.h"
#include "legacy/qlp_protocol/api.h"
#include "legacy/qlp_protocol/download.h"
#include "legacy/qlp_protocol/file_io.h"
#include "legacy/qlp_protocol/pos_file.h"
#include "legacy/qlp_protocol/pos_kml.h"
#include "legacy/qlp_protocol/pos_ops.h"
#include "qlp_files/portable/fake_link.h"
#include "qlp_files/portable/gsd_fixture.h"
#include "sim/legacy_unit.h"
#include "sim/legacy_unit_files.h"
#include "sim/win/aiding_server.h"
#include "sim/win/legacy_link.h"
#include "support/paths.h"
#include "support/program_folder.h"

using namespace qlp_test;

namespace {

// Runs the built library against a simulated unit over a real link, using just the exported
// functions. The library reports back through OnEvent, which stores each event in g_seen under
// g_mutex, and tests block in WaitCount until enough events of a kind have come. The main fixture
// loads the library once, then for each test opens it as a TCP server and connects the simulated
// unit as the client. Each of those tests must end with the link open, because TearDown expects
// close to succeed. The UART tests do the same steps by hand, since they need a serial device.
typedef int32_t(WINAPI* OpenFn)(const qlp::LinkOpenRecord*);
typedef int32_t(WINAPI* CloseFn)();
typedef int32_t(WINAPI* SendFn)(int32_t, void*);
typedef int32_t(WINAPI* PosFn)(uint32_t, void*, void*);

struct Seen {
  int32_t event;
  uint32_t value;
  std::wstring peer;
};
// Guards g_seen, which the library's callback fills while the test thread reads it.
std::mutex g_mutex;
std::condition_variable g_cv;
std::vector<Seen> g_seen;

// Copies what a test needs out of data during the call, so no pointer from the library is kept.
// The kind of event decides the layout: a 32-bit value for 0, 4 and 5, a 16-bit value for 8, and
// for 2 a wide text that starts twelve bytes in.
void QLP_CDECL OnEvent(int32_t event, const void* data) {
  Seen s{event, 0, L""};
  const auto* d = static_cast<const uint8_t*>(data);
  if (d && (event == 0 || event == 4 || event == 5)) s.value = kn::Get32(d);
  if (d && event == 8) s.value = kn::Get16(d);
  if (d && event == 2) s.peer = reinterpret_cast<const wchar_t*>(d + 12);
  std::lock_guard<std::mutex> l(g_mutex);
  g_seen.push_back(s);
  g_cv.notify_all();
}

// The caller must hold g_mutex. Count does not lock it, because WaitCount calls it with the lock
// held and a std::mutex cannot be locked twice by one thread.
int Count(int32_t event) {
  int n = 0;
  for (const Seen& s : g_seen) n += s.event == event;
  return n;
}
// Counts from the last time g_seen was cleared, not from the call, so a test that waits for the
// same event again has to ask for a higher number.
bool WaitCount(int32_t event, int n, int ms = 15000) {
  std::unique_lock<std::mutex> l(g_mutex);
  return g_cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return Count(event) >= n; });
}

// wchar_t has 16 bits on Windows, so copying unit by unit keeps the UTF-16 text as it is.
std::u16string U16W(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

// The folder of the test program, with its trailing backslash, and not the folder of the library.
// The library keeps its aiding file here.
std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s = path;
  return s.substr(0, s.find_last_of(L'\\') + 1);
}

constexpr const char* kPassword = "e2e-Secret-4411";

// A port the system just handed out, so the tests running beside this one never share it.
int FreeLoopbackPort() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int len = sizeof a;
  // The bind used port 0, so the number the system picked has to be read back before the socket is
  // closed.
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  closesocket(s);
  WSACleanup();
  return ntohs(a.sin_port);
}

class LegacyDllE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The server must exist before the settings file is written, as the file names its port. The
    // file in turn is in place before the library is loaded.
    server = new kn_sim::AidingServer();
    folder = kn_test::FreshFolder("qlp_e2e");
    ASSERT_TRUE(
        CopyFileW(kn_test::StageFile("qlp_protocol.dll").c_str(), (folder + L"qlp_protocol.dll").c_str(), FALSE));
    std::ofstream(std::string(folder.begin(), folder.end()) + "qlp_protocol.ini")
        << "[AGPS]\r\nServer=127.0.0.1\r\nPort=" << server->Port()
        << "\r\nAccount=e2e@example.net\r\nPassword=" << kPassword << "\r\n";
    // An aiding file left by an earlier run could be uploaded without any fetch, which would break
    // the request counts in the aiding test.
    DeleteFileW((ProgramFolder() + L"agps_ephemeris.bin").c_str());
    dll = LoadLibraryW((folder + L"qlp_protocol.dll").c_str());
    ASSERT_NE(dll, nullptr);
    open = reinterpret_cast<OpenFn>(GetProcAddress(dll, "qlpDll_Open"));
    close = reinterpret_cast<CloseFn>(GetProcAddress(dll, "qlpDll_Close"));
    send = reinterpret_cast<SendFn>(GetProcAddress(dll, "qlpDll_SendCommand"));
    pos = reinterpret_cast<PosFn>(GetProcAddress(dll, "qlpDll_PosFileOperate"));
  }
  static void TearDownTestSuite() {
    // The library goes first, so the server is still there for as long as the library is loaded.
    FreeLibrary(dll);
    delete server;
  }
  void SetUp() override {
    {
      std::lock_guard<std::mutex> l(g_mutex);
      // Cleared before open, so the events of opening are kept and the waits below can count from
      // zero.
      g_seen.clear();
    }
    port = FreeLoopbackPort();
    qlp::LinkOpenRecord r{qlp::LKIND_TCP_SERVER, port, 0, &OnEvent};
    ASSERT_EQ(open(&r), 0);
    // The library has to be listening already, so the client connects after open has returned.
    link = kn_sim::LegacyLink::TcpClient(&unit, port);
    ASSERT_NE(link, nullptr);
    // The client is taken once event 2 names it.
    std::unique_lock<std::mutex> l(g_mutex);
    ASSERT_TRUE(g_cv.wait_for(l, std::chrono::seconds(10), [] {
      for (const Seen& s : g_seen)
        if (s.event == 2 && !s.peer.empty()) return true;
      return false;
    }));
  }
  void TearDown() override {
    // The test fails here if it left the link closed. The library closes before the unit goes, so
    // it does not start waiting for another client.
    EXPECT_EQ(close(), 0);
    link.reset();
  }
  int32_t Download(const std::wstring& path, uint8_t type) {
    kn::DownloadRequest req{};
    req.type = type;
    // Copies the path without its terminator, which the zeroed request supplies.
    std::memcpy(req.path, path.c_str(), 2 * path.size());
    // Command 3 with a request starts a download and returns its start code. The end comes later
    // as an event. The same command with a null argument cancels.
    return send(3, &req);
  }

  static HMODULE dll;
  static OpenFn open;
  static CloseFn close;
  static SendFn send;
  static PosFn pos;
  static std::wstring folder;
  static kn_sim::AidingServer* server;
  kn_sim::LegacyUnit unit;
  // Built on unit, so unit has to be declared before it.
  kn_sim::LegacyFileUnit files{unit};
  std::unique_ptr<kn_sim::LegacyLink> link;
  int port = 0;
};
HMODULE LegacyDllE2e::dll = nullptr;
OpenFn LegacyDllE2e::open = nullptr;
CloseFn LegacyDllE2e::close = nullptr;
SendFn LegacyDllE2e::send = nullptr;
PosFn LegacyDllE2e::pos = nullptr;
std::wstring LegacyDllE2e::folder;
kn_sim::AidingServer* LegacyDllE2e::server = nullptr;

TEST_F(LegacyDllE2e, DownloadsOfEachType) {
  // 1901 is not a multiple of four, so the file also tests the padding: three bytes of 0xFF bring
  // it to 1904.
  std::vector<uint8_t> file(1901);
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 13 + 1);
  const std::wstring path = folder + L"unit.bin";
  ASSERT_TRUE(kn::WriteFileAside(U16W(path), file.data(), file.size()));
  std::vector<uint8_t> padded = file;
  padded.resize(1904, 0xFF);
  int done = 0;
  for (uint8_t type : {1, 2, 4}) {
    SCOPED_TRACE(int(type));
    ASSERT_EQ(Download(path, type), 0);
    // Event 6 marks a finished download. Events add up over the loop, so the number to wait for
    // grows with each type.
    ASSERT_TRUE(WaitCount(6, ++done));
    const auto d = files.Downloads().back();
    EXPECT_TRUE(d.ended);
    EXPECT_TRUE(d.crcGood);
    EXPECT_EQ(d.type, type);
    EXPECT_EQ(kn_sim::LegacyFileUnit::Image(d), padded);
    // 1904 / 400 = 4.76, so four full chunks and one of 304 bytes.
    ASSERT_EQ(d.chunks.size(), 5u);  // 400 bytes a chunk on a TCP server link
    const uint32_t first = d.chunks.begin()->first;
    // A download may start at either of two addresses for its type, and the test accepts both.
    EXPECT_TRUE(first == kn::DownloadAddress(type, true, 0) || first == kn::DownloadAddress(type, false, 0)) << first;
  }
  // A missing file is refused by the call itself, before anything is sent.
  EXPECT_EQ(Download(folder + L"missing.bin", 2), -991);
}

TEST_F(LegacyDllE2e, CancelAndRefusal) {
  // 40000 bytes make 100 chunks, so the transfer is far from done when the cancel comes after the
  // second event 5.
  std::vector<uint8_t> file(40000, 0x33);
  const std::wstring path = folder + L"big.bin";
  ASSERT_TRUE(kn::WriteFileAside(U16W(path), file.data(), file.size()));
  ASSERT_EQ(Download(path, 2), 0);
  ASSERT_TRUE(WaitCount(5, 2));
  EXPECT_EQ(send(3, nullptr), 0);
  // The cancel call returns at once, and event 40 confirms the end. The unit must not have seen
  // the end of the download, as it would otherwise accept a partial file.
  ASSERT_TRUE(WaitCount(40, 1));
  EXPECT_FALSE(files.Downloads().back().ended);
  // The unit now refuses a chunk of the next download, which must end in event 0 with -981.
  files.NakChunk(1);
  ASSERT_EQ(Download(path, 2), 0);
  ASSERT_TRUE(WaitCount(0, 1));
  {
    std::lock_guard<std::mutex> l(g_mutex);
    for (const Seen& s : g_seen) {
      if (s.event == 0) {
        // The event value is stored unsigned, so it is cast back before it is compared with a
        // negative code.
        EXPECT_EQ(int32_t(s.value), -981);
      }
    }
  }
  EXPECT_FALSE(files.Downloads().back().ended);
}

// This function hides the fixture type of the same name, which is why the type is written with its
// namespace.
std::vector<uint8_t> Report(uint16_t counter, int32_t lat, bool aiding) {
  qlp_test::Report r;
  r.counter = counter;
  r.lat = lat;
  r.lon = -46600000;
  r.status = 0x8000;
  r.time = PackTime(2026, 12, 26, 10, 0, counter % 60);
  if (aiding) {
    // The same 0x20 block with '=' that makes a report ask for aiding in the socket tests.
    r.flags = 0x20;
    r.tail = {'=', 0, 0, 0, 0};
  }
  return r.Bytes();
}

TEST_F(LegacyDllE2e, ReportsAndALogAreFiledDecodedAndExported) {
  const std::u16string live = U16W(folder) + u"live.gsd", log = U16W(folder) + u"log.gsd",
                       kml = U16W(folder) + u"log.kml";
  // Operation 3 names the file for live reports and 4 the one for the log. Both come before the
  // first frame, so that no report arrives without a file to go to.
  ASSERT_EQ(pos(3, const_cast<char16_t*>(live.c_str()), nullptr), 0);
  ASSERT_EQ(pos(4, const_cast<char16_t*>(log.c_str()), nullptr), 0);
  files.SetLogParts({Report(21, -23000000, false), Report(22, -23100000, false), Report(23, -23200000, false)});
  for (uint16_t i = 1; i <= 3; ++i) unit.SendFrame('1', Report(i, -22000000, false));
  // Event 7 comes once for each live report and event 9 once for each log part, so after these
  // waits both files are complete enough to decode.
  ASSERT_TRUE(WaitCount(7, 3));
  uint8_t start[5] = {1, 0, 0, 0, 0};
  ASSERT_EQ(send(4, start), 0);
  ASSERT_TRUE(WaitCount(9, 3));
  kn::PositionRowSet* set = nullptr;
  ASSERT_EQ(pos(0, const_cast<char16_t*>(live.c_str()), &set), 0);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->count, 3u);
  EXPECT_EQ(Text(set->rows[0], 96, 16), "3");
  // The same pointer is used for the second file, so the rows of the first are checked before this
  // call.
  ASSERT_EQ(pos(0, const_cast<char16_t*>(log.c_str()), &set), 0);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->count, 3u);
  // Rows run from the last record to the first: row 2 is the first log part, counter 21, and row 0
  // the last, with latitude -23.200000.
  EXPECT_EQ(Text(set->rows[2], 96, 16), "21");
  EXPECT_EQ(Text(set->rows[0], 176, 32), "-23.200000");
  kn::KmlExportRequest req{};
  std::memcpy(req.input, log.c_str(), 2 * log.size());
  std::memcpy(req.output, kml.c_str(), 2 * kml.size());
  // The last row is given as an index from zero and is included, so 2 exports all three rows.
  req.last = 2;
  EXPECT_EQ(pos(5, &req, nullptr), 0);
  std::vector<uint8_t> text;
  ASSERT_TRUE(kn::ReadWholeFile(kml, &text));
  const std::string s(text.begin(), text.end());
  size_t placemarks = 0;
  // Moving one character on after a match keeps find from returning the same place for ever.
  for (size_t at = 0; (at = s.find("<Placemark>", at)) != std::string::npos; ++at) ++placemarks;
  EXPECT_EQ(placemarks, 4u);  // three points and the line
  EXPECT_EQ(pos(1, nullptr, nullptr), 0);
}

TEST_F(LegacyDllE2e, AidingFetchedUploadedAndCheckedByTheUnit) {
  const auto body = AidingBody(5);
  // 600 km on while the first fetch is under way: two fetches, one upload.
  server->SetReply(AidingReplyText(body), kn_sim::AidingServer::kServe, 400);
  const size_t before = server->Requests().size();
  unit.SendFrame('1', Report(1, -23500000, true));
  Sleep(150);
  unit.SendFrame('1', Report(2, -18000000, true));
  for (int i = 0; i < 800 && files.Uploads().empty(); ++i) Sleep(10);
  // Longer than the server's delay, so a wrong second upload would have time to appear before the
  // count is checked.
  Sleep(600);
  const auto uploads = files.Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_TRUE(uploads[0].ended);
  EXPECT_TRUE(uploads[0].crcGood);
  ASSERT_EQ(uploads[0].bytes.size(), body.size());
  EXPECT_TRUE(kn::CheckAidingFile(uploads[0].bytes.data(), uploads[0].bytes.size()));
  // GPS time counts from its own epoch and has no leap seconds, so it runs ahead of UTC. Taking
  // the leap seconds off the epoch adds them to the result.
  const int64_t t = int64_t(std::time(nullptr)) - (kn::kGpsEpochUnix - kn::kGpsLeapSeconds);
  // 604800 is the number of seconds in a week. The 16-bit word at byte 24 of the upload must hold
  // the current GPS week.
  EXPECT_EQ(kn::Get16(&uploads[0].bytes[24]), uint16_t(t / 604800));
  const auto requests = server->Requests();
  ASSERT_EQ(requests.size(), before + 2);
  EXPECT_NE(requests.back().find("lat=-18.000000"), std::string::npos);
  EXPECT_NE(requests.back().find(std::string("pwd=") + kPassword), std::string::npos);
  // Bad replies upload nothing; the good file stays.
  auto bad = body;
  // A single flipped bit must be enough for the reply to be rejected.
  bad[100] ^= 1;
  server->SetReply(AidingReplyText(bad));
  unit.SendFrame('1', Report(3, 30000000, true));  // far: a new fetch
  // Waits for the third request first, so the check on uploads cannot pass merely because the
  // fetch had not yet begun.
  for (int i = 0; i < 500 && server->Requests().size() < before + 3; ++i) Sleep(10);
  Sleep(300);
  EXPECT_EQ(files.Uploads().size(), 1u);
  std::vector<uint8_t> kept;
  ASSERT_TRUE(kn::ReadWholeFile(U16W(ProgramFolder()) + u"agps_ephemeris.bin", &kept));
  EXPECT_EQ(kept, body);
  // No file the library wrote holds the password.
  EXPECT_EQ(std::string(kept.begin(), kept.end()).find(kPassword), std::string::npos);
}

TEST_F(LegacyDllE2e, AClientThatGoesIsFollowedByTheNext) {
  link.reset();  // the unit goes away: the library waits for the next client
  std::unique_lock<std::mutex> l(g_mutex);
  ASSERT_TRUE(g_cv.wait_for(l, std::chrono::seconds(10), [] {
    int peers = 0;
    for (const Seen& s : g_seen) peers += s.event == 2;
    // Three events are expected: waiting after open, the first client, and waiting again. The last
    // one must have an empty peer, otherwise the new client could connect before the library is
    // ready.
    return peers >= 3 && g_seen.back().event == 2 && g_seen.back().peer.empty();
  }));
  // The callback needs this mutex, so holding it while the client connects would block the
  // library's thread and the connection could not be reported.
  l.unlock();
  link = kn_sim::LegacyLink::TcpClient(&unit, port);
  ASSERT_NE(link, nullptr);
  l.lock();
  ASSERT_TRUE(g_cv.wait_for(l, std::chrono::seconds(10), [] { return !g_seen.back().peer.empty(); }));
  l.unlock();
  const uint8_t data[4] = {9, 8, 7, 6};
  ASSERT_TRUE(kn::WriteFileAside(U16W(folder) + u"four.bin", data, 4));
  // A whole download shows that the second client is really served, not just accepted.
  ASSERT_EQ(Download(folder + L"four.bin", 2), 0);
  EXPECT_TRUE(WaitCount(6, 1));
}

int Threads() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 e{};
  // The size must be set before the first call, or Thread32First fails.
  e.dwSize = sizeof e;
  int n = 0;
  for (BOOL ok = Thread32First(snap, &e); ok; ok = Thread32Next(snap, &e))
    if (e.th32OwnerProcessID == GetCurrentProcessId()) ++n;
  CloseHandle(snap);
  return n;
}

TEST_F(LegacyDllE2e, OpenCloseCyclesReturnThreadsAndHandles) {
  // The fixture has opened the link once by now, so whatever the library creates on first use is
  // already part of the baseline.
  EXPECT_EQ(close(), 0);
  link.reset();
  Sleep(100);
  const int threads = Threads();
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  for (int i = 0; i < 10; ++i) {
    qlp::LinkOpenRecord r{qlp::LKIND_TCP_SERVER, port, 0, &OnEvent};
    ASSERT_EQ(open(&r), 0);
    // A second open on an open link gives -996 and must leave the first one working, which the
    // close after it confirms.
    EXPECT_EQ(open(&r), -996);
    EXPECT_EQ(close(), 0);
  }
  Sleep(100);
  EXPECT_EQ(Threads(), threads);
  DWORD after = 0;
  GetProcessHandleCount(GetCurrentProcess(), &after);
  // The small margin allows for handles the system itself may create in the meantime.
  EXPECT_LE(after, handles + 2);
  // The fixture's close finds the link open again.
  qlp::LinkOpenRecord r{qlp::LKIND_TCP_SERVER, port, 0, &OnEvent};
  ASSERT_EQ(open(&r), 0);
}

// A timed run by hand (--gtest_also_run_disabled_tests): 1 MiB to the unit over loopback TCP.
TEST_F(LegacyDllE2e, DISABLED_DownloadRateOf1MiB) {
  std::vector<uint8_t> file(1 << 20);
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 7);
  const std::wstring path = folder + L"mib.bin";
  ASSERT_TRUE(kn::WriteFileAside(U16W(path), file.data(), file.size()));
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(Download(path, 2), 0);
  // Ten minutes, because 2622 chunks, each one answered by the unit, may take far longer than the
  // default wait allows.
  ASSERT_TRUE(WaitCount(6, 1, 600000));
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("1 MiB in %.2f s: %.1f KiB/s, %zu chunks of 400 bytes, %.2f ms a chunk\n", s, 1024.0 / s,
              files.Downloads().back().chunks.size(), 1000.0 * s / double(files.Downloads().back().chunks.size()));
}

// The same library on a UART link (kind 1) over a socat pty pair, when the serial harness
// runs the tests: a download in serial-sized chunks, reports and a log decoded.
TEST(LegacyDllUart, DownloadReportsAndLogOverAPty) {
  const char* dir = std::getenv("KN_SERIAL_DIR");
  // Without the harness there is no serial device, so the test is skipped and does not fail.
  if (!dir) GTEST_SKIP() << "needs the serial harness (ctest runs it)";
  const std::wstring folder = kn_test::FreshFolder("qlp_e2e_uart");
  ASSERT_TRUE(CopyFileW(kn_test::StageFile("qlp_protocol.dll").c_str(), (folder + L"qlp_protocol.dll").c_str(), FALSE));
  HMODULE dll = LoadLibraryW((folder + L"qlp_protocol.dll").c_str());
  ASSERT_NE(dll, nullptr);
  auto open = reinterpret_cast<OpenFn>(GetProcAddress(dll, "qlpDll_Open"));
  auto close = reinterpret_cast<CloseFn>(GetProcAddress(dll, "qlpDll_Close"));
  auto send = reinterpret_cast<SendFn>(GetProcAddress(dll, "qlpDll_SendCommand"));
  auto pos = reinterpret_cast<PosFn>(GetProcAddress(dll, "qlpDll_PosFileOperate"));
  kn_sim::LegacyUnit unit;
  kn_sim::LegacyFileUnit files(unit);
  auto link = kn_sim::LegacyLink::Serial(&unit, kn_test::WinPath(std::string(dir) + "/unit41"));
  ASSERT_NE(link, nullptr);
  {
    std::lock_guard<std::mutex> l(g_mutex);
    // The event list is shared with the TCP tests in this program, and their events would
    // otherwise satisfy the waits below.
    g_seen.clear();
  }
  const std::u16string live = U16W(folder) + u"live.gsd", log = U16W(folder) + u"log.gsd";
  // The record files can be named before any link is open, so the first report already has its
  // place.
  ASSERT_EQ(pos(3, const_cast<char16_t*>(live.c_str()), nullptr), 0);
  ASSERT_EQ(pos(4, const_cast<char16_t*>(log.c_str()), nullptr), 0);
  // For a UART link the two numbers are the port, 41, matching the unit41 end of the pair, and the
  // baud rate.
  qlp::LinkOpenRecord r{qlp::LKIND_UART, 41, 115200, &OnEvent};
  ASSERT_EQ(open(&r), 0);

  std::vector<uint8_t> file(1001);
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i + 3);
  ASSERT_TRUE(kn::WriteFileAside(U16W(folder) + u"fw.bin", file.data(), file.size()));
  kn::DownloadRequest req{};
  req.type = 2;
  const std::wstring fw = folder + L"fw.bin";
  std::memcpy(req.path, fw.c_str(), 2 * fw.size());
  ASSERT_EQ(send(3, &req), 0);
  ASSERT_TRUE(WaitCount(6, 1));
  const auto d = files.Downloads().back();
  EXPECT_TRUE(d.crcGood);
  // 1001 bytes are padded to 1004. A serial link takes 800 bytes a chunk, against 400 on TCP, so
  // the second chunk starts at 800 and holds 204.
  ASSERT_EQ(d.chunks.size(), 2u);
  EXPECT_EQ(d.chunks.begin()->second.size(), 800u);
  EXPECT_EQ(d.chunks.rbegin()->first, 800u);
  EXPECT_EQ(d.chunks.rbegin()->second.size(), 204u);

  files.SetLogParts({Report(31, -10000000, false), Report(32, -11000000, false)});
  unit.SendFrame('1', Report(1, -20000000, false));
  unit.SendFrame('1', Report(2, -20100000, false));
  ASSERT_TRUE(WaitCount(7, 2));
  uint8_t start[5] = {1, 0, 0, 0, 0};
  ASSERT_EQ(send(4, start), 0);
  ASSERT_TRUE(WaitCount(9, 2));
  EXPECT_EQ(close(), 0);
  kn::PositionRowSet* set = nullptr;
  ASSERT_EQ(pos(0, const_cast<char16_t*>(live.c_str()), &set), 0);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->count, 2u);
  ASSERT_EQ(pos(0, const_cast<char16_t*>(log.c_str()), &set), 0);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->count, 2u);
  EXPECT_EQ(Text(set->rows[0], 96, 16), "32");
  // The rows belong to the library, so they are released while it is still loaded, and set must
  // not be used after this.
  pos(1, nullptr, nullptr);
  link.reset();
  FreeLibrary(dll);
}

// A timed run by hand through the serial harness: 256 KiB to the unit on a UART link.
TEST(LegacyDllUart, DISABLED_DownloadRateOf256KiB) {
  const char* dir = std::getenv("KN_SERIAL_DIR");
  if (!dir) GTEST_SKIP() << "needs the serial harness";
  const std::wstring folder = kn_test::FreshFolder("qlp_e2e_uart_rate");
  ASSERT_TRUE(CopyFileW(kn_test::StageFile("qlp_protocol.dll").c_str(), (folder + L"qlp_protocol.dll").c_str(), FALSE));
  HMODULE dll = LoadLibraryW((folder + L"qlp_protocol.dll").c_str());
  ASSERT_NE(dll, nullptr);
  auto open = reinterpret_cast<OpenFn>(GetProcAddress(dll, "qlpDll_Open"));
  auto close = reinterpret_cast<CloseFn>(GetProcAddress(dll, "qlpDll_Close"));
  auto send = reinterpret_cast<SendFn>(GetProcAddress(dll, "qlpDll_SendCommand"));
  kn_sim::LegacyUnit unit;
  kn_sim::LegacyFileUnit files(unit);
  auto link = kn_sim::LegacyLink::Serial(&unit, kn_test::WinPath(std::string(dir) + "/unit41"));
  ASSERT_NE(link, nullptr);
  {
    std::lock_guard<std::mutex> l(g_mutex);
    g_seen.clear();
  }
  qlp::LinkOpenRecord r{qlp::LKIND_UART, 41, 115200, &OnEvent};
  ASSERT_EQ(open(&r), 0);
  // At 800 bytes a chunk this makes 328 chunks, the last one shorter.
  std::vector<uint8_t> file(256 * 1024);
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 7);
  ASSERT_TRUE(kn::WriteFileAside(U16W(folder) + u"fw.bin", file.data(), file.size()));
  kn::DownloadRequest req{};
  req.type = 2;
  const std::wstring fw = folder + L"fw.bin";
  std::memcpy(req.path, fw.c_str(), 2 * fw.size());
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(send(3, &req), 0);
  ASSERT_TRUE(WaitCount(6, 1, 600000));
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const size_t chunks = files.Downloads().back().chunks.size();
  // 115200 baud with ten bits on the wire for each byte is 11520 bytes a second, or 11.25 KiB, so
  // 256 KiB needs at least 22.8 seconds.
  std::printf("256 KiB in %.2f s: %.1f KiB/s (115200 baud carries 11.25 KiB/s), %zu chunks, %.2f ms a chunk\n", s,
              256.0 / s, chunks, 1000.0 * s / double(chunks));
  EXPECT_EQ(close(), 0);
  link.reset();
  FreeLibrary(dll);
}

}  // namespace
