// The self-test settings under Wine with a stand-in bench plug-in: projects, the three item
// editors, Escape and Delete, and the save.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "console/bench/win/bench_settings_dlg.h"
#include "console/core/console_state.h"
#include "console/core/plugin_host.h"
#include "console/core/win/plugins_win.h"
#include "console/core/win/text_win.h"
#include "console/lang/ids_bench.h"
#include "framework/app.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/test_driver.h"
#include "plugins/bench/bench_slots.h"
#include "support/paths.h"

namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;
using kn::g_console;

int g_projects = 2;
void* g_resource = nullptr;
std::vector<std::pair<uint32_t, std::u16string>> g_saved;
int g_savedProject = -1;

// Clearing the row first leaves zeros behind the copied characters, and SaveProject relies on that
// terminator when it turns the text into a string. Callers must pass a text shorter than the row's
// array.
void Put(kn::BenchItemRow* r, uint32_t item, uint32_t name, const std::u16string& text) {
  *r = {};
  r->item = item;
  r->nameId = name;
  for (size_t i = 0; i < text.size(); ++i) r->text[i] = text[i];
}
int KN_CDECL ListProjects(kn::BenchProjectRow* rows, int* used) {
  // Two projects give the rows {1, 10} and {1, 11}. The index 1 handed back in used points at the
  // second, which is why the test expects variant 11 to be selected on opening.
  for (int i = 0; i < g_projects; ++i) rows[i] = {1, 10 + i};
  *used = 1;
  return g_projects;
}
int KN_CDECL GetRows(int kind, int index, kn::BenchItemRow* out) {
  if (kind == 0) {
    // The digit shows which project's rows were asked for: index 1 gives "alias 1". One character
    // is built, so this holds for indexes 0 to 9.
    Put(&out[0], 100, IDS_BENCH_COL_ITEM, u"alias " + std::u16string(1, char16_t(u'0' + index)));
    Put(&out[1], 200, IDS_BENCH_COL_RESULT, u"Off");
    Put(&out[2], 300, IDS_BENCH_COL_REASON, u"C:\\a.cfg");
    return 3;
  }
  // For this kind the index is an item id, not a project: item 200 gets its two choices, and other
  // items get none.
  if (kind == 2 && index == 200) {
    Put(&out[0], 0, 0, u"Off");
    Put(&out[1], 0, 0, u"On");
    return 2;
  }
  return 0;
}
// Integer division turns the items 100, 200 and 300 into kinds 1, 2 and 3, which the dialog edits
// as text, option and path.
int KN_CDECL ItemKind(int item) { return item / 100; }
int KN_CDECL SaveProject(int project, const kn::BenchItemRow* rows, int count) {
  g_savedProject = project;
  g_saved.clear();
  // The texts are copied into strings, so they can still be compared once the dialog and its rows
  // are gone.
  for (int i = 0; i < count; ++i) g_saved.push_back({rows[i].item, rows[i].text});
  return 0;
}
int KN_CDECL SetResource(void* module) {
  g_resource = module;
  return 0;
}

// Selects the row, then sends the dialog the notification a list control gives its parent on a
// click. Pumping afterwards lets posted messages run before the caller looks at the editor.
void Click(DialogProbe& d, int row) {
  d.Select(IDC_BENCH_ITEMS, row);
  NMITEMACTIVATE nm{};
  nm.hdr.hwndFrom = d.Item(IDC_BENCH_ITEMS);
  nm.hdr.idFrom = IDC_BENCH_ITEMS;
  nm.hdr.code = NM_CLICK;
  nm.iItem = row;
  SendMessageW(d.Hwnd(), WM_NOTIFY, IDC_BENCH_ITEMS, LPARAM(&nm));
  d.Pump();
}

class BenchSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    std::wstring folder = kn_test::Widen(kn_test::ScratchDir("console_bench_settings")) + L"\\";
    // CreateDirectoryW makes just the last level of a path, so the parent has to come first. The
    // results are not checked because either folder may already exist.
    CreateDirectoryW(kn_test::Widen(kn_test::ScratchDir("")).c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(kn_test::StageFile("LangEng.dll").c_str(), (folder + L"LangEng.dll").c_str(), FALSE));
    lstrcpynW(g_console.ProgramFolder, folder.c_str(), 260);
    g_console.CurLanguage = 0;
    // Taken before the language library is loaded, because TearDown has to put this handle back.
    before = AfxGetResourceHandle();
    ASSERT_EQ(kn::LoadLanguageLibrary(), 0);
    kn::PluginModule& m = kn::g_plugins.plugins[kn::PluginBench];
    m.accepted = true;
    m.slots[kn::BenchListProjectsSlot] = reinterpret_cast<PluginSlot>(&ListProjects);
    m.slots[kn::BenchGetRowsSlot] = reinterpret_cast<PluginSlot>(&GetRows);
    m.slots[kn::BenchItemKindSlot] = reinterpret_cast<PluginSlot>(&ItemKind);
    m.slots[kn::BenchSaveProjectSlot] = reinterpret_cast<PluginSlot>(&SaveProject);
    m.slots[kn::BenchSetResourceHandleSlot] = reinterpret_cast<PluginSlot>(&SetResource);
    g_projects = 2;
    g_saved.clear();
  }
  void TearDown() override {
    // The record points at functions of this test program, not at a loaded plug-in, so it is
    // emptied before FreePlugins runs.
    kn::g_plugins.plugins[kn::PluginBench] = {};
    kn::FreePlugins();
    AfxSetResourceHandle(before);
  }
  HINSTANCE before = nullptr;
};

TEST_F(BenchSettings, TemplateHoldsEveryControlTheDialogUses) {
  EXPECT_TRUE(fw::test::ExpectTemplateControls(
      AfxGetResourceHandle(), IDD_BENCH_SETTINGS,
      {IDC_BENCH_PROJECT, IDC_BENCH_ITEMS, IDC_BENCH_TEXT_EDIT, IDC_BENCH_OPTION_EDIT, IDC_BENCH_SAVE}));
}

TEST_F(BenchSettings, NoProjectCancels) {
  g_projects = 0;
  DialogDriver driver;
  // With no project the message is expected in place of a dialog; Pending at 0 proves that it came
  // up.
  driver.ExpectMessage(IDS_BENCH_NO_PROJECT);
  EXPECT_FALSE(kn::RunBenchSettings());
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(BenchSettings, EditorsAndSave) {
  // Both codes start at 0, so the 1 and 11 found at the end can come from this run alone.
  g_console.BenchModelCode = g_console.BenchDeviceType = 0;
  DialogDriver driver;
  driver.Expect(IDD_BENCH_SETTINGS, [&](DialogProbe& d) {
    EXPECT_EQ(g_resource, AfxGetResourceHandle());
    wchar_t name[128];
    kn::FormatModelVariant(1, 11, name, 128);
    EXPECT_EQ(d.SelectedText(IDC_BENCH_PROJECT), name);
    ASSERT_EQ(d.Rows(IDC_BENCH_ITEMS), 3);
    EXPECT_EQ(d.Cell(IDC_BENCH_ITEMS, 0, 1), L"alias 1");
    // Text: Escape drops, Enter applies.
    Click(d, 0);
    ASSERT_TRUE(d.Visible(IDC_BENCH_TEXT_EDIT));
    d.Type(IDC_BENCH_TEXT_EDIT, L"dropped");
    // The editor has to take Escape for itself: the dialog must stay open and the cell must keep
    // its old text.
    d.Key(IDC_BENCH_TEXT_EDIT, VK_ESCAPE);
    EXPECT_FALSE(d.Visible(IDC_BENCH_TEXT_EDIT));
    EXPECT_FALSE(d.Closed());
    EXPECT_EQ(d.Cell(IDC_BENCH_ITEMS, 0, 1), L"alias 1");
    Click(d, 0);
    d.Type(IDC_BENCH_TEXT_EDIT, L"unit 30");
    d.Key(IDC_BENCH_TEXT_EDIT, VK_RETURN);
    EXPECT_FALSE(d.Visible(IDC_BENCH_TEXT_EDIT));
    EXPECT_EQ(d.Cell(IDC_BENCH_ITEMS, 0, 1), L"unit 30");
    // Options: the cell's entry is selected; a new selection applies.
    Click(d, 1);
    ASSERT_TRUE(d.Visible(IDC_BENCH_OPTION_EDIT));
    EXPECT_EQ(d.SelectedText(IDC_BENCH_OPTION_EDIT), L"Off");
    d.Select(IDC_BENCH_OPTION_EDIT, 1);
    EXPECT_FALSE(d.Visible(IDC_BENCH_OPTION_EDIT));
    EXPECT_EQ(d.Cell(IDC_BENCH_ITEMS, 1, 1), L"On");
    // Path: chosen by the file dialog, emptied by Delete.
    Click(d, 2);
    // The path comes from the ExpectFile answer, which is queued before the dialog runs.
    EXPECT_EQ(d.Cell(IDC_BENCH_ITEMS, 2, 1), L"D:\\unit.cfg");
    d.Key(IDC_BENCH_ITEMS, VK_DELETE);
    EXPECT_EQ(d.Cell(IDC_BENCH_ITEMS, 2, 1), L"");
    d.Click(IDC_BENCH_SAVE);
  });
  driver.ExpectFile(fw::FileKind::Open, L"D:\\unit.cfg");
  EXPECT_TRUE(kn::RunBenchSettings());
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(driver.Files().at(0).filter, L"All Files (*.*)|*.*||");
  EXPECT_EQ(g_savedProject, 1);
  // An emptied path is still saved as a row with an empty text, so the count stays at three.
  const std::vector<std::pair<uint32_t, std::u16string>> want = {{100, u"unit 30"}, {200, u"On"}, {300, u""}};
  EXPECT_EQ(g_saved, want);
  EXPECT_EQ(g_console.BenchModelCode, 1);
  EXPECT_EQ(g_console.BenchDeviceType, 11);
}

}  // namespace
