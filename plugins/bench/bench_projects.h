#pragma once
// bench.ini: the run options, the test projects and their items, and the step list built
// from the project last saved.
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/bench/bench_items.h"

namespace kn {

// What the plug-in needs from its host system: its settings file, its strings and the
// 8-bit code page.
class BenchEnv {
 public:
  virtual ~BenchEnv() = default;
  // The value of key in section, or def when the key is missing.
  virtual std::u16string ReadText(const char* section, const char* key, const std::u16string& def) = 0;
  virtual void WriteText(const char* section, const char* key, const std::u16string& value) = 0;
  virtual std::u16string LoadText(uint32_t id) = 0;
  virtual std::string ToAnsi(const std::u16string& text) = 0;

  // A decimal integer as the profile functions read one: sign and digits up to the first
  // other character; 0 when there are none.
  int ReadInt(const char* section, const char* key, int def);
  void WriteInt(const char* section, const char* key, int value);
};

std::u16string U16(const std::string& ascii);

// The plan of the next run: the step list and what its steps take from the saved project.
struct BenchPlan {
  std::vector<int> steps;
  bool built = false;  // a project was saved in this library's life
  int failIgnore = 0;
  int finishAction = 0;
  int gpsOption = 0;
  char version[64] = {};
  char cfgPath[260] = {};
  char cfgAlias[32] = {};
  bool versionConfirmed = false;
};

class BenchProjects {
 public:
  explicit BenchProjects(BenchEnv& env) : env_(env) {}

  // The four BENCH_INFO values with their defaults and ranges.
  void ReadInfo();
  int total() const { return total_; }
  int used() const { return used_; }

  // Slots 0 to 3. Row buffers are the caller's: PrjTotal project rows; up to 17 item rows.
  int ListProjects(BenchProjectRow* rows, int* used);
  int GetRows(int kind, int row, BenchItemRow* out);
  static int ItemKind(int item);
  void SaveProject(int project, const BenchItemRow* rows, int count);

  BenchPlan& plan() { return plan_; }

 private:
  int OptionIndex(int item, const std::u16string& text);
  void PutRow(BenchItemRow* out, uint32_t item, uint32_t nameId, const std::u16string& text);
  void KeepAnsi(const std::u16string& text, char* dest, size_t size);

  BenchEnv& env_;
  int total_ = 0;
  int used_ = 0;
  BenchPlan plan_;
};

// The section of project index i (from 0): "BENCH_PRJ_" and i + 1.
std::string BenchProjectSection(int project);

}  // namespace kn
