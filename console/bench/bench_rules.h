#pragma once
// The console's side of the self-test as plain rules: which command each step sends, the
// text of a failed step's code, the texts of measured values, the progress dots, and the
// configuration step's results and alias.
#include <cstdint>
#include <string>

namespace kn {

// The command a step sends on its start, or -1 for the steps that send none or need more
// than one command number (3 configuration, 5 GPS, 7 Bluetooth).
int32_t BenchStepCommand(int step);
// String id of the reason shown for a failed step's code; 0 for an empty reason.
uint32_t BenchCodeText(uint32_t code);
// The text a measuring step passes with: step 12 from {status, signal}, 13 and 14 from the
// value. Empty for other steps.
std::u16string BenchMeasurementText(int step, const uint8_t* data);
// Progress reports count 1 to 10, then from 1 again.
int NextBenchDots(int dots);
// ReadConfigFile's result as the configuration step's code (0 when it read).
int BenchConfigCode(int readResult);
// Image bytes 128-159 (parameter 82's text): zeroed, then the alias when it has at most 30
// characters.
constexpr int kBenchAliasAt = 128, kBenchAliasBytes = 32, kBenchMaxAlias = 30;
void ApplyBenchAlias(uint8_t* image, const char* alias);

}  // namespace kn
