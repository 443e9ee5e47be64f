// The self-test front end's rules: step commands, code texts, measured texts, dots, the
// configuration step's codes and alias.
#include "console/bench/bench_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/lang/ids_bench.h"
#include "console/lang/ids_shared.h"
#include "plugins/bench/bench_items.h"
#include "plugins/protocol/commands.h"

// Checks the bench rule functions as plain calls, with no unit, window or thread involved. Most
// tests walk a table of inputs and expected outputs and stream the input into the failure message,
// so a broken row can be told from its neighbours. The dots test instead feeds each result into
// the next call, and the alias test inspects a raw byte image after the call has changed it.
TEST(BenchRules, StepCommands) {
  // Indexed by step number, so the order of entries matters; -1 marks a step that has no command.
  const int32_t want[kn::kBenchStepCount] = {CmdTestIdentify,
                                             -1,
                                             -1,
                                             -1,
                                             -1,
                                             -1,
                                             CmdTestGsr,
                                             -1,
                                             CmdTestLed,
                                             CmdTestIo,
                                             CmdTest433,
                                             CmdTestRs232,
                                             CmdTestGprs,
                                             CmdTestTemperature,
                                             CmdTestVoltage,
                                             CmdTestFinish};
  for (int step = 0; step < kn::kBenchStepCount; ++step) EXPECT_EQ(kn::BenchStepCommand(step), want[step]) << step;
  EXPECT_EQ(kn::BenchStepCommand(16), -1);
}

TEST(BenchRules, CodeTexts) {
  // A text of 0 means the code has none, which covers success, the gaps between known codes and
  // values out of range.
  const struct {
    uint32_t code, text;
  } cases[] = {{0, 0},
               {1, IDS_TIMED_OUT},
               {2, 794},
               {3, 729},
               {4, 790},
               {5, 791},
               {6, 792},
               {7, IDS_FILE_CANNOT_OPEN},
               {8, 580},
               {9, 581},
               {10, 796},
               {11, 653},
               {12, 0},
               {13, 0},
               {14, IDS_NO_BT_RADIO},
               {15, 0},
               {16, 0},
               {17, 0},
               {18, 1129},
               {19, 1130},
               {20, 0},
               {0xFFFFFFFF, 0}};
  for (const auto& c : cases) EXPECT_EQ(kn::BenchCodeText(c.code), c.text) << c.code;
}

TEST(BenchRules, MeasuredTexts) {
  // Lays the value out in the machine's own byte order, as four bytes; -12 checks that the sign
  // survives.
  auto u32 = [](int32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  // GPRS data is a state byte, then the CSQ byte. States 0 and 7 both read as detached, and 255
  // shows that CSQ is unsigned.
  const struct {
    int step;
    std::vector<uint8_t> data;
    std::u16string text;
  } cases[] = {
      {kn::StepGprs, {2, 9}, u"GPRS Attached, CSQ: 9"},
      {kn::StepGprs, {3, 17}, u"PDP Activated, CSQ: 17"},
      {kn::StepGprs, {0, 31}, u"GPRS Detached, CSQ: 31"},
      {kn::StepGprs, {7, 255}, u"GPRS Detached, CSQ: 255"},
      {kn::StepTemperature, u32(-12), u"-12"},
      {kn::StepVoltage, u32(4120), u"4120mv"},
      {kn::StepIo, u32(1), u""},
  };
  // Only a bare pointer is passed, so a new case must supply every byte its step reads.
  for (const auto& c : cases) EXPECT_EQ(kn::BenchMeasurementText(c.step, c.data.data()), c.text) << c.step;
}

TEST(BenchRules, TwelveProgressReports) {
  std::vector<int> seen;
  int dots = 0;
  // After 10 the count returns to 1, not to the initial 0.
  for (int i = 0; i < 12; ++i) seen.push_back(dots = kn::NextBenchDots(dots));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2}));
}

TEST(BenchRules, ConfigurationCodesAndAlias) {
  EXPECT_EQ(kn::BenchConfigCode(0), 0);
  // The results don't follow numeric order: -992 gives 8 but -993 gives 9.
  EXPECT_EQ(kn::BenchConfigCode(-996), 7);
  EXPECT_EQ(kn::BenchConfigCode(-992), 8);
  EXPECT_EQ(kn::BenchConfigCode(-993), 9);
  const struct {
    std::string alias;
    // 30 characters is the longest alias kept; 31 leaves the text empty instead of cutting it.
    std::string stored;
  } cases[] = {
      {std::string(30, 'a'), std::string(30, 'a')}, {std::string(31, 'b'), ""}, {"", ""}, {"unit 7", "unit 7"}};
  for (const auto& c : cases) {
    // The non-zero fill makes cleared bytes distinguishable from untouched ones.
    std::vector<uint8_t> image(1436, 0xEE);
    kn::ApplyBenchAlias(image.data(), c.alias.c_str());
    std::string stored(reinterpret_cast<const char*>(image.data() + 128));
    EXPECT_EQ(stored, c.stored);
    // The rest of the 32-byte field must be zeroed: for "unit 7", bytes 134 to 159.
    for (int i = 128 + int(c.stored.size()); i < 160; ++i) EXPECT_EQ(image[size_t(i)], 0) << i;
    // The bytes on either side of the field must keep their fill.
    EXPECT_EQ(image[127], 0xEE);
    EXPECT_EQ(image[160], 0xEE);
  }
}
