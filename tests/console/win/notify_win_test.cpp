// Notifications posted as WM_USER+100 to the windows of registered CWnd objects.
#include "console/core/win/notify_win.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "console/core/console_state.h"
#include "console/core/notify_codes.h"
#include "framework/notify.h"
#include "framework/wnd.h"

using namespace kn;

namespace {

// A message-only window of the system class STATIC, so no window class has to be registered. No
// message loop runs: posted messages wait in the queue of the thread that created the window, and
// Take has to be called on that thread.
class MessageWindow : public CWnd {
 public:
  MessageWindow() {
    Attach(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
  }
  ~MessageWindow() override {
    if (m_hWnd) ::DestroyWindow(m_hWnd);
  }
  // The next notification waiting for this window: {code, data}; code -1 when none.
  std::pair<int, uint8_t*> Take() {
    MSG msg;
    // The filter lets through only this window's notifications, and the call does not wait.
    // Ownership of the data passes to the caller, who frees it with fw::FreeNotifyData.
    if (!PeekMessageW(&msg, m_hWnd, fw::kNotifyMessage, fw::kNotifyMessage, PM_REMOVE)) return {-1, nullptr};
    return {int(msg.wParam), reinterpret_cast<uint8_t*>(msg.lParam)};
  }
};

class WindowNotify : public ::testing::Test {
 protected:
  // The registry is part of the global g_console, so entries from elsewhere are cleared, and
  // elementSize must be set before registering works.
  void SetUp() override {
    InstallWindowNotifications();
    ListClear(&g_console.WindowRegistry);
    g_console.WindowRegistry.elementSize = sizeof(WindowEntry);
  }
  // The windows are locals of the test body and are gone by now, so entries still registered would
  // point at dead objects.
  void TearDown() override { ListClear(&g_console.WindowRegistry); }
};

TEST_F(WindowNotify, PostsToTheFirstRegisteredWindowFromAnyThread) {
  MessageWindow first, second;
  ASSERT_EQ(RegisterWindow(&first, 102), 0);
  ASSERT_EQ(RegisterWindow(&second, 102), 0);
  const uint8_t linkId[4] = {1, 2, 3, 4};
  std::thread sender([&] { NotifyWindow(102, NotifyDeviceInfo, linkId, 4); });
  // This thread reads no messages while it waits. The join can return only because notifying posts
  // the message and does not wait for the receiver.
  sender.join();
  auto [code, data] = first.Take();
  EXPECT_EQ(code, NotifyDeviceInfo);
  ASSERT_NE(data, nullptr);
  EXPECT_NE(data, linkId);
  EXPECT_EQ(std::memcmp(data, linkId, 4), 0);
  fw::FreeNotifyData(reinterpret_cast<LPARAM>(data));
  EXPECT_EQ(second.Take().first, -1);

  // The first window closes and leaves: the second one receives, with null data for n = 0.
  EXPECT_EQ(UnregisterWindow(&first, 102), 0);
  NotifyWindow(102, NotifyLinkLost, nullptr, 0);
  auto [code2, data2] = second.Take();
  EXPECT_EQ(code2, NotifyLinkLost);
  EXPECT_EQ(data2, nullptr);
}

TEST_F(WindowNotify, BroadcastReachesEveryWindowAndUnknownIdsAreDropped) {
  MessageWindow a, b;
  RegisterWindow(&a, 102);
  RegisterWindow(&b, 133);
  NotifyWindow(159, NotifyBenchDone, "x", 1);  // nobody has 159
  EXPECT_EQ(a.Take().first, -1);
  EXPECT_EQ(b.Take().first, -1);
  BroadcastNotify();
  EXPECT_EQ(a.Take(), std::make_pair(int(NotifyLinkGone), static_cast<uint8_t*>(nullptr)));
  EXPECT_EQ(b.Take(), std::make_pair(int(NotifyLinkGone), static_cast<uint8_t*>(nullptr)));
}

}  // namespace
