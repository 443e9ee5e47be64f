// uartlink.dll from the program folder on real COM ports: each is one end of a socat pty
// pair (see serial_harness.sh); the test plays the unit on the other end, which it reaches
// through Wine's Z: drive.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugins/plugin_api.h"
#include "plugins/uartlink/uart_rules.h"
#include "support/paths.h"
#include "support/plugin_dll.h"
#include "support/serial_port.h"
#include "support/transport_events.h"
#include "support/win_process.h"

namespace {

using kn_test::EventRecorder;
using kn_test::WaitUntil;
using namespace kn::uart;
using Clock = std::chrono::steady_clock;

typedef int(KN_CDECL* UartStartFn)(int, int, TransportEventCallback);
typedef void(KN_CDECL* UartStopFn)();
typedef int(KN_CDECL* UartSendFn)(int, const uint8_t*, int);

// COM ports of the harness; each test lists in the serial-port map only those it wants seen.
constexpr int kAnswering = 21;  // its unit answers the probe with OK
constexpr int kSilent = 22;     // its unit never answers
constexpr int kRefusing = 23;   // its unit answers, but not OK
constexpr int kLate = 24;       // listed while the transport runs; later unplugged

std::string SerialDir() {
  const char* dir = std::getenv("KN_SERIAL_DIR");
  return dir ? dir : "";
}

// The unit's end of one pty pair: answers probes as told, counts probes and keep-alives,
// and keeps every other byte it receives. Test data never holds 'A', so a command is
// recognised by the 10 bytes from an 'A'.
class FakeUnit {
 public:
  enum class Reply { Ok, Silent, Error };
  FakeUnit(int number, Reply reply) : number_(number), reply_(reply) {}
  ~FakeUnit() { Close(); }

  bool Open() {
    std::string path = kn_test::WinPath(SerialDir() + "/unit" + std::to_string(number_));
    handle_ = kn_test::OpenSerialDevice(path, 10, 50);
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    run_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  void Close() {
    run_ = false;
    if (thread_.joinable()) thread_.join();
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  void Send(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(write_);
    DWORD written = 0;
    WriteFile(handle_, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  }
  int Probes() {
    std::lock_guard<std::mutex> lock(m_);
    return probes_;
  }
  std::vector<Clock::time_point> KeepAlives() {
    std::lock_guard<std::mutex> lock(m_);
    return keepAlives_;
  }
  std::string Data() {
    std::lock_guard<std::mutex> lock(m_);
    return data_;
  }

 private:
  void Run() {
    char buffer[4096];
    while (run_) {
      DWORD n = 0;
      if (!ReadFile(handle_, buffer, sizeof buffer, &n, nullptr) && GetLastError() != ERROR_TIMEOUT) {
        Sleep(20);  // the pair was dropped; the test reopens it
        continue;
      }
      if (n == 0) continue;
      bool answer = false;
      {
        std::lock_guard<std::mutex> lock(m_);
        pending_.append(buffer, n);
        answer = Parse();
      }
      if (answer && reply_ == Reply::Ok) Send("\r\nOK\r\n");
      if (answer && reply_ == Reply::Error) Send("\r\nERROR\r\n");
    }
  }
  bool Parse() {
    bool probed = false;
    for (;;) {
      size_t at = pending_.find('A');
      data_ += pending_.substr(0, at);
      if (at == std::string::npos) {
        pending_.clear();
        break;
      }
      pending_.erase(0, at);
      if (pending_.size() < kCommandLength) break;
      std::string command = pending_.substr(0, kCommandLength);
      pending_.erase(0, kCommandLength);
      if (command == kProbeCommand) {
        ++probes_;
        probed = true;
      } else if (command == kKeepAliveCommand) {
        keepAlives_.push_back(Clock::now());
      } else {
        data_ += command;
      }
    }
    return probed;
  }

  int number_;
  Reply reply_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::thread thread_;
  std::atomic<bool> run_{false};
  std::mutex m_, write_;
  std::string pending_, data_;
  int probes_ = 0;
  std::vector<Clock::time_point> keepAlives_;
};

// Asks the harness to drop (close) or make again one pty pair.
bool HarnessRequest(const std::string& what) {
  std::string path = kn_test::WinPath(SerialDir() + "/ctl/" + what);
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return WaitUntil([&] { return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES; }, 5000);
}

HKEY SerialMap() {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, REG_OPTION_VOLATILE,
                  KEY_ALL_ACCESS, nullptr, &key, nullptr);
  return key;
}
void ListPort(int number) {
  HKEY key = SerialMap();
  std::wstring name = L"\\Device\\Serial" + std::to_wstring(number - 1);
  std::wstring data = L"COM" + std::to_wstring(number);
  RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                 DWORD((data.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}
// A value whose name is longer than the map's reader takes: passed over, never the rest.
void ListLongName() {
  HKEY key = SerialMap();
  std::wstring name = L"\\Device\\A" + std::wstring(250, L'x');
  const wchar_t data[] = L"COM98";
  RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data), sizeof data);
  RegCloseKey(key);
}
// The serial-port map holds exactly these ports (the harness prefix is this test's own).
void ListOnly(std::initializer_list<int> ports) {
  HKEY key = SerialMap();
  for (;;) {
    wchar_t name[16384];  // the longest a value name can be
    DWORD length = 16384;
    if (RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    RegDeleteValueW(key, name);
  }
  RegCloseKey(key);
  for (int n : ports) ListPort(n);
}

// Bytes without 'A' (see FakeUnit).
std::string TestBytes(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    char c = char((i * 31 + size_t(seed) * 7) & 0xFF);
    s[i] = c == 'A' ? 'B' : c;
  }
  return s;
}

EventRecorder g_events;
UartSendFn g_send = nullptr;
std::atomic<bool> g_echo{false};
std::atomic<int> g_blockMs{0};
std::atomic<bool> g_inCallback{false};
std::atomic<bool> g_stopped{false};
std::atomic<int> g_lateCallbacks{0};

void KN_CDECL OnEvent(int event, int link, const uint8_t* data, int length) {
  if (g_stopped) ++g_lateCallbacks;
  g_events.Add(event, link, data, length);
  if (event != UartEventData) return;
  g_inCallback = true;
  if (g_echo) g_send(link, data, length);  // the console answers from inside the callback
  if (int ms = g_blockMs.load()) Sleep(DWORD(ms));
  g_inCallback = false;
}

class UartlinkDll : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    PluginRecord rec{};
    ASSERT_NO_FATAL_FAILURE(kn_test::LoadPlugin(kn_test::StageFile("uartlink.dll"), &dll_, &rec));
    ASSERT_EQ(rec.kind, 1u);
    ASSERT_EQ(rec.count, 3u);
    start_ = reinterpret_cast<UartStartFn>(rec.slots[0]);
    stop_ = reinterpret_cast<UartStopFn>(rec.slots[1]);
    g_send = reinterpret_cast<UartSendFn>(rec.slots[2]);
  }
  static void TearDownTestSuite() {
    if (dll_) FreeLibrary(dll_);
  }
  void SetUp() override {
    if (SerialDir().empty()) GTEST_SKIP() << "needs the COM ports of serial_harness.sh (run it through ctest)";
    g_events.Clear();
    g_echo = false;
    g_blockMs = 0;
    g_stopped = false;
    g_lateCallbacks = 0;
  }
  void TearDown() override {
    if (stop_) stop_();
  }
  void Stop() {
    stop_();
    g_stopped = true;
  }
  static int Send(int port, const std::string& bytes) {
    return g_send(port, reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()));
  }

  static HMODULE dll_;
  static UartStartFn start_;
  static UartStopFn stop_;
};
HMODULE UartlinkDll::dll_ = nullptr;
UartStartFn UartlinkDll::start_ = nullptr;
UartStopFn UartlinkDll::stop_ = nullptr;

// One UART session through the watcher's passes: ports found by the probe, data both ways,
// keep-alive, a port listed late, a port unplugged and found again.
TEST_F(UartlinkDll, UartPortsAreProbedLinkedFedKeptAliveLostAndFoundAgain) {
  FakeUnit answering(kAnswering, FakeUnit::Reply::Ok);
  FakeUnit silent(kSilent, FakeUnit::Reply::Silent);
  FakeUnit refusing(kRefusing, FakeUnit::Reply::Error);
  FakeUnit late(kLate, FakeUnit::Reply::Ok);
  for (FakeUnit* u : {&answering, &silent, &refusing, &late}) ASSERT_TRUE(u->Open());
  ListOnly({});
  ListLongName();  // first in the map
  for (int n : {kAnswering, kSilent, kRefusing}) ListPort(n);

  ASSERT_EQ(start_(kModeUart, 115200, OnEvent), 0);
  EXPECT_EQ(start_(kModeUart, 9600, OnEvent), -996);
  ASSERT_TRUE(g_events.WaitCount(UartEventOpened, kAnswering, 1, 6000)) << "probes " << answering.Probes();
  auto linkedAt = Clock::now();
  EXPECT_EQ(answering.Probes(), 1);

  // A port appears in the map: the next pass finds it.
  ListPort(kLate);
  ASSERT_TRUE(g_events.WaitCount(UartEventOpened, kLate, 1, 6000));

  // Keep-alive on the idle link, about every three seconds.
  ASSERT_TRUE(WaitUntil([&] { return !answering.KeepAlives().empty(); }, 5000));
  EXPECT_GE(answering.KeepAlives()[0] - linkedAt, std::chrono::milliseconds(1500));

  // Data both ways.
  std::string up = TestBytes(3000, 1);
  answering.Send(up);
  EXPECT_TRUE(g_events.WaitData(UartEventData, kAnswering, up, 5000));
  std::string down = TestBytes(5000, 2);
  EXPECT_EQ(Send(kAnswering, down), 5000);
  EXPECT_TRUE(WaitUntil([&] { return answering.Data().size() >= down.size(); }, 5000));
  EXPECT_TRUE(answering.Data() == down);
  EXPECT_EQ(Send(99, "x"), 0) << "unknown port";
  EXPECT_EQ(g_send(kAnswering, nullptr, 4), 0);

  // Sends postpone the keep-alive: none while the console keeps sending, then one more than
  // two seconds after the last send.
  size_t before = answering.KeepAlives().size();
  Clock::time_point lastSend;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Send(kAnswering, "poll"), 4);
    lastSend = Clock::now();
    Sleep(600);
  }
  EXPECT_EQ(answering.KeepAlives().size(), before) << "a keep-alive while sends kept the link busy";
  ASSERT_TRUE(WaitUntil([&] { return answering.KeepAlives().size() > before; }, 5000));
  EXPECT_GE(answering.KeepAlives()[before] - lastSend, std::chrono::milliseconds(1500));

  // Some passes later: ports without an answer were probed on each pass and never linked.
  EXPECT_GE(silent.Probes(), 2) << "a port without an answer is probed again on the next pass";
  EXPECT_GE(refusing.Probes(), 2);
  EXPECT_EQ(g_events.Count(UartEventOpened, kSilent), 0);
  EXPECT_EQ(g_events.Count(UartEventOpened, kRefusing), 0);
  EXPECT_EQ(answering.Probes(), 1) << "a linked port is not probed again";

  // Unplugged while the console keeps writing to it: link lost, sends fail, nothing breaks.
  std::atomic<bool> hammer{true};
  std::thread sender([&] {
    while (hammer) Send(kLate, "x");
  });
  Sleep(100);
  ASSERT_TRUE(HarnessRequest("drop-" + std::to_string(kLate)));
  EXPECT_TRUE(g_events.WaitCount(UartEventLost, kLate, 1, 4000));
  hammer = false;
  sender.join();
  EXPECT_EQ(Send(kLate, "x"), 0);
  EXPECT_EQ(g_events.Count(UartEventLost, kAnswering), 0);

  // Plugged in again: a later pass finds it anew.
  late.Close();
  ASSERT_TRUE(HarnessRequest("make-" + std::to_string(kLate)));
  ASSERT_TRUE(late.Open());
  EXPECT_TRUE(g_events.WaitCount(UartEventOpened, kLate, 2, 8000));

  Stop();
  EXPECT_EQ(Send(kAnswering, "x"), 0);
  Sleep(200);
  EXPECT_EQ(g_lateCallbacks, 0);
}

TEST_F(UartlinkDll, UsbModeNeverProbesAnRs232Port) {
  FakeUnit answering(kAnswering, FakeUnit::Reply::Ok);
  ASSERT_TRUE(answering.Open());
  ListOnly({kAnswering});
  ASSERT_EQ(start_(kModeUsb, 115200, OnEvent), 0);
  Sleep(kWatchPeriodMs + 800);
  EXPECT_EQ(answering.Probes(), 0);
  EXPECT_TRUE(g_events.Events().empty());
  Stop();
}

// Stop while the unit sends, the console answers from inside the callback and is sitting
// in it; and stop while the reader is blocked in a read: no hang, no crash, no callback
// after UartStop, no thread or handle left behind.
TEST_F(UartlinkDll, StopDuringTrafficOrBlockedReadRepeatedLeavesNothingBehind) {
  FakeUnit unit(kAnswering, FakeUnit::Reply::Ok);
  ASSERT_TRUE(unit.Open());
  ListOnly({kAnswering});
  auto round = [&](bool traffic) {
    g_events.Clear();
    g_stopped = false;
    g_echo = traffic;
    g_blockMs = 0;
    ASSERT_EQ(start_(kModeUart, 115200, OnEvent), 0);
    ASSERT_TRUE(g_events.WaitCount(UartEventOpened, kAnswering, 1, 6000));
    std::atomic<bool> run{traffic};
    std::thread flood([&] {
      std::string bytes = TestBytes(64, 3);
      while (run) {
        unit.Send(bytes);
        Sleep(5);
      }
    });
    if (traffic) {
      EXPECT_TRUE(g_events.WaitCount(UartEventData, kAnswering, 5, 5000));
      g_blockMs = 300;
      EXPECT_TRUE(WaitUntil([] { return g_inCallback.load(); }, 3000));
    } else {
      Sleep(300);  // the reader waits in its read
    }
    auto begun = Clock::now();
    Stop();
    EXPECT_LT(Clock::now() - begun, std::chrono::milliseconds(2000)) << "UartStop took too long";
    run = false;
    flood.join();
    g_echo = false;
  };
  // The first round brings up what Wine keeps for the process.
  round(true);
  Sleep(100);
  int threads = kn_test::ThreadCount();
  long handles = kn_test::HandleCount();
  round(false);
  round(true);
  EXPECT_TRUE(WaitUntil([&] { return kn_test::ThreadCount() <= threads; }, 2000))
      << kn_test::ThreadCount() << " threads, " << threads << " before";
  EXPECT_LE(kn_test::HandleCount(), handles);
  EXPECT_EQ(g_lateCallbacks, 0);
}

}  // namespace
