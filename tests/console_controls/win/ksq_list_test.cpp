// The owner-drawn list, its header and the coloured static on a real dialog under Wine.
#include "console/controls/win/ksq_list.h"

#include <gtest/gtest.h>

#include "console/controls/win/static_ex.h"
#include "framework/dialog.h"
#include "framework/test_driver/test_driver.h"
#include "support/dialog_test.h"

namespace {

// Binds the two controls of dialog template 700 to their wrapper objects. This has to wait for
// OnInitDialog, because the child windows do not exist before the dialog is created.
class ListDlg : public CDialog {
 public:
  ListDlg() : CDialog(700) {}
  CKSQ_ListCtrl list;
  CStaticEx status;

 protected:
  BOOL OnInitDialog() override {
    list.SubclassDlgItem(1000, this);
    status.SubclassDlgItem(1001, this);
    return TRUE;
  }
};

// Each test gets a visible dialog whose list has 30 rows; the second column holds ten times the
// row number, so row 3 reads "30". The tests close the dialog with EndDialog, and TearDown
// destroys the window.
class KsqList : public kn_test::DialogTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    dlg.list.InsertColumnText(0, L"Name", 0, 80);
    dlg.list.InsertColumnText(1, L"Value", 1, 60);
    for (int r = 0; r < 30; ++r) {
      dlg.list.InsertRowText(r, L"row " + std::to_wstring(r));
      dlg.list.SetItemText(r, 1, std::to_wstring(r * 10));
    }
  }
  void TearDown() override { dlg.DestroyWindow(); }
  int RowHeight(int row) {
    RECT r{};
    // LVM_GETITEMRECT reads the wanted kind of rectangle from the left field before overwriting
    // the structure with the result.
    r.left = LVIR_BOUNDS;
    dlg.list.SendMessage(LVM_GETITEMRECT, WPARAM(row), LPARAM(&r));
    return r.bottom - r.top;
  }
  // Draws one row into a bitmap of the list's size; returns the pixel at (x, y) of a cell.
  COLORREF DrawAndSample(int row, bool selected, int column, bool bottomRight = false) {
    RECT client;
    dlg.list.GetClientRect(&client);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    // The negative height makes the bitmap top-down, and 32 bits per pixel keep colours exact, so
    // a sampled pixel can be compared directly with an RGB value.
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = client.right;
    bi.bmiHeader.biHeight = -client.bottom;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bmp);
    // DrawItem is called directly with a hand-filled structure instead of waiting for a paint
    // message. This lets a test choose the selected state without touching the list's real
    // selection; rcItem stays zero.
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_LISTVIEW;
    dis.itemID = UINT(row);
    dis.itemState = selected ? ODS_SELECTED : 0;
    dis.hwndItem = dlg.list.m_hWnd;
    dis.hDC = dc;
    dlg.list.DrawItem(&dis);
    RECT cell{};
    dlg.list.GetSubItemRect(row, column, LVIR_BOUNDS, &cell);
    // For column 0, LVIR_BOUNDS returns the bounds of the whole row, so the right edge is cut back
    // to the 80 pixels given to that column in SetUp.
    if (column == 0) cell.right = cell.left + 80;
    // Right and bottom are exclusive, so the last pixel inside the cell is one less. The other
    // sample point, two pixels in at mid height, misses a one-pixel frame.
    int x = bottomRight ? cell.right - 1 : cell.left + 2;
    int y = bottomRight ? cell.bottom - 1 : (cell.top + cell.bottom) / 2;
    COLORREF c = GetPixel(dc, x, y);
    // The bitmap has to be selected out of the DC first, since GDI does not delete a bitmap that
    // is still selected.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return c;
  }
  ListDlg dlg;
};

// The native control and the style store in the header hold separate row and column counts. Each
// change made through the list is checked on both sides, because drawing looks up styles by the
// control's row index.
TEST_F(KsqList, OwnerDrawnReportWithColumnsRowsAndStyles) {
  fw::test::DialogProbe d(dlg);
  EXPECT_EQ(dlg.list.GetStyle() & (LVS_TYPEMASK | LVS_OWNERDRAWFIXED), DWORD(LVS_REPORT | LVS_OWNERDRAWFIXED));
  EXPECT_EQ(d.Columns(1000), 2);
  EXPECT_EQ(d.ColumnTitle(1000, 1), L"Value");
  EXPECT_EQ(d.Rows(1000), 30);
  EXPECT_EQ(d.Cell(1000, 3, 1), L"30");
  // Column 1 was inserted with alignment argument 1, which is stored as the converted drawing flag
  // 2.
  EXPECT_EQ(dlg.list.Header().Styles().Column(1)->align, 2);
  EXPECT_EQ(dlg.list.Header().Styles().Column(0)->cells->count, 30);
  dlg.list.DeleteRow(0);
  EXPECT_EQ(d.Rows(1000), 29);
  EXPECT_EQ(dlg.list.Header().Styles().Column(1)->cells->count, 29);
  dlg.list.DeleteAllRows();
  EXPECT_EQ(d.Rows(1000), 0);
  EXPECT_EQ(dlg.list.Header().Styles().Column(1)->cells->count, 0);
  dlg.list.DeleteFirstColumn();
  EXPECT_EQ(d.Columns(1000), 1);
  // The remaining column moves down to index 0 and keeps its title.
  EXPECT_EQ(d.ColumnTitle(1000, 0), L"Value");
  dlg.EndDialog(IDOK);
}

// A font of 12 gives rows of 16 and one of 15 gives 19, as RowHeightForFont computes. The real
// item rectangle is measured too, since a stored m_rowHeight alone would not prove that the
// control had measured its rows again.
TEST_F(KsqList, ListFontSetsTheMeasuredRowHeightAndTheHeaderKeepsItsHeight) {
  dlg.list.SetListFont(12);
  EXPECT_EQ(dlg.list.m_rowHeight, 16);
  EXPECT_EQ(RowHeight(0), 16);
  dlg.list.SetListFont(15, L"Tahoma");
  EXPECT_EQ(RowHeight(0), 19);
  EXPECT_EQ(dlg.list.m_faceName, L"Tahoma");
  RECT h;
  GetWindowRect(dlg.list.GetHeaderCtrl(), &h);
  EXPECT_EQ(h.bottom - h.top, 18);
  dlg.EndDialog(IDOK);
}

// Page Down and Page Up are swallowed, while Down and End still move the selection: 0 to 1, then
// to the last row, 29, where Page Up leaves it.
TEST_F(KsqList, PageKeysDoNotMoveTheSelection) {
  fw::test::DialogProbe d(dlg);
  d.Select(1000, 0);
  d.Key(1000, VK_NEXT);
  EXPECT_EQ(d.Selected(1000), 0);
  d.Key(1000, VK_DOWN);
  EXPECT_EQ(d.Selected(1000), 1);
  d.Key(1000, VK_END);
  d.Key(1000, VK_PRIOR);
  EXPECT_EQ(d.Selected(1000), 29);
  dlg.EndDialog(IDOK);
}

TEST_F(KsqList, DrawingFollowsCellColumnAndSelectionColours) {
  dlg.list.m_selectedBackground = RGB(0, 0, 128);
  // The arguments are column then row, the reverse of DrawAndSample, so this colours row 2 of
  // column 1.
  dlg.list.SetCellBackground(1, 2, RGB(0, 255, 0));
  dlg.list.SetRowBackground(3, RGB(255, 0, 0));
  EXPECT_EQ(DrawAndSample(2, false, 0), RGB(255, 255, 255));
  EXPECT_EQ(DrawAndSample(2, false, 1), RGB(0, 255, 0));
  EXPECT_EQ(DrawAndSample(3, false, 0), RGB(255, 0, 0));
  EXPECT_EQ(DrawAndSample(3, false, 1), RGB(255, 0, 0));
  // Selected without full-row select: only column 0 in the selection colour.
  EXPECT_EQ(DrawAndSample(2, true, 0), RGB(0, 0, 128));
  EXPECT_EQ(DrawAndSample(2, true, 1), RGB(0, 255, 0));
  // Drawing reads the extended style at the time of the call, so the same selected cell changes
  // colour without any other update.
  dlg.list.SetExtendedStyle(dlg.list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  EXPECT_EQ(DrawAndSample(2, true, 1), RGB(0, 0, 128));
  // Grid: bottom and right edges in the grid colour, the inside in the cell's colour.
  dlg.list.m_grid = true;
  dlg.list.m_gridColour = RGB(10, 20, 30);
  EXPECT_EQ(DrawAndSample(2, false, 1, true), RGB(10, 20, 30));
  EXPECT_EQ(DrawAndSample(2, false, 1), RGB(0, 255, 0));
  // Without cell styles the column's colours are used.
  dlg.list.m_grid = false;
  // Cells carry their own copy of the colours, so the column's colour shows only once they are
  // gone. The rows are deleted from the style store alone; the control keeps its 30 rows, and row
  // 2 can still be drawn without a cell style.
  dlg.list.Header().Styles().Column(1)->background = int32_t(RGB(1, 2, 3));
  dlg.list.Header().Styles().DeleteAllRows();
  EXPECT_EQ(DrawAndSample(2, false, 1), RGB(1, 2, 3));
  EXPECT_EQ(DrawAndSample(2, false, 0), RGB(255, 255, 255));
  dlg.EndDialog(IDOK);
}

// The colour query goes to the dialog, as Windows sends it, with the static's handle in LPARAM.
// The static has to answer through its parent by setting the DC's colours and returning its own
// brush.
TEST_F(KsqList, StaticAnswersItsColoursAndTakesAFixedFont) {
  HDC dc = CreateCompatibleDC(nullptr);
  dlg.status.m_textColour = RGB(255, 0, 0);
  dlg.status.SetBackground(RGB(0, 255, 0));
  LRESULT brush = dlg.SendMessage(WM_CTLCOLORSTATIC, WPARAM(dc), LPARAM(dlg.status.m_hWnd));
  EXPECT_EQ(HBRUSH(brush), dlg.status.Brush());
  EXPECT_EQ(GetTextColor(dc), RGB(255, 0, 0));
  EXPECT_EQ(GetBkColor(dc), RGB(0, 255, 0));
  LOGBRUSH lb{};
  GetObjectW(dlg.status.Brush(), sizeof(lb), &lb);
  EXPECT_EQ(lb.lbColor, RGB(0, 255, 0));
  DeleteDC(dc);
  dlg.status.SetFixedFont(90);
  HFONT first = dlg.status.OwnFont();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(dlg.status.GetFont(), first);
  LOGFONTW lf{};
  GetObjectW(first, sizeof(lf), &lf);
  EXPECT_STREQ(lf.lfFaceName, L"Consolas");
  // A negative lfHeight asks GDI for a character height rather than a cell height.
  EXPECT_LT(lf.lfHeight, 0);
  // Setting the font again must give the control a new font, and the window has to use that one
  // and not the earlier handle.
  dlg.status.SetFixedFont(120);
  EXPECT_NE(dlg.status.OwnFont(), first);
  EXPECT_EQ(dlg.status.GetFont(), dlg.status.OwnFont());
  dlg.EndDialog(IDOK);
}

}  // namespace
