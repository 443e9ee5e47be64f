/*
 * Loads and saves the self-test projects in the ini sections and builds the plan of steps to run.
 * ReadInfo has to come first, as it sets the project count and the run options that the listing
 * calls rely on. GetRows turns stored values into display rows, and SaveProject takes such rows
 * back, finding an option's index by comparing its text. Saving writes the values and rebuilds the
 * plan in memory at the same time, with the steps in the order of the rows.
 */
#include "plugins/bench/bench_projects.h"

#include <climits>
#include <cstring>

namespace kn {

namespace {
const char kInfo[] = "BENCH_INFO";
// Passed as the default when reading, so that a missing key can be told from a stored empty text.
const char16_t kNotStored[] = u"NOT SUPPORT";

std::u16string RowText(const BenchItemRow& row) {
  size_t n = 0;
  while (n < kBenchRowText && row.text[n]) ++n;
  return std::u16string(row.text, n);
}
}  // namespace

std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

int BenchEnv::ReadInt(const char* section, const char* key, int def) {
  // The default goes through the same parser as a stored value. Text without leading digits gives
  // 0, not the default.
  const std::u16string text = ReadText(section, key, U16(std::to_string(def)));
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  long long v = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    v = v * 10 + (text[i] - u'0');
    // Holding the value at INT_MAX + 1 stops long digit strings from overflowing and still lets a
    // negative one reach INT_MIN: "-99999999999" gives -2147483648, and without the sign
    // 2147483647.
    if (v > INT_MAX) v = INT_MAX + 1LL;
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  return int(v);
}

void BenchEnv::WriteInt(const char* section, const char* key, int value) {
  WriteText(section, key, U16(std::to_string(value)));
}

// Sections count from 1: project 0 is stored in "BENCH_PRJ_1".
std::string BenchProjectSection(int project) { return "BENCH_PRJ_" + std::to_string(project + 1); }

void BenchProjects::ReadInfo() {
  total_ = env_.ReadInt(kInfo, "PrjTotal", 0);
  if (total_ < 0 || total_ > kBenchMaxProjects) total_ = 0;
  used_ = env_.ReadInt(kInfo, "PrjUsed", 0);
  // Checked against the count, so `total_` must be read first. With no projects the index is 0.
  if (used_ < 0 || used_ >= total_) used_ = 0;
  plan_.failIgnore = env_.ReadInt(kInfo, "FailIgnore", 0);
  // GetRows uses this and the finish action as option indexes without another check, so they must
  // stay within 0..1 and 0..2.
  if (plan_.failIgnore < 0 || plan_.failIgnore > 1) plan_.failIgnore = 0;
  plan_.finishAction = env_.ReadInt(kInfo, "FinishAction", 0);
  if (plan_.finishAction < 0 || plan_.finishAction > 2) plan_.finishAction = 0;
}

int BenchProjects::ListProjects(BenchProjectRow* rows, int* used) {
  // With null `rows` only the count and the used index are returned; otherwise the array needs
  // room for `total_` entries.
  for (int i = 0; rows && i < total_; ++i) {
    const std::string section = BenchProjectSection(i);
    rows[i].project = env_.ReadInt(section.c_str(), "Project", -1);
    rows[i].model = env_.ReadInt(section.c_str(), "Model", 0);
  }
  if (used) *used = used_;
  return total_;
}

int BenchProjects::ItemKind(int item) { return item >= 0 && item < kBenchItemCount ? kBenchItems[item].kind : 0; }

void BenchProjects::PutRow(BenchItemRow* out, uint32_t item, uint32_t nameId, const std::u16string& text) {
  out->item = item;
  out->nameId = nameId;
  // Longer text is cut to 299 characters, leaving room for the terminator.
  const size_t n = text.size() < kBenchRowText - 1 ? text.size() : kBenchRowText - 1;
  std::memcpy(out->text, text.data(), n * sizeof(char16_t));
  out->text[n] = 0;
}

// No size is passed, so the caller must provide the room: up to 17 rows for kind 0, one for each
// planned step for kind 1, and up to 4 for kind 2.
int BenchProjects::GetRows(int kind, int row, BenchItemRow* out) {
  if (!out) return 0;
  int n = 0;
  switch (kind) {
    case 0: {
      const BenchItem& fi = kBenchItems[ItemFailIgnore];
      const BenchItem& fa = kBenchItems[ItemFinishAction];
      PutRow(&out[n++], ItemFailIgnore, fi.nameId, env_.LoadText(fi.options[plan_.failIgnore]));
      PutRow(&out[n++], ItemFinishAction, fa.nameId, env_.LoadText(fa.options[plan_.finishAction]));
      const std::string section = BenchProjectSection(row);
      for (int i = ItemFinishAction + 1; i < kBenchItemCount; ++i) {
        const BenchItem& it = kBenchItems[i];
        if (it.kind == BenchOptions) {
          const int index = env_.ReadInt(section.c_str(), it.key, -1);
          // A missing key reads as -1, so an item the project does not store gets no row.
          if (index >= 0 && index < it.limit)
            PutRow(&out[n++], uint32_t(i), it.nameId, env_.LoadText(it.options[index]));
        } else {
          const std::u16string text = env_.ReadText(section.c_str(), it.key, kNotStored);
          // The limit counts the terminator: a version text of 63 characters is shown and one of
          // 64 is left out.
          if (text != kNotStored && text.size() < size_t(it.limit)) PutRow(&out[n++], uint32_t(i), it.nameId, text);
        }
      }
      break;
    }
    case 1:
      for (int step : plan_.steps)
        PutRow(&out[n++], uint32_t(step), BenchStepNameId(step), env_.LoadText(BenchStepNameId(step)));
      break;
    case 2:
      if (row < 0 || row >= kBenchItemCount || kBenchItems[row].kind != BenchOptions) break;
      for (int i = 0; i < kBenchItems[row].limit; ++i) {
        const uint32_t id = kBenchItems[row].options[i];
        PutRow(&out[n++], uint32_t(row), id, env_.LoadText(id));
      }
      break;
    default:
      break;
  }
  return n;
}

// Compares with the loaded texts, so the row must carry the wording LoadText gives now. Unknown
// text gives 0, the first option.
int BenchProjects::OptionIndex(int item, const std::u16string& text) {
  const BenchItem& it = kBenchItems[item];
  for (int i = 0; i < it.limit; ++i)
    if (env_.LoadText(it.options[i]) == text) return i;
  return 0;
}

// An 8-bit copy is kept only whole: a cut path or version would name something else.
void BenchProjects::KeepAnsi(const std::u16string& text, char* dest, size_t size) {
  const std::string ansi = env_.ToAnsi(text);
  // The terminator needs a byte too, so a text exactly as long as the buffer is refused.
  if (ansi.size() >= size) {
    dest[0] = 0;
    return;
  }
  std::memcpy(dest, ansi.c_str(), ansi.size() + 1);
}

void BenchProjects::SaveProject(int project, const BenchItemRow* rows, int count) {
  const std::string section = BenchProjectSection(project);
  BenchPlan& p = plan_;
  // Starts the plan afresh. The two run options are not reset and keep their values when the rows
  // do not contain them.
  p.steps.assign(1, StepStart);
  p.version[0] = p.cfgPath[0] = p.cfgAlias[0] = 0;
  p.gpsOption = 0;
  for (int r = 0; rows && r < count; ++r) {
    // Skips unknown items before the number is used as a table index.
    if (rows[r].item >= uint32_t(kBenchItemCount)) continue;
    const int item = int(rows[r].item);
    const BenchItem& it = kBenchItems[item];
    const std::u16string text = RowText(rows[r]);
    switch (item) {
      case ItemFailIgnore:
        p.failIgnore = OptionIndex(item, text);
        env_.WriteInt(kInfo, it.key, p.failIgnore);
        break;
      case ItemFinishAction:
        p.finishAction = OptionIndex(item, text);
        env_.WriteInt(kInfo, it.key, p.finishAction);
        break;
      case ItemVersion:
        env_.WriteText(section.c_str(), it.key, text);
        KeepAnsi(text, p.version, sizeof p.version);
        p.steps.push_back(StepVersion);
        break;
      case ItemCfgPath:
        env_.WriteText(section.c_str(), it.key, text);
        KeepAnsi(text, p.cfgPath, sizeof p.cfgPath);
        if (!text.empty()) p.steps.push_back(StepCfgPath);
        break;
      case ItemCfgAlias:
        env_.WriteText(section.c_str(), it.key, text);
        // The alias is kept only with a usable path, so the path's row has to come before this
        // one.
        if (p.cfgPath[0]) KeepAnsi(text, p.cfgAlias, sizeof p.cfgAlias);
        break;
      default: {
        const int index = OptionIndex(item, text);
        env_.WriteInt(section.c_str(), it.key, index);
        // Option 0 is stored but adds no step. Choosing the third Gps option stores 2, adds
        // StepGps and sets `gpsOption` to 2.
        if (index > 0) p.steps.push_back(it.step);
        if (item == ItemGps) p.gpsOption = index;
        break;
      }
    }
  }
  // Even without rows the plan holds a start and a finish step.
  p.steps.push_back(StepFinish);
  p.built = true;
  p.versionConfirmed = false;
  used_ = project;
  env_.WriteInt(kInfo, "PrjUsed", project);
}

}  // namespace kn
