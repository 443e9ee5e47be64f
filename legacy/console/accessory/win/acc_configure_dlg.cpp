/*
 * Runs two dialogs. CAccConfigureInfo moves by m_state: Send asks a target for its record and
 * waits, RecordArrived takes the record from the unit state and opens editing, Ok checks the
 * fields, sends the record back and waits, and OnUserNotify reports the result. m_record, m_lists,
 * m_type and m_length hold what arrived, and ApplyRules derives the controls from m_state and
 * m_type, so it has to run after either changes. CAccConfigureSpec edits its own copy of the
 * record, which the first dialog merges back after IDOK.
 */
#include "legacy/console/accessory/win/acc_configure_dlg.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "framework/menu.h"
#include "framework/prompter.h"
#include "framework/strings.h"
#include "legacy/console/binding.h"
#include "legacy/console/prompts/prompt_rules.h"
#include "legacy/console/prompts/win/input_password_dlg.h"
#include "legacy/console/routing.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {
namespace {

// Copies code unit by code unit, which loses nothing because wchar_t has 16 bits on Windows; a
// surrogate pair passes through as its two halves.
std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

// The rules name controls by their own constants, and ApplyRules and Refuse hand those numbers
// straight to the dialog. A resource id that is renumbered on one side stops the build here
// instead of enabling or focusing the wrong control.
static_assert(kAccEditParent == IDC_ACC_CONFIG_INFO_EDIT1 && kAccCheckParentLink == IDC_ACC_CONFIG_INFO_RAD1 &&
              kAccCheckReviewUserKey == IDC_ACC_CONFIG_INFO_RAD_REVISAR_TODOS_BC &&
              kAccCheckReviewDefaultKey == IDC_ACC_CONFIG_INFO_RAD_REVISAR_BC_MSG &&
              kAccListBroadcast == IDC_ACC_CONFIG_INFO_LIST1 && kAccListSync == IDC_ACC_CONFIG_INFO_LIST2 &&
              kAccEditRadioOutput == IDC_ACC_CONFIG_INFO_EDIT2 && kAccEditChannel == IDC_ACC_CONFIG_INFO_EDIT3 &&
              kAccEditCalibration == IDC_ACC_CONFIG_INFO_EDIT4 && kAccEditVoltageLimit == IDC_ACC_CONFIG_INFO_EDIT5 &&
              kAccEditKey == IDC_ACC_CONFIG_INFO_EDIT6 && kAccEditTarget == IDC_ACC_CONFIG_INFO_EDIT7 &&
              kAccEditTargetKey == IDC_ACC_CONFIG_INFO_EDIT8 && kAccButtonSend == IDC_ACC_CONFIG_INFO_BTN_ENVIAR &&
              kAccEditInterval == IDC_ACC_CONFIG_INFO_EDIT9 && kAccButtonSpec == IDC_ACC_CONFIG_INFO_BTN_LQ500 &&
              kAccEditAddress == IDC_ACC_CONFIG_INFO_EDIT10 && kAccEditType == IDC_ACC_CONFIG_INFO_EDIT11 &&
              kAccEditProtocol == IDC_ACC_CONFIG_INFO_EDIT12 && kAccButtonOk == IDC_ACC_CONFIG_INFO_BTN_OK &&
              kAccButtonCancel == IDC_ACC_CONFIG_INFO_BTN_CANCELAR);

// FillList writes by these column numbers: 0 is the index and 1 the id.
void SetupList(CListCtrl& list) {
  list.InsertColumn(0, fw::LoadResString(kStrAccColumnIndex), LVCFMT_LEFT, 60);
  list.InsertColumn(1, fw::LoadResString(kStrAccColumnId), LVCFMT_LEFT, 150);
  list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
}

// Rebuilds the view so that row i shows ids.ids[i]; ListMenu relies on this when it uses the
// selected row as a list index. The selection is lost with the old rows.
void FillList(CListCtrl& list, const AccAddressList& ids) {
  list.DeleteAllItems();
  for (size_t i = 0; i < ids.count; ++i) {
    list.InsertItem(int(i), W(AccListIndexText(i)));
    list.SetItemText(int(i), 1, W(AccListIdText(ids.ids[i])));
  }
}

}  // namespace

// Both conversions hold the code page by value, so the returned object does not depend on this
// call's variables.
AccCodePage WindowsAccCodePage(UINT codePage) {
  AccCodePage cp;
  cp.fromWide = [codePage](const std::u16string& w) -> std::optional<std::string> {
    // Windows treats a zero length as an error, so an empty text is answered here and does not
    // look like a refused one.
    if (w.empty()) return std::string();
    const wchar_t* text = reinterpret_cast<const wchar_t*>(w.data());
    BOOL lost = FALSE;
    // The first call measures and also reports characters the code page lacks.
    // WC_NO_BEST_FIT_CHARS keeps Windows from quietly swapping in a lookalike, so such a text is
    // refused with nullopt before anything is written.
    const int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text, int(w.size()), nullptr, 0, nullptr, &lost);
    if (n <= 0 || lost) return std::nullopt;
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text, int(w.size()), out.data(), n, nullptr, nullptr);
    return out;
  };
  cp.toWide = [codePage](const std::string& s) {
    if (s.empty()) return std::u16string();
    // This direction has no refusal: when measuring fails, n is 0 and the result is an empty text.
    const int n = MultiByteToWideChar(codePage, 0, s.data(), int(s.size()), nullptr, 0);
    std::u16string out(size_t(n > 0 ? n : 0), u'\0');
    if (n > 0) MultiByteToWideChar(codePage, 0, s.data(), int(s.size()), reinterpret_cast<wchar_t*>(out.data()), n);
    return out;
  };
  return cp;
}

// ---- settings list (157) ----

CAccConfigureSpec::CAccConfigureSpec(const AccessoryRecord& record, CWnd* parent)
    : CDialog(IDD_ACC_CONFIG_SPEC, parent), m_record(record), m_type(record[kAccType]) {}

// Rows are filled for kAccSpecType alone; for another type the list keeps its columns but stays
// empty.
BOOL CAccConfigureSpec::OnInitDialog() {
  BindSubclassed(m_list, IDC_ACC_CONFIG_SPEC_LIST1);
  SetWindowText(fw::LoadResString(AccSpecCaption(m_type)));
  m_list.InsertColumn(0, fw::LoadResString(kStrAccColumnItem), LVCFMT_LEFT, 150);
  m_list.InsertColumn(1, fw::LoadResString(kStrAccColumnValue), LVCFMT_LEFT, 100);
  m_list.InsertColumn(2, fw::LoadResString(kStrAccColumnInfo), LVCFMT_LEFT, 100);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  if (m_type == kAccSpecType) {
    // Computed once for the whole table; values is indexed by table row, like kAccessorySpecTable.
    const std::vector<std::u16string> values =
        AccSpecValues(m_record, U(fw::LoadResString(kStrAccTrue)), U(fw::LoadResString(kStrAccFalse)),
                      WindowsAccCodePage(m_codePage));
    for (int row = 0; row < int(kAccSpecRows); ++row) {
      const AccSpecRow& r = kAccessorySpecTable[row];
      m_list.InsertItem(row, fw::LoadResString(r.name));
      // Rows are known by their data: a row the list deletes never shifts the others' fields.
      m_list.SetItemData(row, DWORD_PTR(row));
      m_list.SetItemText(row, 1, W(values[size_t(row)]));
      // A remark of 0 stands for no remark and leaves the cell empty.
      m_list.SetItemText(row, 2, r.remark ? fw::LoadResString(r.remark) : std::wstring());
    }
  }
  m_list.SetOptionTexts({fw::LoadResString(kStrAccTrue), fw::LoadResString(kStrAccFalse)});
  const uint8_t type = m_type;
  // The list asks by its current item position, which is translated to the table row through the
  // item data. An item outside the list becomes row -1, so GetItemData is not asked about a row
  // that is gone.
  m_list.SetCellKind([this, type](int item, int column) {
    const int row = item >= 0 && item < m_list.GetItemCount() ? int(m_list.GetItemData(item)) : -1;
    return AccSpecCellKind(type, row, column);
  });
  m_list.SetNotifyWindow(m_hWnd);
  return TRUE;
}

// Takes a position in the list and finds the table row through the item data. The text is
// formatted anew from m_record, so a value that was stored in another spelling is shown in the
// record's form.
void CAccConfigureSpec::ShowValue(int item) {
  const int row = int(m_list.GetItemData(item));
  const std::vector<std::u16string> values = AccSpecValues(
      m_record, U(fw::LoadResString(kStrAccTrue)), U(fw::LoadResString(kStrAccFalse)), WindowsAccCodePage(m_codePage));
  if (row >= 0 && size_t(row) < values.size()) m_list.SetItemText(item, 1, W(values[size_t(row)]));
}

// Returning true marks the list's message as handled, even where nothing is done with it; other
// messages are left to the normal handling.
bool CAccConfigureSpec::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  if (msg != kEditListMessage) return false;
  *result = 0;
  if (wp != kEditListDone || !lp) return true;
  LVITEMW item{};
  // The item starts zeroed and takes kReportedItemSize bytes from the report; just iItem and
  // iSubItem are used from it.
  std::memcpy(&item, reinterpret_cast<const void*>(lp), kReportedItemSize);
  // The row may have been deleted since the edit began, so the position is checked before its data
  // is read. Column 0 holds the item's name, which is not a value to store.
  if (item.iItem < 0 || item.iItem >= m_list.GetItemCount() || item.iSubItem == 0 || m_type != kAccSpecType)
    return true;
  const int row = int(m_list.GetItemData(item.iItem));
  if (row < 0 || size_t(row) >= kAccSpecRows) return true;
  const std::u16string text = U(m_list.GetItemText(item.iItem, 1));
  // A result of 0 means the value went into m_record; another number is the string id of the
  // warning.
  const uint32_t message =
      StoreAccSpecValue(m_record, m_type, row, text, U(fw::LoadResString(kStrAccTrue)), WindowsAccCodePage(m_codePage));
  if (message) fw::MessageBoxById(message, MB_ICONWARNING, m_hWnd);
  // The cell shows what the record holds, refused values included.
  ShowValue(item.iItem);
  return true;
}

// ---- configuration (154) ----

CAccConfigureInfo::CAccConfigureInfo(CWnd* parent) : CDialog(IDD_ACC_CONFIG_INFO, parent) {
  // 1150 carries the address of the result in the unit state.
  SetNotifyDataOwned(false);
}

// The lists are bound and given their columns before a record can fill them. The dialog starts in
// kAccIdle, with the controls that state allows.
BOOL CAccConfigureInfo::OnInitDialog() {
  m_slot.Set(m_hWnd);
  Bind(m_broadcast, IDC_ACC_CONFIG_INFO_LIST1);
  Bind(m_sync, IDC_ACC_CONFIG_INFO_LIST2);
  SetupList(m_broadcast);
  SetupList(m_sync);
  m_state = kAccIdle;
  ApplyRules();
  return TRUE;
}

// The slot gives up the window handle before the base class finishes, so notifications are not
// routed to a destroyed window.
void CAccConfigureInfo::OnDestroy() {
  m_slot.Clear();
  CDialog::OnDestroy();
}

void CAccConfigureInfo::ApplyRules() {
  const AccControlRules r = AccessoryControlRules(m_state, m_type);
  // A control listed in kAccRuledControls but absent from r.enabled is disabled, so each pass sets
  // both directions and nothing lingers from the previous state.
  for (int id : kAccRuledControls) EnableItem(id, std::find(r.enabled.begin(), r.enabled.end(), id) != r.enabled.end());
  // The calibration edit stays hidden: ShowFields still fills it, but Ok does not read it back.
  ShowItem(IDC_ACC_CONFIG_INFO_EDIT4, false);
  ShowItem(IDC_ACC_CONFIG_INFO_BTN_LQ500, r.specShown);
  EnableItem(IDC_ACC_CONFIG_INFO_BTN_LQ500, r.specShown);
  SetDlgItemText(IDC_ACC_CONFIG_INFO_BTN_OK, fw::LoadResString(r.okCaption));
  EnableItem(IDC_ACC_CONFIG_INFO_BTN_OK, r.okEnabled);
  // Cancel stays available in every state, so a wait for the unit can be left.
  EnableItem(IDC_ACC_CONFIG_INFO_BTN_CANCELAR, true);
}

// The message box comes first because it is modal and hands the focus back on closing; focusing
// earlier would be undone.
void CAccConfigureInfo::Refuse(int control, uint32_t message) {
  fw::MessageBoxById(message, MB_ICONWARNING, m_hWnd);
  ::SetFocus(GetDlgItem(control));
}

// A refused target or key leaves the state as it was, so the user can correct the edit and press
// again. After the request the controls follow kAccWaitRecord until RecordArrived.
void CAccConfigureInfo::Send() {
  const AccTargetResult r =
      ReadAccessoryTarget(U(GetDlgItemText(IDC_ACC_CONFIG_INFO_EDIT7)), U(GetDlgItemText(IDC_ACC_CONFIG_INFO_EDIT8)));
  if (!r.target) {
    Refuse(r.refusal.control, r.refusal.message);
    return;
  }
  const std::array<uint8_t, 20> record = InfoTargetRecord(*r.target);
  ConnectAccessory(record.data());
  m_state = kAccWaitRecord;
  ApplyRules();
}

void CAccConfigureInfo::RecordArrived() {
  m_state = kAccEditing;
  AccessoryConfigBlock block;
  {
    // The block is copied out inside the guard, so parsing and filling the controls work on a
    // private copy and do not hold up the unit state.
    UnitStateGuard s;
    block = s->accessoryConfigBlock;
  }
  if (!TakeAccessoryRecord(m_record, m_lists, block.bytes, block.length)) return;
  m_length = block.length;
  // The target for sending back is the address inside the record, not the text of the target edit,
  // so editing that text afterwards does not redirect the configuration.
  m_target = kn::Get32(&m_record[kAccAddress]);
  m_type = m_record[kAccType];
  // Needs m_type from the line before, since the rules also depend on the accessory type, for
  // instance whether the settings button is shown.
  ApplyRules();
  ShowFields();
  FillLists();
}

// Formats the whole record in one go, so the controls agree with m_record after it; the address
// lists are shown separately by FillLists.
void CAccConfigureInfo::ShowFields() {
  const AccFieldTexts t = AccessoryFieldTexts(m_record);
  SetDlgItemText(IDC_ACC_CONFIG_INFO_EDIT10, W(t.address));
  SetDlgItemText(IDC_ACC_CONFIG_INFO_EDIT11, W(t.type));
  SetDlgItemText(IDC_ACC_CONFIG_INFO_EDIT12, W(t.protocol));
  SetDlgItemText(IDC_ACC_CONFIG_INFO_EDIT2, W(t.radioOutput));
  SetDlgItemText(IDC_ACC_CONFIG_INFO_EDIT3, W(t.channel));
  SetDlgItemText(IDC_ACC_CONFIG_INFO_EDIT4, W(t.calibration));
  SetDlgItemText(IDC_ACC_CONFIG_INFO_EDIT5, W(t.voltageLimit));
  SetDlgItemText(IDC_ACC_CONFIG_INFO_EDIT6, W(t.key));
  CheckItem(IDC_ACC_CONFIG_INFO_RAD1, t.parentLink);
  CheckItem(IDC_ACC_CONFIG_INFO_RAD_REVISAR_TODOS_BC, t.reviewUserKey);
  CheckItem(IDC_ACC_CONFIG_INFO_RAD_REVISAR_BC_MSG, t.reviewDefaultKey);
  SetDlgItemText(IDC_ACC_CONFIG_INFO_EDIT1, W(t.parent));
  SetDlgItemText(IDC_ACC_CONFIG_INFO_EDIT9, W(t.interval));
}

void CAccConfigureInfo::FillLists() {
  FillList(m_broadcast, m_lists.broadcast);
  FillList(m_sync, m_lists.sync);
}

// The button acts by state: after a result it returns to kAccIdle for another accessory, while
// editing it checks and sends. In the waiting states it changes nothing beyond applying the rules
// again.
void CAccConfigureInfo::Ok() {
  if (m_state == kAccDone) {
    m_state = kAccIdle;
  } else if (m_state == kAccEditing) {
    AccFieldInput in;
    in.radioOutput = U(GetDlgItemText(IDC_ACC_CONFIG_INFO_EDIT2));
    in.channel = U(GetDlgItemText(IDC_ACC_CONFIG_INFO_EDIT3));
    in.voltageLimit = U(GetDlgItemText(IDC_ACC_CONFIG_INFO_EDIT5));
    in.key = U(GetDlgItemText(IDC_ACC_CONFIG_INFO_EDIT6));
    in.interval = U(GetDlgItemText(IDC_ACC_CONFIG_INFO_EDIT9));
    in.parent = U(GetDlgItemText(IDC_ACC_CONFIG_INFO_EDIT1));
    in.parentLink = IsItemChecked(IDC_ACC_CONFIG_INFO_RAD1);
    in.reviewUserKey = IsItemChecked(IDC_ACC_CONFIG_INFO_RAD_REVISAR_TODOS_BC);
    in.reviewDefaultKey = IsItemChecked(IDC_ACC_CONFIG_INFO_RAD_REVISAR_BC_MSG);
    // An engaged result is a refusal naming the control and the message; nothing is sent and the
    // dialog stays in kAccEditing.
    if (std::optional<AccRefusal> refused = ReadAccessoryFields(m_record, m_lists, in)) {
      Refuse(refused->control, refused->message);
      return;
    }
    // The check byte is derived from the record, so it comes after the fields are stored; a later
    // change to m_record would leave it stale.
    m_record[kAccCheck] = AccessoryCheckByte(m_record);
    {
      UnitStateGuard s;
      // The unit state receives the same bytes and length as the frame, before the send starts.
      // The length is the one that arrived with the record, not a newly computed one.
      s->accessoryConfigBlock.length = m_length;
      std::memcpy(s->accessoryConfigBlock.bytes, m_record.data(), kAccessoryRecordSize);
    }
    // The library copies the record while building the frame: ours stays the source.
    const uint32_t target = m_target;
    SendAccessoryConfig(m_length, m_record.data(), &target, 1);
    m_state = kAccWaitResult;
  }
  ApplyRules();
}

// A call with length 0 and null pointers carries no record and no target. It goes out before the
// dialog ends, whatever the state was.
void CAccConfigureInfo::OnCancel() {
  SendAccessoryConfig(0, nullptr, nullptr, 0);
  m_state = kAccDone;
  EndDialog(IDCANCEL);
}

// Serves both lists: the control id selects the view together with its list in m_lists, so the two
// stay paired. Changes are accepted while editing and reach the accessory when Ok sends.
void CAccConfigureInfo::ListMenu(int listId) {
  if (m_state != kAccEditing) return;
  const bool broadcast = listId == IDC_ACC_CONFIG_INFO_LIST1;
  CListCtrl& view = broadcast ? m_broadcast : m_sync;
  AccAddressList& list = broadcast ? m_lists.broadcast : m_lists.sync;
  CMenu menu;
  if (!menu.LoadMenu(IDR_ACC_LIST_MENU)) return;
  POINT at{};
  ::GetCursorPos(&at);
  const UINT command = CMenu::TrackPopup(menu.GetSubMenu(0), m_hWnd, at);
  // Gives the row the command applies to, or a negative number when nothing is selected; adding an
  // entry does not need one.
  const int selected = view.GetSelectedRow();
  if (command == ID_ACCLIST_NOVA_ENTRADA) {
    // A full list is turned away before the prompt opens, so the user does not type an address
    // that has no place.
    if (list.count >= kAccListCapacity) return;
    CInputPassword prompt;
    prompt.m_mode = broadcast ? kPromptNewAddress : kPromptNewAddress2;
    if (prompt.DoModal() == IDOK) AccListAppend(list, prompt.m_number);
  } else if (command == ID_ACCLIST_MODIFICAR) {
    if (selected < 0 || size_t(selected) >= list.count) return;
    CInputPassword prompt;
    prompt.m_mode = broadcast ? kPromptChangeAddress : kPromptChangeAddress2;
    // The prompt is given the address being changed, taken from the list rather than from the
    // cell's text.
    prompt.m_currentValue = list.ids[selected];
    if (prompt.DoModal() == IDOK) AccListReplace(list, size_t(selected), prompt.m_number);
  } else if (command == ID_ACCLIST_APAGAR) {
    if (selected < 0) return;
    AccListRemove(list, size_t(selected));
  } else {
    return;
  }
  // The whole view is rebuilt because a removal shifts the later entries and their shown indexes.
  FillLists();
}

bool CAccConfigureInfo::OnCommand(UINT id, UINT code, HWND control) {
  if (code == BN_CLICKED) {
    switch (id) {
      case IDC_ACC_CONFIG_INFO_BTN_ENVIAR:
        Send();
        return true;
      case IDC_ACC_CONFIG_INFO_BTN_OK:
        Ok();
        return true;
      case IDC_ACC_CONFIG_INFO_BTN_CANCELAR:
        OnCancel();
        return true;
      case IDC_ACC_CONFIG_INFO_BTN_LQ500: {
        // The settings dialog works on a copy, so cancelling it leaves m_record untouched.
        CAccConfigureSpec spec(m_record, this);
        spec.m_codePage = m_codePage;
        // Just the bytes from kAccSpecFrom to the end of the record are taken back; the part below
        // belongs to this dialog's own fields.
        if (spec.DoModal() == IDOK)
          std::memcpy(m_record.data() + kAccSpecFrom, spec.Record().data() + kAccSpecFrom,
                      kAccessoryRecordSize - kAccSpecFrom);
        return true;
      }
      default:
        break;
    }
  }
  return CDialog::OnCommand(id, code, control);
}

bool CAccConfigureInfo::OnNotify(UINT id, NMHDR* header, LRESULT* result) {
  if (header->code == NM_RCLICK && (id == IDC_ACC_CONFIG_INFO_LIST1 || id == IDC_ACC_CONFIG_INFO_LIST2)) {
    ListMenu(int(id));
    *result = 0;
    return true;
  }
  return CDialog::OnNotify(id, header, result);
}

// Both notifications say merely that something is ready; the record and the result byte themselves
// are read from the unit state.
void CAccConfigureInfo::OnUserNotify(WPARAM code, LPARAM data) {
  if (code == kNotifyAccessoryConfigRead) {
    RecordArrived();
  } else if (code == kNotifyAccessoryConfigResult) {
    if (!data) return;
    uint8_t result;
    {
      // The byte is copied in a short scope, because the message box below runs its own message
      // loop and must not do so inside the guard.
      UnitStateGuard s;
      result = s->accessoryConfigResult;
    }
    const uint32_t message = AccessoryResultMessage(result);
    // A result without a message text leaves the state unchanged, so the dialog goes on waiting.
    if (!message) return;
    fw::MessageBoxById(message, MB_ICONINFORMATION, m_hWnd);
    m_state = kAccDone;
    ApplyRules();
  }
}

}  // namespace konsol
