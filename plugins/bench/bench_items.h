#pragma once
// Self-test items, step codes and the records that cross the bench slots.
#include <cstddef>
#include <cstdint>

namespace kn {

enum BenchItemKindCode : int { BenchText = 1, BenchOptions = 2, BenchPath = 3 };

struct BenchItem {
  const char* key;  // bench.ini key
  uint32_t nameId;
  int kind;
  int limit;  // option count, or the text's maximum length
  uint32_t options[4];
  int step;  // step appended when the item is chosen; -1 for the two run options
};

constexpr int kBenchItemCount = 17;
extern const BenchItem kBenchItems[kBenchItemCount];

enum BenchItemRowIndex : int {
  ItemFailIgnore = 0,
  ItemFinishAction = 1,
  ItemVersion = 2,
  ItemCft = 3,
  ItemCfgPath = 4,
  ItemCfgAlias = 5,
  ItemGps = 7,
};

enum BenchStepCode : int {
  StepStart = 0,
  StepVersion = 1,
  StepCft = 2,
  StepCfgPath = 3,
  StepSim = 4,
  StepGps = 5,
  StepGsr = 6,
  StepBl = 7,
  StepLed = 8,
  StepIo = 9,
  Step433 = 10,
  StepRs232 = 11,
  StepGprs = 12,
  StepTemperature = 13,
  StepVoltage = 14,
  StepFinish = 15,
};
constexpr int kBenchStepCount = 16;
uint32_t BenchStepNameId(int step);

enum BenchRequestType : int {
  RequestStart = 0,
  RequestWaiting = 1,
  RequestResult = 2,
  RequestAsk = 3,
  RequestEnded = 4,
};

enum BenchFeedType : int {
  FeedAnswer = 3,
  FeedIgnored = 4,
  FeedIdentity = 5,
  FeedWake = 6,
  FeedResult = 7,
  FeedMeasured = 8,
  FeedVersions = 9,
};

constexpr uint32_t kAnswerYes = 6;

// Result codes the console feeds (FeedResult) for what the unit did not say itself.
constexpr uint32_t BenchPassed = 0;
constexpr uint32_t BenchNoAnswer = 1;
constexpr uint32_t BenchTestRefused = 2;  // shown as a failure the unit reported
constexpr uint32_t BenchWriteRefused = 10;

// Result codes the sequencer sets itself.
constexpr uint32_t BenchVersionRefused = 4;
constexpr uint32_t BenchCftNoValue = 5;
constexpr uint32_t BenchCftBitClear = 6;
constexpr uint32_t BenchSimMissing = 11;
constexpr uint32_t BenchLedRefused = 16;
constexpr uint32_t BenchVersionPair1 = 18;
constexpr uint32_t BenchVersionPair2 = 19;

struct BenchProjectRow {
  int32_t project;
  int32_t model;
};
static_assert(sizeof(BenchProjectRow) == 8);

constexpr int kBenchRowText = 300;
struct BenchItemRow {
  uint32_t item;
  uint32_t nameId;
  char16_t text[kBenchRowText];
};
static_assert(offsetof(BenchItemRow, text) == 8);
static_assert(sizeof(BenchItemRow) == 608);

// The unit's identity answer as fed by the console (76 bytes): text[64], value A, value B, device id.
constexpr size_t kTestIdentitySize = 76;
constexpr size_t kIdentityTextSize = 64;
constexpr size_t kIdentityValueA = 64;
constexpr size_t kIdentityValueB = 68;

constexpr int kBenchMaxProjects = 100;

}  // namespace kn
