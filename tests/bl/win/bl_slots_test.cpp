/*
 * Runs the plug-in's scan, pair, authenticate and remove functions against a simulated radio and
 * checks both their return codes and the events they deliver from other threads. The fixture
 * installs the simulation before a test and waits for the plug-in to be idle before taking it
 * away. The prompt tests also hold a pairing inside its authentication while they create windows
 * whose recorded clicks and key presses show what the plug-in did to them.
 */
#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "bl/portable/sim_radio.h"
#include "bl_events.h"
#include "fail_new.h"
#include "plugins/bl/win/bl_win.h"
#include "support/paths.h"

using kn_test::BlCall;
using kn_test::SimDevice;

namespace {

kn_test::BlEvents g_events;
void KN_CDECL OnEvent(int event, int link, const uint8_t* data, int length) { g_events.Add(event, link, data, length); }

// The simulated unit: its address lowest byte first, and its device record.
const uint8_t kUnit[6] = {0xF6, 0xE5, 0xD4, 0xC3, 0xB2, 0xA1};
// The number form of kUnit: its low byte 0xF6 is kUnit[0] and its high byte 0xA1 is kUnit[5].
kn::BluetoothDeviceRecord UnitRecord() { return kn::MakeDeviceRecord(u"unit", 0xA1B2C3D4E5F6ull); }

// Polls 400 times with 5 ms between, so for about two seconds or longer. Tests call it after the
// final event because the plug-in may still count as busy then and would refuse the next call.
bool WaitIdle() {
  for (int i = 0; i < 400; ++i) {
    if (kn::BluelinkBusy() == 0) return true;
    Sleep(5);
  }
  return false;
}

class BlSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.radios = {{21}};
    SimDevice unit{0x0000A1B2C3D4E5F6ull, u"VEK530 4711"};
    // Sixty characters are more than the device record holds; the scan test expects the name cut
    // to 41.
    SimDevice late{0x000011223344556Full, std::u16string(60, u'L')};
    late.nameAfterReads = 1;
    SimDevice stranger{0x0000665544332211ull, u"stranger"};
    stranger.remembered = false;
    sim_.devices = {unit, late, stranger};
    kn::BluelinkUseApi(&sim_);
    kn::BluelinkLoadSettings(L"Z:\\nonexistent\\");
    g_events.Clear();
  }
  void TearDown() override {
    // The wait comes first: a worker still running would otherwise use the simulation after it is
    // taken away and destroyed with the fixture.
    EXPECT_TRUE(WaitIdle());
    kn::BluelinkUseApi(nullptr);
  }
  kn_test::SimStack sim_;
};

// Data of another size than a record leaves the zeroed record as it is and yields an empty name.
// The bytes are copied into a real record, since the vector promises no alignment for one.
std::u16string NameOf(const BlCall& c) {
  kn::BluetoothDeviceRecord r{};
  if (c.data.size() == sizeof r) std::memcpy(&r, c.data.data(), sizeof r);
  return r.name;
}

TEST_F(BlSlots, ScanRememberedThenInquiryWithBusyRefusals) {
  ASSERT_EQ(BluelinkScan(&OnEvent, 0), 0);
  // While the first scan runs, a scan and a pairing are both refused as busy, and the watcher is
  // refused with a code of its own.
  EXPECT_EQ(BluelinkScan(&OnEvent, 1), kn::kBlBusy);
  kn::BluetoothDeviceRecord any = kn::MakeDeviceRecord(u"x", 1);
  EXPECT_EQ(BluelinkPair(&OnEvent, &any), kn::kBlBusy);
  EXPECT_EQ(BluelinkWatch(&OnEvent), kn::kBlWatchRefused);
  ASSERT_TRUE(g_events.WaitForEvent(kn::BlScanDone));
  auto calls = g_events.Calls();
  // Two remembered devices and the end of the scan make three events; the stranger is not
  // remembered and so must be absent without an inquiry.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].event, kn::BlDeviceFound);
  EXPECT_EQ(calls[0].data.size(), 92u);
  EXPECT_EQ(NameOf(calls[0]), u"VEK530 4711");
  EXPECT_EQ(NameOf(calls[1]), std::u16string(41, u'L'));
  // The address fills bytes 84 to 89, lowest byte first: 0x11223344556F puts 0x6F at 84 and 0x11
  // at 89, with a zero byte after it.
  EXPECT_EQ(calls[1].data[84], 0x6F);
  EXPECT_EQ(calls[1].data[89], 0x11);
  EXPECT_EQ(calls[1].data[90], 0);
  EXPECT_NE(calls[0].thread, GetCurrentThreadId());
  ASSERT_TRUE(WaitIdle());

  g_events.Clear();
  ASSERT_EQ(BluelinkScan(&OnEvent, 1), 0);
  ASSERT_TRUE(g_events.WaitForEvent(kn::BlScanDone));
  // With the inquiry the stranger joins the two remembered devices: three found events (6), then
  // the end (7).
  EXPECT_EQ(g_events.Codes(), (std::vector<int>{6, 6, 6, 7}));
  EXPECT_EQ(NameOf(g_events.Calls()[2]), u"stranger");
}

TEST_F(BlSlots, ScanWithoutRadio) {
  sim_.radios.clear();
  kn::BluelinkUseApi(&sim_);  // forget the radio found by an earlier test
  ASSERT_EQ(BluelinkScan(&OnEvent, 1), 0);
  ASSERT_TRUE(g_events.WaitForEvent(kn::BlNoRadio));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(g_events.Codes(), std::vector<int>{kn::BlNoRadio});
  EXPECT_EQ(BluelinkAuthenticate(kUnit), kn::kBlAuthNoRadio);
}

TEST_F(BlSlots, PairingOutcomesAsEvents) {
  // Each row gives the address to pair, the simulated results of the authentication and the
  // service step, and the one event expected. The first address belongs to no simulated device; a
  // nonzero result makes its step fail.
  struct Case {
    uint64_t address;
    uint32_t auth, service;
    int event;
  } cases[] = {
      {0x999999999999ull, 0, 0, kn::BlPairNoDeviceInfo},
      {0xA1B2C3D4E5F6ull, 1244, 0, kn::BlPairAuthFailed},
      {0xA1B2C3D4E5F6ull, 0, 87, kn::BlPairServiceFailed},
      {0xA1B2C3D4E5F6ull, 0, 0, kn::BlPaired},
  };
  for (const Case& c : cases) {
    // Every case starts from an unpaired device, so that the outcome of the case before does not
    // carry over.
    sim_.devices[0].authenticated = false;
    sim_.devices[0].authResult = c.auth;
    sim_.devices[0].serviceResult = c.service;
    g_events.Clear();
    const kn::BluetoothDeviceRecord r = kn::MakeDeviceRecord(u"unit", c.address);
    ASSERT_EQ(BluelinkPair(&OnEvent, &r), 0);
    EXPECT_EQ(BluelinkScan(&OnEvent, 0), kn::kBlBusy);
    EXPECT_EQ(BluelinkPair(&OnEvent, &r), kn::kBlBusy);
    ASSERT_TRUE(g_events.WaitForEvent(c.event));
    ASSERT_TRUE(WaitIdle());
    // Leaves time for a surplus event to be recorded before the exact comparison.
    Sleep(20);
    EXPECT_EQ(g_events.Codes(), std::vector<int>{c.event});
    EXPECT_TRUE(g_events.Calls()[0].data.empty());
  }
  EXPECT_EQ(BluelinkPair(&OnEvent, nullptr), -1);
}

TEST_F(BlSlots, AuthenticateAndRemove) {
  const uint8_t nobody[6] = {1, 2, 3, 4, 5, 6};
  // Makes the second device refuse, so that a known device that fails can be told from an unknown
  // one.
  sim_.devices[1].authResult = 1244;
  const uint8_t late[6] = {0x6F, 0x55, 0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(BluelinkAuthenticate(kUnit), kn::kBlAuthOk);
  EXPECT_EQ(BluelinkAuthenticate(nobody), kn::kBlAuthUnknownDevice);
  EXPECT_EQ(BluelinkAuthenticate(late), kn::kBlAuthFailed);
  EXPECT_EQ(BluelinkAuthenticate(nullptr), kn::kBlAuthUnknownDevice);

  const kn::BluetoothDeviceRecord r = UnitRecord();
  EXPECT_EQ(BluelinkRemoveDevice(&r), 0);
  // The first call took the device out of the simulation, so the same record is now unknown.
  EXPECT_EQ(BluelinkRemoveDevice(&r), 1168) << "the system's result for an unknown device";
  EXPECT_EQ(BluelinkRemoveDevice(nullptr), -1);
}

TEST_F(BlSlots, FailedAllocationStaysInsideTheSlots) {
  const kn::BluetoothDeviceRecord r = UnitRecord();
  int pair = 0, auth = 0;
  {
    // Allocation fails on this thread until the brace closes. The results go into plain integers
    // and are checked afterwards, because the test framework may itself allocate.
    kn_test::FailNew fail;
    pair = BluelinkPair(&OnEvent, &r);
    auth = BluelinkAuthenticate(kUnit);
  }
  EXPECT_EQ(pair, kn::kBlBusy);
  EXPECT_EQ(kn::BluelinkBusy(), 0) << "a refused pairing leaves the plug-in idle";
  EXPECT_EQ(auth, kn::kBlAuthFailed);
  // The same call now goes through, which shows that the refused one left no busy mark behind.
  ASSERT_EQ(BluelinkPair(&OnEvent, &r), 0);
  EXPECT_TRUE(g_events.WaitForEvent(kn::BlPaired));
}

TEST_F(BlSlots, PasskeyComesFromTheSettingWithTheOldDefault) {
  namespace fs = std::filesystem;
  const std::wstring dir = kn_test::Widen(kn_test::ScratchDir("bl_settings"));
  fs::create_directories(dir);
  // The map runs in key order: the empty file, then 8642, then 86a2, since '4' sorts before 'a'.
  // The malformed passkey thus follows a good one, and the expected 5173 shows that the default
  // returns rather than 8642 staying in force.
  const std::map<std::string, std::u16string> cases = {
      {"", u"5173"}, {"[BLUETOOTH]\r\nPasskey=8642\r\n", u"8642"}, {"[BLUETOOTH]\r\nPasskey=86a2\r\n", u"5173"}};
  for (const auto& [ini, want] : cases) {
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded. Binary mode keeps the \r\n pairs as written.
    std::ofstream(fs::path(dir + L"\\bl.ini"), std::ios::binary | std::ios::trunc) << ini;
    kn::BluelinkLoadSettings(dir + L"\\");
    // Unpairs the device again so that this round's authentication has a passkey to record.
    sim_.devices[0].authenticated = false;
    ASSERT_EQ(BluelinkAuthenticate(kUnit), kn::kBlAuthOk);
    EXPECT_EQ(sim_.Passkeys().back(), want) << ini;
  }
}

// ---- the system's pairing prompt ----

struct Seen {
  std::vector<LPARAM> clicks;
  int enters = 0;
};
std::map<HWND, Seen> g_seen;
const wchar_t kPromptClass[] = L"NativeHWNDHost";

// Notes left clicks and Enter presses per window, then passes the message on. A subclassed window
// keeps its former procedure in its user data; the prompt dialogs have none there and fall through
// to the default procedure.
LRESULT CALLBACK Recorder(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_LBUTTONDOWN) g_seen[w].clicks.push_back(lp);
  if (msg == WM_KEYDOWN && wp == VK_RETURN) g_seen[w].enters++;
  auto old = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(w, GWLP_USERDATA));
  return old ? CallWindowProcW(old, w, msg, wp, lp) : DefWindowProcW(w, msg, wp, lp);
}

HWND Balloon() {
  HWND w = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, L"", WS_POPUP, 10, 10, 200, 60, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  // The old procedure has to be stored before the next line installs Recorder, which looks it up
  // there for every message.
  SetWindowLongPtrW(w, GWLP_USERDATA, GetWindowLongPtrW(w, GWLP_WNDPROC));
  SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Recorder));
  ShowWindow(w, SW_SHOWNOACTIVATE);
  return w;
}

HWND PromptDialog(bool visible = true) {
  static bool registered = false;
  // A class name can be registered once per process, and several tests create dialogs.
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Recorder;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kPromptClass;
    RegisterClassW(&wc);
    registered = true;
  }
  return CreateWindowExW(0, kPromptClass, L"Add a device", WS_POPUP | (visible ? WS_VISIBLE : 0), 50, 50, 300, 200,
                         nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// The predicate never holds, so this dispatches messages for the whole time. The test thread owns
// the windows, and input posted to them reaches Recorder while that thread pumps.
void Pump(DWORD ms) {
  g_events.WaitFor([](const auto&) { return false; }, ms);
}

// A pairing held inside its authentication while the test shows the system's prompt
// windows; whatever a test leaves is released and freed here, failed assertions included.
class BlPrompt : public BlSlots {
 protected:
  void SetUp() override {
    BlSlots::SetUp();
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    g_seen.clear();
    // Both events are manual-reset: once set they stay set, so polling entered_ does not use it up
    // and a released authentication is not held again.
    entered_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(entered_ && release_);
    // Runs inside the simulated authentication. The limit of five seconds keeps a pairing from
    // hanging for good if nobody releases it.
    sim_.onAuthenticate = [this] {
      SetEvent(entered_);
      WaitForSingleObject(release_, 5000);
    };
  }
  void TearDown() override {
    // The order matters: release the pairing, or the base class would wait in vain for idle; clear
    // the hook when nothing runs; close the events last, because the hook uses them.
    SetEvent(release_);
    BlSlots::TearDown();
    sim_.onAuthenticate = nullptr;
    for (HWND w : windows_) DestroyWindow(w);
    CloseHandle(entered_);
    CloseHandle(release_);
  }
  // Starts a pairing and waits until it sits in the authentication.
  void PairUntilAuthenticating() {
    const kn::BluetoothDeviceRecord r = UnitRecord();
    ASSERT_EQ(BluelinkPair(&OnEvent, &r), 0);
    // Polls with a zero timeout instead of blocking, so that this thread goes on serving its
    // windows.
    ASSERT_TRUE(g_events.WaitFor([&](const auto&) { return WaitForSingleObject(entered_, 0) == WAIT_OBJECT_0; }));
  }
  // Lets the pairing finish and waits for its end.
  void FinishPairing() {
    SetEvent(release_);
    ASSERT_TRUE(g_events.WaitForEvent(kn::BlPaired));
    ASSERT_TRUE(WaitIdle());
  }
  HWND Keep(HWND w) {
    windows_.push_back(w);
    return w;
  }

 private:
  HANDLE entered_ = nullptr, release_ = nullptr;
  std::vector<HWND> windows_;
};

TEST_F(BlPrompt, ClickerActsOnlyOnThisPairingsPrompt) {
  // These windows exist before the pairing starts and must stay untouched, although they look just
  // like the later ones.
  HWND oldBalloon = Keep(Balloon()), oldDialog = Keep(PromptDialog());
  ASSERT_TRUE(oldBalloon && oldDialog);
  ASSERT_TRUE(IsWindowVisible(oldBalloon));
  ASSERT_NO_FATAL_FAILURE(PairUntilAuthenticating());

  // The system shows its balloon and, once it is clicked, its pairing dialog.
  HWND balloon = Keep(Balloon()), dialog = Keep(PromptDialog());
  EXPECT_TRUE(g_events.WaitFor([&](const auto&) { return g_seen[dialog].enters >= 1; }, 3000));
  ASSERT_FALSE(g_seen[balloon].clicks.empty());
  // The click lands at x 98, y 30 in a balloon created 200 wide and 60 high, so near its middle.
  EXPECT_EQ(g_seen[balloon].clicks[0], MAKELPARAM(98, 30));
  ASSERT_NO_FATAL_FAILURE(FinishPairing());
  // Gives the Enter that follows pairing, and a surplus one if there were any, time to arrive
  // before the exact count.
  Pump(100);
  EXPECT_EQ(g_seen[dialog].enters, 2) << "one Enter from the clicker, one after pairing";
  EXPECT_TRUE(g_seen[oldBalloon].clicks.empty());
  EXPECT_EQ(g_seen[oldDialog].enters, 0);

  // No pairing running: a new balloon is left alone.
  HWND later = Keep(Balloon());
  // A clicker still at work would have this long to hit the new balloon.
  Pump(300);
  EXPECT_TRUE(g_seen[later].clicks.empty());
  EXPECT_EQ(g_seen[dialog].enters, 2);
}

// Only the balloon must be visible: the prompt dialog that appeared during the pairing gets its
// Enter even while it is not shown yet.
TEST_F(BlPrompt, DialogNeedNotBeVisible) {
  ASSERT_NO_FATAL_FAILURE(PairUntilAuthenticating());
  // The dialog is created first and hidden, so the Enter expected below cannot depend on its being
  // shown.
  HWND dialog = Keep(PromptDialog(false)), balloon = Keep(Balloon());
  ASSERT_FALSE(IsWindowVisible(dialog));
  EXPECT_TRUE(g_events.WaitFor([&](const auto&) { return g_seen[dialog].enters >= 1; }, 3000));
  EXPECT_EQ(g_seen[balloon].clicks.size(), 1u);
  ASSERT_NO_FATAL_FAILURE(FinishPairing());
}

}  // namespace
