/*
 * Connects the bench classes to Windows and offers them as C functions over one process-wide set
 * of objects. BenchEnter sets the resource module and settings path and fills the slot table.
 * BenchRun then creates the event and thread that drive the sequencer, while BenchFeed, or
 * BenchRun with null, reaches it from other threads. g_running admits one run at a time, and the
 * run's end callback closes both handles, so the thread handle BenchRun returns stays owned by
 * this code.
 */
#include "plugins/bench/win/bench_win.h"

#include <vector>

#include "framework/app.h"
#include "framework/module_folder.h"

namespace {

// Copies char by char without a code page, which suits ASCII section and key names.
std::wstring Wide(const char* s) { return std::wstring(s, s + strlen(s)); }

class WinBenchEnv : public kn::BenchEnv {
 public:
  std::wstring path;

  std::u16string ReadText(const char* section, const char* key, const std::u16string& def) override {
    // Longer values are cut to 1023 characters; n excludes the terminator.
    std::vector<wchar_t> buf(1024);
    const std::wstring d(def.begin(), def.end());
    const DWORD n = GetPrivateProfileStringW(Wide(section).c_str(), Wide(key).c_str(), d.c_str(), buf.data(),
                                             DWORD(buf.size()), path.c_str());
    return std::u16string(reinterpret_cast<const char16_t*>(buf.data()), n);
  }
  void WriteText(const char* section, const char* key, const std::u16string& value) override {
    const std::wstring v(value.begin(), value.end());
    WritePrivateProfileStringW(Wide(section).c_str(), Wide(key).c_str(), v.c_str(), path.c_str());
  }
  std::u16string LoadText(uint32_t id) override {
    wchar_t buf[512];
    const int n = LoadStringW(AfxGetResourceHandle(), id, buf, 512);
    return std::u16string(reinterpret_cast<const char16_t*>(buf), n > 0 ? size_t(n) : 0);
  }
  std::string ToAnsi(const std::u16string& text) override {
    // WideCharToMultiByte fails on a length of 0, so empty text is answered here. Below, the first
    // call measures and the second converts; with an explicit length neither counts a terminator.
    if (text.empty()) return {};
    const auto* w = reinterpret_cast<const wchar_t*>(text.data());
    const int n = WideCharToMultiByte(CP_ACP, 0, w, int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, w, int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
  }
};

class EventSignal : public kn::BenchSignal {
 public:
  HANDLE event = nullptr;
  void Set() override { SetEvent(event); }
  void Reset() override { ResetEvent(event); }
  bool Wait(uint32_t ms) override {
    return WaitForSingleObject(event, ms == kn::kWaitForever ? INFINITE : ms) == WAIT_OBJECT_0;
  }
};

// Declaration order matters: g_projects keeps a reference to g_env, and g_sequencer one to the
// plan inside g_projects.
WinBenchEnv g_env;
kn::BenchProjects g_projects(g_env);
kn::BenchSequencer g_sequencer(g_projects.plan());
kn::BenchTimings g_timings;
EventSignal g_runEvent;
HANDLE g_thread = nullptr;
LONG g_running = 0;
BenchRequestCallback g_callback = nullptr;

DWORD WINAPI TestThread(LPVOID) {
  // Kept in a local because the closing request goes out after g_running is released, when another
  // BenchRun may already have replaced g_callback.
  const BenchRequestCallback cb = g_callback;
  try {
    g_sequencer.Run(cb, g_timings, [] {
      CloseHandle(g_runEvent.event);
      g_runEvent.event = nullptr;
      CloseHandle(g_thread);
      g_thread = nullptr;
      // Released last: as soon as it is 0, a new BenchRun may fill the event and thread globals
      // cleared above.
      InterlockedExchange(&g_running, 0);
    });
  } catch (...) {
    InterlockedExchange(&g_running, 0);
  }
  return 0;
}

}  // namespace

namespace kn {

BenchTimings& BenchRunTimings() { return g_timings; }

void BenchLoadSettings(const std::wstring& folder) {
  // The path must be set first, since ReadInfo reads its values through g_env.
  g_env.path = folder + L"bench.ini";
  g_projects.ReadInfo();
}

void BenchEnter(PluginRecord* record) {
  AfxSetResourceHandle(static_cast<HINSTANCE>(record->resourceModule));
  BenchLoadSettings(fw::ModuleFolder());
  // The order is that of the function types in bench_slots.h, so BenchRun sits at index 4.
  static PluginSlot const slots[kBenchSlotCount] = {
      Slot(&BenchListProjects), Slot(&BenchGetRows), Slot(&BenchItemKind),          Slot(&BenchSaveProject),
      Slot(&BenchRun),          Slot(&BenchFeed),    Slot(&BenchSetResourceHandle),
  };
  FillPluginRecord(record, PluginKindBench, kBenchVersion, slots);
}

}  // namespace kn

extern "C" {

// Exceptions must not cross the C boundary; here and in BenchGetRows one becomes a count of 0, in
// BenchSaveProject -1.
int KN_CDECL BenchListProjects(kn::BenchProjectRow* rows, int* used) {
  try {
    return g_projects.ListProjects(rows, used);
  } catch (...) {
    return 0;
  }
}

int KN_CDECL BenchGetRows(int kind, int row, kn::BenchItemRow* out) {
  try {
    return g_projects.GetRows(kind, row, out);
  } catch (...) {
    return 0;
  }
}

int KN_CDECL BenchItemKind(int item) { return kn::BenchProjects::ItemKind(item); }

int KN_CDECL BenchSaveProject(int project, const kn::BenchItemRow* rows, int count) {
  try {
    g_projects.SaveProject(project, rows, count);
    return 0;
  } catch (...) {
    return -1;
  }
}

void* KN_CDECL BenchRun(BenchRequestCallback callback) {
  if (!callback) {
    // Only asks the run to stop. g_running stays 1 until the thread has wound down, so a start
    // right afterwards can still return null.
    g_sequencer.Stop();
    return nullptr;
  }
  // One run at a time: its state is process-wide.
  if (InterlockedCompareExchange(&g_running, 1, 0) != 0) return nullptr;
  // Manual reset and initially unset, as WaitFeed resets it itself after each wait.
  g_runEvent.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!g_runEvent.event) {
    InterlockedExchange(&g_running, 0);
    return nullptr;
  }
  // The callback and run state must be in place before the thread resumes, because it reads both.
  g_callback = callback;
  g_sequencer.Prepare(&g_runEvent);
  // Started suspended so that the handle is stored before the thread can close it.
  HANDLE thread = CreateThread(nullptr, 0, TestThread, nullptr, CREATE_SUSPENDED, nullptr);
  if (!thread) {
    // Detaches the signal before its handle is closed, so a feed can't set a closed event.
    g_sequencer.Prepare(nullptr);
    CloseHandle(g_runEvent.event);
    g_runEvent.event = nullptr;
    InterlockedExchange(&g_running, 0);
    return nullptr;
  }
  g_thread = thread;
  ResumeThread(thread);
  // Returns the local, since a short run may already have set g_thread to null.
  return thread;
}

int KN_CDECL BenchFeed(int type, const void* data) {
  g_sequencer.Feed(type, data);
  return 0;
}

int KN_CDECL BenchSetResourceHandle(void* module) {
  AfxSetResourceHandle(static_cast<HINSTANCE>(module));
  return 0;
}

}  // extern "C"
