/*
 * Runs the wizard pages that greet the user, show the license, collect the install folder and
 * Start menu name, sum up those choices and report the result. Config() is the state they share:
 * edit handlers write changes straight into it and ActivatePage reads them back, so the summary
 * shows the choices as they stand. OnInitDialog does the one-time work such as fonts, drive and
 * folder lists and default values, and ActivatePage refreshes what may have changed since. Fonts
 * and solid brushes belong to the page and live until its destructor.
 */
#include "installer/setup/win/pages.h"

// after windows.h
#include <shellapi.h>

#include "framework/prompter.h"
#include "installer/setup/setup_ids.h"
#include "installer/setup/win/setup_config.h"

namespace kn::setup {

namespace {
constexpr COLORREF kPageColour = RGB(227, 251, 222);

// WM_SETFONT passes no ownership: the controls go on using the handle, so the font has to outlive
// them. FALSE leaves out the immediate redraw.
void SetFonts(HWND dialog, std::initializer_list<int> ids, HFONT font) {
  for (int id : ids) SendDlgItemMessageW(dialog, id, WM_SETFONT, WPARAM(font), FALSE);
}
}  // namespace

// A positive height is matched against the cell height, not the character height. The caller owns
// the font and has to delete it.
HFONT PageFont(int height, bool bold) {
  return CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                     L"MS Sans Serif");
}

// Welcome (mode 0) and Finish (mode 6).
CDlgWelcome::CDlgWelcome(int mode)
    : CWizardPage(IDD_WELCOME, mode), m_mode(mode), m_brush(CreateSolidBrush(kPageColour)) {}
CDlgWelcome::~CDlgWelcome() {
  DeleteObject(m_brush);
  // Both fonts are made in OnInitDialog, so they are still null if the dialog was never created;
  // the brush comes from the constructor and needs no such test.
  if (m_title) DeleteObject(m_title);
  if (m_lines) DeleteObject(m_lines);
}

BOOL CDlgWelcome::OnInitDialog() {
  // Mode 0 gets a bold title of height 30; in the other mode the title has the same height and
  // weight as the lines, 18 and normal.
  m_title = PageFont(m_mode == 0 ? 30 : 18, m_mode == 0);
  m_lines = PageFont(18, false);
  SetFonts(m_hWnd, {IDC_WELCOME_TITLE}, m_title);
  SetFonts(m_hWnd, {IDC_LINE1, IDC_LINE2, IDC_LINE3}, m_lines);
  return TRUE;
}

void CDlgWelcome::ActivatePage(CDlgManager& manager) {
  const SetupConfig& c = Config();
  if (m_mode == 0) {
    SetDlgItemText(IDC_WELCOME_TITLE, Text(IDS_WELCOME_TITLE, {c.title}));
    SetDlgItemText(IDC_LINE1, Text(IDS_WELCOME_LINE1, {c.title, c.version}));
    SetDlgItemText(IDC_LINE2, Text(IDS_WELCOME_LINE2));
    SetDlgItemText(IDC_LINE3, Text(IDS_WELCOME_LINE3));
    return;
  }
  // A run with a failed step does not claim success.
  bool failed = manager.Frame().Outcome() != InstallOutcome::Done;
  SetDlgItemText(IDC_WELCOME_TITLE, Text(failed ? IDS_FAILED_TITLE : IDS_FINISH_TITLE, {c.title}));
  SetDlgItemText(IDC_LINE1, Text(failed ? IDS_FAILED_LINE1 : IDS_FINISH_LINE1));
  SetDlgItemText(IDC_LINE2, L"");
  SetDlgItemText(IDC_LINE3, L"");
}

bool CDlgWelcome::OnMessage(UINT msg, WPARAM wp, LPARAM, LRESULT* result) {
  // The texts are drawn without a background of their own so that the page colour shows behind
  // them. The system does not free the brush it gets here, so one brush serves every paint.
  if (msg == WM_CTLCOLORDLG || msg == WM_CTLCOLORSTATIC) {
    SetBkMode(HDC(wp), TRANSPARENT);
    *result = LRESULT(m_brush);
    return true;
  }
  return false;
}

CDlgLicense::CDlgLicense() : CWizardPage(IDD_LICENSE, 1), m_white(CreateSolidBrush(RGB(255, 255, 255))) {}
CDlgLicense::~CDlgLicense() {
  DeleteObject(m_white);
  if (m_font) DeleteObject(m_font);
}

BOOL CDlgLicense::OnInitDialog() {
  const SetupConfig& c = Config();
  m_text.Attach(GetDlgItem(IDC_LICENSE_TEXT));
  m_font = PageFont(18, false);
  SetFonts(m_hWnd, {IDC_LICENSE_TOP, IDC_LICENSE_BOTTOM}, m_font);
  SetDlgItemText(IDC_LICENSE_TOP, Text(IDS_LICENSE_TOP));
  SetDlgItemText(IDC_LICENSE_BOTTOM, Text(IDS_LICENSE_BOTTOM, {c.title}));
  ShowLicenseText();
  return TRUE;
}

// Appends the file to the edit in blocks of up to 8192 bytes; 20000 bytes arrive as 8192, 8192 and
// 3616, and then a read of 0 bytes ends the loop. One decoder takes all the blocks in file order.
// m_text must be attached before the call.
void CDlgLicense::ShowLicenseText() {
  // The edit's default limit would cut a long license short.
  m_text.SendMessage(EM_SETLIMITTEXT, 0x7FFFFFFE);
  HANDLE f = CreateFileW(Config().licenseFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  // A license that can't be opened leaves the text box without the license but does not stop the
  // page.
  if (f == INVALID_HANDLE_VALUE) return;
  LicenseDecoder decoder;
  std::vector<uint8_t> block(8192);
  DWORD got = 0;
  while (ReadFile(f, block.data(), DWORD(block.size()), &got, nullptr) && got > 0) {
    std::u16string text = decoder.Feed(block.data(), got);
    if (text.empty()) continue;
    // An empty selection at the end turns ReplaceSel into an append; with any other selection the
    // new block would overwrite text or land in the middle.
    int end = GetWindowTextLengthW(m_text);
    m_text.SetSel(end, end);
    m_text.SendMessage(EM_SCROLLCARET);
    m_text.ReplaceSel(W(text));
  }
  CloseHandle(f);
}

bool CDlgLicense::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  // A read-only or disabled edit asks for its colours with WM_CTLCOLORSTATIC, so both messages are
  // accepted and the control handle tells the license box from the labels. The labels get a system
  // brush, which must not be deleted.
  if (msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLOREDIT) {
    if (HWND(lp) == m_text.m_hWnd) {
      SetBkColor(HDC(wp), RGB(255, 255, 255));
      *result = LRESULT(m_white);
      return true;
    }
    SetBkMode(HDC(wp), TRANSPARENT);
    *result = LRESULT(GetSysColorBrush(COLOR_BTNFACE));
    return true;
  }
  return false;
}

CDlgLocation::CDlgLocation() : CWizardPage(IDD_LOCATION, 2) {}
CDlgLocation::~CDlgLocation() {
  if (m_font) DeleteObject(m_font);
}

BOOL CDlgLocation::OnInitDialog() {
  SetupConfig& c = Config();
  m_font = PageFont(18, false);
  SetFonts(m_hWnd, {IDC_LOCATION_TEXT, IDC_SPACE}, m_font);
  SetDlgItemText(IDC_LOCATION_TEXT, Text(IDS_LOCATION_TEXT, {c.title}));
  SetDlgItemText(IDC_SPACE, Text(IDS_SPACE));
  SetDlgItemText(IDC_DEST_GROUP, Text(IDS_DEST_GROUP));
  SetDlgItemText(IDC_BROWSE, Text(IDS_BROWSE));
  wchar_t home[MAX_PATH] = {};
  DWORD n = GetEnvironmentVariableW(L"HOMEDRIVE", home, MAX_PATH);
  // HOMEDRIVE holds a drive without a backslash, so "C:" gives "C:\". When the variable is unset
  // or too long for the buffer, the root is a lone backslash.
  m_homeRoot = (n && n < MAX_PATH ? std::wstring(home) : std::wstring()) + L"\\";
  FillDrives();
  // Replaces the bare Program Files path from StartSetup: "C:\Program Files\" and "Airwave
  // Steward" give "C:\Program Files\Airwave Steward". It relies on programFilesFolder ending with
  // a backslash.
  c.installFolder = c.programFilesFolder + c.title;
  return TRUE;
}

void CDlgLocation::FillDrives() {
  SHFILEINFOW info{};
  // With SHGFI_SYSICONINDEX the call returns the system's small image list, which is shared and
  // must not be destroyed. The icon indexes fetched for the drives below refer to this same list.
  auto images = HIMAGELIST(SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  HWND tree = GetDlgItem(IDC_FOLDER_TREE), combo = GetDlgItem(IDC_DRIVES);
  if (images) {
    ::SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(images));
    ::SendMessageW(combo, CBEM_SETIMAGELIST, 0, LPARAM(images));
  }
  wchar_t drives[512] = {};
  DWORD n = GetLogicalDriveStringsW(511, drives);
  if (n == 0 || n > 511) return;
  int index = 0, selected = -1;
  // The buffer holds strings ended by a null each, with an empty one after the last. "C:\" takes
  // four characters, so the step is its length of 3 plus 1.
  for (const wchar_t* d = drives; *d; d += wcslen(d) + 1, ++index) {
    SHFILEINFOW di{};
    SHGetFileInfoW(d, 0, &di, sizeof di, SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    std::wstring text = L" " + std::wstring(di.szDisplayName[0] ? di.szDisplayName : d);
    COMBOBOXEXITEMW item{};
    item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
    item.iItem = index;
    item.pszText = text.data();
    item.iImage = item.iSelectedImage = di.iIcon;
    ::SendMessageW(combo, CBEM_INSERTITEMW, 0, LPARAM(&item));
    // Preselects the first drive whose root lists at least one entry. A drive without a medium
    // fails the search and is passed over, and once one is found no further drive is probed.
    if (selected < 0) {
      WIN32_FIND_DATAW fd;
      HANDLE h = FindFirstFileW((std::wstring(d) + L"*.*").c_str(), &fd);
      if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
        selected = index;
      }
    }
  }
  if (selected >= 0) ::SendMessageW(combo, CB_SETCURSEL, WPARAM(selected), 0);
}

void CDlgLocation::ActivatePage(CDlgManager&) { SetDlgItemText(IDC_FOLDER, Config().installFolder); }

bool CDlgLocation::OnCommand(UINT id, UINT code, HWND control) {
  // The stored path is trimmed while the edit keeps what was typed, so the two can differ by
  // surrounding blanks.
  if (id == IDC_FOLDER && code == EN_CHANGE) {
    Config().installFolder = W(Trim(U(GetDlgItemText(IDC_FOLDER))));
    return true;
  }
  if (id == IDC_BROWSE && code == BN_CLICKED) {
    OnBrowse();
    return true;
  }
  return CWizardPage::OnCommand(id, code, control);
}

void CDlgLocation::OnBrowse() {
  SetupConfig& c = Config();
  fw::FolderRequest r;
  r.owner = m_hWnd;
  r.title = Text(IDS_SELECT_FOLDER);
  r.initialFolder = c.installFolder;
  r.editBox = true;
  std::wstring folder;
  // Cancelling, or an empty answer, leaves the edit and the configuration as they were.
  if (!fw::PromptFolder(r, &folder) || folder.empty()) return;
  // The title becomes a subfolder of the chosen folder: both "D:\Tools" and "D:\Tools\" lead to
  // "D:\Tools\Airwave Steward".
  if (folder.back() != L'\\') folder += L'\\';
  folder += c.title;
  SetDlgItemText(IDC_FOLDER, folder);
  c.installFolder = folder;
}

bool CDlgLocation::OnNotify(UINT id, NMHDR*, LRESULT* result) {
  if (id == IDC_FOLDER_TREE) {
    *result = 0;
    return true;
  }
  return false;
}

CDlgWinStart::CDlgWinStart() : CWizardPage(IDD_WINSTART, 3) {}
CDlgWinStart::~CDlgWinStart() {
  if (m_font) DeleteObject(m_font);
}

BOOL CDlgWinStart::OnInitDialog() {
  m_font = PageFont(18, false);
  SetFonts(m_hWnd, {IDC_WINSTART_TEXT}, m_font);
  SetDlgItemText(IDC_WINSTART_TEXT, Text(IDS_WINSTART_TEXT));
  SetupConfig& c = Config();
  // Only an empty name is replaced, so one that is already set survives.
  if (c.startMenuName.empty()) c.startMenuName = c.title;
  m_list.Attach(GetDlgItem(IDC_STARTMENU_LIST));
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((ProgramsFolder() + L"\\*.*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = fd.cFileName;
      // Plain files are left out, as are the "." and ".." entries that a search returns along with
      // real folders.
      if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..") m_list.AddString(name);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  return TRUE;
}

void CDlgWinStart::ActivatePage(CDlgManager&) { SetDlgItemText(IDC_STARTMENU, Config().startMenuName); }

bool CDlgWinStart::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_STARTMENU && code == EN_CHANGE) {
    Config().startMenuName = GetDlgItemText(IDC_STARTMENU);
    return true;
  }
  if (id == IDC_STARTMENU_LIST && code == LBN_SELCHANGE) {
    int sel = m_list.GetCurSel();
    // GetCurSel gives a negative value when nothing is selected, and there is no text to fetch
    // then.
    if (sel >= 0) {
      std::wstring name = m_list.GetText(sel);
      Config().startMenuName = name;
      SetDlgItemText(IDC_STARTMENU, name);
    }
    return true;
  }
  return CWizardPage::OnCommand(id, code, control);
}

CDlgBrief::CDlgBrief() : CWizardPage(IDD_BRIEF, 4) {}
CDlgBrief::~CDlgBrief() {
  if (m_font) DeleteObject(m_font);
}

BOOL CDlgBrief::OnInitDialog() {
  m_font = PageFont(18, false);
  SetFonts(m_hWnd, {IDC_BRIEF_TEXT}, m_font);
  SetDlgItemText(IDC_BRIEF_TEXT, Text(IDS_BRIEF_TEXT));
  m_summary.Attach(GetDlgItem(IDC_SUMMARY));
  WriteInstallSummary();
  return TRUE;
}

void CDlgBrief::ActivatePage(CDlgManager&) { WriteInstallSummary(); }

void CDlgBrief::WriteInstallSummary() {
  const SetupConfig& c = Config();
  // The box is emptied first because ReplaceSel inserts; without this a second visit would add
  // another summary to the old one.
  m_summary.SetWindowText(L"");
  m_summary.ReplaceSel(W(InstallSummary(U(Text(IDS_SUMMARY_FOLDER)), U(c.installFolder), U(Text(IDS_SUMMARY_STARTMENU)),
                                        U(c.startMenuName))));
}

}  // namespace kn::setup
