// The legacy console's resource libraries as the console loads them: every template, menu,
// icon and text it uses, in res_lus and in the res_ang stand-in.
#include <windows.h>
// after windows.h
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "legacy/res_lus/res_lus_ids.h"
#include "support/paths.h"

namespace {

// The order is part of the contract: the template test uses a kind as an index into kClass and,
// for the first four, into kButtonType, and it treats kinds up to kRadio as buttons. A new kind
// needs an entry at the same place in kClass, and a new button kind has to stand before kStatic.
enum Kind { kDefButton, kButton, kCheck, kRadio, kStatic, kEdit, kListBox, kCombo, kListView, kTab, kProgress, kTree };

// A null label means the control's text is not compared; its class is checked either way.
struct Control {
  int id;
  Kind kind;
  const wchar_t* label;
};

// A null caption stands for an empty window text. The menu field is compared with zero alone, so
// it says whether the dialog has a menu, not which one.
struct Template {
  int id;
  const wchar_t* caption;
  int cx, cy;
  int menu;
  std::vector<Control> controls;
};

const std::vector<Template> kTemplates = {
#include "expected_templates.inc"
};

// Rows are matched by position, so within one menu they must stand in the order of the items,
// popup after popup. A command of 0 marks a separator, whose caption is not looked at.
struct MenuRow {
  int menu;
  const wchar_t* popup;
  int command;
  const wchar_t* caption;
};

const MenuRow kMenus[] = {
#include "expected_menus.inc"
};

std::wstring FromUtf8(const std::string& s) {
  // MultiByteToWideChar treats a zero length as an error, so the empty text is answered before the
  // call.
  if (s.empty()) return std::wstring();
  // The first call measures and the second one fills. Because the byte count is passed explicitly,
  // n holds no terminator. Malformed UTF-8 gives n = 0 and so an empty result.
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// The id/text table the string tables are built from.
std::map<int, std::wstring> TextTable() {
  // Binary mode keeps the bytes as stored: a carriage return before the line feed would become
  // part of the text.
  std::ifstream in(kn_test::SourceFile("legacy/res_lus/res_lus_strings.tsv"), std::ios::binary);
  std::map<int, std::wstring> table;
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    // Lines without a tab are passed over. In the others the first tab ends the id, so later tabs
    // belong to the text, and a repeated id keeps its last row. An id that is not a number makes
    // std::stoi throw.
    if (tab == std::string::npos) continue;
    table[std::stoi(line.substr(0, tab))] = FromUtf8(line.substr(tab + 1));
  }
  return table;
}

// Raw text of a string resource (LoadStringW with a zero length hands out the resource itself).
bool ReadString(HMODULE module, int id, std::wstring* text) {
  const wchar_t* p = nullptr;
  int n = LoadStringW(module, static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&p), 0);
  // An empty string and a missing id both come back with length 0, so the two look the same to
  // callers.
  if (n <= 0 || p == nullptr) return false;
  // String resources are counted, not null-terminated; the copy has to be bounded by n.
  text->assign(p, static_cast<size_t>(n));
  return true;
}

std::wstring ClassOf(HWND w) {
  wchar_t name[64] = {};
  GetClassNameW(w, name, 64);
  return name;
}

// Texts longer than 255 characters come back cut, so an expected caption has to stay within that
// length.
std::wstring TextOf(HWND w) {
  wchar_t text[256] = {};
  GetWindowTextW(w, text, 256);
  return text;
}

INT_PTR CALLBACK PlainProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

class ResourceLibrary : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // The list view, tab, progress and tree classes come from the common controls library. A
    // dialog that contains one of them can't be created until its class is registered.
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    module_ = LoadLibraryW(kn_test::StageFile(GetParam()).c_str());
    ASSERT_NE(module_, nullptr) << GetParam();
  }
  void TearDown() override {
    // TearDown also runs after the assertion in SetUp has failed, and then there is no module to
    // free.
    if (module_) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
};

TEST_P(ResourceLibrary, TemplatesCreateWithTheirCaptionSizeStyleAndControls) {
  for (const Template& t : kTemplates) {
    SCOPED_TRACE(t.id);
    HRSRC res = FindResourceW(module_, MAKEINTRESOURCEW(t.id), MAKEINTRESOURCEW(5));
    ASSERT_NE(res, nullptr);
    const uint8_t* raw = static_cast<const uint8_t*>(LockResource(LoadResource(module_, res)));
    // The fixed fields read below end with cy at offset 24, two bytes long, which makes 26 bytes.
    ASSERT_GE(SizeofResource(module_, res), 26u);
    uint16_t ver, sig, cx, cy;
    uint32_t style;
    // The fields are read from the raw template because its size is in dialog units, while the
    // created window reports pixels that depend on the font. Copying by offset avoids relying on
    // structure packing.
    std::memcpy(&ver, raw, 2);
    std::memcpy(&sig, raw + 2, 2);
    std::memcpy(&style, raw + 12, 4);
    std::memcpy(&cx, raw + 22, 2);
    std::memcpy(&cy, raw + 24, 2);
    EXPECT_EQ(ver, 1);
    // Version 1 followed by 0xFFFF is what tells an extended template from a classic one, which
    // begins with its style. The offsets used here hold for the extended layout.
    EXPECT_EQ(sig, 0xFFFF) << "extended template";
    EXPECT_EQ(cx, t.cx);
    EXPECT_EQ(cy, t.cy);
    EXPECT_TRUE(style & DS_SETFONT);
    // WS_CAPTION consists of two bits, so the masked value is compared as a whole; a test for
    // nonzero would accept a window with just a border.
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU), static_cast<uint32_t>(WS_POPUP | WS_CAPTION | WS_SYSMENU));
    if (t.id == IDD_MAIN) {
      EXPECT_TRUE(style & WS_VISIBLE);
      EXPECT_TRUE(style & WS_MINIMIZEBOX);
    } else {
      EXPECT_TRUE(style & DS_MODALFRAME);
      EXPECT_FALSE(style & WS_VISIBLE);
    }

    HWND dlg = CreateDialogParamW(module_, MAKEINTRESOURCEW(t.id), nullptr, PlainProc, 0);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(TextOf(dlg), t.caption ? t.caption : L"");
    EXPECT_EQ(GetMenu(dlg) != nullptr, t.menu != 0);
    for (const Control& c : t.controls) {
      SCOPED_TRACE(c.id);
      HWND w = GetDlgItem(dlg, c.id);
      ASSERT_NE(w, nullptr);
      LONG s = GetWindowLongW(w, GWL_STYLE);
      std::wstring cls = ClassOf(w);
      // Indexed by Kind. The four button kinds share one window class and are told apart by their
      // type bits below.
      static const wchar_t* const kClass[] = {L"Button",
                                              L"Button",
                                              L"Button",
                                              L"Button",
                                              L"Static",
                                              L"Edit",
                                              L"ListBox",
                                              L"ComboBox",
                                              L"SysListView32",
                                              L"SysTabControl32",
                                              L"msctls_progress32",
                                              L"SysTreeView32"};
      // Window class names don't depend on case, hence the comparison without it.
      EXPECT_EQ(_wcsicmp(cls.c_str(), kClass[c.kind]), 0) << std::string(cls.begin(), cls.end());
      static const LONG kButtonType[] = {BS_DEFPUSHBUTTON, BS_PUSHBUTTON, BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON};
      // kButtonType has four entries, so this condition also keeps the index in range. A kCheck
      // control, for example, has the value 2 and must be BS_AUTOCHECKBOX.
      if (c.kind <= kRadio) {
        EXPECT_EQ(s & BS_TYPEMASK, kButtonType[c.kind]);
      }
      if (c.kind == kListView) {
        EXPECT_EQ(s & LVS_TYPEMASK, LVS_REPORT);
      }
      if (c.label) {
        EXPECT_EQ(TextOf(w), c.label);
      }
    }
    DestroyWindow(dlg);
  }
}

TEST_P(ResourceLibrary, ControlsOtherDialogsRelyOn) {
  struct Case {
    int dialog, control;
    LONG style, mask;
  };
  // The combo box styles are values, not separate bits: CBS_DROPDOWN is 2 and CBS_DROPDOWNLIST is
  // 3. Masking with 3 and comparing for equality keeps a plain list from passing as the editable
  // box 1018.
  const Case cases[] = {
      {IDD_INPUT_PASSWORD, 1012, ES_PASSWORD, ES_PASSWORD},  // characters hidden
      {IDD_CONNECT_MODE, 1018, CBS_DROPDOWN, 3},             // editable
      {IDD_CONNECT_MODE, 1014, CBS_DROPDOWNLIST, 3},
      {IDD_CONNECT_MODE, 1017, CBS_DROPDOWNLIST, 3},
  };
  for (const Case& c : cases) {
    HWND dlg = CreateDialogParamW(module_, MAKEINTRESOURCEW(c.dialog), nullptr, PlainProc, 0);
    ASSERT_NE(dlg, nullptr);
    // A missing control yields a style of 0, which differs from each expected value, so it fails
    // here as well.
    EXPECT_EQ(GetWindowLongW(GetDlgItem(dlg, c.control), GWL_STYLE) & c.mask, c.style) << c.control;
    DestroyWindow(dlg);
  }
}

TEST_P(ResourceLibrary, MenusItemByItem) {
  std::map<int, std::vector<const MenuRow*>> byMenu;
  for (const MenuRow& r : kMenus) byMenu[r.menu].push_back(&r);
  for (auto& [id, rows] : byMenu) {
    SCOPED_TRACE(id);
    HMENU menu = LoadMenuW(module_, MAKEINTRESOURCEW(id));
    ASSERT_NE(menu, nullptr);
    // Runs on across the popups of one menu, since its rows form a single sequence.
    size_t next = 0;
    int popups = GetMenuItemCount(menu);
    for (int p = 0; p < popups; ++p) {
      wchar_t popupText[128] = {};
      GetMenuStringW(menu, static_cast<UINT>(p), popupText, 128, MF_BYPOSITION);
      HMENU sub = GetSubMenu(menu, p);
      ASSERT_NE(sub, nullptr);
      int items = GetMenuItemCount(sub);
      for (int i = 0; i < items; ++i, ++next) {
        // Catches a menu with more items than rows before the row is read; the comparison after
        // the loops catches one with fewer.
        ASSERT_LT(next, rows.size());
        const MenuRow& r = *rows[next];
        EXPECT_STREQ(popupText, r.popup);
        MENUITEMINFOW mi = {};
        wchar_t text[128] = {};
        mi.cbSize = sizeof(mi);
        mi.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        mi.dwTypeData = text;
        // GetMenuItemInfoW overwrites cch with the text's length, so the structure is set up
        // afresh for each item.
        mi.cch = 128;
        ASSERT_TRUE(GetMenuItemInfoW(sub, static_cast<UINT>(i), TRUE, &mi));
        if (r.command == 0) {
          EXPECT_TRUE(mi.fType & MFT_SEPARATOR) << next;
        } else {
          EXPECT_EQ(static_cast<int>(mi.wID), r.command);
          EXPECT_STREQ(text, r.caption);
        }
      }
    }
    EXPECT_EQ(next, rows.size());
    DestroyMenu(menu);
  }
}

TEST_P(ResourceLibrary, IconGroupAndManifest) {
  HICON big = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(IDI_KONSOL), IMAGE_ICON, 32, 32, 0));
  HICON small = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(IDI_KONSOL), IMAGE_ICON, 16, 16, 0));
  EXPECT_NE(big, nullptr);
  EXPECT_NE(small, nullptr);
  if (big) DestroyIcon(big);
  if (small) DestroyIcon(small);
  EXPECT_NE(FindResourceW(module_, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(24)), nullptr);
}

TEST_P(ResourceLibrary, EveryTableTextReadsBackAndNoOther) {
  std::map<int, std::wstring> table = TextTable();
  // A table that could not be opened reads as empty, and this stops the test there.
  ASSERT_GT(table.size(), 900u);
  // Each id is checked in both directions: a row needs its text, and a text needs its row.
  for (int id = 1; id <= 1400; ++id) {
    std::wstring text;
    bool have = ReadString(module_, id, &text);
    auto it = table.find(id);
    if (it == table.end()) {
      EXPECT_FALSE(have) << "text without a table row: " << id;
    } else {
      ASSERT_TRUE(have) << id;
      EXPECT_EQ(text, it->second) << id;
    }
  }
}

TEST_P(ResourceLibrary, TheTableKeepsWhatTheTextsHold) {
  // A few texts whose exact characters matter: blanks, inner quotes, accents, specifiers.
  std::map<int, std::wstring> table = TextTable();
  const std::pair<int, const wchar_t*> cases[] = {
      {101, L"&Sobre o VEK Konsol..."},
      {220, L"Não foi possivel carregar o arquivo de biblioteca (dll) do sistema."},
      {383, L"Apenas o \"Numero Destino\""},
      {1070, L" Saída RPM (par)"},
      {763, L"Conexão %s: [COM%d]"},
      {291, L"-12"},
      {316, L"13"},
      {575, L"DESCONHECIDO"},
  };
  // A missing id is inserted as an empty text by the lookup and then fails the comparison.
  for (const auto& [id, text] : cases) EXPECT_EQ(table[id], text) << id;
  EXPECT_EQ(table.count(1242), 0u);
}

TEST(ResourceLanguage, ThePortugueseLibraryIsBrazilianPortuguese) {
  HMODULE lus = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
  ASSERT_NE(lus, nullptr);
  const WORD lang = MAKELANGID(LANG_PORTUGUESE, SUBLANG_PORTUGUESE_BRAZILIAN);
  EXPECT_EQ(lang, 0x0416);
  // FindResourceExW takes the type before the name, the reverse of FindResourceW above.
  for (const Template& t : kTemplates)
    EXPECT_NE(FindResourceExW(lus, MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(t.id), lang), nullptr) << t.id;
  EXPECT_NE(FindResourceExW(lus, MAKEINTRESOURCEW(4), MAKEINTRESOURCEW(IDR_MAIN_MENU), lang), nullptr);
  // String resources are stored in blocks of 16, numbered from 1. Id 101, for example, lies in
  // block 101 / 16 + 1 = 7.
  EXPECT_NE(FindResourceExW(lus, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(IDS_ABOUT_ENTRY / 16 + 1), lang), nullptr);
  EXPECT_NE(FindResourceExW(lus, MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(IDI_KONSOL), lang), nullptr);
  FreeLibrary(lus);
}

INSTANTIATE_TEST_SUITE_P(Libraries, ResourceLibrary, ::testing::Values("res_lus.dll", "res_ang.dll"));

}  // namespace
