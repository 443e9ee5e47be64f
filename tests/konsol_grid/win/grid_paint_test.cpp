// The grid's pixels in a bitmap, and the area it invalidates in its owner.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

#include "legacy/console/win/binding_win.h"
#include "legacy/console/win/param_grid_win.h"

namespace konsol {
namespace {

// A bitmap to paint into and read back, filled with a colour that none of the grid's expected
// colours equals, so an untouched pixel can be recognised.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  Canvas(int w, int h) {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel a COLORREF comes back exactly, so the tests can compare for equality.
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bmp);
    const RECT all{0, 0, w, h};
    HBRUSH grey = CreateSolidBrush(RGB(1, 2, 3));
    FillRect(dc, &all, grey);
    DeleteObject(grey);
  }
  ~Canvas() {
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

TEST(GridPaintTest, FramesRowsSelectionAndHelpArea) {
  auto g = std::make_unique<ParamGrid>();
  InitParamGrid(*g);
  AddParamRow(*g, u"Name");
  AddParamRow(*g, u"Other");
  AddParamRow(*g, u"Off");
  g->enabled[2] = 0;
  g->selectedRow = 1;
  g->help = u"Help text";
  Canvas c(500, 700);
  PaintParamGrid(c.dc, *g);
  // Rows start at y 66 and are 21 high, so row 1 starts at 87 and row 2 at 108. The colours
  // written in hex below are COLORREFs with blue above green above red: 0xC56A31 is red 49, green
  // 106, blue 197.
  const int row1 = 66 + 21;
  struct Probe {
    const char* what;
    int x, y;
    COLORREF colour;
  };
  const Probe probes[] = {
      {"outer frame top-left", 50, 66, 0x99A8AC},
      {"outer frame right", 449, 300, 0x99A8AC},
      {"outer frame bottom", 200, 665, 0x99A8AC},
      {"help band", 200, 569, 0x99A8AC},
      {"row area", 440, 300, 0xFFFFFF},
      {"help area", 440, 620, 0xFFFFFF},
      {"line under row 0", 440, row1, 0xE2EFF1},
      {"split line of row 0", 280, 70, 0xE2EFF1},
      {"selected name cell", 270, row1 + 10, 0xC56A31},
      {"unselected name cell", 270, 66 + 10, 0xFFFFFF},
      {"outside", 30, 30, RGB(1, 2, 3)},
  };
  for (const Probe& p : probes) EXPECT_EQ(c.At(p.x, p.y), p.colour) << p.what;
  // The names draw in their colours: some pixel of each text box has it.
  auto has = [&](int l, int t, int r, int b, COLORREF want) {
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x)
        if (c.At(x, y) == want) return true;
    return false;
  };
  EXPECT_TRUE(has(55, row1 + 2, 120, row1 + 20, 0xFFFFFF));
  EXPECT_TRUE(has(55, 66 + 2, 120, 66 + 20, 0x000000));
  EXPECT_TRUE(has(55, 66 + 42 + 2, 120, 66 + 42 + 20, 0x99A8AC));
  EXPECT_TRUE(has(55, 574, 200, 595, 0x000000));
  // Without the help shown, its area stays blank.
  g->showHelp = 0;
  Canvas bare(500, 700);
  PaintParamGrid(bare.dc, *g);
  for (int y = 574; y < 595; ++y)
    for (int x = 55; x < 200; ++x) ASSERT_EQ(bare.At(x, y), 0xFFFFFFu) << x << "," << y;
}

LRESULT CALLBACK Plain(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

TEST(GridPaintTest, InvalidatesItsAreaWithoutErasing) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &Plain;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KonsolGridOwner";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, L"KonsolGridOwner", L"", WS_POPUP | WS_VISIBLE, 0, 0, 800, 800, nullptr, nullptr,
                               wc.hInstance, nullptr);
  ASSERT_NE(owner, nullptr);
  // Showing the new window left it due for painting; this clears that, so the update rectangle
  // read later comes from InvalidateParamGrid alone.
  ValidateRect(owner, nullptr);
  InstallRoutingServices();
  auto g = std::make_unique<ParamGrid>();
  InitParamGrid(*g);
  g->owner = owner;
  g->left = 10;
  g->top = 20;
  g->width = 100;
  g->height = 50;
  InvalidateParamGrid(*g);
  RECT r{};
  // FALSE keeps this query from erasing, which leaves the erase state for BeginPaint to report.
  ASSERT_TRUE(GetUpdateRect(owner, &r, FALSE));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 110);
  EXPECT_EQ(r.bottom, 70);
  PAINTSTRUCT ps;
  BeginPaint(owner, &ps);
  // The class has no background brush, so a requested erase would remain undone and show here as
  // fErase.
  EXPECT_FALSE(ps.fErase);
  EndPaint(owner, &ps);
  DestroyWindow(owner);
}

}  // namespace
}  // namespace konsol
