// The editable list on the accessory configuration template: both editors by cell clicks
// and keys, their end records, Delete, widening, and no editor left behind.
#include "legacy/console/win/edit_list.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/dialog.h"
#include "framework/test_driver/click_at.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/wnd.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "support/paths.h"

namespace konsol {
namespace {

// Put in row 0's first column, so a test that edits another cell of that row can check that the
// name comes back uncut.
const std::wstring kLongName = L"Entrada de acessorio numero trinta e 9";  // 38 characters

// Hosts the list under test with three known rows and logs each report the list sends. The tests
// drive the cells, then compare the log with the cells' texts.
class ListDialog : public CDialog {
 public:
  ListDialog() : CDialog(IDD_ACC_CONFIG_SPEC) {}
  CEditList list;
  std::vector<std::pair<WPARAM, LPARAM>> reports;
  // Runs parallel to reports, one entry per message. The pszText in an entry is only the sender's
  // pointer, so the text itself is copied into reportedTexts while the message is being handled; a
  // null pointer is logged there as "(null)".
  std::vector<LVITEMW> reportedItems;
  std::vector<std::wstring> reportedTexts;

 protected:
  BOOL OnInitDialog() override {
    BindSubclassed(list, IDC_ACC_CONFIG_SPEC_LIST1);
    list.InsertColumn(0, L"Nome", LVCFMT_LEFT, 60);
    list.InsertColumn(1, L"Valor", LVCFMT_LEFT, 70);
    list.InsertColumn(2, L"Limite", LVCFMT_RIGHT, 60);
    list.InsertColumn(3, L"Fixo", LVCFMT_LEFT, 50);
    // Row 1's "Desligado" is entry 1 of the option texts set below, while row 2's "Outro" is not
    // among them: one opens a drop-down with a selection, the other one without.
    const wchar_t* values[] = {L"Ligado", L"Desligado", L"Outro"};
    for (int i = 0; i < 3; ++i) {
      list.InsertItem(i, i == 0 ? kLongName : L"Linha " + std::to_wstring(i));
      list.SetItemText(i, 1, values[i]);
      list.SetItemText(i, 2, std::to_wstring(10 * (i + 1)));
      list.SetItemText(i, 3, L"x");
    }
    list.SetOptionTexts({L"Ligado", L"Desligado", L"Piscando"});
    // Column 1 gets the drop-down, columns 0 and 2 the text editor. Column 3 answers 7, and the
    // tests expect neither editor to open there.
    list.SetCellKind([](int, int column) { return column == 1 ? kCellChoice : column == 3 ? 7 : kCellText; });
    list.SetNotifyWindow(m_hWnd);
    return TRUE;
  }
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override {
    if (msg != kEditListMessage) return false;
    reports.push_back({wp, lp});
    LVITEMW item{};
    std::memcpy(&item, reinterpret_cast<const void*>(lp), kReportedItemSize);
    reportedItems.push_back(item);
    reportedTexts.push_back(item.pszText ? item.pszText : L"(null)");
    *result = 0;
    return true;
  }
};

// The resource library is loaded once for the suite, while each test builds its own dialog, so
// edited cells and logged reports do not carry over from one test to the next.
struct EditListTest : ::testing::Test {
  static HMODULE resources;
  static void SetUpTestSuite() {
    resources = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
    AfxSetResourceHandle(resources);
  }
  fw::Modeless<ListDialog> dlg;
  void SetUp() override {
    ASSERT_NE(resources, nullptr);
    ASSERT_TRUE(dlg->Create());
    ::ShowWindow(dlg->m_hWnd, SW_SHOW);
    fw::PumpPending();
  }
  HWND List() { return dlg->list.m_hWnd; }
  HWND Editor(int id) { return ::GetDlgItem(List(), id); }
  POINT CellCentre(int row, int column) {
    RECT r{};
    dlg->list.GetSubItemRect(row, column, LVIR_BOUNDS, &r);
    // For column 0, LVIR_BOUNDS gives the whole row. With widths 60, 70, 60 and 50 that is 240
    // pixels, whose middle at 120 falls in column 1 (60 to 130); cutting the right edge to column
    // 0's width puts the click at 30.
    if (column == 0) r.right = r.left + int(dlg->list.SendMessage(LVM_GETCOLUMNWIDTH, 0));
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void Click(int row, int column) {
    SetForegroundWindow(dlg->m_hWnd);
    fw::test::ClickListAt(List(), CellCentre(row, column));
    fw::PumpPending();
  }
  // Through the message loop, as a key press arrives.
  void Key(HWND to, UINT vk) {
    PostMessageW(to, WM_KEYDOWN, vk, 1);
    PostMessageW(to, WM_KEYUP, vk, 0xC0000001);
    fw::PumpPending();
  }
  void Type(HWND to, const std::wstring& text) {
    // Sent straight to the window procedure, so the characters have been handled when Type
    // returns, with no pumping.
    for (wchar_t c : text) SendMessageW(to, WM_CHAR, c, 1);
  }
};
HMODULE EditListTest::resources = nullptr;

TEST_F(EditListTest, ListStylesAndTemplate) {
  EXPECT_TRUE(fw::test::ExpectTemplateControls(resources, IDD_ACC_CONFIG_SPEC, {IDC_ACC_CONFIG_SPEC_LIST1}));
  const DWORD style = dlg->list.GetStyle();
  // The view is a number within the mask, not a flag: LVS_LIST is 3 and contains the bit of
  // LVS_REPORT, which is 1, so only a comparison after masking tells them apart.
  EXPECT_EQ(style & LVS_TYPEMASK, DWORD(LVS_REPORT));
  EXPECT_TRUE(style & LVS_SINGLESEL);
  EXPECT_TRUE(style & LVS_SHOWSELALWAYS);
  EXPECT_TRUE(dlg->list.GetExtendedStyle() & LVS_EX_CHECKBOXES);
}

TEST_F(EditListTest, TextEditorEndsWithEnterAndReportsAKeptCopy) {
  Click(1, 2);
  HWND edit = Editor(kEditItemId);
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_RIGHT);
  EXPECT_EQ(CWnd(edit).GetWindowText(), L"20");
  EXPECT_EQ(::GetFocus(), edit);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  Type(edit, L"75");
  Key(edit, VK_RETURN);
  EXPECT_TRUE(::IsWindow(dlg->m_hWnd)) << "Enter closed the dialog";
  EXPECT_EQ(Editor(kEditItemId), nullptr);
  EXPECT_EQ(dlg->list.GetItemText(1, 2), L"75");
  ASSERT_EQ(dlg->reports.size(), 1u);
  EXPECT_EQ(dlg->reports[0].first, kEditListDone);
  EXPECT_EQ(dlg->reports[0].second, LPARAM(dlg->list.ReportedItem()));
  EXPECT_EQ(dlg->reportedItems[0].iItem, 1);
  EXPECT_EQ(dlg->reportedItems[0].iSubItem, 2);
  EXPECT_EQ(dlg->reportedItems[0].mask, UINT(LVIF_TEXT));
  EXPECT_EQ(dlg->reportedTexts[0], L"75");
}

TEST_F(EditListTest, EditingAnotherColumnKeepsTheWholeName) {
  Click(0, 2);
  HWND edit = Editor(kEditItemId);
  ASSERT_NE(edit, nullptr);
  Type(edit, L"5");
  Key(edit, VK_RETURN);
  EXPECT_EQ(dlg->list.GetItemText(0, 0), kLongName);
}

TEST_F(EditListTest, EscapeReportsNoTextAndKeepsTheCell) {
  Click(2, 0);
  HWND edit = Editor(kEditItemId);
  ASSERT_NE(edit, nullptr);
  // ES_LEFT is 0 and cannot be tested as a bit, so left alignment shows by the absence of the
  // other two.
  EXPECT_FALSE(GetWindowLongW(edit, GWL_STYLE) & (ES_RIGHT | ES_CENTER));
  Type(edit, L"zzz");
  Key(edit, VK_ESCAPE);
  EXPECT_TRUE(::IsWindow(dlg->m_hWnd)) << "Escape closed the dialog";
  EXPECT_EQ(Editor(kEditItemId), nullptr);
  EXPECT_EQ(dlg->list.GetItemText(2, 0), L"Linha 2");
  ASSERT_EQ(dlg->reports.size(), 1u);
  EXPECT_EQ(dlg->reportedItems[0].pszText, nullptr);
}

TEST_F(EditListTest, TypingWidensTheEditorUpToTheListsEdge) {
  Click(1, 0);
  HWND edit = Editor(kEditItemId);
  ASSERT_NE(edit, nullptr);
  RECT before, after, client;
  GetWindowRect(edit, &before);
  Type(edit, L"mais texto");
  GetWindowRect(edit, &after);
  EXPECT_GT(after.right, before.right);
  Type(edit, std::wstring(200, L'W'));
  GetWindowRect(edit, &after);
  GetClientRect(List(), &client);
  // The editor was measured in screen coordinates and the client area in the list's own, so its
  // two corners are converted before the right edges are compared.
  MapWindowPoints(List(), HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
  EXPECT_EQ(after.right, client.right);
  Key(edit, VK_ESCAPE);
}

TEST_F(EditListTest, DropDownOpensOnTheCellsEntryAndReportsTheChoice) {
  Click(1, 1);
  HWND combo = Editor(kComboItemId);
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  SendMessageW(combo, CB_SETCURSEL, 2, 0);
  // The item data of the chosen entry travels in the record's lParam, which is why the mask has
  // LVIF_PARAM here and not for the text editor.
  SendMessageW(combo, CB_SETITEMDATA, 2, 77);
  Key(combo, VK_RETURN);
  EXPECT_TRUE(::IsWindow(dlg->m_hWnd));
  EXPECT_EQ(Editor(kComboItemId), nullptr);
  EXPECT_EQ(dlg->list.GetItemText(1, 1), L"Piscando");
  ASSERT_EQ(dlg->reports.size(), 1u);
  EXPECT_EQ(dlg->reportedItems[0].mask, UINT(LVIF_TEXT | LVIF_PARAM));
  EXPECT_EQ(dlg->reportedItems[0].lParam, 77);
  EXPECT_EQ(dlg->reportedTexts[0], L"Piscando");
}

TEST_F(EditListTest, DropDownWithoutSelectionEndsSilently) {
  Click(2, 1);  // "Outro" is no option
  HWND combo = Editor(kComboItemId);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  ::SetFocus(List());
  // Losing the focus ends the drop-down. With no entry selected there is nothing to write, so no
  // report is sent and the cell keeps its text.
  fw::PumpPending();
  EXPECT_EQ(Editor(kComboItemId), nullptr);
  EXPECT_TRUE(dlg->reports.empty());
  EXPECT_EQ(dlg->list.GetItemText(2, 1), L"Outro");
}

TEST_F(EditListTest, CellsWithoutEditorOnlyFocusTheList) {
  ::SetFocus(dlg->m_hWnd);
  Click(0, 3);
  EXPECT_EQ(Editor(kEditItemId), nullptr);
  EXPECT_EQ(Editor(kComboItemId), nullptr);
  EXPECT_EQ(::GetFocus(), List());
}

TEST_F(EditListTest, DeleteInTheEditorEditsTheTextNotTheRows) {
  Click(1, 0);
  HWND edit = Editor(kEditItemId);
  ASSERT_NE(edit, nullptr);
  // With the caret before the first character, Delete takes the L of "Linha 1". The row count is
  // checked while the editor is open and again after Enter, since the list itself uses the same
  // key to remove rows.
  SendMessageW(edit, EM_SETSEL, 0, 0);
  Key(edit, VK_DELETE);
  EXPECT_EQ(CWnd(edit).GetWindowText(), L"inha 1");
  EXPECT_EQ(dlg->list.GetItemCount(), 3);
  Key(edit, VK_RETURN);
  EXPECT_EQ(dlg->list.GetItemText(1, 0), L"inha 1");
  EXPECT_EQ(dlg->list.GetItemCount(), 3);
}

TEST_F(EditListTest, DeleteRemovesTheMarkedRow) {
  dlg->list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  dlg->list.SendMessage(LVM_SETSELECTIONMARK, 0, 1);
  ::SetFocus(List());
  Key(List(), VK_DELETE);
  ASSERT_EQ(dlg->list.GetItemCount(), 2);
  EXPECT_EQ(dlg->list.GetItemText(1, 0), L"Linha 2");
  EXPECT_TRUE(::IsWindow(dlg->m_hWnd));
}

}  // namespace
}  // namespace konsol
