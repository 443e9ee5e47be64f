/*
 * Holds the fixed table of self-test items and the text ids of the steps. Other code reaches both
 * by position, so their order has to match the item and step enums in the header.
 */
#include "plugins/bench/bench_items.h"

namespace kn {

// A row's position is its item number: ItemGps is 7 because Gps is the eighth row. For option rows
// the limit must equal the number of ids listed, since loops run up to it.
const BenchItem kBenchItems[kBenchItemCount] = {
    {"FailIgnore", 754, BenchOptions, 2, {515, 514}, -1},
    {"FinishAction", 757, BenchOptions, 3, {523, 527, 528}, -1},
    {"Version", 758, BenchText, 64, {}, StepVersion},
    {"Cft", 759, BenchOptions, 2, {770, 771}, StepCft},
    {"CfgPath", 760, BenchPath, 260, {}, StepCfgPath},
    {"CfgAlias", 769, BenchText, 32, {}, -1},
    {"Sim", 761, BenchOptions, 2, {770, 771}, StepSim},
    {"Gps", 762, BenchOptions, 4, {770, 782, 783, 784}, StepGps},
    {"Gsr", 763, BenchOptions, 2, {770, 771}, StepGsr},
    {"Bl", 764, BenchOptions, 2, {770, 771}, StepBl},
    {"Led", 765, BenchOptions, 2, {770, 771}, StepLed},
    {"Io", 766, BenchOptions, 2, {770, 771}, StepIo},
    {"433", 767, BenchOptions, 2, {770, 771}, Step433},
    {"Rs232", 768, BenchOptions, 2, {770, 771}, StepRs232},
    {"GPRS", 606, BenchOptions, 2, {770, 771}, StepGprs},
    {"Temperature", 618, BenchOptions, 2, {770, 771}, StepTemperature},
    {"Voltage", 629, BenchOptions, 2, {770, 771}, StepVoltage},
};

uint32_t BenchStepNameId(int step) {
  // Indexed by step code, so entry 12 belongs to StepGprs. A code outside the table gives 0.
  static const uint32_t kIds[kBenchStepCount] = {787, 758, 759, 760, 761, 762, 763, 764,
                                                 765, 766, 767, 768, 606, 618, 629, 788};
  return step >= 0 && step < kBenchStepCount ? kIds[step] : 0;
}

}  // namespace kn
