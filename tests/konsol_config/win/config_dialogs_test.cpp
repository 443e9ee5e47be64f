// The configuration editor, its row dialogs, the event selection and the main window's
// configuration entries on the real templates of res_lus, with the library's send recorded.
#include <windows.h>
// After windows.h.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "framework/app.h"
#include "framework/strings.h"
#include "framework/test_driver/client_click.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/config/config_file.h"
#include "legacy/console/config/win/config_editor_dlg.h"
#include "legacy/console/config/win/config_page.h"
#include "legacy/console/config/win/row_dialogs.h"
#include "legacy/console/config/win/select_events_dlg.h"
#include "legacy/console/main_rules.h"
#include "legacy/console/unit_state.h"
#include "legacy/qlp_protocol/param_write.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "support/paths.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// The configuration dialogs run modally while a DialogDriver plays the user: the answers to
// dialogs, messages and file questions are queued first, and then DoModal or a page function is
// called. The fixture puts the shared unit state online or offline, which decides whether a page
// ends in a send or in a file. Sends land in a recorder that returns g_result, so a test can have
// them refused, even from inside a running dialog. The tests release UnitStateGuard before each
// DoModal call and look at the state, the records and the files afterwards.
struct Sent {
  int32_t command = 0;
  bool nullImages = false;
  qlp::ConfigImage oldImage{}, newImage{};
  std::vector<uint8_t> bytes;
};
std::vector<Sent> g_sent;
int32_t g_result = 0;

// Command 5 carries a record with two image pointers that may be null, and command 31 the bare
// mask bytes without a length. Both are copied here, so the tests can check them after the dialog
// has closed. Other commands are recorded by number alone.
int32_t QLP_STDCALL RecordCommand(int32_t command, void* argument) {
  Sent s;
  s.command = command;
  if (command == 5) {
    const auto* r = static_cast<const qlp::ConfigWriteRecord*>(argument);
    s.nullImages = !r->oldImage && !r->newImage;
    if (r->oldImage) s.oldImage = *r->oldImage;
    if (r->newImage) s.newImage = *r->newImage;
  } else if (command == 31) {
    const uint8_t* p = static_cast<const uint8_t*>(argument);
    s.bytes.assign(p, p + kEventMaskBytes);
  }
  g_sent.push_back(s);
  return g_result;
}

// Byte offsets into the image. ClickRow and Value take a row of the tab now shown, so a test must
// be on the tab given here before it uses the row number.
constexpr uint16_t kTab1Ack = 684;      // tab 1 row 4, 3 to 10, message 319
constexpr uint16_t kApnPassword = 346;  // tab 0 row 3, masked
constexpr uint16_t kInfoGroup = 906;    // tab 1 row 6
constexpr uint16_t kEngineByte = 2320;  // tab 11 row 1
constexpr uint16_t kProtocolByte = 77;  // tab 0 row 0, list

// The cast is unchecked, so this and the row helpers below may only be used in a handler for
// IDD_CONFIG_EDITOR, not in those for the row dialogs.
CConfigurationEditor& Editor(DialogProbe& d) { return static_cast<CConfigurationEditor&>(d.Dialog()); }

// The rectangle is taken from the live grid at each call, so the point stays right after a tab
// change. It is the middle of the value cell: edges 100 and 201 give 150.
POINT RowPoint(DialogProbe& d, int row) {
  const GridRect r = ParamGridEditRect(Editor(d).Grid(), row);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}
void ClickRow(DialogProbe& d, int row) { fw::test::ClickClientAt(d.Hwnd(), RowPoint(d, row)); }
// The point lies outside the rows, so the click leaves the open row editor and commits it, unlike
// Esc, which discards.
void ClickOutside(DialogProbe& d) { fw::test::ClickClientAt(d.Hwnd(), {5, 5}); }
void SelectTab(DialogProbe& d, int tab) {
  HWND tabs = d.Item(IDC_CONFIG_EDITOR_TAB1);
  // TCM_SETCURSEL moves the tab without notifying the parent, so TCN_SELCHANGE is sent by hand
  // below; without it the editor would go on showing the old rows. The control has already moved
  // by then, so an editor that refuses the change has to move it back.
  SendMessageW(tabs, TCM_SETCURSEL, WPARAM(tab), 0);
  NMHDR h{tabs, UINT_PTR(IDC_CONFIG_EDITOR_TAB1), UINT(TCN_SELCHANGE)};
  SendMessageW(d.Hwnd(), WM_NOTIFY, h.idFrom, LPARAM(&h));
  d.Pump();
}
int CurrentTab(DialogProbe& d) { return int(SendMessageW(d.Item(IDC_CONFIG_EDITOR_TAB1), TCM_GETCURSEL, 0, 0)); }
std::u16string Value(DialogProbe& d, int row) { return GetParamValue(Editor(d).Grid(), row); }

// Writes two bytes per character and no terminator, so the bytes after the text must already be
// zero. The seven letters put at 346 fill bytes 346 to 359.
void PutText(qlp::ConfigImage& image, size_t offset, const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) kn::Put16(image.bytes + offset + 2 * i, uint16_t(text[i]));
}

class ConfigDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
    ASSERT_NE(module_, nullptr);
  }
  void SetUp() override {
    old_ = AfxGetResourceHandle();
    AfxSetResourceHandle(module_);
    g_sent.clear();
    g_result = 0;
    ProtocolExports e;
    e.sendCommand = RecordCommand;
    SetBoundExports(e);
    folder_ = kn_test::Widen(kn_test::ScratchDir("konsol_config_dialogs")) + L"\\";
    // CreateDirectoryW makes only the last folder of a path, so the parent has to come first. Both
    // results are ignored because the folders may remain from an earlier run.
    CreateDirectoryW(kn_test::Widen(kn_test::ScratchDir("")).c_str(), nullptr);
    CreateDirectoryW(folder_.c_str(), nullptr);
    // The path is held outside the fixture and outlives a test, so one left by an earlier test
    // would make an offline save write there.
    ConfigFilePath().clear();
    UnitStateGuard s;
    ResetUnitState(*s);
  }
  void TearDown() override {
    SetBoundExports({});
    AfxSetResourceHandle(old_);
  }
  // A connected unit of this model (its identity bytes as the identity copy leaves them).
  static void Online(uint8_t model, const char16_t* modem = u"BGS2_V2.05") {
    UnitStateGuard s;
    s->currentLinkKind = kLinkUart;
    s->modelIndex = model;
    // Byte 1 of an image holds the model index plus one: model 5 is stored as 6. Opening a file
    // while online depends on this byte matching.
    s->unitConfigImage.bytes[1] = uint8_t(model + 1);
    // Cleared first, because a test may call Online twice and the copy loop writes no terminator;
    // a shorter modem text would otherwise keep the tail of the longer one.
    std::memset(s->unitInfoCopy, 0, sizeof s->unitInfoCopy);
    const std::u16string m(modem);
    for (size_t i = 0; i < m.size(); ++i) kn::Put16(s->unitInfoCopy + kModemField.offset + 2 * i, uint16_t(m[i]));
    // This one character is the whole module id, and it becomes the start of the file name that an
    // online save proposes, as in 7_ followed by the time.
    kn::Put16(s->unitInfoCopy + kModuleIdField.offset, u'7');
  }
  // Only the link kind changes. Images and identity from an earlier Online call in the same test
  // stay as they were.
  static void Offline() {
    UnitStateGuard s;
    s->currentLinkKind = kLinkOffline;
  }
  std::wstring File(const wchar_t* name) const { return folder_ + name; }
  // Copies unit by unit, which loses nothing because wchar_t is 16 bits wide on Windows.
  static std::u16string U16(const std::wstring& w) { return std::u16string(w.begin(), w.end()); }
  static inline HMODULE module_ = nullptr;
  HINSTANCE old_ = nullptr;
  std::wstring folder_;
};

TEST_F(ConfigDialogs, TemplatesHoldEveryControlAndEveryRowTextResolves) {
  const struct {
    UINT id;
    std::vector<int> controls;
  } templates[] = {
      {IDD_CONFIG_EDITOR,
       {IDC_CONFIG_EDITOR_TAB1, IDC_CONFIG_EDITOR_EDIT1, IDC_CONFIG_EDITOR_COMBO1, IDC_CONFIG_EDITOR_BTN_OK,
        IDC_CONFIG_EDITOR_BTN_ABRIR_CONFIG, IDC_CONFIG_EDITOR_BTN_SALVAR_CONFIG, IDCANCEL}},
      {IDD_INFO_GROUP,
       {kInfoGroupBoxIds[0], kInfoGroupBoxIds[1], kInfoGroupBoxIds[2], kInfoGroupBoxIds[3], kInfoGroupBoxIds[4],
        kInfoGroupBoxIds[5], kInfoGroupBoxIds[6], kInfoGroupBoxIds[7], IDC_INFO_GROUP_TEXT1, IDOK}},
      {IDD_ENGINE_CONDITION, {kEngineBoxIds[0], kEngineBoxIds[1], kEngineBoxIds[2], IDOK}},
      {IDD_SELECT_EVENTS, {IDC_SELECT_EVENTS_LIST1, IDOK, IDCANCEL}},
  };
  for (const auto& t : templates) EXPECT_TRUE(fw::test::ExpectTemplateControls(module_, t.id, t.controls)) << t.id;
  // Id 0 means that a row has no such text, so it passes; any other id must load as a non-empty
  // string from the module.
  auto resolves = [](uint32_t id) { return id == 0 || !fw::LoadResString(module_, id).empty(); };
  // Help texts and list entries can depend on the model and the modem version, so each row is
  // looked up under several pairs and its alternative strings are covered too.
  const ConfigContext variants[] = {{true, 0, 0}, {true, 12, 100}, {true, 12, 205}, {true, 14, 205}};
  for (const ConfigTab& tab : ConfigTabTable()) {
    EXPECT_TRUE(resolves(tab.name));
    for (const ConfigRowSpec& row : tab.rows) {
      EXPECT_TRUE(resolves(row.name) && resolves(row.help) && resolves(row.message)) << row.name;
      for (const ConfigContext& ctx : variants) {
        EXPECT_TRUE(resolves(RowHelp(row, ctx))) << row.name;
        for (uint32_t id : OfferedStrings(row, ctx)) EXPECT_TRUE(resolves(id)) << row.name << " " << id;
      }
    }
  }
  for (const EventRow& e : kEventSelectionTable) EXPECT_TRUE(resolves(e.name)) << e.id;
  for (uint32_t id : {IDS_EVENTS_COLUMN, IDS_ENABLED_COLUMN, IDS_TEXT_MODIFIED_MARK, IDS_EVENT_OFF, IDS_SAVE_CHANGES,
                      IDS_CONFIG_FAILED, IDS_BAD_CONFIG_FILE, IDS_UNEXPECTED_ERROR})
    EXPECT_TRUE(resolves(id)) << id;
}

TEST_F(ConfigDialogs, EveryTabShowsItsRowsAndOnlineDisablesTheModelsMissingOnes) {
  Online(0);
  DialogDriver driver;
  driver.Expect(IDD_CONFIG_EDITOR, [](DialogProbe& d) {
    EXPECT_TRUE(d.Visible(IDC_CONFIG_EDITOR_BTN_OK));
    EXPECT_FALSE(d.Visible(IDC_CONFIG_EDITOR_EDIT1));
    EXPECT_FALSE(d.Visible(IDC_CONFIG_EDITOR_COMBO1));
    EXPECT_EQ(SendMessageW(d.Item(IDC_CONFIG_EDITOR_TAB1), TCM_GETITEMCOUNT, 0, 0), LRESULT(kConfigTabCount));
    EXPECT_EQ(CurrentTab(d), 3);
    // Matches what Online(0) sets up: model 0 and a modem text ending in V2.05, written as 205.
    // The expected flags come from IsConfigRowAvailable, so this loop proves that the grid follows
    // that rule, not that the rule itself is right.
    const ConfigContext ctx{true, 0, 205};
    for (int t = 0; t < int(kConfigTabCount); ++t) {
      SelectTab(d, t);
      const ParamGrid& g = Editor(d).Grid();
      const auto& rows = ConfigTabTable()[size_t(t)].rows;
      // ASSERT leaves the handler here, before the loop below could index past the end of a grid
      // with too few rows.
      ASSERT_EQ(g.rowCount, int(rows.size())) << t;
      for (size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(g.names[r], std::u16string(U16(fw::LoadResString(rows[r].name)))) << t << " " << r;
        EXPECT_EQ(g.enabled[r] != 0, IsConfigRowAvailable(ctx, t, int(r))) << t << " " << r;
      }
    }
    // Tab 0 row 4 is not offered on model 0: a click there opens nothing.
    SelectTab(d, 0);
    ClickRow(d, 4);
    EXPECT_FALSE(d.Visible(IDC_CONFIG_EDITOR_EDIT1));
    EXPECT_EQ(Editor(d).Session().active(), ActiveEditor::kNone);
    fw::test::ClickCloseBox(d.Hwnd());  // nothing changed: closes without a question
  });
  CConfigurationEditor editor(3);
  {
    UnitStateGuard s;
    s->workingConfigImage = s->unitConfigImage;
  }
  EXPECT_EQ(editor.DoModal(), IDCANCEL);
}

TEST_F(ConfigDialogs, TypingRefusalsEnterAndEscOnATextRow) {
  Offline();
  {
    UnitStateGuard s;
    s->workingConfigImage.bytes[kTab1Ack] = 4;
  }
  DialogDriver driver;
  driver
      .Expect(IDD_CONFIG_EDITOR,
              [](DialogProbe& d) {
                EXPECT_FALSE(d.Visible(IDC_CONFIG_EDITOR_BTN_OK));  // offline
                EXPECT_EQ(Value(d, 4), u"4");
                ClickRow(d, 4);
                ASSERT_TRUE(d.Visible(IDC_CONFIG_EDITOR_EDIT1));
                EXPECT_EQ(d.Text(IDC_CONFIG_EDITOR_EDIT1), L"4");
                EXPECT_NE(GetWindowLongW(d.Item(IDC_CONFIG_EDITOR_EDIT1), GWL_STYLE) & ES_NUMBER, 0);
                // The box accepts far more text than the row allows, so the range 3 to 10 is
                // checked when the row is committed and not while typing.
                EXPECT_EQ(SendMessageW(d.Item(IDC_CONFIG_EDITOR_EDIT1), EM_GETLIMITTEXT, 0, 0), 10000);
                d.Type(IDC_CONFIG_EDITOR_EDIT1, L"x11");  // letters dropped, 11 out of range
                EXPECT_EQ(d.Text(IDC_CONFIG_EDITOR_EDIT1), L"11");
                d.Key(IDC_CONFIG_EDITOR_EDIT1, VK_RETURN);  // refused (319): stays open
                EXPECT_FALSE(d.Closed());
                EXPECT_TRUE(d.Visible(IDC_CONFIG_EDITOR_EDIT1));
                // The tab control is already on 2 when the editor hears of it, so reading 1 below
                // shows that it was put back. This refusal and the one on Enter use up the two 319
                // messages in the script.
                SelectTab(d, 2);  // refused again: the tab stays
                EXPECT_EQ(CurrentTab(d), 1);
                d.Type(IDC_CONFIG_EDITOR_EDIT1, L"9");
                d.Key(IDC_CONFIG_EDITOR_EDIT1, VK_RETURN);
                EXPECT_FALSE(d.Closed());
                EXPECT_FALSE(d.Visible(IDC_CONFIG_EDITOR_EDIT1));
                EXPECT_EQ(Value(d, 4), u"9");
                {
                  UnitStateGuard s;
                  EXPECT_EQ(s->workingConfigImage.bytes[kTab1Ack], 9);
                }
                ClickRow(d, 4);
                d.Type(IDC_CONFIG_EDITOR_EDIT1, L"5");
                d.Key(IDC_CONFIG_EDITOR_EDIT1, VK_ESCAPE);  // discarded, the editor stays
                EXPECT_FALSE(d.Closed());
                EXPECT_EQ(Value(d, 4), u"9");
                fw::test::ClickCloseBox(d.Hwnd());  // changed: 724, Cancel stays
                EXPECT_FALSE(d.Closed());
                fw::test::ClickCloseBox(d.Hwnd());  // No closes
              })
      .ExpectMessage(319)
      .ExpectMessage(319)
      .ExpectMessage(IDS_SAVE_CHANGES, IDCANCEL)
      .ExpectMessage(IDS_SAVE_CHANGES, IDNO);
  CConfigurationEditor editor(1);
  EXPECT_EQ(editor.DoModal(), IDCANCEL);
  UnitStateGuard s;
  EXPECT_EQ(s->workingConfigImage.bytes[kTab1Ack], 9) << "offline edits stay for the next page";
}

TEST_F(ConfigDialogs, UntouchedEditorsStoreNothingAndLists) {
  Offline();
  {
    UnitStateGuard s;
    PutText(s->workingConfigImage, kApnPassword, u"segredo");
    s->workingConfigImage.bytes[kProtocolByte] = 1;
  }
  DialogDriver driver;
  driver.Expect(IDD_CONFIG_EDITOR, [](DialogProbe& d) {
    // Four stars for a password of seven letters: the mask does not follow the length of the text.
    EXPECT_EQ(Value(d, 3), u"****");
    ClickRow(d, 3);
    // The box opens empty although a password is stored. The commit therefore has to tell an
    // untouched box from an emptied one, or a mere look at the row would erase the password.
    EXPECT_EQ(d.Text(IDC_CONFIG_EDITOR_EDIT1), L"");
    EXPECT_EQ(SendMessageW(d.Item(IDC_CONFIG_EDITOR_EDIT1), EM_GETPASSWORDCHAR, 0, 0), L'*');
    ClickOutside(d);  // opened and left: the password stays
    EXPECT_EQ(Value(d, 3), u"****");
    {
      UnitStateGuard s;
      EXPECT_EQ(kn::Get16(s->workingConfigImage.bytes + kApnPassword), u's');
    }
    // The list starts on the entry shown; left without a pick it stores nothing.
    EXPECT_EQ(Value(d, 0), U16(fw::LoadResString(136)));
    ClickRow(d, 0);
    ASSERT_TRUE(d.Visible(IDC_CONFIG_EDITOR_COMBO1));
    EXPECT_EQ(d.Items(IDC_CONFIG_EDITOR_COMBO1).size(), 2u);
    // In this row the list position equals the stored byte: 1 shows string 136, and picking
    // position 0 further down stores 0 and shows 137.
    EXPECT_EQ(d.Selected(IDC_CONFIG_EDITOR_COMBO1), 1);
    ClickRow(d, 1);  // another row commits the list and opens that row
    {
      UnitStateGuard s;
      EXPECT_EQ(s->workingConfigImage.bytes[kProtocolByte], 1);
    }
    EXPECT_TRUE(d.Visible(IDC_CONFIG_EDITOR_EDIT1));
    ClickRow(d, 0);
    d.Select(IDC_CONFIG_EDITOR_COMBO1, 0);
    ClickOutside(d);
    EXPECT_EQ(Value(d, 0), U16(fw::LoadResString(137)));
    // Typing then deleting clears the masked row.
    ClickRow(d, 3);
    // The letter marks the box as edited, so the empty text that follows is stored as a real
    // change. The same empty box left untouched kept the password above.
    d.Type(IDC_CONFIG_EDITOR_EDIT1, L"a");
    d.SetTextDirectly(IDC_CONFIG_EDITOR_EDIT1, L"");
    ClickOutside(d);
    EXPECT_EQ(Value(d, 3), u"");
    UnitStateGuard s;
    EXPECT_EQ(s->workingConfigImage.bytes[kProtocolByte], 0);
    EXPECT_EQ(kn::Get16(s->workingConfigImage.bytes + kApnPassword), 0);
    d.Command(IDCANCEL);
  });
  driver.ExpectMessage(IDS_SAVE_CHANGES, IDNO);
  CConfigurationEditor editor(0);
  EXPECT_EQ(editor.DoModal(), IDCANCEL);
}

TEST_F(ConfigDialogs, InfoGroupAndEngineConditionRows) {
  Online(0);  // no feature 2 nor 8: boxes 1149 and 1212 disabled
  {
    UnitStateGuard s;
    // Bits 0 and 7 are set, but box 7 is disabled on this model, so the dialog opens at 01.
    // Ticking box 2 adds 04, and OK stores 05: the bit of the disabled box is dropped.
    s->unitConfigImage.bytes[kInfoGroup] = 0x81;
    s->workingConfigImage = s->unitConfigImage;
  }
  DialogDriver driver;
  driver
      .Expect(IDD_CONFIG_EDITOR,
              [&](DialogProbe& d) {
                EXPECT_EQ(Value(d, 6), u"81");
                // The click opens a modal dialog, and the next script entry plays inside this
                // call. The line after it therefore already sees the value that the dialog stored.
                ClickRow(d, 6);
                EXPECT_EQ(Value(d, 6), u"05");
                EXPECT_TRUE(Editor(d).Session().changed());
                d.Click(IDC_CONFIG_EDITOR_BTN_OK);
              })
      .Expect(IDD_INFO_GROUP, [](DialogProbe& d) {
        EXPECT_FALSE(d.Enabled(kInfoGroupBoxIds[1]));
        EXPECT_FALSE(d.Enabled(kInfoGroupBoxIds[7]));
        EXPECT_EQ(d.Checked(kInfoGroupBoxIds[7]), BST_UNCHECKED) << "a disabled box is never checked";
        EXPECT_EQ(d.Text(IDC_INFO_GROUP_TEXT1), L"01");
        d.Click(kInfoGroupBoxIds[2]);
        EXPECT_EQ(d.Text(IDC_INFO_GROUP_TEXT1), L"05");
        d.Click(IDOK);
      });
  CConfigurationEditor editor(1);
  EXPECT_EQ(editor.DoModal(), IDOK);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].command, 5);
  EXPECT_EQ(g_sent[0].oldImage.bytes[kInfoGroup], 0x81);
  EXPECT_EQ(g_sent[0].newImage.bytes[kInfoGroup], 0x05);

  // Model 12 (modem 2.05): 1212 pulls 1149 along only where 1149 can be checked.
  Online(12);
  {
    UnitStateGuard s;
    // Only box 1 starts ticked. Unticking it leaves nothing, so OK is refused, and the close box
    // keeps 02. The second visit ticks box 0 on top of that, which gives the 03 checked at the
    // end.
    s->unitConfigImage.bytes[kEngineByte] = 0x02;
    s->unitConfigImage.bytes[kInfoGroup] = 0;
    s->workingConfigImage = s->unitConfigImage;
  }
  g_sent.clear();
  driver
      .Expect(IDD_CONFIG_EDITOR,
              [&](DialogProbe& d) {
                ClickRow(d, 6);
                EXPECT_EQ(Value(d, 6), u"80");
                SelectTab(d, 11);
                // The row shows the same dots before and after the edit, so the new value can only
                // be checked in the image that is sent.
                EXPECT_EQ(Value(d, 1), u"...");
                ClickRow(d, 1);
                // Two clicks for two script entries: the first visit ends with the close box, the
                // second with OK.
                ClickRow(d, 1);
                EXPECT_EQ(Value(d, 1), u"...");
                d.Click(IDC_CONFIG_EDITOR_BTN_OK);
              })
      .Expect(IDD_INFO_GROUP,
              [](DialogProbe& d) {
                EXPECT_FALSE(d.Enabled(kInfoGroupBoxIds[1]));
                // Bit 7 alone reads 80. Had box 1 been pulled along, the text would be 82.
                d.Click(kInfoGroupBoxIds[7]);
                EXPECT_EQ(d.Checked(kInfoGroupBoxIds[1]), BST_UNCHECKED);
                EXPECT_EQ(d.Text(IDC_INFO_GROUP_TEXT1), L"80");
                d.Click(IDOK);
              })
      .Expect(IDD_ENGINE_CONDITION,
              [](DialogProbe& d) {
                EXPECT_EQ(d.Checked(kEngineBoxIds[1]), BST_CHECKED);
                d.Click(kEngineBoxIds[1]);
                d.Click(IDOK);  // nothing checked: stays open
                EXPECT_FALSE(d.Closed());
                fw::test::ClickCloseBox(d.Hwnd());
              })
      .Expect(IDD_ENGINE_CONDITION, [](DialogProbe& d) {
        d.Click(kEngineBoxIds[0]);
        d.Click(IDOK);
      });
  CConfigurationEditor engine(1);
  EXPECT_EQ(engine.DoModal(), IDOK);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].newImage.bytes[kInfoGroup], 0x80);
  EXPECT_EQ(g_sent[0].newImage.bytes[kEngineByte], 0x03);
}

TEST_F(ConfigDialogs, OnlineOkSendsThePageAndTheMaskAndARefusalKeepsThePage) {
  Online(12);
  DialogDriver driver;
  driver
      .Expect(IDD_CONFIG_EDITOR,
              [](DialogProbe& d) {
                ClickRow(d, 4);
                d.Type(IDC_CONFIG_EDITOR_EDIT1, L"7");
                // Set inside the handler because the send happens during the click below, while
                // DoModal is still running.
                g_result = qlp::LERR_WRITE_PENDING;
                d.Click(IDC_CONFIG_EDITOR_BTN_OK);  // refused: 355, the page stays
                EXPECT_FALSE(d.Closed());
                EXPECT_EQ(Value(d, 4), u"7");
                g_result = 0;
                {
                  // Both live copies change between the refused send and the retry. A page that
                  // read them again would send 5 as the old value and 01 in the mask, where the
                  // checks expect 0 for both.
                  UnitStateGuard s;  // an earlier write's confirmation changes the unit's copy
                  s->unitConfigImage.bytes[kTab1Ack] = 5;
                  s->workingConfigImage.bytes[kEventMaskOffset] = 0x01;
                }
                d.Click(IDC_CONFIG_EDITOR_BTN_OK);
              })
      .ExpectMessage(IDS_CONFIG_FAILED);
  {
    UnitStateGuard s;
    s->workingConfigImage = s->unitConfigImage;
  }
  CConfigurationEditor editor(1);
  EXPECT_EQ(editor.DoModal(), IDOK);
  // One record for the refused try and one for the retry. No command 31 follows, because the
  // page's own mask never changed, whatever the working copy holds.
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[1].command, 5);
  EXPECT_EQ(g_sent[1].oldImage.bytes[kTab1Ack], 0) << "old = the page's opening copy";
  EXPECT_EQ(g_sent[1].newImage.bytes[kTab1Ack], 7);
  EXPECT_EQ(g_sent[1].newImage.bytes[kEventMaskOffset], 0) << "the page's own image, not the live working copy";
}

TEST_F(ConfigDialogs, OpenAndSaveOfflineAndOnline) {
  Offline();
  qlp::ConfigImage other{};
  // Stands for model 2, since the byte is the model plus one. It loads offline, but is refused
  // further down, where model 5 expects a 6.
  other.bytes[1] = 3;
  other.bytes[kTab1Ack] = 8;
  ASSERT_TRUE(WriteConfigImage(U16(File(L"other.cfg")), other));
  // Offline, Save writes straight to this path without a file question, so the script for this
  // editor holds only the Open request.
  ConfigFilePath() = U16(File(L"page.cfg"));
  DialogDriver driver;
  driver
      .Expect(IDD_CONFIG_EDITOR,
              [](DialogProbe& d) {
                d.Click(IDC_CONFIG_EDITOR_BTN_ABRIR_CONFIG);  // offline: any model loads
                EXPECT_EQ(Value(d, 4), u"8");
                EXPECT_FALSE(Editor(d).Session().changed());
                ClickRow(d, 4);
                d.Type(IDC_CONFIG_EDITOR_EDIT1, L"6");
                d.Click(IDC_CONFIG_EDITOR_BTN_SALVAR_CONFIG);  // commits, writes, clears changed
                EXPECT_FALSE(Editor(d).Session().changed());
                ClickRow(d, 4);
                d.Key(IDC_CONFIG_EDITOR_EDIT1, VK_ESCAPE);
                ConfigFilePath().clear();
                d.Click(IDC_CONFIG_EDITOR_BTN_SALVAR_CONFIG);  // no file: 221, still changed
                EXPECT_TRUE(Editor(d).Session().changed());
                // Each close answered with Yes uses two script entries, the question and then the
                // error of the failed save. The dialog stays open because the changes were not
                // saved.
                fw::test::ClickCloseBox(d.Hwnd());  // Yes saves and stays open
                EXPECT_FALSE(d.Closed());
                ConfigFilePath() = U16(std::wstring(300, L'a'));
                fw::test::ClickCloseBox(d.Hwnd());  // too long a path: refused, not cut
                EXPECT_FALSE(d.Closed());
                d.Command(IDCANCEL);
              })
      .ExpectFile(fw::FileKind::Open, File(L"other.cfg"))
      .ExpectMessage(IDS_UNEXPECTED_ERROR)
      .ExpectMessage(IDS_SAVE_CHANGES, IDYES)
      .ExpectMessage(IDS_UNEXPECTED_ERROR)
      .ExpectMessage(IDS_SAVE_CHANGES, IDYES)
      .ExpectMessage(IDS_UNEXPECTED_ERROR)
      .ExpectMessage(IDS_SAVE_CHANGES, IDNO);
  CConfigurationEditor editor(1);
  EXPECT_EQ(editor.DoModal(), IDCANCEL);
  EXPECT_EQ(driver.Files()[0].filter, kConfigFileFilter);
  EXPECT_EQ(ConfigFilePath().size(), 300u) << "Open leaves ConfigFilePath";
  qlp::ConfigImage saved{};
  // Still 6, because the later saves had no usable path and so could not touch this file.
  ASSERT_TRUE(ReadConfigImage(U16(File(L"page.cfg")), false, &saved));
  EXPECT_EQ(saved.bytes[kTab1Ack], 6);

  // Online: a file of another model is refused; Save proposes the module id and the time.
  Online(5);
  {
    UnitStateGuard s;
    s->workingConfigImage = s->unitConfigImage;
  }
  driver
      .Expect(IDD_CONFIG_EDITOR,
              [](DialogProbe& d) {
                d.Click(IDC_CONFIG_EDITOR_BTN_ABRIR_CONFIG);
                EXPECT_EQ(Value(d, 4), u"0");
                EXPECT_FALSE(Editor(d).Session().changed());
                d.Click(IDC_CONFIG_EDITOR_BTN_SALVAR_CONFIG);
                d.Command(IDCANCEL);
              })
      .ExpectFile(fw::FileKind::Open, File(L"other.cfg"))
      .ExpectMessage(IDS_BAD_CONFIG_FILE)
      .ExpectFile(fw::FileKind::Save, File(L"online.cfg"));
  CConfigurationEditor online(1);
  EXPECT_EQ(online.DoModal(), IDCANCEL);
  // The driver keeps the file requests of both editors, so the save is the last entry and the
  // first editor's Open stays at index 0.
  const fw::FileRequest& save = driver.Files().back();
  EXPECT_EQ(save.defaultExtension, L"cfg");
  // The time part changes from run to run, so only the length and the module id prefix are
  // compared.
  EXPECT_EQ(save.initialName.size(), std::wstring(L"7_20260101_000000").size());
  EXPECT_EQ(save.initialName.substr(0, 2), L"7_");
  EXPECT_TRUE(g_sent.empty());
  qlp::ConfigImage back{};
  ASSERT_TRUE(ReadConfigImage(U16(File(L"online.cfg")), false, &back));
  EXPECT_EQ(back.bytes[1], 6);
}

TEST_F(ConfigDialogs, OfflinePagesAskForTheFileUntilOneLoads) {
  Offline();
  {
    HANDLE f = CreateFileW(File(L"short.cfg").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    WriteFile(f, "\1\2", 2, &n, nullptr);  // under the four identity bytes
    CloseHandle(f);
  }
  qlp::ConfigImage good{};
  good.bytes[kTab1Ack] = 10;
  ASSERT_TRUE(WriteConfigImage(U16(File(L"good.cfg")), good));
  // In and out: 1 makes an offline page ask for a file first. A cancelled question or a bad file
  // leaves it at 1, and the first file that loads turns it to 0 for the pages that follow.
  uint8_t ask = 1;
  DialogDriver driver;
  // An empty path plays a cancelled file question.
  driver.ExpectFile(fw::FileKind::Open, L"");
  EXPECT_EQ(OpenConfigurationPage(1, nullptr, ask), IDCANCEL);
  driver.ExpectFile(fw::FileKind::Open, File(L"short.cfg")).ExpectMessage(IDS_BAD_CONFIG_FILE);
  EXPECT_EQ(OpenConfigurationPage(1, nullptr, ask), IDCANCEL);
  EXPECT_EQ(ask, 1);
  driver.ExpectFile(fw::FileKind::Open, File(L"good.cfg")).Expect(IDD_CONFIG_EDITOR, [](DialogProbe& d) {
    EXPECT_EQ(CurrentTab(d), 1);
    EXPECT_EQ(Value(d, 4), u"10");
    d.Command(IDCANCEL);
  });
  EXPECT_EQ(OpenConfigurationPage(1, nullptr, ask), IDCANCEL);
  EXPECT_EQ(ask, 0);
  // The file loaded by this question becomes the one that offline saves write to, whereas the Open
  // button inside the editor leaves the path alone.
  EXPECT_EQ(ConfigFilePath(), U16(File(L"good.cfg")));
  driver.Expect(IDD_CONFIG_EDITOR, [](DialogProbe& d) { d.Command(IDCANCEL); });
  EXPECT_EQ(OpenConfigurationPage(4, nullptr, ask), IDCANCEL);  // no second question
  // Three questions in all: the cancelled one, short.cfg and good.cfg. The page on tab 4 added
  // none.
  EXPECT_EQ(driver.Files().size(), 3u);
}

TEST_F(ConfigDialogs, EventSelectionRowsToggleAndOk) {
  Online(9);
  {
    UnitStateGuard s;
    // The second column tells whether events are enabled, so a disabled event reads Não. Row 52
    // covers events 31 to 36 and reads Não with only 31 disabled; event 9 does the same for row 2.
    SetEventDisabled(s->unitConfigImage, 31, true);
    SetEventDisabled(s->unitConfigImage, 9, true);
  }
  DialogDriver driver;
  driver.Expect(IDD_SELECT_EVENTS, [](DialogProbe& d) {
    ASSERT_EQ(d.Rows(IDC_SELECT_EVENTS_LIST1), int(kEventRowCount));
    EXPECT_EQ(d.ColumnTitle(IDC_SELECT_EVENTS_LIST1, 0), L"Eventos");
    EXPECT_EQ(d.ColumnTitle(IDC_SELECT_EVENTS_LIST1, 1), L"Habilitado");
    EXPECT_EQ(d.Cell(IDC_SELECT_EVENTS_LIST1, 0, 0), L" Eventos(2)  -  " + fw::LoadResString(616));
    EXPECT_EQ(d.Cell(IDC_SELECT_EVENTS_LIST1, 52, 0).substr(0, 18), L" Eventos(31-36)  -");
    EXPECT_EQ(d.Cell(IDC_SELECT_EVENTS_LIST1, 2, 1), L"Não");
    EXPECT_EQ(d.Cell(IDC_SELECT_EVENTS_LIST1, 52, 1), L"Não");
    d.Select(IDC_SELECT_EVENTS_LIST1, 52);
    // The item index in the notification stays 0, yet row 52 toggles: the dialog acts on the
    // selected row, not on the one in the message. Each row must therefore be selected before this
    // is sent.
    NMITEMACTIVATE dbl{};
    dbl.hdr = {d.Item(IDC_SELECT_EVENTS_LIST1), UINT_PTR(IDC_SELECT_EVENTS_LIST1), UINT(NM_DBLCLK)};
    SendMessageW(d.Hwnd(), WM_NOTIFY, dbl.hdr.idFrom, LPARAM(&dbl));
    EXPECT_EQ(d.Cell(IDC_SELECT_EVENTS_LIST1, 52, 1), L"Sim");
    d.Select(IDC_SELECT_EVENTS_LIST1, 0);
    SendMessageW(d.Hwnd(), WM_NOTIFY, dbl.hdr.idFrom, LPARAM(&dbl));
    EXPECT_EQ(d.Cell(IDC_SELECT_EVENTS_LIST1, 0, 1), L"Não");
    d.Click(IDOK);
  });
  uint8_t ask = 1;
  // No file is asked for although ask is 1, because the unit is online.
  EXPECT_EQ(SelectEventsPage(nullptr, ask), IDOK);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].command, 31);
  qlp::ConfigImage expect{};
  // Row 0 was switched off and row 52 back on, while row 2 was left alone, so exactly events 2 and
  // 9 remain disabled.
  SetEventDisabled(expect, 2, true);
  SetEventDisabled(expect, 9, true);
  EXPECT_EQ(g_sent[0].bytes,
            std::vector<uint8_t>(expect.bytes + kEventMaskOffset, expect.bytes + kEventMaskOffset + kEventMaskBytes));
  UnitStateGuard s;
  EXPECT_EQ(s->eventMaskAsked, 1);
  EXPECT_TRUE(IsEventDisabled(s->unitConfigImage, 31)) << "the unit's copy waits for the confirmation";
}

TEST_F(ConfigDialogs, RefusedEventMaskAndOfflineEventFile) {
  Online(9);
  g_result = qlp::LERR_NOT_OPEN;
  DialogDriver driver;
  driver
      .Expect(IDD_SELECT_EVENTS,
              [](DialogProbe& d) {
                d.Click(IDOK);
                EXPECT_FALSE(d.Closed());
                d.Click(IDCANCEL);
              })
      .ExpectMessage(IDS_CONFIG_FAILED);
  uint8_t ask = 1;
  EXPECT_EQ(SelectEventsPage(nullptr, ask), IDCANCEL);
  {
    UnitStateGuard s;
    EXPECT_EQ(s->eventMaskPending, 0);
  }
  Offline();
  driver.ExpectFile(fw::FileKind::Open, L"");  // its file question cancelled: nothing else
  EXPECT_EQ(SelectEventsPage(nullptr, ask), IDCANCEL);
  // The one message is from the refused mask; cancelling the file question adds no other.
  EXPECT_EQ(driver.Messages().size(), 1u);
  ConfigFilePath() = U16(File(L"events.cfg"));
  // Together with the path this stands for a file that was already loaded, so the page opens
  // without asking. OK succeeds although g_result still refuses sends, because offline the mask
  // goes into the file.
  ask = 0;
  driver.Expect(IDD_SELECT_EVENTS, [](DialogProbe& d) { d.Click(IDOK); });
  EXPECT_EQ(SelectEventsPage(nullptr, ask), IDOK);
  qlp::ConfigImage back{};
  ASSERT_TRUE(ReadConfigImage(ConfigFilePath(), false, &back));
  EXPECT_FALSE(IsEventDisabled(back, 2));
}

TEST_F(ConfigDialogs, DefaultsResetSendsNoImagesAndShows355WhenRefused) {
  DialogDriver driver;
  // No message is queued for this call: an accepted reset shows nothing by itself.
  RunDefaultsReset(nullptr);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].command, 5);
  EXPECT_TRUE(g_sent[0].nullImages);
  g_result = qlp::LERR_NO_CLIENT;
  driver.ExpectMessage(IDS_CONFIG_FAILED);
  RunDefaultsReset(nullptr);
  // The type also holds the button bits, so the mask picks out the icon before comparing.
  EXPECT_EQ(driver.Messages().back().type & MB_ICONMASK, UINT(MB_ICONERROR));
}

}  // namespace
}  // namespace konsol
