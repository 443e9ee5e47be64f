/*
 * Checks how the bench settings are read, listed, saved and turned into a run plan. The tests put
 * raw text into an in-memory settings file or build rows as the dialog would, pass them to
 * BenchProjects, and compare the returned rows, the file's keys and the plan. Option texts are the
 * made-up strings "S" plus a string id, so an expected "S771" names the string that must have been
 * chosen. Projects are counted from 0 in calls but from 1 in section names.
 */
#include <gtest/gtest.h>

#include "bench_fixture.h"

using kn_test::MemoryEnv;
using kn_test::OptionText;
using kn_test::Rows;
using kn_test::Text;

namespace {

struct InfoCase {
  const char* key;
  const char* stored;  // nullptr: key missing
  int total;           // PrjTotal stored alongside (for PrjUsed)
  int expected;
};

// Any key other than the first three reads the finish action, so a new key in the table needs its
// own branch here.
int ReadBack(const InfoCase& c, kn::BenchProjects& p) {
  const std::string k = c.key;
  if (k == "PrjTotal") return p.total();
  if (k == "PrjUsed") return p.used();
  if (k == "FailIgnore") return p.plan().failIgnore;
  return p.plan().finishAction;
}

// A value out of range falls back to 0 and is not clamped: "150" gives 0, not 100. Leading digits
// count, so "7x" gives 7. PrjUsed is an index below the total: with 5 projects 4 is kept and 5
// becomes 0.
TEST(BenchInfo, DefaultsAndRanges) {
  const InfoCase cases[] = {
      {"PrjTotal", nullptr, 0, 0},     {"PrjTotal", "100", 0, 100},   {"PrjTotal", "150", 0, 0},
      {"PrjTotal", "-1", 0, 0},        {"PrjTotal", "7x", 0, 7},      {"PrjTotal", "abc", 0, 0},
      {"PrjUsed", nullptr, 5, 0},      {"PrjUsed", "4", 5, 4},        {"PrjUsed", "5", 5, 0},
      {"PrjUsed", "-2", 5, 0},         {"FailIgnore", nullptr, 0, 0}, {"FailIgnore", "1", 0, 1},
      {"FailIgnore", "2", 0, 0},       {"FinishAction", "2", 0, 2},   {"FinishAction", "3", 0, 0},
      {"FinishAction", nullptr, 0, 0},
  };
  for (const InfoCase& c : cases) {
    MemoryEnv env;
    // The other keys get a total beside them because PrjUsed is judged against it; the PrjTotal
    // cases store their own or leave it missing.
    if (std::string(c.key) != "PrjTotal") env.WriteInt("BENCH_INFO", "PrjTotal", c.total);
    if (c.stored) env.WriteText("BENCH_INFO", c.key, kn::U16(c.stored));
    kn::BenchProjects p(env);
    p.ReadInfo();
    EXPECT_EQ(ReadBack(c, p), c.expected) << c.key << "=" << (c.stored ? c.stored : "(missing)");
  }
}

// The second project has no section at all and the third lacks only its project key. Both still
// get a row, with -1 for a missing project and 0 for a missing model.
TEST(BenchProjectsList, ProjectAndModelWithTheirDefaults) {
  MemoryEnv env;
  env.WriteInt("BENCH_INFO", "PrjTotal", 3);
  env.WriteInt("BENCH_INFO", "PrjUsed", 2);
  env.WriteInt("BENCH_PRJ_1", "Project", 1);
  env.WriteInt("BENCH_PRJ_1", "Model", 2);
  env.WriteInt("BENCH_PRJ_3", "Model", 5);
  kn::BenchProjects p(env);
  p.ReadInfo();
  kn::BenchProjectRow rows[3];
  // Starts at a value the call should not return, so the check below shows that it was written.
  int used = -1;
  ASSERT_EQ(p.ListProjects(rows, &used), 3);
  EXPECT_EQ(used, 2);
  EXPECT_EQ(rows[0].project, 1);
  EXPECT_EQ(rows[0].model, 2);
  EXPECT_EQ(rows[1].project, -1);
  EXPECT_EQ(rows[1].model, 0);
  EXPECT_EQ(rows[2].project, -1);
  EXPECT_EQ(rows[2].model, 5);
  // The caller may pass null when it does not need the used index.
  EXPECT_EQ(p.ListProjects(rows, nullptr), 3);
}

// Unusable values drop out of the list instead of showing a default. The two run options differ:
// FailIgnore is not stored here and is still listed, with its option 0 text.
TEST(BenchRows, ProjectItemsShowOnlyValidStoredValues) {
  MemoryEnv env;
  env.WriteInt("BENCH_INFO", "PrjTotal", 1);
  env.WriteInt("BENCH_INFO", "FinishAction", 2);
  auto& s = env.ini["BENCH_PRJ_1"];
  s["Cft"] = u"1";
  s["Sim"] = u"2";   // beyond its two options
  s["Gps"] = u"3";   // last of four
  s["Gsr"] = u"-1";  // below
  s["Version"] = u"V1.2";
  s["CfgPath"] = u"NOT SUPPORT";
  s["CfgAlias"] = std::u16string(32, u'a');  // not shorter than 32
  // Zero is a valid choice and must be listed, unlike a missing key.
  s["Led"] = u"0";
  kn::BenchProjects p(env);
  p.ReadInfo();
  kn::BenchItemRow rows[kn::kBenchItemCount];
  const int n = p.GetRows(0, 0, rows);
  // Pairing key with text makes the comparison cover which items appear, their order and their
  // wording at once.
  std::vector<std::pair<std::string, std::u16string>> got;
  for (int i = 0; i < n; ++i) {
    got.emplace_back(kn::kBenchItems[rows[i].item].key, Text(rows[i]));
    EXPECT_EQ(rows[i].nameId, kn::kBenchItems[rows[i].item].nameId);
  }
  const std::vector<std::pair<std::string, std::u16string>> want = {
      {"FailIgnore", u"S515"}, {"FinishAction", u"S528"}, {"Version", u"V1.2"},
      {"Cft", u"S771"},        {"Gps", u"S784"},          {"Led", u"S770"},
  };
  EXPECT_EQ(got, want);
}

// The first argument of GetRows picks the list: 0 a project's items, 1 the steps of the current
// plan, 2 the options of one item. Another kind, or an item outside the table, gives no rows.
TEST(BenchRows, OptionsStepsAndOtherKinds) {
  MemoryEnv env;
  kn::BenchProjects p(env);
  kn::BenchItemRow rows[kn::kBenchItemCount];
  ASSERT_EQ(p.GetRows(2, kn_test::ItemIndex("Gps"), rows), 4);
  EXPECT_EQ(rows[0].nameId, 770u);
  EXPECT_EQ(Text(rows[3]), u"S784");
  ASSERT_EQ(p.GetRows(2, kn_test::ItemIndex("FinishAction"), rows), 3);
  EXPECT_EQ(rows[1].nameId, 527u);
  EXPECT_EQ(p.GetRows(2, kn_test::ItemIndex("Version"), rows), 0);  // a text item has no options
  EXPECT_EQ(p.GetRows(2, 17, rows), 0);
  EXPECT_EQ(p.GetRows(3, 0, rows), 0);
  EXPECT_EQ(p.GetRows(1, 0, rows), 0);  // no step list before a save

  // Two items switched on give four steps, because the start step 0 and the finish step 15
  // surround 4 for Sim and 14 for Voltage.
  auto save = Rows({{"Sim", OptionText("Sim", 1)}, {"Voltage", OptionText("Voltage", 1)}});
  p.SaveProject(0, save.data(), int(save.size()));
  ASSERT_EQ(p.GetRows(1, 0, rows), 4);
  const uint32_t steps[] = {0, 4, 14, 15}, names[] = {787, 761, 629, 788};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i].item, steps[i]);
    EXPECT_EQ(rows[i].nameId, names[i]);
    EXPECT_EQ(Text(rows[i]), kn::U16("S" + std::to_string(names[i])));
  }
  EXPECT_EQ(kn::BenchProjects::ItemKind(0), 2);
  EXPECT_EQ(kn::BenchProjects::ItemKind(2), 1);
  EXPECT_EQ(kn::BenchProjects::ItemKind(4), 3);
  EXPECT_EQ(kn::BenchProjects::ItemKind(5), 1);
  EXPECT_EQ(kn::BenchProjects::ItemKind(17), 0);
  EXPECT_EQ(kn::BenchProjects::ItemKind(-1), 0);
}

// One save has three effects checked here: the keys in the file, the plan in memory, and what a
// later read lists.
TEST(BenchSave, WritesKeysBuildsStepsAndReadsBack) {
  MemoryEnv env;
  env.WriteInt("BENCH_INFO", "PrjTotal", 2);
  kn::BenchProjects p(env);
  p.ReadInfo();
  auto rows = Rows({
      {"FailIgnore", OptionText("FailIgnore", 1)},
      {"FinishAction", OptionText("FinishAction", 2)},
      {"Version", u"VEK 2.0.1"},
      {"Cft", OptionText("Cft", 1)},
      {"CfgPath", u"C:\\cfg\\unit.cfg"},
      {"CfgAlias", u"Fleet A"},
      {"Sim", OptionText("Sim", 0)},
      {"Gps", OptionText("Gps", 2)},
      {"Bl", u"unknown option text"},  // matches no option: index 0
      {"Led", OptionText("Led", 1)},
      {"433", OptionText("433", 1)},
      {"Temperature", OptionText("Temperature", 1)},
  });
  p.SaveProject(1, rows.data(), int(rows.size()));

  EXPECT_EQ(env.Get("BENCH_INFO", "FailIgnore"), "1");
  EXPECT_EQ(env.Get("BENCH_INFO", "FinishAction"), "2");
  // Saving a project also makes it the used one: index 1, whose section is BENCH_PRJ_2.
  EXPECT_EQ(env.Get("BENCH_INFO", "PrjUsed"), "1");
  EXPECT_EQ(env.Get("BENCH_PRJ_2", "Version"), "VEK 2.0.1");
  EXPECT_EQ(env.Get("BENCH_PRJ_2", "Cft"), "1");
  EXPECT_EQ(env.Get("BENCH_PRJ_2", "CfgPath"), "C:\\cfg\\unit.cfg");
  EXPECT_EQ(env.Get("BENCH_PRJ_2", "CfgAlias"), "Fleet A");
  EXPECT_EQ(env.Get("BENCH_PRJ_2", "Sim"), "0");
  EXPECT_EQ(env.Get("BENCH_PRJ_2", "Gps"), "2");
  EXPECT_EQ(env.Get("BENCH_PRJ_2", "Bl"), "0");
  EXPECT_EQ(env.Get("BENCH_PRJ_2", "Io"), "<none>");  // not among the rows
  // The run options belong to the shared section and must not appear in the project's own.
  EXPECT_EQ(env.Get("BENCH_PRJ_2", "FailIgnore"), "<none>");
  EXPECT_EQ(env.ini.count("BENCH_PRJ_1"), 0u);

  const kn::BenchPlan& plan = p.plan();
  // Sim and Bl are at option 0, so their steps 4 and 7 are absent. Gps at option 2 still gives the
  // single step 5, and the option itself travels in gpsOption. The alias adds no step of its own.
  EXPECT_EQ(plan.steps, (std::vector<int>{0, 1, 2, 3, 5, 8, 10, 13, 15}));
  EXPECT_EQ(plan.failIgnore, 1);
  EXPECT_EQ(plan.finishAction, 2);
  EXPECT_EQ(plan.gpsOption, 2);
  EXPECT_STREQ(plan.version, "VEK 2.0.1");
  EXPECT_STREQ(plan.cfgPath, "C:\\cfg\\unit.cfg");
  EXPECT_STREQ(plan.cfgAlias, "Fleet A");
  EXPECT_EQ(p.used(), 1);

  // Reading the project back lists what was saved, in table order.
  kn::BenchItemRow back[kn::kBenchItemCount];
  const int n = p.GetRows(0, 1, back);
  std::vector<std::u16string> texts;
  for (int i = 0; i < n; ++i) texts.push_back(Text(back[i]));
  // Bl comes back as S770, the text of its option 0, and not as the unknown text that was saved.
  const std::vector<std::u16string> want = {u"S514",    u"S528", u"VEK 2.0.1", u"S771", u"C:\\cfg\\unit.cfg",
                                            u"Fleet A", u"S770", u"S783",      u"S770", u"S771",
                                            u"S771",    u"S771"};
  EXPECT_EQ(texts, want);
}

// With each option item at its first choice and an empty path, only the start and finish steps
// remain. The alias is still written to the file, but the plan leaves it empty because there is no
// path to go with it.
TEST(BenchSave, AllTestItemsOffRunsStartAndFinishOnly) {
  MemoryEnv env;
  kn::BenchProjects p(env);
  std::vector<std::pair<const char*, std::u16string>> items;
  for (int i = 0; i < kn::kBenchItemCount; ++i) {
    const kn::BenchItem& it = kn::kBenchItems[i];
    // Text items have no options to take a first choice from, so they are left out here; the two
    // configuration texts are added by hand below.
    if (it.kind == kn::BenchOptions) items.emplace_back(it.key, OptionText(it.key, 0));
  }
  items.emplace_back("CfgPath", u"");
  items.emplace_back("CfgAlias", u"ignored without a path");
  auto rows = Rows(items);
  p.SaveProject(0, rows.data(), int(rows.size()));
  EXPECT_EQ(p.plan().steps, (std::vector<int>{0, 15}));
  EXPECT_STREQ(p.plan().cfgAlias, "");
  EXPECT_EQ(env.Get("BENCH_PRJ_1", "CfgAlias"), "ignored without a path");
}

// Texts of 64 and 260 characters are too long for the plan's copies, which must then be empty: a
// shortened path could name a different file. Their steps 1 and 3 stay in the plan.
TEST(BenchSave, TooLongTextsKeepNoCutCopy) {
  MemoryEnv env;
  kn::BenchProjects p(env);
  auto rows = Rows({{"Version", std::u16string(64, u'v')}, {"CfgPath", std::u16string(260, u'p')}});
  p.SaveProject(0, rows.data(), int(rows.size()));
  EXPECT_STREQ(p.plan().version, "");
  EXPECT_STREQ(p.plan().cfgPath, "");
  // The path step stays, so the host reports the file as not openable.
  EXPECT_EQ(p.plan().steps, (std::vector<int>{0, 1, 3, 15}));
}

}  // namespace
