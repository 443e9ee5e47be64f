/*
 * Drives a setup wizard made of one frame dialog, a banner and seven child pages that are all
 * created at the start. CDlgMain holds the current page number and takes the following one from
 * PageInfo; CDlgManager then lays out page and banner and captions the three frame buttons. A
 * button's visibility also decides whether its command counts, so the layout step sets what the
 * user may do. The install page moves on when its worker posts kMsgWorkerEnd, and cancelling stops
 * that worker before the dialog ends.
 */
#include "installer/setup/win/wizard.h"

#include "framework/app.h"
#include "framework/prompter.h"
#include "framework/strings.h"
#include "installer/install/win/os_version.h"
#include "installer/setup/setup_ids.h"
#include "installer/setup/win/install_page.h"
#include "installer/setup/win/pages.h"
#include "installer/setup/win/setup_config.h"

namespace kn::setup {

namespace {
constexpr COLORREF kBannerColour = RGB(227, 251, 222);
}

bool CWizardPage::OnMessage(UINT, WPARAM, LPARAM, LRESULT*) { return false; }

CDlgTopTitle::CDlgTopTitle() : CDialog(IDD_TOPTITLE), m_brush(CreateSolidBrush(kBannerColour)) {}
// CDlgManager destroys the banner's window before this runs, so no control still uses the fonts or
// the brush. The fonts stay null when OnInitDialog never ran.
CDlgTopTitle::~CDlgTopTitle() {
  DeleteObject(m_brush);
  if (m_bold) DeleteObject(m_bold);
  if (m_normal) DeleteObject(m_normal);
}

BOOL CDlgTopTitle::OnInitDialog() {
  m_bold = CreateFontW(18, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Sans Serif");
  m_normal = CreateFontW(18, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Sans Serif");
  SendDlgItemMessageW(m_hWnd, IDC_BANNER_TITLE, WM_SETFONT, WPARAM(m_bold), FALSE);
  SendDlgItemMessageW(m_hWnd, IDC_BANNER_TEXT, WM_SETFONT, WPARAM(m_normal), FALSE);
  return TRUE;
}

void CDlgTopTitle::SetTexts(const std::wstring& title, const std::wstring& description) {
  SetDlgItemText(IDC_BANNER_TITLE, title);
  SetDlgItemText(IDC_BANNER_TEXT, description);
  Invalidate();
}

bool CDlgTopTitle::OnMessage(UINT msg, WPARAM wp, LPARAM, LRESULT* result) {
  if (msg == WM_CTLCOLORDLG || msg == WM_CTLCOLORSTATIC) {
    // Without the transparent mode each label would draw a box in its own background colour over
    // the banner. The brush handed back stays owned by this object; Windows does not delete it.
    SetBkMode(HDC(wp), TRANSPARENT);
    *result = LRESULT(m_brush);
    return true;
  }
  return false;
}

CDlgManager::CDlgManager(CDlgMain& frame, const RECT& area) : m_frame(frame), m_area(area) {}
CDlgManager::~CDlgManager() {
  // The worker goes first, then every window, then the objects.
  if (m_pages[kPageInstall]) static_cast<CDlgInstall*>(m_pages[kPageInstall].get())->StopWorker();
  for (auto& p : m_pages)
    if (p) p->DestroyWindow();
  m_banner.DestroyWindow();
  for (auto& p : m_pages) p.reset();
}

// The object at kPageInstall has to be the CDlgInstall, since the destructor and CDlgMain cast
// that entry with an unchecked static_cast. All seven windows must exist before the first
// SwitchWizardPage, which calls ShowWindow on every entry.
void CDlgManager::CreateWizardPages() {
  m_banner.Create(&m_frame);
  m_pages[0] = std::make_unique<CDlgWelcome>(0);
  m_pages[1] = std::make_unique<CDlgLicense>();
  m_pages[2] = std::make_unique<CDlgLocation>();
  m_pages[3] = std::make_unique<CDlgWinStart>();
  m_pages[4] = std::make_unique<CDlgBrief>();
  m_pages[5] = std::make_unique<CDlgInstall>();
  m_pages[6] = std::make_unique<CDlgWelcome>(6);
  for (auto& p : m_pages) p->Create(&m_frame);
  SwitchWizardPage(0);
}

void CDlgManager::SetBannerTexts(UINT titleId, UINT descriptionId) {
  const SetupConfig& c = Config();
  m_banner.SetTexts(Text(titleId, {c.title}), Text(descriptionId, {c.title}));
  m_banner.ShowWindow(SW_SHOW);
}

void CDlgManager::SwitchWizardPage(int index) {
  const WizardPage& info = PageInfo(index);
  CWizardPage* page = Page(index);
  RECT r = m_area;
  if (info.bannerTitle) {
    SetBannerTexts(info.bannerTitle, info.bannerText);
    SetWindowPos(m_banner, HWND_TOP, r.left, r.top, r.right - r.left, kBannerHeight, SWP_NOACTIVATE);
    r.top += kBannerHeight;
  } else {
    m_banner.ShowWindow(SW_HIDE);
  }
  // The captions are set before ActivatePage so that a page can replace them through the manager;
  // the buttons are filled in afterwards from the final strings.
  m_back = info.back ? Text(info.back) : L"";
  m_next = info.nextCaption ? Text(info.nextCaption) : L"";
  m_cancel = info.cancel ? Text(info.cancel) : L"";
  page->ActivatePage(*this);
  SetWindowPos(*page, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
  page->ShowWindow(SW_SHOW);
  for (auto& p : m_pages)
    if (p.get() != page) p->ShowWindow(SW_HIDE);
  struct {
    int id;
    const std::wstring& caption;
  } buttons[] = {{IDC_BACK, m_back}, {IDOK, m_next}, {IDCANCEL, m_cancel}};
  for (const auto& b : buttons) {
    HWND w = m_frame.GetDlgItem(b.id);
    // An empty caption hides the button, and ButtonShown then makes OnOK, OnCancel and the Back
    // command ignore it.
    if (b.caption.empty()) {
      ::ShowWindow(w, SW_HIDE);
    } else {
      SetWindowTextW(w, b.caption.c_str());
      ::ShowWindow(w, SW_SHOW);
    }
  }
}

CDlgMain::CDlgMain() : CDialog(IDD_MAIN) {}
// LoadImageW was called without LR_SHARED, so the icons belong to this object and must be
// destroyed here.
CDlgMain::~CDlgMain() {
  if (m_icon) DestroyIcon(m_icon);
  if (m_smallIcon) DestroyIcon(m_smallIcon);
}

// The pages go before the frame's window.
void CDlgMain::OnDestroy() { m_manager.reset(); }

BOOL CDlgMain::OnInitDialog() {
  HINSTANCE res = AfxGetResourceHandle();
  m_icon = HICON(LoadImageW(res, MAKEINTRESOURCEW(IDI_SETUP), IMAGE_ICON, 32, 32, 0));
  m_smallIcon = HICON(LoadImageW(res, MAKEINTRESOURCEW(IDI_SETUP), IMAGE_ICON, 16, 16, 0));
  SendMessage(WM_SETICON, ICON_BIG, LPARAM(m_icon));
  SendMessage(WM_SETICON, ICON_SMALL, LPARAM(m_smallIcon));
  const SetupConfig& c = Config();
  SetWindowText(Text(IDS_FRAME_TITLE, {c.title, c.version}));
  RECT area{};
  ::GetWindowRect(GetDlgItem(IDC_PAGE_AREA), &area);
  // GetWindowRect gives screen coordinates, while the child pages are placed in client coordinates
  // of the frame; the rectangle is converted as two points.
  MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&area), 2);
  m_manager = std::make_unique<CDlgManager>(*this, area);
  m_manager->CreateWizardPages();
  return TRUE;
}

// Reads the control's own style bit rather than calling IsWindowVisible, which would also be false
// whenever the frame itself is hidden.
bool CDlgMain::ButtonShown(int id) const {
  HWND w = GetDlgItem(id);
  return w && (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE);
}

bool CDlgMain::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_BACK && code == BN_CLICKED) {
    if (ButtonShown(IDC_BACK)) OnBack();
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

void CDlgMain::OnBack() {
  if (m_page <= 0) return;
  m_page = PageInfo(m_page).previous;
  m_manager->SwitchWizardPage(m_page);
}

// Enter and Escape reach the frame as IDOK and IDCANCEL whatever the buttons show: a hidden
// button does nothing, and the install page leaves only on the worker's end.
void CDlgMain::OnOK() {
  if (ButtonShown(IDOK) && !m_cancelling) OnNext();
}

void CDlgMain::OnNext() {
  SetupConfig& c = Config();
  if (m_page == 2) c.installFolder = W(FolderAfterLocation(U(c.installFolder), U(c.title)));
  if (m_page == 3 && c.startMenuName.empty()) c.startMenuName = c.title;
  m_page = PageInfo(m_page).next;
  if (m_page < kWizardEnd) {
    m_manager->SwitchWizardPage(m_page);
    return;
  }
  Finish();
}

void CDlgMain::Finish() {
  ReadDeleteOption();
  if (!kn::install::IsWindows2000()) EjectDeviceCdrom();
  EndDialog(IDOK);
}

void CDlgMain::OnCancel() {
  if (!ButtonShown(IDCANCEL) || m_cancelling) return;
  fw::MessageRequest r;
  r.owner = m_hWnd;
  r.stringId = IDS_EXIT_QUESTION;
  r.text = fw::LoadResString(IDS_EXIT_QUESTION);
  r.caption = fw::LoadResString(IDS_EXIT_CAPTION);
  r.type = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
  if (fw::GetPrompter().Message(r) != IDYES) return;
  // Set before StopWorker, because the worker may still post kMsgWorkerEnd; OnMessage then drops
  // it instead of changing the page of a closing wizard.
  m_cancelling = true;
  // The worker stops after its current file; what it made is removed before the frame
  // closes, so nothing of install.dll runs after the program frees it.
  auto* install = static_cast<CDlgInstall*>(m_manager->Page(kPageInstall));
  if (install->StopWorker()) install->RemoveCreated();
  ReadDeleteOption();
  EndDialog(IDCANCEL);
}

bool CDlgMain::OnMessage(UINT msg, WPARAM wp, LPARAM, LRESULT* result) {
  switch (msg) {
    case kMsgWorkerEnd:
      if (m_cancelling || m_page != kPageInstall) return true;
      // The outcome is stored before the switch, because the page shown next may ask for it
      // through Outcome() while it is being activated.
      m_outcome = InstallOutcome(wp);
      static_cast<CDlgInstall*>(m_manager->Page(kPageInstall))->JoinWorker();
      m_page = PageInfo(m_page).next;
      m_manager->SwitchWizardPage(m_page);
      *result = 0;
      return true;
    case WM_PAINT:
      // A minimised frame draws its own icon, centred: in a 36-pixel client area a 32-pixel icon
      // starts at (36 - 32 + 1) / 2 = 2. BeginPaint also validates the window; without it WM_PAINT
      // would keep coming.
      if (IsIconic(m_hWnd)) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_hWnd, &ps);
        RECT rc;
        ::GetClientRect(m_hWnd, &rc);
        int x = (rc.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
        int y = (rc.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
        DrawIcon(dc, x, y, m_icon);
        EndPaint(m_hWnd, &ps);
        *result = 0;
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace kn::setup
