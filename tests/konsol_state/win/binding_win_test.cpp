// Binding the link library from a program folder, and events posted from a library thread to
// the slot dialogs and the main window.
#include "legacy/console/win/binding_win.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "common/bytes.h"
#include "framework/app.h"
#include "framework/dialog.h"
#include "legacy/console/binding.h"
#include "legacy/console/routing.h"
#include "support/paths.h"

namespace konsol {
namespace {

// The trailing backslash matters: callers append a DLL name or subfolder directly, and the
// expected log path below adds no separator of its own.
std::wstring Folder(const std::string& unixFolder) { return kn_test::Widen(kn_test::WinPath(unixFolder)) + L"\\"; }

TEST(LoadProtocolLibraryTest, BindsTheFiveExportsOrFreesTheLibrary) {
  const std::wstring bin = Folder(std::string(KN_BINARY_DIR) + "/tests/konsol_state");
  // CreateDirectoryW makes only the last path component, so scratch has to exist before
  // konsol_none. The results are ignored because the folders may remain from an earlier run.
  CreateDirectoryW(Folder(std::string(KN_BINARY_DIR) + "/scratch").c_str(), nullptr);
  const std::wstring empty = Folder(std::string(KN_BINARY_DIR) + "/scratch/konsol_none");
  CreateDirectoryW(empty.c_str(), nullptr);
  struct Row {
    std::wstring folder;
    bool loads;
    int32_t probe;  // what operation 99 answers
  };
  // The probe tells which library was bound: the fixture answers 12345 to any operation, while the
  // staged library rejects 99 as a bad operation.
  const Row rows[] = {
      {empty, false, 0},
      {bin + L"noexport\\", false, 0},
      {bin + L"full\\", true, 12345},
      {Folder(KN_STAGE_DIR), true, qlp::LERR_BAD_OPERATION},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.folder.begin(), r.folder.end()));
    // Start each row unbound, so a null export after a failed load can't be confused with state
    // from earlier.
    SetBoundExports({});
    HMODULE module = LoadProtocolLibrary(r.folder);
    const std::wstring dll = r.folder + L"qlp_protocol.dll";
    EXPECT_EQ(module != nullptr, r.loads);
    // A library without all its exports is not left loaded.
    if (!r.loads) {
      // GetModuleHandleW adds no reference, and the full path keeps a same-named DLL from another
      // folder from matching.
      EXPECT_EQ(GetModuleHandleW(dll.c_str()), nullptr);
      EXPECT_EQ(BoundExports().posFileOperate, nullptr);
    } else {
      ASSERT_NE(BoundExports().posFileOperate, nullptr);
      EXPECT_EQ(BoundExports().posFileOperate(99, nullptr, nullptr), r.probe);
      EXPECT_NE(BoundExports().scan, nullptr);
      EXPECT_NE(BoundExports().open, nullptr);
      EXPECT_NE(BoundExports().close, nullptr);
      EXPECT_NE(BoundExports().sendCommand, nullptr);
      // The bound pointers lead into the module, so they are cleared once it is freed and before
      // the next row.
      FreeLibrary(module);
      SetBoundExports({});
    }
    // The stamp of this run and the live log beside the program.
    ASSERT_EQ(SessionStamp().size(), 15u);
    // The 15 characters are eight, an underscore, then six.
    EXPECT_EQ(SessionStamp()[8], '_');
    const std::u16string folder16(r.folder.begin(), r.folder.end());
    EXPECT_EQ(SessionLogPath(),
              folder16 + u"pos_" + std::u16string(SessionStamp().begin(), SessionStamp().end()) + u".log");
  }
}

// A dialog that records what reaches it; lParams are the sender's, never freed here.
class Recorder : public CDialog {
 public:
  explicit Recorder(DialogSlot slot) : CDialog(9001), m_binder(slot) { SetNotifyDataOwned(false); }
  // Read in OnInitDialog, so it must be set before Create.
  bool m_isSlot = true;
  std::vector<std::pair<WPARAM, LPARAM>> m_got;
  // Gives up the slot while the window itself stays alive, which lets the test check the fallback
  // to the main window.
  void CloseSlot() { m_binder.Clear(); }

 protected:
  BOOL OnInitDialog() override {
    if (m_isSlot) m_binder.Set(m_hWnd);
    return TRUE;
  }
  void OnUserNotify(WPARAM code, LPARAM data) override { m_got.push_back({code, data}); }

 private:
  DialogSlotBinder m_binder;
};

// Dispatches this thread's messages until the windows together hold total notifications, or five
// seconds pass. The total is cumulative over the test, and a timeout isn't reported, so callers
// must check the counts themselves.
void Pump(const std::vector<Recorder*>& windows, size_t total) {
  const DWORD until = GetTickCount() + 5000;
  auto count = [&] {
    size_t n = 0;
    for (Recorder* w : windows) n += w->m_got.size();
    return n;
  };
  MSG msg;
  while (count() < total && GetTickCount() < until) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  }
}

TEST(LinkEventPostTest, EventsFromALibraryThreadReachTheirWindows) {
  AfxSetResourceHandle(GetModuleHandleW(nullptr));
  InstallRoutingServices();
  fw::Modeless<Recorder> main(kSlotDvrCtrl);
  fw::Modeless<Recorder> dialog(kSlotWayPointEx);
  main->m_isSlot = false;
  ASSERT_TRUE(main->Create());
  ASSERT_TRUE(dialog->Create());
  {
    UnitStateGuard s;
    ResetUnitState(*s);
    s->mainWindow = main->m_hWnd;
    s->dialogSlots[kSlotWayPointEx] = dialog->m_hWnd;
  }
  std::thread library([] {
    // Bytes 4 and 5 hold the port, low byte first: 0x28, 0x23 is read back as 0x2328.
    uint8_t peer[140] = {4, 0, 0, 0, 0x28, 0x23};
    OnLinkEvent(qlp::LEVT_LINK_PEER, peer);
    const uint8_t result[1] = {7};
    OnLinkEvent(qlp::LEVT_ACCESSORY_CONFIG_RESULT, result);
    uint8_t total[2];
    kn::Put16(total, 321);
    OnLinkEvent(qlp::LEVT_LOG_TOTAL, total);
  });
  // Joining before pumping works only because events are posted; a sent message would wait for
  // this thread, which is blocked here.
  library.join();
  Pump({&*main, &*dialog}, 3);
  UnitState& s = UnitStateUnlocked();
  ASSERT_EQ(main->m_got.size(), 1u);
  EXPECT_EQ(main->m_got[0].first, kNotifyLinkPeer);
  // The lParam points to the copy in the unit state, since the sender's buffer ended with its
  // thread.
  EXPECT_EQ(main->m_got[0].second, reinterpret_cast<LPARAM>(&s.linkPeerCopy));
  EXPECT_EQ(s.linkPeerCopy.port, 0x2328u);
  ASSERT_EQ(dialog->m_got.size(), 2u);
  EXPECT_EQ(dialog->m_got[0].first, kNotifyAccessoryConfigResult);
  EXPECT_EQ(dialog->m_got[0].second, reinterpret_cast<LPARAM>(&s.accessoryConfigResult));
  EXPECT_EQ(dialog->m_got[1].first, kNotifyLogTotal);
  // The total travels as the lParam value itself, not as a pointer.
  EXPECT_EQ(dialog->m_got[1].second, 321);

  // With the dialog's slot cleared, its events go to the main window.
  dialog->CloseSlot();
  std::thread([] { OnLinkEvent(qlp::LEVT_LOG_PART, nullptr); }).join();
  // Three earlier notifications plus this one make four.
  Pump({&*main, &*dialog}, 4);
  ASSERT_EQ(main->m_got.size(), 2u);
  EXPECT_EQ(main->m_got[1].first, kNotifyLogPart);
  EXPECT_EQ(dialog->m_got.size(), 2u);
  SetRoutingServices({});
}

}  // namespace
}  // namespace konsol
