// The field test against a simulated unit over TCP with the real plug-ins, nmea.dll among
// them: the unit streams its generated track cut mid-sentence; the live log holds exactly
// the chunks sent; its replay shows the last fix; its KML holds the track's fixed points.
#include "console_waypoints/win/e2e_unit.h"
// after the harness
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "console/fieldtest/fieldtest_rules.h"
#include "console/fieldtest/win/field_test_dlg.h"
#include "console/lang/lang_ids.h"
#include "console/waypoints/win/feature_files.h"
#include "framework/test_driver/test_driver.h"
#include "standins/nmea/nmea_parser.h"
#include "tests/sim/sim_lists.h"
#include "tests/sim/sim_ops.h"

using fw::test::DialogDriver;
using fw::test::DialogProbe;

namespace {

std::string Slurp(const std::wstring& path) {
  std::ifstream f(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The bodies of a log's records, joined.
std::string Joined(const std::wstring& path, size_t* records) {
  std::string out;
  *records = 0;
  std::FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return out;
  std::vector<uint8_t> r;
  while (kn::ReadNmeaRecord(f, &r)) {
    out.append(r.begin(), r.end());
    ++*records;
  }
  std::fclose(f);
  return out;
}

class FieldTestEndToEnd : public kn_test::ConsoleOverTcp {
 protected:
  void SetUp() override {
    unit.SetExtension(&lists);
    lists.SetChunkBytes(97);
    ASSERT_NO_FATAL_FAILURE(StartConsole("console_fieldtest/e2e", {"nmea.dll"}));
    ASSERT_NO_FATAL_FAILURE(LinkUnit(&unit));
  }
  void TearDown() override {
    StopConsole();
    lists.StopStream();
  }
  kn_sim::SimUnit unit;
  kn_sim::SimOps ops;
  kn_sim::SimUnitLists lists{&ops};
};

TEST_F(FieldTestEndToEnd, LiveLogReplayAndKmlOfTheStreamedTrack) {
  DialogDriver driver;
  std::wstring log;
  driver.Expect(IDD_FIELD_TEST, [&](DialogProbe& d) {
    auto& dlg = static_cast<CGpsFieldTest&>(d.Dialog());
    d.Command(ID_GFT_LIVE);
    log = dlg.LogPath();
    ASSERT_TRUE(window->Until([&] { return lists.Streamed().size() > 4000 && dlg.Fix().bytes[kn::FixFlag]; }))
        << "streamed " << lists.Streamed().size();
    d.Command(ID_GFT_STOP);
    ASSERT_TRUE(window->Until([&] { return !lists.Streaming(); }));
    size_t records = 0;
    ASSERT_TRUE(window->Until([&] { return Joined(log, &records) == lists.Streamed(); }))
        << Joined(log, &records).size() << " of " << lists.Streamed().size();
    EXPECT_GT(records, 40u);
    EXPECT_EQ(dlg.Fix().I32(kn::FixInView), 6);
    // Replay the log to its end: the record the whole log parses into (chunks after the
    // stop were logged, not shown).
    kn::NmeaFix expected;
    std::memset(&expected, 0, sizeof expected);
    kn::NmeaParser parser;
    const std::string all = Joined(log, &records);
    parser.Feed(reinterpret_cast<const uint8_t*>(all.data()), all.size(), expected.bytes);
    d.Command(ID_GFT_REPLAY);
    for (size_t i = 0; i < records && dlg.State() != kn::GftIdle; ++i) d.Timer(4);
    d.Timer(4);
    EXPECT_EQ(dlg.State(), kn::GftIdle);
    EXPECT_EQ(std::memcmp(dlg.Fix().bytes, expected.bytes, kn::kNmeaFixSize), 0);
    EXPECT_EQ(dlg.Fix().bytes[kn::FixFlag], 1);
    driver.Expect(IDD_KML_GFT, [&](DialogProbe& k) {
      EXPECT_EQ(k.Text(IDC_GFT_PATH), log.substr(0, log.size() - 3) + L"kml");
      k.Command(IDOK);
    });
    d.Command(ID_GFT_KML);
    d.Command(IDCANCEL);
  });
  kn::RunGpsFieldTest();
  EXPECT_EQ(driver.Pending(), 0u);
  // The KML holds every fixed record's point; the first fixed epoch is the track's second one.
  std::FILE* f = _wfopen(log.c_str(), L"rb");
  ASSERT_NE(f, nullptr);
  const std::vector<kn::KmlPoint> points = kn::KmlPointsOfLog(
      f, [](const uint8_t* b, int n, kn::NmeaFix* fix) { kn::ParseIntoRecord(b, size_t(n), fix->bytes); });
  std::fclose(f);
  ASSERT_GT(points.size(), 10u);
  const std::string kml = Slurp(log.substr(0, log.size() - 3) + L"kml");
  EXPECT_EQ(kml, kn::KmlDocument(points.data(), int(points.size()), 0, points.back().sequence, 255, kn::KmlNameTime));
  EXPECT_NE(kml.find("-43.200000,-22.500033"), std::string::npos);  // epoch 2
}

}  // namespace
