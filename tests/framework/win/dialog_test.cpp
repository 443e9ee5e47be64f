// Dialogs from real templates under Wine, driven by the test driver.
#include "framework/dialog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "framework/app.h"
#include "framework/controls.h"
#include "framework/menu.h"
#include "framework/prompter.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/test_driver.h"
#include "support/dialog_test.h"

namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;
using kn_test::CapturedFailures;

// The inner dialog of the nesting tests. Its text stays empty when it is cancelled, since only
// OnOK fills it.
class NestedDlg : public CDialog {
 public:
  NestedDlg() : CDialog(901) {}
  std::wstring text;

 protected:
  void OnOK() override {
    // Copied before the base class ends the dialog: after DoModal there is no window left to read
    // from.
    text = GetDlgItemText(1001);
    CDialog::OnOK();
  }
};

// The main test dialog, on template 900. Its handlers write what they receive into public members,
// so a test can check them after the window is gone.
class TestDlg : public CDialog {
 public:
  TestDlg() : CDialog(900) {}
  bool initialised = false;
  INT_PTR nestedResult = 0;
  std::wstring nestedText;
  bool ownerWasDisabled = false;
  std::vector<UINT_PTR> timers;
  std::vector<std::pair<WPARAM, std::string>> notes;
  std::vector<int> selections;
  std::vector<UINT> commands;
  std::wstring okText;

 protected:
  BOOL OnInitDialog() override {
    initialised = true;
    m_combo.Attach(GetDlgItem(1006));
    m_combo.AddItem(L"alpha", 10);
    m_combo.AddItem(L"beta", 20);
    m_combo.AddItem(L"gamma", 30);
    // Setting the selection from code sends no CBN_SELCHANGE, so selections stays empty until the
    // driver selects something.
    m_combo.SetCurSel(0);
    m_list.Attach(GetDlgItem(1007));
    m_list.AddString(L"one");
    m_list.AddString(L"two");
    m_report.Attach(GetDlgItem(1008));
    m_report.InsertColumn(0, L"Name", LVCFMT_LEFT, 60);
    m_report.InsertColumn(1, L"Value", LVCFMT_RIGHT, 40);
    m_report.InsertItem(0, L"r0");
    m_report.SetItemText(0, 1, L"v0");
    m_report.InsertItem(1, L"r1");
    m_report.SetItemText(1, 1, L"v1");
    m_progress.Attach(GetDlgItem(1009));
    m_progress.SetRange(0, 50);
    m_progress.SetPos(20);
    m_tab.Attach(GetDlgItem(1010));
    m_tab.InsertItem(0, L"P1");
    m_tab.InsertItem(1, L"P2");
    m_tree.Attach(GetDlgItem(1011));
    // The root carries the value 5 as its item data, which the first test reads back. The leaf is
    // inserted without a value.
    HTREEITEM root = m_tree.InsertItem(L"root", TVI_ROOT, TVI_LAST, 5);
    m_tree.InsertItem(L"leaf", root);
    // A minute is far longer than a test takes, so the ticks that are counted come from the driver
    // and not from the clock.
    SetTimer(7, 60000);
    return TRUE;
  }
  // Each command is noted before anything handles it, so the list also shows what a refused click
  // did not send. Returning true ends the handling here. The rest goes to the base class, which
  // turns the OK and Cancel commands into the dialog's end.
  bool OnCommand(UINT id, UINT code, HWND control) override {
    commands.push_back(id);
    if (id == 1002 && code == BN_CLICKED) {
      NestedDlg nested;
      // Blocks in this handler until the inner dialog has ended. The click that caused it doesn't
      // return to its script before that.
      nestedResult = nested.DoModal();
      // The nested object outlives its window, so its copy of the text can still be read.
      nestedText = nested.text;
      ownerWasDisabled = !IsWindowEnabled();
      return true;
    }
    if (id == 1006 && code == CBN_SELCHANGE) {
      selections.push_back(m_combo.GetCurSel());
      return true;
    }
    return CDialog::OnCommand(id, code, control);
  }
  void OnOK() override {
    okText = GetDlgItemText(1001);
    CDialog::OnOK();
  }
  void OnTimer(UINT_PTR id) override { timers.push_back(id); }
  // The data is either null or a string ending in a zero byte. Null is replaced by a marker,
  // because a std::string can't be built from it, and text is copied so that nothing points at the
  // sender's memory later.
  void OnUserNotify(WPARAM code, LPARAM data) override {
    notes.emplace_back(code, data ? std::string(reinterpret_cast<const char*>(data)) : std::string("<null>"));
  }
  // The timer belongs to the window, so it is stopped while the window still exists.
  void OnDestroy() override { KillTimer(7); }

 public:
  CComboBox m_combo;
  CListBox m_list;
  CListCtrl m_report;
  CProgressCtrl m_progress;
  CTabCtrl m_tab;
  CTreeCtrl m_tree;
};

// Adds nothing to the shared dialog fixture. It only gives these tests a suite name.
class FrameworkDialog : public kn_test::DialogTest {};

TEST_F(FrameworkDialog, ModalFromTemplateKeepsControlStateAndEndsWithOk) {
  TestDlg dlg;
  DialogDriver driver;
  // The script runs while DoModal below is waiting, so it can use both the probe and the dialog
  // object itself.
  driver.Expect(900, [&](DialogProbe& d) {
    EXPECT_TRUE(dlg.initialised);
    EXPECT_EQ(d.Title(), L"Framework test");
    EXPECT_EQ(d.Items(1006), (std::vector<std::wstring>{L"alpha", L"beta", L"gamma"}));
    EXPECT_EQ(d.ItemData(1006), (std::vector<DWORD_PTR>{10, 20, 30}));
    EXPECT_EQ(d.Selected(1006), 0);
    // The driver also has to send the change notification a user's choice would cause. The check
    // for exactly one entry, 2, in selections depends on it.
    d.Select(1006, 2);
    EXPECT_EQ(d.SelectedText(1006), L"gamma");
    d.SelectText(1007, L"two");
    EXPECT_EQ(d.Selected(1007), 1);
    EXPECT_EQ(d.Checked(1003), BST_UNCHECKED);
    d.Click(1003);
    EXPECT_EQ(d.Checked(1003), BST_CHECKED);
    // Choosing one radio button must leave its neighbour 1004 unchecked.
    d.Click(1005);
    EXPECT_EQ(d.Checked(1005), BST_CHECKED);
    EXPECT_EQ(d.Checked(1004), BST_UNCHECKED);
    EXPECT_EQ(d.Rows(1008), 2);
    EXPECT_EQ(d.Columns(1008), 2);
    EXPECT_EQ(d.Cell(1008, 1, 1), L"v1");
    EXPECT_EQ(d.ColumnTitle(1008, 1), L"Value");
    d.Select(1008, 1);
    EXPECT_EQ(d.Selected(1008), 1);
    EXPECT_EQ(dlg.m_progress.GetPos(), 20);
    EXPECT_EQ(dlg.m_tab.GetItemCount(), 2);
    HTREEITEM root = dlg.m_tree.GetRootItem();
    EXPECT_EQ(dlg.m_tree.GetItemText(root), L"root");
    EXPECT_EQ(dlg.m_tree.GetItemData(root), 5);
    EXPECT_EQ(dlg.m_tree.GetItemText(dlg.m_tree.GetChildItem(root)), L"leaf");
    d.Type(1001, L"typed text");
    EXPECT_EQ(d.Text(1001), L"typed text");
    d.Click(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.okText, L"typed text");
  EXPECT_EQ(dlg.selections, (std::vector<int>{2}));
  // The window ends with DoModal. The dialog object and the values it recorded remain.
  EXPECT_FALSE(dlg.IsWindow());
  EXPECT_EQ(driver.Shown(), (std::vector<UINT>{900}));
}

TEST_F(FrameworkDialog, NestedModalDialogsRunInsideTheOuterLoop) {
  TestDlg dlg;
  DialogDriver driver;
  // Scripts are used in the order in which dialogs appear: 900, then 901 twice. The outer script
  // is suspended inside its own click while each inner one runs.
  driver
      .Expect(900,
              [&](DialogProbe& d) {
                d.Click(1002);  // opens 901 modally; its script runs inside this click
                EXPECT_EQ(dlg.nestedResult, IDOK);
                EXPECT_EQ(dlg.nestedText, L"inner");
                d.Click(1002);
                // The second inner dialog was left with Escape, so it ended with IDCANCEL and
                // without passing through OnOK.
                EXPECT_EQ(dlg.nestedResult, IDCANCEL);
                EXPECT_TRUE(d.Enabled(1001));  // the owner is enabled again
                d.Click(IDCANCEL);
              })
      .Expect(901,
              [&](DialogProbe& d) {
                // The innermost modal dialog is the current one. Once all of them have ended there
                // is none, as the last line checks.
                EXPECT_EQ(CDialog::CurrentModal(), &d.Dialog());
                EXPECT_FALSE(dlg.IsWindowEnabled());  // the owner is disabled meanwhile
                d.Type(1001, L"inner");
                d.Click(IDOK);
              })
      .Expect(901, [](DialogProbe& d) { d.Key(1001, VK_ESCAPE); });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(driver.Shown(), (std::vector<UINT>{900, 901, 901}));
  EXPECT_EQ(CDialog::CurrentModal(), nullptr);
}

TEST_F(FrameworkDialog, EnterAndEscapeGoThroughTheDialogKeys) {
  TestDlg dlg;
  DialogDriver driver;
  driver.Expect(900, [](DialogProbe& d) {
    d.Type(1001, L"x");
    // Enter is pressed in the edit, not on a button, and still ends the dialog through OnOK with
    // the text taken.
    d.Key(1001, VK_RETURN);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.okText, L"x");
}

TEST_F(FrameworkDialog, TimersAndNotificationsReachTheHandlers) {
  TestDlg dlg;
  DialogDriver driver;
  driver.Expect(900, [&](DialogProbe& d) {
    d.Timer(7);
    // No timer 9 was ever set. The driver delivers the tick itself, so the handler sees whatever
    // id the script names.
    d.Timer(9);
    d.Notify(4);
    // Sent without data, which the handler records as <null>.
    d.Notify(5, "payload", 8);
    // The 8 covers the seven letters and the closing zero byte, which the handler needs to find
    // the end of the text.
    d.Click(IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.timers, (std::vector<UINT_PTR>{7, 9}));
  ASSERT_EQ(dlg.notes.size(), 2u);
  EXPECT_EQ(dlg.notes[0], (std::pair<WPARAM, std::string>{4, "<null>"}));
  EXPECT_EQ(dlg.notes[1], (std::pair<WPARAM, std::string>{5, "payload"}));
}

TEST_F(FrameworkDialog, ModelessDialogIsDrivenDirectly) {
  TestDlg dlg;
  ASSERT_TRUE(dlg.Create());
  dlg.ShowWindow(SW_SHOW);
  // A modeless dialog returns from Create at once, so no queued script is needed. The test holds
  // the probe and acts on the dialog line by line.
  DialogProbe d(dlg);
  EXPECT_FALSE(dlg.IsModal());
  d.Select(1006, 1);
  EXPECT_EQ(dlg.selections, (std::vector<int>{1}));
  d.Click(IDOK);
  EXPECT_TRUE(d.Closed());
  // There is no DoModal to return the result, so it is asked from the object after the window has
  // closed.
  EXPECT_EQ(dlg.GetResult(), IDOK);
  EXPECT_FALSE(dlg.IsWindow());
}

TEST_F(FrameworkDialog, MissingTemplateOrResourceModuleGivesMinusOne) {
  CDialog missing(4242);
  EXPECT_EQ(missing.DoModal(), -1);
  // The resource module is shared by the whole process, so it is put back at the end. Otherwise
  // the dialogs of later tests would not find their templates.
  HINSTANCE saved = AfxGetResourceHandle();
  // A module without dialog templates: the next dialog cannot be created.
  AfxSetResourceHandle(GetModuleHandleW(L"kernel32.dll"));
  TestDlg dlg;
  EXPECT_EQ(dlg.DoModal(), -1);
  AfxSetResourceHandle(saved);
}

TEST_F(FrameworkDialog, DriverReportsWhatAUserCouldNotDo) {
  TestDlg dlg;
  {
    // Collects the driver's reports, so that the failures provoked here are checked instead of
    // failing this test.
    CapturedFailures failures;
    DialogDriver driver;
    driver.Expect(900, [&](DialogProbe& d) {
      // A disabled control is reported and not clicked: its id never reaches OnCommand.
      d.Click(1013);  // disabled
      d.Timer(3);
      // left open on purpose
    });
    // The driver cancels a dialog that its script leaves open, so the test can't hang in DoModal.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(std::count(dlg.commands.begin(), dlg.commands.end(), 1013u), 0);
    ASSERT_EQ(CapturedFailures::List().size(), 2u);
    EXPECT_NE(CapturedFailures::List()[0].find("disabled"), std::string::npos);
    EXPECT_NE(CapturedFailures::List()[1].find("left dialog 900 open"), std::string::npos);
  }
  {
    // Stands outside the inner block because the driver reports scripts that were never used when
    // it is destroyed. The capture must still be active then.
    CapturedFailures failures;
    {
      DialogDriver driver;
      // This script never runs. The dialog that appears is 900, which is cancelled, and 901 is
      // left over in the queue.
      driver.Expect(901, [](DialogProbe& d) { d.Click(IDOK); });
      TestDlg other;
      EXPECT_EQ(other.DoModal(), IDCANCEL);  // 900 was not expected: cancelled at once
    }
    ASSERT_EQ(CapturedFailures::List().size(), 2u);
    EXPECT_NE(CapturedFailures::List()[0].find("unexpected dialog 900"), std::string::npos);
    EXPECT_NE(CapturedFailures::List()[1].find("901 never appeared"), std::string::npos);
  }
}

class MenuDlg : public CDialog {
 public:
  MenuDlg() : CDialog(900) {}
  std::vector<UINT> commands;
  // Starts at a value no popup item has, so that 3001 proves the popup was really asked.
  UINT popupChoice = 99;

 protected:
  BOOL OnInitDialog() override {
    // The handle is detached when it goes to the window, which destroys its own menu. If m_menu
    // kept it too, the menu would have two owners.
    m_menu.LoadMenu(902);
    ::SetMenu(m_hWnd, m_menu.Detach());
    return TRUE;
  }
  bool OnCommand(UINT id, UINT code, HWND control) override {
    // Both commands are treated alike, so a grayed 2002 that slipped through would show up in the
    // list.
    if (id == 2001 || id == 2002) {
      commands.push_back(id);
      CMenu popup;
      popup.CreatePopupMenu();
      popup.AppendMenu(MF_STRING, 3001, L"Copy");
      // Returns the chosen command instead of sending it. In the test the choice comes from the
      // driver's script.
      popupChoice = CMenu::TrackPopup(popup, m_hWnd, POINT{0, 0});
      return true;
    }
    return CDialog::OnCommand(id, code, control);
  }
  CMenu m_menu;
};

TEST_F(FrameworkDialog, MenuCommandsRespectTheirStateAndPopupsAreScripted) {
  MenuDlg dlg;
  // Needed because choosing the grayed item is reported as a failure, which this test expects.
  CapturedFailures failures;
  DialogDriver driver;
  driver
      .Expect(900,
              [&](DialogProbe& d) {
                d.Command(2001);
                d.Command(2002);  // grayed
                d.Click(IDOK);
              })
      .ExpectPopup(3001);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.commands, (std::vector<UINT>{2001}));
  EXPECT_EQ(dlg.popupChoice, 3001u);
  ASSERT_EQ(CapturedFailures::List().size(), 1u);
  EXPECT_NE(CapturedFailures::List()[0].find("2002 is disabled"), std::string::npos);
}

// A subclassed control sees pre-translation and reflected notifications.
class SwallowingEdit : public CWnd {
 public:
  int reflected = 0;

 protected:
  // True means the key has been dealt with. Enter in this edit therefore never gets as far as the
  // dialog's default button.
  bool PreTranslateMessage(MSG* msg) override { return msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN; }
  bool OnChildNotify(UINT msg, WPARAM wp, LPARAM, LRESULT* result) override {
    // The notification code is in the high word of wParam and the control's id in the low word.
    // Returning true keeps the notification from the dialog's own OnCommand.
    if (msg == WM_COMMAND && HIWORD(wp) == EN_CHANGE) {
      ++reflected;
      *result = 0;
      return true;
    }
    return false;
  }
};

class SubclassDlg : public CDialog {
 public:
  SubclassDlg() : CDialog(901) {}
  SwallowingEdit edit;
  bool sawChange = false;

 protected:
  BOOL OnInitDialog() override {
    // Takes over the edit the template has already created. Without this the C++ object would see
    // none of its messages.
    edit.SubclassDlgItem(1001, this);
    return TRUE;
  }
  bool OnCommand(UINT id, UINT code, HWND control) override {
    // Would be set if the edit passed its change notification on, as an ordinary edit does.
    if (code == EN_CHANGE) sawChange = true;
    return CDialog::OnCommand(id, code, control);
  }
};

TEST_F(FrameworkDialog, SubclassedControlsPreTranslateAndTakeReflectedNotifications) {
  SubclassDlg dlg;
  DialogDriver driver;
  driver.Expect(901, [&](DialogProbe& d) {
    d.Type(1001, L"abc");
    d.Key(1001, VK_RETURN);  // swallowed by the edit: the dialog stays
    EXPECT_FALSE(d.Closed());
    d.Click(IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // The driver may cause several notifications for one text, so the test asks only for at least
  // one.
  EXPECT_GE(dlg.edit.reflected, 1);
  EXPECT_FALSE(dlg.sawChange);
  // The edit object lives on as a member of dlg, but its handle is cleared when the window goes.
  EXPECT_EQ(dlg.edit.m_hWnd, nullptr);  // let go with its window
}

}  // namespace

namespace {

// OK asks first; only a yes ends the dialog.
class AskingDlg : public CDialog {
 public:
  AskingDlg() : CDialog(901) {}

 protected:
  void OnOK() override {
    // Leaving out the base call is what keeps the dialog open: a click on OK alone doesn't end it.
    if (fw::MessageBoxById(4711, MB_YESNO | MB_ICONQUESTION, m_hWnd) == IDYES) CDialog::OnOK();
  }
};

TEST_F(FrameworkDialog, PromptsAreScriptedInOrderWithTheDialogs) {
  AskingDlg dlg;
  DialogDriver driver;
  // The prompts appear inside the clicks, so the order of the queue is the dialog, then No, then
  // Yes.
  driver
      .Expect(901,
              [](DialogProbe& d) {
                d.Click(IDOK);  // answered no: stays
                EXPECT_FALSE(d.Closed());
                d.Click(IDOK);
              })
      .ExpectMessage(4711, IDNO)
      .ExpectMessage(4711, IDYES);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  ASSERT_EQ(driver.Messages().size(), 2u);
  EXPECT_EQ(driver.Messages()[0].type, UINT(MB_YESNO | MB_ICONQUESTION));

  // Begins only here, so a failure in the first half still fails the test.
  CapturedFailures failures;
  {
    DialogDriver unexpected;
    unexpected.Expect(901, [](DialogProbe& d) {
      // IDCANCEL is not IDYES, so the dialog stays open and the next click has to end it.
      d.Click(IDOK);  // a prompt nobody expected: answered IDCANCEL
      d.Click(IDCANCEL);
    });
    AskingDlg other;
    EXPECT_EQ(other.DoModal(), IDCANCEL);
  }
  ASSERT_EQ(CapturedFailures::List().size(), 1u);
  EXPECT_NE(CapturedFailures::List()[0].find("unexpected message 4711"), std::string::npos);
}

}  // namespace

namespace {

// A dialog that asks for a file, a folder and a colour from its buttons.
class ChooserDlg : public CDialog {
 public:
  ChooserDlg() : CDialog(900) {}
  std::wstring file, folder;
  COLORREF colour = 1;
  // True at first, so a false after the run shows that a prompt really returned it.
  bool fileOk = true, folderOk = true, colourOk = true;

 protected:
  bool OnCommand(UINT id, UINT code, HWND control) override {
    // One click asks three questions in a fixed order: file, folder, colour. The expectations of a
    // test must follow that order, three for each click.
    if (id == 1002 && code == BN_CLICKED) {
      fw::FileRequest r;
      r.owner = m_hWnd;
      r.kind = fw::FileKind::Save;
      r.filter = L"Configuration (*.cfg)|*.cfg|";
      r.defaultExtension = L"cfg";
      fileOk = fw::PromptFile(r, &file);
      folderOk = fw::PromptFolder(fw::FolderRequest{m_hWnd, L"Log folder"}, &folder);
      colourOk = fw::PromptColour(fw::ColourRequest{m_hWnd, RGB(1, 2, 3)}, &colour);
      return true;
    }
    return CDialog::OnCommand(id, code, control);
  }
};

TEST_F(FrameworkDialog, FileFolderAndColourPromptsAreScripted) {
  ChooserDlg dlg;
  DialogDriver driver;
  driver.Expect(900, [](DialogProbe& d) {
    d.Click(1002);
    d.Click(1002);
    d.Click(IDOK);
  });
  // Two clicks take six answers. An empty path stands for a cancelled file or folder prompt. The
  // colour needs its own flag, because 0 is black and a valid choice.
  driver.ExpectFile(fw::FileKind::Save, L"C:\\units\\a.cfg")
      .ExpectFolder(L"C:\\logs")
      .ExpectColour(RGB(9, 8, 7))
      .ExpectFile(fw::FileKind::Save, L"")  // cancelled
      .ExpectFolder(L"")
      .ExpectColour(0, false);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_FALSE(dlg.fileOk);
  EXPECT_FALSE(dlg.folderOk);
  EXPECT_FALSE(dlg.colourOk);
  // A cancelled prompt returns false and leaves the result as it was, so the second round doesn't
  // wipe the first.
  EXPECT_EQ(dlg.file, L"C:\\units\\a.cfg");  // from the first, accepted round
  EXPECT_EQ(dlg.folder, L"C:\\logs");
  EXPECT_EQ(dlg.colour, RGB(9, 8, 7));
  // The driver also keeps the requests, including those it cancelled, so what the dialog asked for
  // can be checked.
  ASSERT_EQ(driver.Files().size(), 2u);
  EXPECT_EQ(driver.Files()[0].filter, L"Configuration (*.cfg)|*.cfg|");
  EXPECT_EQ(driver.Folders()[0].title, L"Log folder");
  EXPECT_EQ(driver.Colours()[0].initial, RGB(1, 2, 3));

  CapturedFailures failures;
  {
    DialogDriver wrong;
    wrong.Expect(900, [](DialogProbe& d) {
      d.Click(1002);  // an open dialog was expected, and nothing after it
      d.Click(IDCANCEL);
    });
    // The dialog asks to save, so this entry has the wrong kind, and nothing is queued for the
    // folder and colour prompts that follow. That makes at least three reports, the mismatch
    // first.
    wrong.ExpectFile(fw::FileKind::Open, L"x");
    ChooserDlg other;
    other.DoModal();
    EXPECT_FALSE(other.fileOk);
  }
  ASSERT_GE(CapturedFailures::List().size(), 3u);
  EXPECT_NE(CapturedFailures::List()[0].find("unexpected file save dialog, expected file open dialog"),
            std::string::npos);
}

}  // namespace

namespace {

TEST_F(FrameworkDialog, ItemHelpersReachTheTemplatesControlsAndReportMissingOnes) {
  TestDlg dlg;
  CapturedFailures failures;
  DialogDriver driver;
  driver.Expect(900, [&](DialogProbe& d) {
    // The helpers are called on the dialog and checked through the probe, which looks at the real
    // controls.
    dlg.EnableItem(1002, false);
    EXPECT_FALSE(d.Enabled(1002));
    dlg.ShowItem(1012, false);
    EXPECT_FALSE(d.Visible(1012));
    dlg.ShowItem(1012);
    EXPECT_TRUE(d.Visible(1012));
    dlg.CheckItem(1003);
    EXPECT_TRUE(dlg.IsItemChecked(1003));
    EXPECT_EQ(d.Checked(1003), BST_CHECKED);
    // The arguments are the first and last button of the group and the one to check. The others in
    // that range are cleared, as the second call shows.
    dlg.CheckRadio(1004, 1005, 1005);
    EXPECT_EQ(d.Checked(1005), BST_CHECKED);
    dlg.CheckRadio(1004, 1005, 1004);
    EXPECT_EQ(d.Checked(1004), BST_CHECKED);
    EXPECT_EQ(d.Checked(1005), BST_UNCHECKED);
    dlg.SetDlgItemText(1001, L"set");
    EXPECT_EQ(dlg.GetDlgItemText(1001), L"set");
    CWnd bound;
    EXPECT_TRUE(dlg.Bind(bound, 1012));
    EXPECT_EQ(bound.m_hWnd, d.Item(1012));
    // Binding to an id the template lacks fails, is reported, and also lets go of the control
    // bound before. A stale handle would otherwise look like success.
    EXPECT_FALSE(dlg.Bind(bound, 4242));
    EXPECT_EQ(bound.m_hWnd, nullptr);
    // This helper returns nothing to check, so its report is the only sign that the control is
    // missing.
    dlg.EnableItem(4243);
    d.Click(IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_EQ(CapturedFailures::List().size(), 2u);
  EXPECT_NE(CapturedFailures::List()[0].find("dialog 900 has no control 4242"), std::string::npos);
  EXPECT_NE(CapturedFailures::List()[1].find("no control 4243"), std::string::npos);
}

// Counts the change notifications of each edit.
class TypingDlg : public CDialog {
 public:
  TypingDlg() : CDialog(903) {}
  // Indexed by control id minus 1001: edit 1001 counts in the first element, 1002 in the second.
  int changes[2] = {0, 0};

 protected:
  BOOL OnInitDialog() override {
    Bind(m_limited, 1002);
    // The limit applies to what a user types. Text set by the program is not cut, which the test
    // below relies on.
    m_limited.SetLimitText(4);
    return TRUE;
  }
  bool OnCommand(UINT id, UINT code, HWND control) override {
    if (code == EN_CHANGE && (id == 1001 || id == 1002)) {
      ++changes[id - 1001];
      return true;
    }
    return CDialog::OnCommand(id, code, control);
  }
  CEdit m_limited;
};

TEST_F(FrameworkDialog, TypingObeysTheControlsRulesWhileSettingTextDirectlyDoesNot) {
  TypingDlg dlg;
  DialogDriver driver;
  driver.Expect(903, [&](DialogProbe& d) {
    // Seven characters are typed and the four digits among them are taken, each with its own
    // change notification, so the counter reads 4.
    d.Type(1001, L"12ab3-4");  // digits only
    EXPECT_EQ(d.Text(1001), L"1234");
    EXPECT_EQ(dlg.changes[0], 4);
    // The result is 9 and not 12349: typing replaces what the field held.
    d.Type(1001, L"9");  // typed over the old text
    EXPECT_EQ(d.Text(1001), L"9");
    d.Type(1002, L"abcdef");  // limited to four
    EXPECT_EQ(d.Text(1002), L"abcd");
    EXPECT_GE(dlg.changes[1], 4);  // one per character taken at least
    // Goes around the digits-only style and the length limit, so a script can bring a field into a
    // state that typing can't reach.
    d.SetTextDirectly(1001, L"x1");
    d.SetTextDirectly(1002, L"abcdefgh");
    EXPECT_EQ(d.Text(1001), L"x1");
    EXPECT_EQ(d.Text(1002), L"abcdefgh");
    d.Click(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

// Writes its edit's text to a log outside the object when the window is destroyed. An entry proves
// that the handler ran while both window and object were whole.
class EndingDlg : public CDialog {
 public:
  explicit EndingDlg(std::vector<std::wstring>* log) : CDialog(901), m_log(log) {}

 protected:
  // Reads the window: only possible while the window and the whole object exist.
  void OnDestroy() override { m_log->push_back(GetDlgItemText(1001)); }

 private:
  std::vector<std::wstring>* m_log;
};

TEST_F(FrameworkDialog, ModelessDialogsEndWhileTheirObjectLivesOrTheTestFails) {
  // Outlives the dialogs, which hold only a pointer to it.
  std::vector<std::wstring> log;
  HWND hwnd = nullptr;
  {
    // The wrapper closes the window in its own destructor, before the dialog object begins to come
    // apart, so the overridden OnDestroy still runs.
    fw::Modeless<EndingDlg> dlg(&log);
    ASSERT_TRUE(dlg->Create());
    dlg->SetDlgItemText(1001, L"held");
    // Kept apart because the dialog object no longer exists when the handle is checked.
    hwnd = dlg->m_hWnd;
  }
  EXPECT_FALSE(IsWindow(hwnd));
  {
    fw::Modeless<EndingDlg> dlg(&log);
    ASSERT_TRUE(dlg->Create());
    dlg->ShowWindow(SW_SHOW);
    dlg->SetDlgItemText(1001, L"closed");
    // The window is already gone when the wrapper ends. The log has exactly two entries, so the
    // handler is not run a second time.
    DialogProbe(*dlg).Click(IDCANCEL);  // closed by the user first
    EXPECT_FALSE(dlg->IsWindow());
  }
  EXPECT_EQ(log, (std::vector<std::wstring>{L"held", L"closed"}));

  CapturedFailures failures;
  {
    // Without the wrapper the window is still open when the base class destructor runs. By then
    // the derived part is gone and a virtual call no longer reaches its OnDestroy, so nothing is
    // added to the log and the driverless dialog is reported instead.
    EndingDlg bare(&log);
    ASSERT_TRUE(bare.Create());
    hwnd = bare.m_hWnd;
  }
  EXPECT_FALSE(IsWindow(hwnd));  // gone all the same, without its handlers
  EXPECT_EQ(log.size(), 2u);
  ASSERT_EQ(CapturedFailures::List().size(), 1u);
  EXPECT_NE(CapturedFailures::List()[0].find("dialog 901 destroyed with its window open"), std::string::npos);
}

TEST_F(FrameworkDialog, TemplateReaderListsTheControlsOfBothTemplateForms) {
  // A null name gives the module of the test program itself, which holds the templates used here.
  HMODULE self = GetModuleHandleW(nullptr);
  // The comparison covers the order as well: ids come back as the template lists them.
  EXPECT_EQ(fw::test::TemplateControlIds(self, 900), (std::vector<int>{1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008,
                                                                       1009, 1010, 1011, 1012, 1013, IDOK, IDCANCEL}));
  EXPECT_EQ(fw::test::TemplateControlIds(self, 903), (std::vector<int>{1001, 1002, IDOK}));
  EXPECT_TRUE(fw::test::ExpectTemplateControls(self, 901, {1001, IDOK, IDCANCEL}));

  CapturedFailures failures;
  // One of the two ids exists and the answer is still false. Only the missing one is named in the
  // report.
  EXPECT_FALSE(fw::test::ExpectTemplateControls(self, 901, {1001, 4242}));
  // A template that isn't there gives an empty list and a report, so it can't be mistaken for a
  // dialog without controls.
  EXPECT_TRUE(fw::test::TemplateControlIds(self, 4711).empty());
  ASSERT_EQ(CapturedFailures::List().size(), 2u);
  EXPECT_NE(CapturedFailures::List()[0].find("dialog template 901 has no control 4242"), std::string::npos);
  EXPECT_NE(CapturedFailures::List()[1].find("4711: not in the module"), std::string::npos);
}

}  // namespace
