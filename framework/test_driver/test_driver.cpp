/*
 * Lets a test run real dialogs and answer them from a prepared list. A driver holds one queue of
 * expected steps and, while it lives, serves as both modal hook and prompter. Each dialog, popup
 * menu, message or chooser is compared with the front step only, so the order of the Expect calls
 * matters. A matching dialog runs its script with a probe, which reads and works the controls
 * through window messages and pumps after its actions. A mismatch is reported and answered as a
 * cancel, and steps left over are reported by the destructor.
 */
#include "framework/test_driver/test_driver.h"

#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <cstdint>
#include <cstring>

#include "framework/controls.h"
#include "framework/fault.h"

namespace fw::test {
namespace {
void GtestSink(const std::string& message) { ADD_FAILURE() << "dialog driver: " << message; }
FailureSink g_sink = &GtestSink;

// From the first test on, the framework's faults fail the test that caused them.
[[maybe_unused]] const bool g_faultsReported = [] {
  // Going through Fail instead of a fixed sink means faults also reach a sink installed later.
  fw::SetFaultSink([](const std::string& message) { Fail(message); });
  return true;
}();

std::string ClassOf(HWND hwnd) {
  wchar_t buf[64] = {};
  GetClassNameW(hwnd, buf, 64);
  std::string out;
  // Characters outside ASCII become '?', which is enough for comparing with the control class
  // names used here.
  for (const wchar_t* p = buf; *p; ++p) out += char(*p < 128 ? *p : '?');
  return out;
}
// Window class names ignore case, hence the comparison that does too.
bool IsClass(HWND hwnd, const char* name) { return _stricmp(ClassOf(hwnd).c_str(), name) == 0; }
std::string Id(UINT templateId, int id) {
  return "dialog " + std::to_string(templateId) + " control " + std::to_string(id);
}
}  // namespace

void SetFailureSink(FailureSink sink) { g_sink = sink ? sink : &GtestSink; }
void Fail(const std::string& message) { g_sink(message); }

// Reports a missing control and returns null; the readers then give an empty or zero value, so one
// mistake does not stop the test.
HWND DialogProbe::Item(int id) const {
  HWND h = Hwnd() ? GetDlgItem(Hwnd(), id) : nullptr;
  if (!h) Fail(Id(TemplateId(), id) + ": no such control");
  return h;
}
// Unlike Item this reports nothing, so a test can check that a control is absent.
bool DialogProbe::Exists(int id) const { return Hwnd() && GetDlgItem(Hwnd(), id) != nullptr; }

std::wstring DialogProbe::Text(int id) const {
  CWnd w(Item(id));
  return w.m_hWnd ? w.GetWindowText() : std::wstring();
}
std::wstring DialogProbe::Title() const { return m_dialog.GetWindowText(); }
bool DialogProbe::Enabled(int id) const {
  HWND h = Item(id);
  return h && IsWindowEnabled(h);
}
bool DialogProbe::Visible(int id) const {
  HWND h = Item(id);
  // IsWindowVisible also considers the parents, so a control in a hidden dialog counts as hidden.
  return h && IsWindowVisible(h);
}
int DialogProbe::Checked(int id) const {
  HWND h = Item(id);
  return h ? int(SendMessageW(h, BM_GETCHECK, 0, 0)) : 0;
}

namespace {
// Calls each(text, data) for every entry of a combo box, list box or report list.
template <class Each>
bool ForEachEntry(HWND h, Each each) {
  // The window class decides which wrapper fetches the entries. A report list gives the text of
  // its first column, and false tells the caller that the control is no list.
  if (IsClass(h, "ComboBox")) {
    CComboBox c;
    c.Attach(h);
    for (int i = 0; i < c.GetCount(); ++i) each(c.GetLBText(i), c.GetItemData(i));
  } else if (IsClass(h, "ListBox")) {
    CListBox c;
    c.Attach(h);
    for (int i = 0; i < c.GetCount(); ++i) each(c.GetText(i), c.GetItemData(i));
  } else if (IsClass(h, WC_LISTVIEWA)) {
    CListCtrl c;
    c.Attach(h);
    for (int i = 0; i < c.GetItemCount(); ++i) each(c.GetItemText(i, 0), c.GetItemData(i));
  } else {
    return false;
  }
  return true;
}
}  // namespace

std::vector<std::wstring> DialogProbe::Items(int id) const {
  std::vector<std::wstring> out;
  HWND h = Item(id);
  if (h && !ForEachEntry(h, [&](const std::wstring& text, DWORD_PTR) { out.push_back(text); }))
    Fail(Id(TemplateId(), id) + ": not a list");
  return out;
}

std::vector<DWORD_PTR> DialogProbe::ItemData(int id) const {
  std::vector<DWORD_PTR> out;
  HWND h = Item(id);
  if (h && !ForEachEntry(h, [&](const std::wstring&, DWORD_PTR data) { out.push_back(data); }))
    Fail(Id(TemplateId(), id) + ": not a list");
  return out;
}

// Gives -1 when nothing is selected as well as when the control is missing or no list; only the
// last two are reported.
int DialogProbe::Selected(int id) const {
  HWND h = Item(id);
  if (!h) return -1;
  if (IsClass(h, "ComboBox")) return int(SendMessageW(h, CB_GETCURSEL, 0, 0));
  if (IsClass(h, "ListBox")) return int(SendMessageW(h, LB_GETCURSEL, 0, 0));
  // Searching from -1 starts before row 0, so with several rows selected the first one is
  // returned.
  if (IsClass(h, WC_LISTVIEWA)) return int(SendMessageW(h, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
  Fail(Id(TemplateId(), id) + ": not a list");
  return -1;
}

std::wstring DialogProbe::SelectedText(int id) const {
  int sel = Selected(id);
  if (sel < 0) return {};
  std::vector<std::wstring> items = Items(id);
  return size_t(sel) < items.size() ? items[size_t(sel)] : std::wstring();
}

int DialogProbe::Rows(int id) const {
  HWND h = Item(id);
  return h ? int(SendMessageW(h, LVM_GETITEMCOUNT, 0, 0)) : 0;
}
int DialogProbe::Columns(int id) const {
  CListCtrl c;
  c.Attach(Item(id));
  return c.m_hWnd ? c.GetColumnCount() : 0;
}
std::wstring DialogProbe::Cell(int id, int row, int column) const {
  CListCtrl c;
  c.Attach(Item(id));
  return c.m_hWnd ? c.GetItemText(row, column) : std::wstring();
}
std::wstring DialogProbe::ColumnTitle(int id, int column) const {
  CListCtrl c;
  c.Attach(Item(id));
  if (!c.m_hWnd) return {};
  CHeaderCtrl header;
  header.Attach(c.GetHeaderCtrl());
  return header.GetItemText(column);
}

// Refuses what a user could not do: acting on a hidden or disabled control is a test failure, not
// a silent success. Item has already reported a missing one.
bool DialogProbe::Usable(int id, const char* action) const {
  HWND h = Item(id);
  if (!h) return false;
  if (!IsWindowVisible(h)) {
    Fail(Id(TemplateId(), id) + ": " + action + " on a hidden control");
    return false;
  }
  if (!IsWindowEnabled(h)) {
    Fail(Id(TemplateId(), id) + ": " + action + " on a disabled control");
    return false;
  }
  return true;
}

void DialogProbe::Click(int id) {
  if (!Usable(id, "click")) return;
  // The click is sent, so a handler that opens a modal dialog keeps this call waiting until that
  // dialog ends. Its step must therefore be queued beforehand.
  SendMessageW(Item(id), BM_CLICK, 0, 0);
  Pump();
}

void DialogProbe::Type(int id, const std::wstring& text) {
  if (!Usable(id, "typing")) return;
  HWND h = Item(id);
  SetFocus(h);
  // Selecting everything makes the first character replace the old text. The characters go in one
  // by one, so the control's input filtering and change notifications work as in real typing.
  SendMessageW(h, EM_SETSEL, 0, -1);
  for (wchar_t ch : text) SendMessageW(h, WM_CHAR, WPARAM(ch), 1);
  Pump();
}

// Skips the Usable check, so it also sets hidden, disabled or read-only controls.
void DialogProbe::SetTextDirectly(int id, const std::wstring& text) {
  HWND h = Item(id);
  if (!h) return;
  SetWindowTextW(h, text.c_str());
  Pump();
}

void DialogProbe::Select(int id, int index) {
  if (!Usable(id, "selection")) return;
  HWND h = Item(id);
  if (IsClass(h, "ComboBox") || IsClass(h, "ListBox")) {
    bool combo = IsClass(h, "ComboBox");
    LRESULT n = SendMessageW(h, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    if (index < 0 || index >= n) {
      Fail(Id(TemplateId(), id) + ": no entry " + std::to_string(index));
      return;
    }
    SendMessageW(h, combo ? CB_SETCURSEL : LB_SETCURSEL, WPARAM(index), 0);
    // Setting the selection by message does not notify the parent, so the notification a user's
    // choice would cause is sent by hand.
    SendMessageW(Hwnd(), WM_COMMAND, MAKEWPARAM(id, combo ? CBN_SELCHANGE : LBN_SELCHANGE), LPARAM(h));
  } else if (IsClass(h, WC_LISTVIEWA)) {
    CListCtrl c;
    c.Attach(h);
    if (index < 0 || index >= c.GetItemCount()) {
      Fail(Id(TemplateId(), id) + ": no row " + std::to_string(index));
      return;
    }
    // Index -1 addresses all rows; clearing them first leaves just the wanted row selected. The
    // list view reports state changes to its parent itself, so nothing is sent by hand.
    c.SetItemState(-1, 0, LVIS_SELECTED);
    c.SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  } else {
    Fail(Id(TemplateId(), id) + ": not a list");
    return;
  }
  Pump();
}

// Needs an exact match, and with duplicate texts the first entry is chosen. The choice goes
// through Select, with its checks and notifications.
void DialogProbe::SelectText(int id, const std::wstring& text) {
  std::vector<std::wstring> items = Items(id);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == text) {
      Select(id, int(i));
      return;
    }
  }
  Fail(Id(TemplateId(), id) + ": no entry with that text");
}

void DialogProbe::Key(int id, UINT vk) {
  if (!Usable(id, "key")) return;
  HWND h = Item(id);
  SetFocus(h);
  // Posted, not sent, so that the keys pass the message loop, where dialog navigation keys are
  // translated.
  PostMessageW(h, WM_KEYDOWN, vk, 1);
  // The top two bits mark a key that was down and is now released; the low bit is the repeat count
  // of 1.
  PostMessageW(h, WM_KEYUP, vk, LPARAM(0xC0000001u));
  Pump();
}

void DialogProbe::Command(int id) {
  HMENU menu = GetMenu(Hwnd());
  if (menu) {
    UINT state = GetMenuState(menu, UINT(id), MF_BYCOMMAND);
    // UINT(-1) means the menu has no such command; it is then sent all the same, as commands need
    // not come from the menu.
    if (state != UINT(-1) && (state & (MF_GRAYED | MF_DISABLED))) {
      Fail("dialog " + std::to_string(TemplateId()) + ": menu command " + std::to_string(id) + " is disabled");
      return;
    }
  }
  SendMessageW(Hwnd(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
  Pump();
}

void DialogProbe::Timer(UINT_PTR id) {
  // Delivers the tick at once, with no waiting for the interval and no need for a running timer.
  SendMessageW(Hwnd(), WM_TIMER, id, 0);
  Pump();
}

void DialogProbe::Notify(WPARAM code, const void* data, size_t n) {
  uint8_t* copy = nullptr;
  if (data && n) {
    // The receiver frees this copy, and PostNotify does so when the post fails, so it must not be
    // deleted here. Null data or a zero length posts a null pointer.
    copy = new uint8_t[n];
    std::memcpy(copy, data, n);
  }
  fw::PostNotify(Hwnd(), code, copy);
  Pump();
}

void DialogProbe::Pump() const { fw::PumpPending(); }

// A dialog counts as closed once its end was requested, even if the window still exists.
bool DialogProbe::Closed() const { return m_dialog.HasEnded() || !m_dialog.IsWindow(); }

// The former hook and prompter are kept for the destructor, which lets drivers nest as long as
// they are destroyed in reverse order.
DialogDriver::DialogDriver() : m_previous(fw::GetModalHook()), m_previousPrompter(fw::SetPrompter(&m_prompts)) {
  fw::SetModalHook(this);
}

DialogDriver::~DialogDriver() {
  // Both hooks are put back before the leftovers are reported, so nothing points to this driver
  // after its end.
  fw::SetModalHook(m_previous);
  fw::SetPrompter(m_previousPrompter);
  for (const Step& s : m_steps) Fail("expected " + Describe(s) + " never appeared");
}

// The meaning of id depends on the kind: a template, a menu command, a string id or a FileKind
// value.
std::string DialogDriver::Describe(const Step& s) {
  switch (s.kind) {
    case Kind::Dialog:
      return "dialog " + std::to_string(s.id);
    case Kind::Popup:
      return "popup menu answer " + std::to_string(s.id);
    case Kind::Message:
      return "message " + std::to_string(s.id);
    case Kind::File:
      return s.id == UINT(fw::FileKind::Open) ? "file open dialog" : "file save dialog";
    case Kind::Folder:
      return "folder browser";
    default:
      return "colour dialog";
  }
}

DialogDriver& DialogDriver::Expect(UINT templateId, Script script) {
  m_steps.push_back({Kind::Dialog, templateId, std::move(script), 0, {}, 0});
  return *this;
}

DialogDriver& DialogDriver::ExpectPopup(UINT command) {
  m_steps.push_back({Kind::Popup, command, nullptr, 0, {}, 0});
  return *this;
}

DialogDriver& DialogDriver::ExpectMessage(UINT stringId, int answer) {
  m_steps.push_back({Kind::Message, stringId, nullptr, answer, {}, 0});
  return *this;
}

DialogDriver& DialogDriver::ExpectFile(fw::FileKind kind, const std::wstring& path) {
  // An empty path stands for a cancelled dialog: the answer becomes 0 and ChooseFile returns
  // false.
  m_steps.push_back({Kind::File, UINT(kind), nullptr, !path.empty(), path, 0});
  return *this;
}

DialogDriver& DialogDriver::ExpectFolder(const std::wstring& folder) {
  m_steps.push_back({Kind::Folder, 0, nullptr, !folder.empty(), folder, 0});
  return *this;
}

DialogDriver& DialogDriver::ExpectColour(COLORREF colour, bool accept) {
  // Acceptance needs its own flag, because no colour value is free to mean a cancel; black is 0.
  m_steps.push_back({Kind::Colour, 0, nullptr, accept, {}, colour});
  return *this;
}

void DialogDriver::OnModalIdle(CDialog* dialog) {
  UINT id = dialog->GetTemplateId();
  // Recorded before the comparison, so unexpected dialogs are in the list too.
  m_shown.push_back(id);
  if (m_steps.empty() || m_steps.front().kind != Kind::Dialog || m_steps.front().id != id) {
    Fail("unexpected dialog " + std::to_string(id) +
         (m_steps.empty() ? std::string() : ", expected " + Describe(m_steps.front())));
    // Ending the dialog lets its modal loop return. The front step stays queued, so it can still
    // match a later dialog.
    dialog->EndDialog(IDCANCEL);
    return;
  }
  // The script is taken out and the step removed before it runs, because the script may open
  // another dialog, which re-enters here and must find the next step in front.
  Script script = std::move(m_steps.front().script);
  m_steps.pop_front();
  DialogProbe probe(*dialog);
  // Handles messages still pending from the start of the dialog. They may end it, in which case
  // the script is skipped.
  probe.Pump();
  if (script && !dialog->HasEnded()) script(probe);
  // A script has to close its dialog. A step without a script passes only if the dialog ended by
  // itself.
  if (!dialog->HasEnded()) {
    Fail("script left dialog " + std::to_string(id) + " open");
    dialog->EndDialog(IDCANCEL);
  }
}

UINT DialogDriver::OnPopupMenu(HMENU) {
  if (m_steps.empty() || m_steps.front().kind != Kind::Popup) {
    Fail("unexpected popup menu" + (m_steps.empty() ? std::string() : ", expected " + Describe(m_steps.front())));
    // Zero means that no command was chosen.
    return 0;
  }
  UINT command = m_steps.front().id;
  m_steps.pop_front();
  return command;
}

int DialogDriver::Prompts::Message(const fw::MessageRequest& request) {
  DialogDriver& d = m_driver;
  d.m_messages.push_back(request);
  // Matching is by string id, not by text. A message given as text carries id 0, so it is expected
  // with ExpectMessage(0, ...).
  if (d.m_steps.empty() || d.m_steps.front().kind != Kind::Message || d.m_steps.front().id != request.stringId) {
    std::string text;
    // The text is reduced to ASCII for the failure report only; the recorded request keeps the
    // original.
    for (wchar_t ch : request.text) text += char(ch < 128 ? ch : '?');
    Fail("unexpected message " + std::to_string(request.stringId) + " \"" + text + "\"" +
         (d.m_steps.empty() ? std::string() : ", expected " + Describe(d.m_steps.front())));
    return IDCANCEL;
  }
  int answer = d.m_steps.front().answer;
  d.m_steps.pop_front();
  return answer;
}

// Returns the front step without removing it, or null after reporting a mismatch. The pointer
// holds until the step is popped, so callers copy its values first.
DialogDriver::Step* DialogDriver::Prompts::Next(Kind kind, const std::string& what) {
  std::deque<Step>& steps = m_driver.m_steps;
  if (steps.empty() || steps.front().kind != kind) {
    Fail("unexpected " + what + (steps.empty() ? std::string() : ", expected " + Describe(steps.front())));
    return nullptr;
  }
  return &steps.front();
}

bool DialogDriver::Prompts::ChooseFile(const fw::FileRequest& request, std::wstring* path) {
  m_driver.m_files.push_back(request);
  Step probe{Kind::File, UINT(request.kind), nullptr, 0, {}, 0};
  Step* s = Next(Kind::File, Describe(probe));
  if (!s) return false;
  // Open and save dialogs share one kind, so Next cannot tell them apart and the id is compared
  // here. On a mismatch the step stays queued.
  if (s->id != UINT(request.kind)) {
    Fail("unexpected " + Describe(probe) + ", expected " + Describe(*s));
    return false;
  }
  bool ok = s->answer != 0;
  // Copied before the pop destroys the step; on a cancel the caller's path is untouched, as with
  // the system prompter.
  if (ok) *path = s->text;
  m_driver.m_steps.pop_front();
  return ok;
}

bool DialogDriver::Prompts::ChooseFolder(const fw::FolderRequest& request, std::wstring* folder) {
  m_driver.m_folders.push_back(request);
  Step* s = Next(Kind::Folder, "folder browser");
  // The request was recorded above, so a test can inspect even an unexpected one.
  if (!s) return false;
  bool ok = s->answer != 0;
  if (ok) *folder = s->text;
  m_driver.m_steps.pop_front();
  return ok;
}

bool DialogDriver::Prompts::ChooseColour(const fw::ColourRequest& request, COLORREF* colour) {
  m_driver.m_colours.push_back(request);
  Step* s = Next(Kind::Colour, "colour dialog");
  if (!s) return false;
  bool ok = s->answer != 0;
  // Written only on acceptance, so a cancelled choice leaves the caller's colour alone.
  if (ok) *colour = s->colour;
  m_driver.m_steps.pop_front();
  return ok;
}

}  // namespace fw::test
