#include "console/start/win/login_dlg.h"

#include <string>

#include "console/core/console_state.h"
#include "console/core/win/plugins_win.h"
#include "console/core/win/settings_files.h"
#include "console/start/start_rules.h"
#include "console/start/win/link_dialogs.h"
#include "console/start/win/serial_ports.h"
#include "framework/app.h"
#include "framework/prompter.h"
#include "framework/strings.h"

using kn::g_console;

namespace {
void FillOffers(const CComboBox& combo, const std::vector<kn::Offer>& offers, int32_t current) {
  combo.ResetContent();
  for (const kn::Offer& o : offers) combo.AddItem(fw::LoadResString(o.stringId), DWORD_PTR(o.value));
  combo.SetCurSel(kn::PickOffer(offers, current));
}
}  // namespace

CLogin::CLogin() : CDialog(kn::kLoginTemplate), m_white(CreateSolidBrush(RGB(255, 255, 255))) {}

CLogin::~CLogin() {
  DestroyWindow();
  if (m_picture) DeleteObject(m_picture);
  DeleteObject(m_white);
}

BOOL CLogin::OnInitDialog() {
  HICON icon = LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(kn::kProgramIcon));
  if (icon) {
    SendMessage(WM_SETICON, ICON_BIG, LPARAM(icon));
    SendMessage(WM_SETICON, ICON_SMALL, LPARAM(icon));
  }
  m_picture = LoadBitmapW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(kn::kLoginBitmap));
  SetWindowText(g_console.WindowTitle);
  m_legacy.Attach(GetDlgItem(kn::kIdGroupLegacy));
  m_current.Attach(GetDlgItem(kn::kIdGroupCurrent));
  m_link.Attach(GetDlgItem(kn::kIdLinkType));
  m_com.Attach(GetDlgItem(kn::kIdComPort));
  m_baud.Attach(GetDlgItem(kn::kIdBaudRate));
  m_language.Attach(GetDlgItem(kn::kIdLanguage));
  m_serverPort.Attach(GetDlgItem(kn::kIdServerPort));
  m_serverPort.SetWindowText(std::to_wstring(g_console.SvrPort));
  OnGroup(g_console.Group == 1 ? 1 : 0);
  return TRUE;
}

int CLogin::SelectedGroup() const { return m_legacy.GetCheck() == BST_CHECKED ? 0 : 1; }

void CLogin::OnGroup(int group) {
  m_legacy.SetCheck(group == 0 ? BST_CHECKED : BST_UNCHECKED);
  m_current.SetCheck(group == 0 ? BST_UNCHECKED : BST_CHECKED);
  FillOffers(m_language, kn::LanguageOffers(group, g_console), g_console.CurLanguage);
  FillOffers(m_link, kn::LinkOffers(group, g_console), g_console.CurFunc);
  OnLinkType();
}

void CLogin::OnLinkType() {
  int sel = m_link.GetCurSel();
  // Nothing offered: no link type is chosen.
  g_console.CurFunc = sel >= 0 ? int32_t(m_link.GetItemData(sel)) : kn::LinkNone;
  kn::LinkControls c = kn::LinkControlsFor(SelectedGroup(), g_console.CurFunc);
  m_serverPort.ShowWindow(c.serverPortShown ? SW_SHOW : SW_HIDE);
  m_serverPort.EnableWindow(c.serverPortEnabled);
  m_com.ShowWindow(c.comPortShown ? SW_SHOW : SW_HIDE);
  m_com.EnableWindow(c.comPortEnabled);
  if (c.comPortFill != kn::PortFill::None) FillComPortList();
  m_baud.EnableWindow(c.baudEnabled);
  if (c.baudFill) FillBaudList(m_baud);
}

void CLogin::FillComPortList() {
  m_com.ResetContent();
  std::vector<kn::PortEntry> ports = kn::PortEntries(kn::ReadSerialComm(200), g_console.CurFunc == kn::LinkUsb);
  for (const kn::PortEntry& p : ports) m_com.AddItem(std::wstring(p.text.begin(), p.text.end()), DWORD_PTR(p.number));
  int pick = kn::PickPort(ports, g_console.ComPort);
  if (pick >= 0) m_com.SetCurSel(pick);
}

void CLogin::OnLanguage() {
  int sel = m_language.GetCurSel();
  if (sel < 0) return;
  g_console.CurLanguage = int32_t(m_language.GetItemData(sel));
  kn::LoadLanguageLibrary();
  // Built again in the new language.
  g_console.ShowStartAgain = 1;
  EndDialog(IDOK);
}

void CLogin::OnOK() {
  int language = m_language.GetCurSel();
  if (language < 0) {
    fw::MessageBoxById(kn::kStringNoLanguage, MB_ICONERROR, m_hWnd);
    return;
  }
  g_console.CurLanguage = int32_t(m_language.GetItemData(language));
  if (g_console.CurFunc == kn::LinkUart) {
    int baud = m_baud.GetCurSel();
    if (baud >= 0) g_console.UartSpeed = int32_t(m_baud.GetItemData(baud));
  } else if (g_console.CurFunc == kn::LinkTcpServer || g_console.CurFunc == kn::LinkUdpServer) {
    std::wstring text = m_serverPort.GetWindowText();
    g_console.SvrPort = kn::ParseServerPort(std::u16string(text.begin(), text.end()));
  }
  if (m_legacy.GetCheck() == BST_CHECKED) {
    g_console.Group = 0;
    int port = m_com.GetCurSel();
    if ((g_console.CurFunc == kn::LinkUart || g_console.CurFunc == kn::LinkUsb) && port < 0) {
      fw::MessageBoxById(kn::kStringNoComPort, MB_ICONERROR, m_hWnd);
      return;
    }
    if (port >= 0) g_console.ComPort = int32_t(m_com.GetItemData(port));
  } else {
    g_console.Group = 1;
  }
  g_console.ShowStartAgain = 0;
  kn::WriteLinkSettings();
  EndDialog(IDOK);
}

bool CLogin::OnCommand(UINT id, UINT code, HWND control) {
  switch (id) {
    case kn::kIdGroupLegacy:
    case kn::kIdGroupCurrent:
      if (code == BN_CLICKED) OnGroup(id == kn::kIdGroupLegacy ? 0 : 1);
      return true;
    case kn::kIdLinkType:
      if (code == CBN_SELCHANGE) OnLinkType();
      return true;
    case kn::kIdLanguage:
      if (code == CBN_SELCHANGE) OnLanguage();
      return true;
    default:
      return CDialog::OnCommand(id, code, control);
  }
}

bool CLogin::OnMessage(UINT msg, WPARAM wp, LPARAM, LRESULT* result) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(m_hWnd, &ps);
      RECT client;
      GetClientRect(&client);
      if (m_picture) {
        BITMAP bm{};
        GetObjectW(m_picture, sizeof bm, &bm);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, m_picture);
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
      }
      EndPaint(m_hWnd, &ps);
      *result = 0;
      return true;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      SetBkColor(HDC(wp), RGB(255, 255, 255));
      *result = LRESULT(m_white);
      return true;
    default:
      return false;
  }
}
