#pragma once
// Test driver for dialogs under Wine: opens dialogs, drives them as a user would (click,
// type, select, keys, menu commands, timers, notifications), pumps messages until idle and
// reads the controls back. Only tests link it. Modal dialogs, nested ones included, and popup menus are scripted
// in the order they are expected to appear:
//
//   fw::test::DialogDriver driver;
//   driver.Expect(166, [](fw::test::DialogProbe& d) {
//     EXPECT_FALSE(d.Visible(1004));
//     d.Select(1005, 1);
//     d.Click(IDOK);
//   });
//   EXPECT_EQ(CLogin().DoModal(), IDOK);
//
// A dialog nobody expected, a script that leaves its dialog open, a click on a hidden or
// disabled control, a script that never ran and the framework's faults (fw::ReportFault)
// are reported to the failure sink (a gtest failure unless a test captures them) and never
// leave a dialog waiting.
#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "framework/prompter.h"

namespace fw::test {

using FailureSink = void (*)(const std::string& message);
// Where the driver reports failures; null: the default, a gtest failure.
void SetFailureSink(FailureSink sink);
void Fail(const std::string& message);

class DialogProbe {
 public:
  explicit DialogProbe(CDialog& dialog) : m_dialog(dialog) {}

  CDialog& Dialog() const { return m_dialog; }
  HWND Hwnd() const { return m_dialog.m_hWnd; }
  UINT TemplateId() const { return m_dialog.GetTemplateId(); }
  // The control's window; reports a failure when the dialog has none with that id.
  HWND Item(int id) const;
  bool Exists(int id) const;

  // Reading back.
  std::wstring Text(int id) const;
  std::wstring Title() const;
  bool Enabled(int id) const;
  // Visible as the user would see it: the control and the dialog shown.
  bool Visible(int id) const;
  int Checked(int id) const;
  // Entries of a combo box, list box or report list (first column).
  std::vector<std::wstring> Items(int id) const;
  std::vector<DWORD_PTR> ItemData(int id) const;
  // Selected index of a combo box, list box or report list; -1 when none.
  int Selected(int id) const;
  std::wstring SelectedText(int id) const;
  int Rows(int id) const;
  int Columns(int id) const;
  std::wstring Cell(int id, int row, int column) const;
  std::wstring ColumnTitle(int id, int column) const;

  // Acting as the user; refused (reported) on a control that is hidden or disabled.
  void Click(int id);
  // Selects the control's text and types over it, one WM_CHAR per character: the
  // control's own rules (digits only, text limit) and change notifications apply.
  void Type(int id, const std::wstring& text);
  // Sets the text at once (WM_SETTEXT), as a paste or the program would: no typing rules.
  void SetTextDirectly(int id, const std::wstring& text);
  // Picks an entry of a combo box or list box (with its selection-change notification) or
  // selects and focuses a row of a report list.
  void Select(int id, int index);
  void SelectText(int id, const std::wstring& text);
  // Key down and up on a control, through the message loop (pre-translation included).
  void Key(int id, UINT vk);
  // A menu or accelerator command; refused when the dialog's menu shows it disabled.
  void Command(int id);
  void Timer(UINT_PTR id);
  // WM_USER+100 as the notification mechanism posts it: a heap copy of the data (or null).
  void Notify(WPARAM code, const void* data = nullptr, size_t n = 0);
  // Dispatches messages until none is waiting.
  void Pump() const;
  bool Closed() const;

 private:
  bool Usable(int id, const char* action) const;
  CDialog& m_dialog;
};

class DialogDriver : public ModalHook {
 public:
  using Script = std::function<void(DialogProbe&)>;
  DialogDriver();
  ~DialogDriver() override;
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;

  // The next modal dialog must have this template id; the script drives it and must end it.
  DialogDriver& Expect(UINT templateId, Script script);
  // The next popup menu is answered with this command (0: dismissed).
  DialogDriver& ExpectPopup(UINT command);
  // The next prompt must be the message box of this string id; it is answered so.
  DialogDriver& ExpectMessage(UINT stringId, int answer = IDOK);
  // The next prompt must be a file dialog of this kind; answered with the path, or
  // cancelled when the path is empty.
  DialogDriver& ExpectFile(fw::FileKind kind, const std::wstring& path);
  // The next prompt must be the folder browser / the colour dialog; cancelled when the
  // folder is empty / accept is false.
  DialogDriver& ExpectFolder(const std::wstring& folder);
  DialogDriver& ExpectColour(COLORREF colour, bool accept = true);
  // Template ids of the modal dialogs shown so far, in order.
  const std::vector<UINT>& Shown() const { return m_shown; }
  // Every prompt shown so far.
  const std::vector<fw::MessageRequest>& Messages() const { return m_messages; }
  const std::vector<fw::FileRequest>& Files() const { return m_files; }
  const std::vector<fw::FolderRequest>& Folders() const { return m_folders; }
  const std::vector<fw::ColourRequest>& Colours() const { return m_colours; }
  // Steps not yet consumed.
  size_t Pending() const { return m_steps.size(); }

  void OnModalIdle(CDialog* dialog) override;
  UINT OnPopupMenu(HMENU menu) override;

 private:
  enum class Kind { Dialog, Popup, Message, File, Folder, Colour };
  struct Step {
    Kind kind;
    UINT id;  // template, command, string id, FileKind
    Script script;
    int answer;  // button, or whether the choice is accepted
    std::wstring text;
    COLORREF colour;
  };
  class Prompts : public fw::Prompter {
   public:
    explicit Prompts(DialogDriver& driver) : m_driver(driver) {}
    int Message(const fw::MessageRequest& request) override;
    bool ChooseFile(const fw::FileRequest& request, std::wstring* path) override;
    bool ChooseFolder(const fw::FolderRequest& request, std::wstring* folder) override;
    bool ChooseColour(const fw::ColourRequest& request, COLORREF* colour) override;

   private:
    // The next step when it is of this kind; otherwise a failure and null.
    Step* Next(Kind kind, const std::string& what);
    DialogDriver& m_driver;
  };
  static std::string Describe(const Step& step);
  std::deque<Step> m_steps;
  std::vector<UINT> m_shown;
  std::vector<fw::MessageRequest> m_messages;
  std::vector<fw::FileRequest> m_files;
  std::vector<fw::FolderRequest> m_folders;
  std::vector<fw::ColourRequest> m_colours;
  Prompts m_prompts{*this};
  ModalHook* m_previous;
  fw::Prompter* m_previousPrompter;
};

}  // namespace fw::test
