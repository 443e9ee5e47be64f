/*
 * Opens the console's link, either the saved one on its own or one the user picks. OnInitDialog
 * reads ksq.ini and starts a short timer, whose tick runs ConnectSaved; OnOK stops that timer and
 * works from the controls instead. Both turn their input into a ConnectPlan, record its link kind
 * and open it. Offline and server links close the dialog at once, while other links send the
 * identity request and leave the dialog waiting until OnUserNotify ends it. m_linkOpen marks a
 * link that is open, and keeps OnOK from opening another.
 */
#include "legacy/console/connect/win/sel_connect_mode_dlg.h"

#include <memory>

#include "common/win/ini_profile.h"
#include "common/win/serial_comm_win.h"
#include "framework/prompter.h"
#include "framework/strings.h"
#include "legacy/console/binding.h"
#include "legacy/console/connect/win/adb_runner_win.h"
#include "legacy/console/prompts/win/input_password_dlg.h"
#include "legacy/console/routing.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

namespace {

constexpr int32_t kReadIdentity = 2;
// Index of the password flag in unitConfigImage, read by RunConnectSequence once the dialog has
// closed.
constexpr uint8_t kPasswordFlagOffset = 4;

// Windows wide characters are 16 bits, so U and W copy unit by unit without loss.
std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }
std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

void SetLinkKind(int32_t kind) {
  UnitStateGuard s;
  s->currentLinkKind = kind;
}

int32_t SendReadIdentity() {
  const ProtocolExports& e = BoundExports();
  return e.sendCommand ? e.sendCommand(kReadIdentity, nullptr) : qlp::LERR_NOT_OPEN;
}

// Speeds of the UART link, strings 1118 to 1122.
static_assert(IDS_SPEED_115200 - IDS_SPEED_9600 == 4);

}  // namespace

CSelConnectMode::CSelConnectMode(std::wstring programFolder, CWnd* parent)
    : CDialog(IDD_CONNECT_MODE, parent), m_folder(std::move(programFolder)) {
  // The routed notifications carry plain values.
  SetNotifyDataOwned(false);
}

BOOL CSelConnectMode::OnInitDialog() {
  m_slot.Set(m_hWnd);
  Bind(m_links, IDC_CONNECT_MODE_COMBO1);
  Bind(m_ports, IDC_CONNECT_MODE_COMBO2);
  Bind(m_speeds, IDC_CONNECT_MODE_COMBO3);
  // The selection controls stay hidden while the saved link is tried.
  for (int id : {IDC_CONNECT_MODE_COMBO2, IDC_CONNECT_MODE_TEXT_MODO, IDC_CONNECT_MODE_COMBO3,
                 IDC_CONNECT_MODE_TEXT_VELOCIDADE, IDC_CONNECT_MODE_CHK_CHAVE_DE_CRIPTOGRAFIA, IDOK})
    ShowItem(id, false);
  EnableItem(IDC_CONNECT_MODE_COMBO1, false);
  EnableItem(IDC_CONNECT_MODE_EDIT1, false);
  SetDlgItemText(IDC_CONNECT_MODE_EDIT1, fw::LoadResString(IDS_LOADING));

  kn::IniProfile ksq(m_folder + L"ksq.ini");
  m_link = ReadLinkSettings(ksq);
  // A saved value without a name gives 0 and leaves the list empty.
  if (uint32_t name = SavedLinkName(m_link.curFunc)) m_links.AddString(fw::LoadResString(name));
  m_links.SetCurSel(0);
  // Opening a link blocks this thread, so it is left to a timer tick; done here, it would hold up
  // the dialog before it is displayed.
  SetTimer(kConnectTimer, kConnectDelayMs);
  return TRUE;
}

void CSelConnectMode::OnTimer(UINT_PTR id) {
  if (id != kConnectTimer) return;
  // Stopped before connecting, because a failure shows a message box that dispatches messages, and
  // a further tick would start a second connect.
  KillTimer(kConnectTimer);
  ConnectSaved();
}

// The peer record is reset as a whole, so nothing of an earlier link remains beside the offline
// kind. The guard's block ends before the message is sent, since the main window's handler runs
// inside that call.
void CSelConnectMode::GoOffline() {
  WindowHandle main;
  {
    UnitStateGuard s;
    s->currentLinkKind = kLinkKindOffline;
    s->linkPeerCopy = qlp::LinkPeerRecord{};
    s->linkPeerCopy.kind = kLinkKindOffline;
    main = s->mainWindow;
  }
  // Synchronously: the main window takes the offline preset before this dialog ends.
  if (main) ::SendMessageW(static_cast<HWND>(main), kNotifyWindowMessage, kNotifyLinkPeer, 0);
  EndDialog(IDOK);
}

// Tries the same link up to plan.attempts times with no pause between. A plan with 0 attempts, the
// default, fails without calling OpenServerLink.
bool CSelConnectMode::Open(const ConnectPlan& plan) {
  for (int attempt = 0; attempt < plan.attempts; ++attempt) {
    if (OpenServerLink(plan.kind, plan.port, plan.baud) == 0) return m_linkOpen = true;
  }
  return false;
}

// Uses m_bridge when one is set, else a WinBridgeSystem that lives until this method returns. The
// bridge has to start before the link is opened through it; both steps report success as 0, and a
// failed start skips the second.
bool CSelConnectMode::OpenPhoneBridge() {
  std::unique_ptr<WinBridgeSystem> own;
  BridgeSystem* system = m_bridge;
  if (!system) {
    own = std::make_unique<WinBridgeSystem>(
        [](int32_t port, int32_t baud) { return OpenServerLink(qlp::LKIND_TCP_CLIENT, port, baud); });
    system = own.get();
  }
  const std::u16string folder = U(m_folder);
  if (StartAdbBridge(*system, SystemFolder(), folder) != 0) return false;
  return m_linkOpen = OpenAdbLink(*system, folder) == 0;
}

void CSelConnectMode::ConnectSaved() {
  ConnectPlan plan = PlanForSavedLink(m_link.curFunc, m_link.serverPort, m_link.comPort, m_link.uartSpeed);
  // A saved value that gives no link to open is treated as offline, so the console still starts.
  if (plan.action == ConnectAction::Offline || plan.action == ConnectAction::None) {
    GoOffline();
    return;
  }
  // Recorded before the open, so code that reads currentLinkKind while the link is opening finds
  // the new kind.
  SetLinkKind(plan.linkKind);
  if (!Open(plan)) {
    fw::MessageBoxById(IDS_CONNECT_FAILED, MB_OK | MB_ICONERROR, m_hWnd);
    EndDialog(IDCANCEL);
    return;
  }
  if (plan.action == ConnectAction::OpenServer) {
    EndDialog(IDOK);  // the unit is read when a client connects
    return;
  }
  // The dialog stays open from here; the answer arrives as a notification in OnUserNotify.
  SendReadIdentity();
}

// With nothing selected in the link list, position becomes 0, the USB entry. A port list without a
// selection leaves portText empty and serverModePosition at -1. For the server link the selected
// index is itself the mode, 0 for UDP and 1 for TCP, matching the order in which ShowControlsFor
// adds them.
struct LinkChoice CSelConnectMode::ReadChoice() const {
  struct LinkChoice c;
  c.position = m_links.GetCurSel();
  if (c.position < 0) c.position = 0;
  const int port = m_ports.GetCurSel();
  if (port >= 0) c.portText = U(m_ports.GetLBText(port));
  c.serverModePosition = port;
  const int speed = m_speeds.GetCurSel();
  // The server link's port is typed into the editable list.
  c.speedText = U(speed >= 0 && c.position != kPositionServer ? m_speeds.GetLBText(speed)
                                                              : GetDlgItemText(IDC_CONNECT_MODE_COMBO3));
  return c;
}

void CSelConnectMode::OnOK() {
  // The automatic connect must not run a second open behind the chosen one, nor a chosen
  // link replace the kind of one already open and waiting for its identity.
  KillTimer(kConnectTimer);
  if (m_linkOpen) return;
  if (IsItemChecked(IDC_CONNECT_MODE_CHK_CHAVE_DE_CRIPTOGRAFIA) &&
      !KeyRuleOk(U(GetDlgItemText(IDC_CONNECT_MODE_EDIT1)))) {
    fw::MessageBoxById(IDS_KEY_INVALID, MB_OK | MB_ICONWARNING, m_hWnd);
    ::SetFocus(GetDlgItem(IDC_CONNECT_MODE_EDIT1));
    return;
  }
  // Disabled during the attempt and enabled again on failure, so the user can change the choice
  // and retry. After a successful open it stays disabled while the identity is awaited.
  EnableItem(IDOK, false);
  const ConnectPlan plan = PlanForChoice(ReadChoice());
  if (plan.action == ConnectAction::Offline) {
    GoOffline();
    return;
  }
  SetLinkKind(plan.linkKind);
  // The phone bridge needs its own path, as its programs must run before there is a port to open;
  // other kinds go straight to Open.
  const bool open = plan.action == ConnectAction::PhoneBridge ? OpenPhoneBridge() : Open(plan);
  if (!open) {
    fw::MessageBoxById(IDS_CONNECT_FAILED, MB_OK | MB_ICONERROR, m_hWnd);
    EnableItem(IDOK, true);
    return;
  }
  if (plan.action == ConnectAction::OpenServer) {
    EndDialog(IDOK);
    return;
  }
  SendReadIdentity();
}

// UART preselects the saved COM port, or the first entry if that port is not listed; USB and paced
// serial take the first entry. With no ports the index is -1 and nothing is selected.
void CSelConnectMode::FillPorts(int32_t position) {
  m_ports.ResetContent();
  std::vector<kn::SerialCommValue> values = kn::ReadSerialComm();
  std::vector<std::u16string> ports = PortsFor(PortFilterFor(position), values);
  for (const std::u16string& p : ports) m_ports.AddString(W(p));
  int selected = position == kPositionUart ? SelectedPort(ports, m_link.comPort) : (ports.empty() ? -1 : 0);
  if (selected >= 0) m_ports.SetCurSel(selected);
}

// Rebuilds the lower controls for a link position. The second list has two uses: speeds for UART,
// and an editable port number for the server link. Phone bridge, offline and a missing selection
// (-1) show neither list. The key check box is cleared on each change, so a key has to be switched
// on again for the new link.
void CSelConnectMode::ShowControlsFor(int32_t position) {
  CheckItem(IDC_CONNECT_MODE_CHK_CHAVE_DE_CRIPTOGRAFIA, false);
  EnableItem(IDC_CONNECT_MODE_EDIT1, false);
  bool ports = false, second = false;
  m_speeds.ResetContent();
  switch (position) {
    case kPositionUsb:
    case kPositionUart:
    case kPositionPacedSerial:
      ports = true;
      SetDlgItemText(IDC_CONNECT_MODE_TEXT_MODO, fw::LoadResString(IDS_LIST_LABEL_PORT));
      FillPorts(position);
      if (position == kPositionUart) {
        second = true;
        SetDlgItemText(IDC_CONNECT_MODE_TEXT_VELOCIDADE, fw::LoadResString(IDS_LIST_LABEL_SPEED));
        for (UINT id = IDS_SPEED_9600; id <= IDS_SPEED_115200; ++id) m_speeds.AddString(fw::LoadResString(id));
        // The index is the distance between the string ids, 4, which selects 115200, the last of
        // the five speeds.
        m_speeds.SetCurSel(IDS_SPEED_115200 - IDS_SPEED_9600);
      }
      break;
    case kPositionServer:
      ports = second = true;
      m_ports.ResetContent();
      // UDP must stay first and TCP second, because ReadChoice passes the index on as the mode.
      m_ports.AddString(fw::LoadResString(IDS_LINK_UDP));
      m_ports.AddString(fw::LoadResString(IDS_LINK_TCP));
      m_ports.SetCurSel(0);
      SetDlgItemText(IDC_CONNECT_MODE_TEXT_MODO, fw::LoadResString(IDS_LIST_LABEL_MODE));
      SetDlgItemText(IDC_CONNECT_MODE_TEXT_VELOCIDADE, fw::LoadResString(IDS_LIST_LABEL_PORT));
      // Set as text with no list entry behind it, which is why ReadChoice takes the server port
      // from the control's text.
      SetDlgItemText(IDC_CONNECT_MODE_COMBO3, std::to_wstring(m_link.serverPort));
      break;
    default:
      break;
  }
  ShowItem(IDC_CONNECT_MODE_COMBO2, ports);
  ShowItem(IDC_CONNECT_MODE_TEXT_MODO, ports);
  ShowItem(IDC_CONNECT_MODE_COMBO3, second);
  ShowItem(IDC_CONNECT_MODE_TEXT_VELOCIDADE, second);
  const bool key = position != kPositionOffline;
  ShowItem(IDC_CONNECT_MODE_CHK_CHAVE_DE_CRIPTOGRAFIA, key);
  ShowItem(IDC_CONNECT_MODE_EDIT1, key);
}

bool CSelConnectMode::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_CONNECT_MODE_COMBO1 && code == CBN_SELCHANGE) {
    ShowControlsFor(m_links.GetCurSel());
    return true;
  }
  if (id == IDC_CONNECT_MODE_CHK_CHAVE_DE_CRIPTOGRAFIA && code == BN_CLICKED) {
    const bool on = IsItemChecked(IDC_CONNECT_MODE_CHK_CHAVE_DE_CRIPTOGRAFIA);
    EnableItem(IDC_CONNECT_MODE_EDIT1, on);
    // The field is emptied on both switching on and switching off, so it starts blank rather than
    // with the loading text or an earlier key.
    SetDlgItemText(IDC_CONNECT_MODE_EDIT1, L"");
    if (on) ::SetFocus(GetDlgItem(IDC_CONNECT_MODE_EDIT1));
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

// An ignored notification leaves the dialog waiting. The identity is passed on to the main window
// by a posted message, handled after this method has returned; a failure shows its message first
// and then cancels.
void CSelConnectMode::OnUserNotify(WPARAM code, LPARAM) {
  const ConnectNotifyOutcome outcome = ConnectNotify(uint32_t(code));
  if (outcome.action == ConnectNotifyAction::IdentityRead) {
    WindowHandle main;
    {
      UnitStateGuard s;
      main = s->mainWindow;
    }
    if (main) ::PostMessageW(static_cast<HWND>(main), kNotifyWindowMessage, kNotifyIdentityRead, 0);
    EndDialog(IDOK);
  } else if (outcome.action == ConnectNotifyAction::Fail) {
    fw::MessageBoxById(outcome.message, MB_OK | MB_ICONERROR, m_hWnd);
    EndDialog(IDCANCEL);
  }
}

void CSelConnectMode::OnDestroy() {
  KillTimer(kConnectTimer);
  m_slot.Clear();
  CDialog::OnDestroy();
}

// The flag and link kind are read after the dialog returns, because connecting is what sets them.
// They are copied under the guard, which is released before the prompt opens its own message loop.
// An unprotected unit, or a link other than UART or USB, returns true without a prompt.
bool RunConnectSequence(HWND mainWindow, const std::wstring& programFolder) {
  CSelConnectMode connect(programFolder, CWnd::FromHandlePermanent(mainWindow));
  if (connect.DoModal() != IDOK) return false;
  uint8_t flag;
  int32_t kind;
  {
    UnitStateGuard s;
    flag = s->unitConfigImage.bytes[kPasswordFlagOffset];
    kind = s->currentLinkKind;
  }
  if (!NeedsPasswordPrompt(flag, kind)) return true;
  CInputPassword prompt;
  prompt.m_mode = 0;
  return prompt.DoModal() == IDOK;
}

}  // namespace konsol
