// Arbitrary bench.ini contents through the project reader, the item rows and a save of what
// was read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "plugins/bench/bench_projects.h"
#include "tests/bench/portable/bench_fixture.h"

namespace {

// The tests' in-memory settings file; strings are bare ids, and the 8-bit form keeps every
// low byte so that any byte of the input reaches the kept copies.
class FuzzEnv : public kn_test::MemoryEnv {
 public:
  std::u16string LoadText(uint32_t id) override { return kn::U16(std::to_string(id)); }
  std::string ToAnsi(const std::u16string& text) override { return std::string(text.begin(), text.end()); }
};

const char* const kKeys[] = {"PrjTotal", "PrjUsed", "FailIgnore", "FinishAction", "Project", "Model",       "Version",
                             "Cft",      "CfgPath", "CfgAlias",   "Sim",          "Gps",     "Gsr",         "Bl",
                             "Led",      "Io",      "433",        "Rs232",        "GPRS",    "Temperature", "Voltage"};

}  // namespace

// Lines of: a section byte (0 the run options, else a project), a key byte, the value's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnv env;
  size_t i = 0;
  while (i + 2 <= size) {
    const int section = data[i] % 4;
    const char* key = kKeys[data[i + 1] % (sizeof kKeys / sizeof kKeys[0])];
    i += 2;
    std::u16string value;
    while (i < size && data[i] != '\n') value += char16_t(data[i++]);
    ++i;
    env.WriteText(section == 0 ? "BENCH_INFO" : kn::BenchProjectSection(section - 1).c_str(), key, value);
  }
  kn::BenchProjects p(env);
  p.ReadInfo();
  kn::BenchProjectRow projects[kn::kBenchMaxProjects];
  int used = 0;
  const int total = p.ListProjects(projects, &used);
  kn::BenchItemRow rows[kn::kBenchItemCount];
  for (int project = 0; project < 3; ++project) {
    const int n = p.GetRows(0, project, rows);
    p.SaveProject(project, rows, n);
    kn::BenchItemRow steps[kn::kBenchStepCount];
    p.GetRows(1, 0, steps);
  }
  for (int item = -1; item <= kn::kBenchItemCount; ++item) p.GetRows(2, item, rows);
  if (total < 0 || total > kn::kBenchMaxProjects || used < 0 || (total > 0 && used >= total)) __builtin_trap();
  return 0;
}
