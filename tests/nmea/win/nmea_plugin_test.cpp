// The staged nmea.dll as the console enters it: kind 5, one slot that parses into the
// caller's record and carries a cut sentence to the next call.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "console/fieldtest/nmea_fix.h"
#include "support/paths.h"
#include "support/plugin_dll.h"

namespace {

TEST(NmeaPlugin, FillsItsRecordAndParsesThroughItsSlot) {
  HMODULE dll = nullptr;
  PluginRecord record;
  std::memset(&record, 0xCC, sizeof record);
  ASSERT_NO_FATAL_FAILURE(kn_test::LoadPlugin(kn_test::StageFile("nmea.dll"), &dll, &record));
  EXPECT_EQ(record.kind, uint32_t(PluginKindNmea));
  EXPECT_EQ(record.count, 1u);
  EXPECT_EQ(record.version, 100u);
  ASSERT_NE(record.slots[0], nullptr);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&record.slots[1])[0], 0xCC);  // nothing past its slot
  auto parse = reinterpret_cast<int(KN_CDECL*)(const uint8_t*, int, uint8_t*)>(record.slots[0]);
  const std::string s = "$GPGGA,123520,4807.040,N,01131.002,E,1,08,0.9,545.4,M,46.9,M,,*40\r\n";
  kn::NmeaFix fix;
  std::memset(&fix, 0, sizeof fix);
  EXPECT_EQ(parse(reinterpret_cast<const uint8_t*>(s.data()), 20, fix.bytes), 0);
  EXPECT_EQ(parse(reinterpret_cast<const uint8_t*>(s.data()) + 20, int(s.size()) - 20, fix.bytes), 1);
  EXPECT_EQ(fix.I32(kn::FixInUse), 8);
  EXPECT_EQ(parse(nullptr, 5, fix.bytes), 0);
  EXPECT_EQ(parse(reinterpret_cast<const uint8_t*>(s.data()), -1, fix.bytes), 0);
  FreeLibrary(dll);
}

}  // namespace
