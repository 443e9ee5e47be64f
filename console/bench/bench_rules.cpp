/*
 * Maps the self-test's numbers to commands, string ids and display texts, and prepares the alias
 * in a configuration image. The functions keep no state; bench_request.cpp calls several of them
 * while it handles a step.
 */
#include "console/bench/bench_rules.h"

#include <cstdio>
#include <cstring>

#include "console/lang/ids_bench.h"
#include "console/lang/ids_main.h"
#include "console/lang/ids_shared.h"
#include "plugins/bench/bench_items.h"
#include "plugins/protocol/commands.h"

namespace kn {

int32_t BenchStepCommand(int step) {
  switch (step) {
    case StepStart:
      return CmdTestIdentify;
    case StepGsr:
      return CmdTestGsr;
    case StepLed:
      return CmdTestLed;
    case StepIo:
      return CmdTestIo;
    case Step433:
      return CmdTest433;
    case StepRs232:
      return CmdTestRs232;
    case StepGprs:
      return CmdTestGprs;
    case StepTemperature:
      return CmdTestTemperature;
    case StepVoltage:
      return CmdTestVoltage;
    case StepFinish:
      return CmdTestFinish;
    // OnBenchRequest sends nothing for a negative command, so a step unknown here is passed over
    // silently.
    default:
      return -1;
  }
}

uint32_t BenchCodeText(uint32_t code) {
  switch (code) {
    case 1:
      return IDS_TIMED_OUT;
    case 2:
      return IDS_BENCH_STATUS_2;
    case 3:
      return IDS_BLUETOOTH_LOST;  // 729
    case BenchVersionRefused:
      return IDS_BENCH_VERSION_REFUSED;
    case BenchCftNoValue:
      return IDS_BENCH_CFT_NO_VALUE;
    case BenchCftBitClear:
      return IDS_BENCH_CFT_BIT_CLEAR;
    case 7:
      return IDS_FILE_CANNOT_OPEN;
    case 8:
      return IDS_FILE_NOT_CONFIG;
    case 9:
      return IDS_FILE_OTHER_MODEL;
    case 10:
      return IDS_BENCH_WRITE_REFUSED;
    case BenchSimMissing:
      return IDS_STATUS_1;  // 653
    case 14:
      return IDS_NO_BT_RADIO;
    case BenchVersionPair1:
      return IDS_BENCH_VERSION_PAIR_1;
    case BenchVersionPair2:
      return IDS_BENCH_VERSION_PAIR_2;
    default:
      return 0;
  }
}

std::u16string BenchMeasurementText(int step, const uint8_t* data) {
  char text[64] = {};
  if (step == StepGprs) {
    // Any state other than 2 or 3 reads as detached. The bytes {3, 17} give "PDP Activated, CSQ:
    // 17".
    const char* state = data[0] == 2 ? "GPRS Attached" : data[0] == 3 ? "PDP Activated" : "GPRS Detached";
    std::snprintf(text, sizeof text, "%s, CSQ: %d", state, int(data[1]));
  } else if (step == StepTemperature || step == StepVoltage) {
    int32_t v;
    // Copied bytewise, since the data need not be aligned for an int32_t. A value of 12000 reads
    // "12000mv" for voltage and plain "12000" for temperature.
    std::memcpy(&v, data, 4);
    std::snprintf(text, sizeof text, step == StepVoltage ? "%dmv" : "%d", int(v));
  }
  return std::u16string(text, text + std::strlen(text));
}

int NextBenchDots(int dots) { return dots >= 10 ? 1 : dots + 1; }

int BenchConfigCode(int readResult) {
  switch (readResult) {
    case -996:
      return 7;
    case -992:
      return 8;
    case -993:
      return 9;
    // Covers success as well as results without a code of their own, so the caller must test for
    // success itself.
    default:
      return 0;
  }
}

void ApplyBenchAlias(uint8_t* image, const char* alias) {
  std::memset(image + kBenchAliasAt, 0, kBenchAliasBytes);
  // Counting stops at 31, enough to tell that an alias is too long. One of 30 characters is copied
  // and leaves two zero bytes behind it; one of 31 is not copied at all, not cut, and the field
  // stays zeroed.
  const size_t n = alias ? strnlen(alias, kBenchMaxAlias + 1) : 0;
  if (n <= size_t(kBenchMaxAlias)) std::memcpy(image + kBenchAliasAt, alias ? alias : "", n);
}

}  // namespace kn
