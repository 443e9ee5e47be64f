// The real library under Wine: its exports, ordinals, version and result codes, the file
// operations through it, and the aiding exchange over loopback sockets against the fake server.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "legacy/qlp_protocol/agps.h"
#include "legacy/qlp_protocol/api.h"
#include "legacy/qlp_protocol/file_io.h"
#include "legacy/qlp_protocol/pos_file.h"
#include "legacy/qlp_protocol/pos_kml.h"
#include "legacy/qlp_protocol/pos_ops.h"
#include "legacy/qlp_protocol/win/aiding_socket.h"
#include "legacy/qlp_protocol/win/settings.h"
#include "qlp_files/portable/fake_link.h"
#include "qlp_files/portable/gsd_fixture.h"
#include "sim/win/aiding_server.h"
#include "support/paths.h"

using namespace qlp_test;

namespace {

// Tests the built library in two ways. The QlpDll tests load it and call its exports through
// function pointers, as a host program would, checking ordinals, version data, result codes and
// file operations. The AidingOverSockets tests drive the LegacyApi singleton in this process
// instead, with a fake transport for the unit and a real socket to a local server for the aiding
// data. A report sent by the fake unit starts a fetch, and the reply ends as an upload to that
// unit. Since the singleton outlives each test, the fixture must close the link and take its own
// connection object back.
typedef int32_t(WINAPI* ScanFn)(int32_t, qlp::LinkEventCallback);
typedef int32_t(WINAPI* OpenFn)(const qlp::LinkOpenRecord*);
typedef int32_t(WINAPI* CloseFn)();
typedef int32_t(WINAPI* SendFn)(int32_t, void*);
typedef int32_t(WINAPI* PosFn)(uint32_t, void*, void*);

class QlpDll : public ::testing::Test {
 protected:
  // One load serves the whole suite, so state inside the library carries over from test to test.
  static void SetUpTestSuite() { dll = LoadLibraryW(kn_test::StageFile("qlp_protocol.dll").c_str()); }
  static void TearDownTestSuite() { FreeLibrary(dll); }
  template <typename T>
  static T Get(const char* name) {
    return reinterpret_cast<T>(GetProcAddress(dll, name));
  }
  static HMODULE dll;
};
HMODULE QlpDll::dll = nullptr;

TEST_F(QlpDll, ExportsByNameAndOrdinal) {
  ASSERT_NE(dll, nullptr);
  const char* names[5] = {"qlpDll_Scan", "qlpDll_Open", "qlpDll_Close", "qlpDll_SendCommand", "qlpDll_PosFileOperate"};
  for (int i = 0; i < 5; ++i) {
    FARPROC byName = GetProcAddress(dll, names[i]);
    ASSERT_NE(byName, nullptr) << names[i];
    // The order of the names is part of the contract: a host may import by number, so names[0]
    // must be ordinal 1 and names[4] ordinal 5.
    EXPECT_EQ(byName, GetProcAddress(dll, MAKEINTRESOURCEA(i + 1))) << names[i];
  }
  EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(6)), nullptr);
}

TEST_F(QlpDll, VersionResource) {
  const std::wstring path = kn_test::StageFile("qlp_protocol.dll");
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<uint8_t> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  // fixed points into the info buffer and is not a copy, so the buffer has to live as long as the
  // pointer is used.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
  // Each half packs two 16-bit numbers, so 0x00010002 and 0x00030000 together are version 1.2.3.0.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00030000u);
  wchar_t* text = nullptr;
  // 0409 is the language (US English) and 04b0 the code page (1200, Unicode) of the string table.
  // The path must match the table in the resource exactly.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904b0\\FileDescription",
                             reinterpret_cast<void**>(&text), &len));
  EXPECT_STREQ(text, L"Old Protocol Dll");
}

TEST_F(QlpDll, ResultCodesWithoutALink) {
  auto open = Get<OpenFn>("qlpDll_Open");
  auto close = Get<CloseFn>("qlpDll_Close");
  auto send = Get<SendFn>("qlpDll_SendCommand");
  auto pos = Get<PosFn>("qlpDll_PosFileOperate");
  ASSERT_TRUE(open && close && send && pos);
  // Without an open link, close and the commands that need one give -995. A missing argument gives
  // -1000 and an unknown file operation -975, so a host can tell the cases apart.
  EXPECT_EQ(close(), -995);
  EXPECT_EQ(send(26, nullptr), -995);
  EXPECT_EQ(send(25, nullptr), -995);
  EXPECT_EQ(open(nullptr), -1000);
  uint8_t on = 0;
  EXPECT_EQ(send(42, &on), 0);  // the encryption flag works before any link
  EXPECT_EQ(pos(7, nullptr, nullptr), -975);
  EXPECT_EQ(pos(kn::POSOP_SET_LABELS, nullptr, nullptr), -1000);
}

TEST_F(QlpDll, FileOperationsThroughTheLibrary) {
  auto pos = Get<PosFn>("qlpDll_PosFileOperate");
  const std::u16string dir = Scratch("dll_files");
  Report a, b;
  a.counter = 5;
  a.status = 0x8000;
  a.lat = -23500000;
  b.counter = 6;
  b.status = 0x8000;
  const auto image = GsdImage(77, {a.Bytes(), b.Bytes()});
  const std::u16string gsd = dir + u"pos.gsd", copy = dir + u"copy.gsd", kml = dir + u"out.kml";
  ASSERT_TRUE(kn::WriteFileAside(gsd, image.data(), image.size()));
  kn::PositionRowSet* set = nullptr;
  // Operation 0 decodes a file and hands back a pointer to the rows through its third argument.
  // The rows are in the library's hands: they are read before operation 1 and not touched after
  // it.
  ASSERT_EQ(pos(0, const_cast<char16_t*>(gsd.c_str()), &set), 0);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->count, 2u);
  EXPECT_EQ(Text(set->rows[0], 96, 16), "6");
  // Row 1 is the first record of the file, as the rows run from last to first. Coordinates are
  // whole millionths of a degree, so -23500000 reads "-23.500000".
  EXPECT_EQ(Text(set->rows[1], 176, 32), "-23.500000");
  EXPECT_EQ(pos(1, nullptr, nullptr), 0);
  EXPECT_EQ(pos(2, const_cast<char16_t*>(gsd.c_str()), const_cast<char16_t*>(copy.c_str())), 0);
  kn::KmlExportRequest req{};
  // The copy leaves out the terminator. The request was zeroed above, and that supplies it.
  std::memcpy(req.input, copy.c_str(), 2 * copy.size());
  std::memcpy(req.output, kml.c_str(), 2 * kml.size());
  req.colour = 0x0000FF;
  req.last = 1;
  EXPECT_EQ(pos(5, &req, nullptr), 0);
  std::vector<uint8_t> text;
  ASSERT_TRUE(kn::ReadWholeFile(kml, &text));
  // KML writes colours as alpha, blue, green, red, so a low byte of FF in the request is red, and
  // the alpha is written as opaque.
  EXPECT_NE(std::string(text.begin(), text.end()).find("<color>FF0000ff</color>\r\n"), std::string::npos);
  // This must come after the KML export, which reads the copy that this call removes.
  EXPECT_EQ(pos(3, const_cast<char16_t*>(copy.c_str()), nullptr), 0);
  EXPECT_FALSE(kn::FileExistsW(copy));  // naming the record file deletes it
}

// ---- The aiding exchange over real sockets -------------------------------------------------

int ThreadCount() {
  // A thread snapshot covers the whole system whatever process id is passed, so the loop has to
  // filter by owner.
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 e{};
  // Thread32First fails unless the size is filled in first.
  e.dwSize = sizeof e;
  int n = 0;
  for (BOOL ok = Thread32First(snap, &e); ok; ok = Thread32Next(snap, &e))
    if (e.th32OwnerProcessID == GetCurrentProcessId()) ++n;
  CloseHandle(snap);
  return n;
}

template <typename P>
bool Eventually(P pred, int ms = 8000) {
  for (int i = 0; i < ms / 10; ++i) {
    if (pred()) return true;
    Sleep(10);
  }
  return pred();
}

// Open takes an event callback. These tests watch the unit and the server instead, so the events
// are dropped.
void QLP_CDECL Ignore(int32_t, const void*) {}

std::vector<uint8_t> AidingReport(int32_t lat) {
  Report r;
  r.lat = lat;
  r.lon = -46600000;
  // The 0x20 block starting with '=' is what makes a report ask for aiding here.
  r.flags = 0x20;
  r.tail = {'=', 0, 0, 0, 0};
  return r.Bytes();
}

class AidingOverSockets : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The settings as a host would keep them, naming the fake server.
    const std::wstring ini(dir.begin(), dir.end());
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before it is read back below. The server member already exists at this point, so its port is
    // known.
    std::ofstream(std::string(ini.begin(), ini.end()) + "qlp_protocol.ini")
        << "[AGPS]\r\nServer=127.0.0.1\r\nPort=" << server.Port()
        << "\r\nAccount=field@example.net\r\nPassword=" << kPassword << "\r\n";
    settings = qlp::ReadAidingSettings(ini + L"qlp_protocol.ini");
    api.SetTransportFactory(&factory);
    api.SetTimeScale(0.01);
    api.Parts().SetAidingConnection(&connection);
    api.Parts().SetAidingFile(dir + u"agps_ephemeris.bin");
    api.Parts().SetAidingSettings(settings);
  }
  void TearDown() override {
    // Close comes first, so the link is down before its connection object is taken away. The
    // pointer must be cleared because the singleton lives on after this fixture's members are
    // gone.
    if (api.IsOpen()) api.Close();
    api.Parts().SetAidingConnection(nullptr);
  }
  void Open() {
    qlp::LinkOpenRecord r{qlp::LKIND_TCP_CLIENT, 5000, 0, &Ignore};
    ASSERT_EQ(api.Open(&r), 0);
  }
  // No file the library wrote holds the password.
  void ExpectNoPasswordInFiles() {
    WIN32_FIND_DATAW f;
    const std::wstring wdir(dir.begin(), dir.end());
    HANDLE h = FindFirstFileW((wdir + L"*").c_str(), &f);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do {
      const std::wstring name = f.cFileName;
      // The settings file is left out because the fixture itself wrote the password there.
      if (name == L"." || name == L".." || name == L"qlp_protocol.ini") continue;
      std::vector<uint8_t> d;
      ASSERT_TRUE(kn::ReadWholeFile(dir + std::u16string(name.begin(), name.end()), &d));
      EXPECT_EQ(std::string(d.begin(), d.end()).find(kPassword), std::string::npos);
    } while (FindNextFileW(h, &f));
    FindClose(h);
  }

  static constexpr const char* kPassword = "Pw-9931-aid";
  kn_sim::AidingServer server;
  // The limits are in milliseconds, and the second one bounds a receive. The stalled fetch test
  // relies on it being longer than the time it allows for Close.
  qlp::WinAidingConnection connection{2000, 1500};
  qlp::LegacyApi& api = qlp::LegacyApi::Instance();
  FakeUnit unit;
  // The factory refers to unit, so unit has to be declared before it.
  FakeFactory factory{unit};
  qlp::AidingSettings settings;
  std::u16string dir;
};

TEST_F(AidingOverSockets, SettingsComeFromTheFile) {
  EXPECT_EQ(settings.host, "127.0.0.1");
  EXPECT_EQ(settings.port, server.Port());
  EXPECT_EQ(settings.account, "field@example.net");
  EXPECT_EQ(settings.password, kPassword);
  const qlp::AidingSettings none = qlp::ReadAidingSettings(L"Z:\\no\\such\\qlp_protocol.ini");
  // A missing file is no error: the port falls back to its default and the texts stay empty.
  EXPECT_EQ(none.port, 46434);
  EXPECT_TRUE(none.account.empty() && none.password.empty() && none.host.empty());
}

TEST_F(AidingOverSockets, AFetchUploadsAndASecondLinkUploadsTheKeptFile) {
  const auto body = AidingBody(4);
  server.SetReply(AidingReplyText(body));
  Open();
  unit.Send('1', AidingReport(-23500000));
  ASSERT_TRUE(Eventually([&] { return unit.aidingUploads == 1; }));
  ASSERT_EQ(server.Requests().size(), 1u);
  // The position comes from the report, in degrees with six decimals. The whole request is
  // compared, so a change in field order or number format fails here.
  EXPECT_EQ(server.Requests()[0], std::string("cmd=aid;user=field@example.net;pwd=") + kPassword +
                                      ";lat=-23.500000;lon=-46.600000;alt=0.0;pacc=300000.00");
  EXPECT_EQ(api.Close(), 0);
  // Aiding on a second link: the data is held, so a near report uploads at once.
  Open();
  // This is 0.1 degree of latitude, about 11 km, from the first position. The connection count
  // must stay at 1, which shows that the second upload came from the kept file and not from a new
  // fetch.
  unit.Send('1', AidingReport(-23400000));
  ASSERT_TRUE(Eventually([&] { return unit.aidingUploads == 2; }));
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_EQ(api.Close(), 0);
  ExpectNoPasswordInFiles();
}

TEST_F(AidingOverSockets, CutOrClosedRepliesUploadNothing) {
  for (auto mode : {kn_sim::AidingServer::kCut, kn_sim::AidingServer::kSilentClose}) {
    server.SetReply(AidingReplyText(AidingBody(2)), mode);
    // The server keeps counting over both rounds, so each round compares with its own starting
    // value.
    const int before = server.Connections();
    Open();
    unit.Send('1', AidingReport(-23500000));
    ASSERT_TRUE(Eventually([&] { return server.Connections() == before + 1; }));
    // Idle is also the state before a fetch begins, so the test waits for the new connection
    // first. Otherwise this check could pass too early.
    ASSERT_TRUE(Eventually([&] { return api.Parts().Aiding().State() == kn::kAidingIdle; }));
    EXPECT_EQ(unit.aidingUploads, 0);
    EXPECT_FALSE(kn::FileExistsW(dir + u"agps_ephemeris.bin"));
    EXPECT_EQ(api.Close(), 0);
  }
}

TEST_F(AidingOverSockets, CloseDuringAStalledFetchReturnsAtOnce) {
  server.SetReply("", kn_sim::AidingServer::kStall);
  Open();
  unit.Send('1', AidingReport(-23500000));
  ASSERT_TRUE(Eventually([&] { return server.Connections() == 1; }));
  // Gives the fetch time to get into its receive. That wait may last 1500 ms, so a Close that
  // returns in under 1000 ms must have interrupted it and not sat it out.
  Sleep(100);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(api.Close(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
}

TEST_F(AidingOverSockets, WaitsAreBounded) {
  // Nothing listens on this port: the connect fails; a stalled server ends the receive.
  qlp::WinAidingConnection c(1000, 500);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, and getsockname tells which one. Once the socket is
  // closed nothing answers there.
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  closesocket(s);
  EXPECT_FALSE(c.Connect("127.0.0.1", ntohs(a.sin_port)));
  server.SetReply("", kn_sim::AidingServer::kStall);
  ASSERT_TRUE(c.Connect("127.0.0.1", server.Port()));
  const uint8_t hello[] = {'x'};
  EXPECT_TRUE(c.Send(hello, 1));
  uint8_t buf[64];
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_LT(c.Receive(buf, sizeof buf), 0);
  const auto waited = std::chrono::steady_clock::now() - t0;
  // The receive limit is 500 ms. The lower bound shows that the call really waited, with some room
  // for timer error, and the upper one that it did not hang.
  EXPECT_GE(waited, std::chrono::milliseconds(400));
  EXPECT_LT(waited, std::chrono::milliseconds(3000));
  c.Close();
}

TEST_F(AidingOverSockets, OpenCloseCyclesLeaveNoThreadOrHandle) {
  // One cycle runs before the baseline is taken, so threads and handles created once on first use
  // do not count as a leak.
  Open();
  EXPECT_EQ(api.Close(), 0);
  const int threads = ThreadCount();
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  for (int i = 0; i < 20; ++i) {
    Open();
    EXPECT_EQ(api.Close(), 0);
  }
  // A thread may take a moment to disappear from the snapshot after Close returns, so the count is
  // polled.
  EXPECT_TRUE(Eventually([&] { return ThreadCount() == threads; }, 2000)) << ThreadCount() << " " << threads;
  DWORD after = 0;
  GetProcessHandleCount(GetCurrentProcess(), &after);
  EXPECT_LE(after, handles + 2);
}

}  // namespace
