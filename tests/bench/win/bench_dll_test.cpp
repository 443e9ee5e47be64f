/*
 * Exercises the built bench.dll through its slot table, with real files, string resources, threads
 * and waits. The fixture gives each test a fresh folder holding the DLL and a known bench.ini,
 * loads a separate string module and copies the slots into typed function pointers. Two tests read
 * and save projects through those pointers and look at the returned rows or the ini file. The last
 * one starts a run whose callback records requests in globals, which the test reads after the
 * ended event is set.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/bytes.h"
#include "plugins/bench/bench_slots.h"
#include "support/paths.h"
#include "support/plugin_dll.h"

namespace {

namespace fs = std::filesystem;

// Project 1 has two saved items, Version and Cft. Together with the two run options they make the
// four rows the first test expects.
const char kIni[] =
    "[BENCH_INFO]\r\nPrjTotal=2\r\nPrjUsed=1\r\nFailIgnore=0\r\nFinishAction=1\r\n"
    "[BENCH_PRJ_1]\r\nProject=1\r\nModel=2\r\nCft=1\r\nVersion=V7\r\n"
    "[BENCH_PRJ_2]\r\nProject=2\r\nModel=1\r\n";

// Filled by a raw copy of the slot table, so the order here must match the DLL's and the seven
// members must agree with rec.count.
struct Slots {
  BenchListProjectsFn list;
  BenchGetRowsFn rows;
  BenchItemKindFn kind;
  BenchSaveProjectFn save;
  BenchRunFn run;
  BenchFeedFn feed;
  BenchSetResourceHandleFn setResources;
};

// bench.dll copied into a folder of its own with a bench.ini beside it.
class BenchDll : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = kn_test::Widen(kn_test::ScratchDir("bench_dll"));
    // Removes what an earlier test saved, since the save test changes bench.ini.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::copy_file(kn_test::StageFile("bench.dll"), folder_ + L"\\bench.dll");
    // Binary mode keeps the \r\n pairs as written instead of turning them into \r\r\n.
    std::ofstream(fs::path(folder_ + L"\\bench.ini"), std::ios::binary) << kIni;
    strings_ = LoadLibraryW(
        kn_test::Widen(kn_test::WinPath(std::string(KN_BINARY_DIR) + "/tests/bench/bench_strings.dll")).c_str());
    ASSERT_NE(strings_, nullptr);
    PluginRecord rec{};
    rec.resourceModule = strings_;
    ASSERT_NO_FATAL_FAILURE(kn_test::LoadPlugin(folder_ + L"\\bench.dll", &dll_, &rec));
    ASSERT_EQ(rec.kind, 6u);
    ASSERT_EQ(rec.version, 104u);
    ASSERT_EQ(rec.count, 7u);
    std::memcpy(&s_, rec.slots, sizeof s_);
  }
  // Runs even when SetUp stopped at a failed assertion, hence the null checks. The plug-in goes
  // first because it was handed the string module.
  void TearDown() override {
    if (dll_) FreeLibrary(dll_);
    if (strings_) FreeLibrary(strings_);
  }
  std::wstring Ini(const wchar_t* section, const wchar_t* key) {
    // The default text tells a missing key from one that is present but empty.
    wchar_t buf[300];
    GetPrivateProfileStringW(section, key, L"<none>", buf, 300, (folder_ + L"\\bench.ini").c_str());
    return buf;
  }

  std::wstring folder_;
  HMODULE strings_ = nullptr, dll_ = nullptr;
  Slots s_{};
};

std::wstring RowText(const kn::BenchItemRow& r) { return reinterpret_cast<const wchar_t*>(r.text); }

TEST_F(BenchDll, ReadsItsIniAndStringsOfTheHandedModule) {
  kn::BenchProjectRow projects[2];
  int used = -1;
  ASSERT_EQ(s_.list(projects, &used), 2);
  EXPECT_EQ(used, 1);
  EXPECT_EQ(projects[0].project, 1);
  EXPECT_EQ(projects[0].model, 2);
  EXPECT_EQ(projects[1].project, 2);

  kn::BenchItemRow rows[kn::kBenchItemCount];
  ASSERT_EQ(s_.rows(0, 0, rows), 4);
  EXPECT_EQ(RowText(rows[0]), L"T515");  // FailIgnore 0
  EXPECT_EQ(RowText(rows[1]), L"T527");  // FinishAction 1
  EXPECT_EQ(RowText(rows[2]), L"V7");
  EXPECT_EQ(rows[3].nameId, 759u);
  EXPECT_EQ(RowText(rows[3]), L"T771");
  EXPECT_EQ(s_.kind(4), 3);

  // Strings follow the resource module the host hands over later.
  s_.setResources(GetModuleHandleW(nullptr));
  ASSERT_EQ(s_.rows(2, 3, rows), 2);
  // The test program's own module lacks these strings, so the row count stays the same and just
  // the text is empty.
  EXPECT_EQ(RowText(rows[0]), L"");
  s_.setResources(strings_);
  ASSERT_EQ(s_.rows(2, 3, rows), 2);
  EXPECT_EQ(RowText(rows[1]), L"T771");
}

// The zeroed record supplies the terminator that the copy leaves out. nameId stays 0, so saving
// has to work from item and text.
kn::BenchItemRow Row(int item, const wchar_t* text) {
  kn::BenchItemRow r{};
  r.item = uint32_t(item);
  std::memcpy(r.text, text, wcslen(text) * 2);
  return r;
}

// Option texts go back to their index on saving: T514 becomes FailIgnore 1, T528 becomes
// FinishAction 2 and T784 becomes Gps 3, while free texts such as V8 are stored as they are.
TEST_F(BenchDll, SaveWritesTheIniSectionsAndKeys) {
  const kn::BenchItemRow rows[] = {Row(0, L"T514"),      Row(1, L"T528"), Row(2, L"V8"),  Row(3, L"T770"),
                                   Row(4, L"C:\\k.cfg"), Row(5, L"A1"),   Row(7, L"T784")};
  ASSERT_EQ(s_.save(0, rows, 7), 0);
  EXPECT_EQ(Ini(L"BENCH_INFO", L"FailIgnore"), L"1");
  EXPECT_EQ(Ini(L"BENCH_INFO", L"FinishAction"), L"2");
  // Saving project 0 also makes it the used one; the ini started with 1.
  EXPECT_EQ(Ini(L"BENCH_INFO", L"PrjUsed"), L"0");
  EXPECT_EQ(Ini(L"BENCH_INFO", L"PrjTotal"), L"2");
  EXPECT_EQ(Ini(L"BENCH_PRJ_1", L"Version"), L"V8");
  EXPECT_EQ(Ini(L"BENCH_PRJ_1", L"Cft"), L"0");
  EXPECT_EQ(Ini(L"BENCH_PRJ_1", L"CfgPath"), L"C:\\k.cfg");
  EXPECT_EQ(Ini(L"BENCH_PRJ_1", L"CfgAlias"), L"A1");
  EXPECT_EQ(Ini(L"BENCH_PRJ_1", L"Gps"), L"3");
  EXPECT_EQ(Ini(L"BENCH_PRJ_1", L"Project"), L"1");
  kn::BenchItemRow steps[kn::kBenchStepCount];
  ASSERT_EQ(s_.rows(1, 0, steps), 5);
  // Step 2 is missing because Cft was saved as 0, and the alias adds no step of its own.
  const uint32_t want[] = {0, 1, 3, 5, 15};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(steps[i].item, want[i]);
  EXPECT_EQ(RowText(steps[4]), L"T788");

  // A fresh entry reads the saved run options back.
  auto entry = reinterpret_cast<DllMainEntryFn>(GetProcAddress(dll_, "Dll_MainEntry"));
  PluginRecord rec{};
  rec.resourceModule = strings_;
  entry(&rec);
  kn::BenchItemRow back[kn::kBenchItemCount];
  ASSERT_GE(s_.rows(0, 0, back), 2);
  EXPECT_EQ(RowText(back[0]), L"T514");
  EXPECT_EQ(RowText(back[1]), L"T528");
}

struct Request {
  int step, type;
  uint32_t value;
};
// Guards g_requests, which the run's thread fills and the test thread reads.
std::mutex g_lock;
std::vector<Request> g_requests;
BenchFeedFn g_feed = nullptr;
HANDLE g_ended = nullptr;

int KN_CDECL Host(int step, int type, const void* data) {
  uint32_t value = 0;
  // Read for results only, because other requests may carry no data.
  if (type == 2) value = kn::Get32(static_cast<const uint8_t*>(data));
  {
    std::lock_guard<std::mutex> g(g_lock);
    g_requests.push_back({step, type, value});
  }
  if (type == 0 && step == 0) {
    // The text stays empty; bit 20 at offset 64 is the one thing set in this record.
    uint8_t rec[76] = {};
    kn::Put32(rec + 64, 1u << 20);
    g_feed(5, rec);
  } else if (type == 1 && step == 6) {
    // The unit's answer arrives later, on another thread.
    std::thread([] {
      // Returning first and answering 50 ms later forces at least one still-waiting request before
      // the result.
      Sleep(50);
      uint8_t v[4];
      kn::Put32(v, 3);
      g_feed(7, v);
    }).detach();
  } else if (type == 2) {
    // The run goes on to its next step after this wake-up, as in the portable tests.
    g_feed(6, nullptr);
  } else if (type == 4) {
    SetEvent(g_ended);
  }
  return 0;
}

TEST_F(BenchDll, RunOnItsOwnThreadWithTheRealWaits) {
  // T771 switches item 8 on and T770 switches item 9 off, so step 6 runs and step 7 does not.
  const kn::BenchItemRow rows[] = {Row(8, L"T771"), Row(9, L"T770")};
  ASSERT_EQ(s_.save(1, rows, 2), 0);
  // Must be set before the run starts, because the callback uses it on its very first request.
  g_feed = s_.feed;
  g_requests.clear();
  // Created before the run and manual-reset, so an early end is not missed.
  g_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  void* thread = s_.run(&Host);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(s_.run(&Host), nullptr) << "a second run while one is going";
  ASSERT_EQ(WaitForSingleObject(g_ended, 10000), WAIT_OBJECT_0);
  CloseHandle(g_ended);
  std::lock_guard<std::mutex> g(g_lock);
  std::ostringstream got;
  for (const Request& r : g_requests) got << r.step << "/" << r.type << "/" << r.value << " ";
  // Gsr gets no answer within the first wait: one still-waiting request, then the late result.
  EXPECT_EQ(got.str(), "0/0/0 0/2/0 6/0/0 6/1/0 6/2/3 15/0/0 0/4/0 ");
}

}  // namespace
