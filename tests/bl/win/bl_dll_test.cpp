#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "bl_events.h"
#include "plugins/bl/bluelink.h"
#include "support/paths.h"
#include "support/plugin_dll.h"

namespace {

kn_test::BlEvents g_dllEvents;
void KN_CDECL OnDllEvent(int event, int link, const uint8_t* data, int length) {
  g_dllEvents.Add(event, link, data, length);
}

// Wine stubs the Bluetooth API: the real one behind the loaded library finds no radio.
TEST(BlDll, SystemStackWithoutRadio) {
  HMODULE dll = nullptr;
  PluginRecord rec{};
  ASSERT_NO_FATAL_FAILURE(kn_test::LoadPlugin(kn_test::StageFile("bl.dll"), &dll, &rec));
  ASSERT_EQ(rec.kind, 3u);
  ASSERT_EQ(rec.count, 8u);
  auto scan = reinterpret_cast<BluelinkScanFn>(rec.slots[0]);
  auto stop = reinterpret_cast<BluelinkStopFn>(rec.slots[3]);
  auto send = reinterpret_cast<BluelinkSendFn>(rec.slots[4]);
  auto authenticate = reinterpret_cast<BluelinkAuthenticateFn>(rec.slots[6]);
  const uint8_t address[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(authenticate(address), kn::kBlAuthNoRadio);
  ASSERT_EQ(scan(&OnDllEvent, 1), 0);
  ASSERT_TRUE(g_dllEvents.WaitForEvent(kn::BlNoRadio));
  EXPECT_EQ(g_dllEvents.Codes(), std::vector<int>{kn::BlNoRadio});
  EXPECT_EQ(stop(), 0);
  EXPECT_EQ(send(1, address, 6), 0);
  Sleep(50);  // the scan thread ends right after its last event
  FreeLibrary(dll);
}

}  // namespace
