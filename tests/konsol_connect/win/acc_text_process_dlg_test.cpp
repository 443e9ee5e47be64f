// The accessory-text dialog on its real template: the table read text by text (progress,
// names, the end), an interrupted read resumed, a status during a step, saving changed texts,
// a busy unit, deleting a group, offline editing and the group files.
#include "legacy/console/acctext/win/acc_text_process_dlg.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "support/paths.h"
#include "support/program_folder.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// Own copy of one request to the unit. The text is held as a string, so it stays valid after the
// call that delivered it, and the defaulted comparison lets whole request lists be checked at
// once.
struct Request {
  uint8_t type, group, value;
  std::u16string text;
  bool operator==(const Request&) const = default;
};
// Filled by Record and read by the tests. SetUp clears it, and a test that opens the dialog twice
// clears it in between to see only the second run's requests.
std::vector<Request> g_requests;

// Takes the place of the library's send function. It answers 0 at once; the unit's real answer
// comes later, when the test posts a code to the dialog.
int32_t QLP_STDCALL Record(int32_t command, void* argument) {
  EXPECT_EQ(command, 41);
  const AccessoryTextRequest r = *static_cast<const AccessoryTextRequest*>(argument);
  // The text is copied by its length, not up to a terminator, and a null pointer is recorded as an
  // empty text.
  g_requests.push_back({r.type, r.group, r.value, r.text ? std::u16string(r.text, r.length) : u""});
  return 0;
}

void CloseBox(DialogProbe& d) {
  PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
  d.Pump();
}

// Plays the unit's notification: the code travels in wParam, and pumping lets the dialog handle it
// before the next check. Whatever the code refers to must be in the unit state first, hence
// Displayed before Post.
void Post(DialogProbe& d, WPARAM code) {
  PostMessageW(d.Hwnd(), WM_USER + 100, code, 0);
  d.Pump();
}

// What the routing leaves in the unit state for a text or a group name read.
void Displayed(const std::u16string& text, int index = -1) {
  UnitStateGuard s;
  // Zeroing the whole buffer first supplies the terminator and removes the tail of a longer text
  // left by an earlier call.
  std::memset(s->displayText, 0, sizeof s->displayText);
  std::memcpy(s->displayText, text.data(), 2 * text.size());
  // A negative index leaves the stored index alone, which is what a group name needs because it
  // belongs to no single text.
  if (index >= 0) s->accessoryTextIndex = uint8_t(index);
}

// Builds a text that names its own place, so a misplaced one is easy to spot: group 2, index 8
// gives t2.i.
std::u16string T(int group, int index) {
  return u"t" + std::u16string(1, u'0' + group) + u"." + std::u16string(1, u'a' + index);
}

int ProgressPos(DialogProbe& d) { return int(SendMessageW(d.Item(IDC_ACC_TEXT_PROGRESS1), PBM_GETPOS, 0, 0)); }
// With FALSE, PBM_GETRANGE returns the upper limit of the range instead of the lower one.
int ProgressMax(DialogProbe& d) { return int(SendMessageW(d.Item(IDC_ACC_TEXT_PROGRESS1), PBM_GETRANGE, FALSE, 0)); }

// The dialog works on process-wide state: the resource handle, the bound exports, the unit state
// and the text table. SetUp resets all of it so that one test's table or requests can't leak into
// the next, and TearDown gives back the handle and unbinds Record.
class AccTextProcessDlg : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, so the module is loaded once and stays loaded for all tests of this fixture.
    static HMODULE module = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
    ASSERT_NE(module, nullptr);
    old_ = AfxGetResourceHandle();
    AfxSetResourceHandle(module);
    g_requests.clear();
    ProtocolExports e;
    e.sendCommand = Record;
    SetBoundExports(e);
    // The table outlives the dialog, and a finished one is not read again. Without this reset, a
    // later test would open on the texts of an earlier one and send no read requests.
    std::memset(&ProcessAccessoryTexts(), 0, sizeof(AccessoryTextTable));
    UnitStateGuard s;
    ResetUnitState(*s);
    s->currentLinkKind = kLinkTcpServer;
    // n = 10 is the number of texts in a group and m = 20 the longest text; the progress maximum
    // of 30 and the cut at 20 characters in the tests below follow from them.
    const uint8_t info[4] = {10, 20, 1, 40};  // n, m, -, f
    std::memcpy(s->groupInfo, info, 4);
  }
  void TearDown() override {
    SetBoundExports({});
    AfxSetResourceHandle(old_);
  }
  // A table read completely, with some entries changed.
  static void ReadTable() {
    AccessoryTextTable& t = ProcessAccessoryTexts();
    for (int g = 0; g < kTextGroups; ++g)
      for (int i = 0; i < 10; ++i) CopyBounded(t.texts[g][i].text, kTextChars, T(g, i).c_str());
    // A current group past the last one marks the read as finished, so a dialog opened afterwards
    // shows the table without asking the unit.
    t.currentGroup = kTextGroups;
  }
  HINSTANCE old_ = nullptr;
};

// The unit's answers to one group: its information with the name, then n texts.
void AnswerGroup(DialogProbe& d, int g, int from = 0, int to = 10) {
  // The name comes only with a group's first text. A group answered in two parts, such as 0 to 9
  // and then 9 to 10, gets it just once.
  if (from == 0) {
    Displayed(u"Grupo " + std::u16string(1, u'A' + g));
    Post(d, 1163);
  }
  for (int i = from; i < to; ++i) {
    Displayed(T(g, i), i);
    Post(d, 1159);
  }
}

// The read runs as a chain: the dialog asks for one text, and each posted 1159 stores it and
// brings the next request. The group information, 1163, adds no request of its own, so 3 groups of
// 10 texts make exactly 30 requests.
TEST_F(AccTextProcessDlg, ReadsTheWholeTableOnce) {
  DialogDriver driver;
  driver.Expect(IDD_ACC_TEXT, [](DialogProbe& d) {
    EXPECT_EQ(g_requests, (std::vector<Request>{{3, 0, 0, u""}}));
    EXPECT_TRUE(d.Visible(IDC_ACC_TEXT_PROGRESS1));
    EXPECT_EQ(d.Text(IDC_ACC_TEXT_TEXT1), L"Lendo texto do módulo...");
    EXPECT_FALSE(d.Enabled(IDC_ACC_TEXT_BTN_EDITAR));
    AnswerGroup(d, 0);
    EXPECT_EQ(ProgressMax(d), 30);
    EXPECT_EQ(ProgressPos(d), 10);
    EXPECT_EQ(d.Items(IDC_ACC_TEXT_COMBO1)[0], L"Grupo A");
    AnswerGroup(d, 1);
    EXPECT_EQ(ProgressPos(d), 20);
    // Stops one text short of the end to look at the list while it is still filling, when the
    // newest text stands on top instead of the texts lying in index order.
    AnswerGroup(d, 2, 0, 9);
    EXPECT_EQ(d.Rows(IDC_ACC_TEXT_LIST1), 9);
    EXPECT_EQ(d.Cell(IDC_ACC_TEXT_LIST1, 0, 1), L"t2.i");  // the text just read heads the list
    // The last text ends the read: the progress bar goes away and the first group is shown in
    // index order.
    AnswerGroup(d, 2, 9, 10);
    EXPECT_FALSE(d.Visible(IDC_ACC_TEXT_PROGRESS1));
    EXPECT_EQ(d.Selected(IDC_ACC_TEXT_COMBO1), 0);
    EXPECT_EQ(d.Rows(IDC_ACC_TEXT_LIST1), 10);
    EXPECT_EQ(d.Cell(IDC_ACC_TEXT_LIST1, 3, 0), L"3");
    EXPECT_EQ(d.Cell(IDC_ACC_TEXT_LIST1, 3, 1), L"t0.d");
    EXPECT_TRUE(d.Enabled(IDC_ACC_TEXT_BTN_SALVAR_NO_MODULO));
    d.Select(IDC_ACC_TEXT_COMBO1, 2);
    EXPECT_EQ(d.Cell(IDC_ACC_TEXT_LIST1, 9, 1), L"t2.j");
    EXPECT_EQ(d.Items(IDC_ACC_TEXT_COMBO1), (std::vector<std::wstring>{L"Grupo A", L"Grupo B", L"Grupo C"}));
    CloseBox(d);
  });
  EXPECT_EQ(CAccTextProcess().DoModal(), IDCANCEL);
  // Every text asked for once, group by group.
  ASSERT_EQ(g_requests.size(), 30u);
  // Request k must be for group k / 10 and index k % 10; k = 27, for example, is group 2, index 7.
  for (int k = 0; k < 30; ++k) EXPECT_EQ(g_requests[k], (Request{3, uint8_t(k / 10), uint8_t(k % 10), u""})) << k;

  g_requests.clear();
  driver.Expect(IDD_ACC_TEXT, [](DialogProbe& d) {
    EXPECT_EQ(d.Rows(IDC_ACC_TEXT_LIST1), 10);
    CloseBox(d);
  });
  EXPECT_EQ(CAccTextProcess().DoModal(), IDCANCEL);
  EXPECT_TRUE(g_requests.empty());  // read once per run
}

// The status arrives after three texts, with index 3 already asked for. The dialog reports the
// error, frees its buttons and keeps its place in the table, so the next dialog starts by asking
// for index 3 again instead of 0.
TEST_F(AccTextProcessDlg, StatusEndsTheReadWhichResumesNextTime) {
  DialogDriver driver;
  driver
      .Expect(IDD_ACC_TEXT,
              [](DialogProbe& d) {
                AnswerGroup(d, 0, 0, 3);
                Post(d, 1130);
                // Without the step's end the buttons stayed disabled.
                EXPECT_TRUE(d.Enabled(IDC_ACC_TEXT_BTN_EDITAR));
                EXPECT_FALSE(d.Visible(IDC_ACC_TEXT_PROGRESS1));
                CloseBox(d);
              })
      .ExpectMessage(IDS_UNEXPECTED_ERROR);
  EXPECT_EQ(CAccTextProcess().DoModal(), IDCANCEL);
  g_requests.clear();
  driver.Expect(IDD_ACC_TEXT, [](DialogProbe& d) {
    EXPECT_EQ(g_requests, (std::vector<Request>{{3, 0, 3, u""}}));
    CloseBox(d);
  });
  EXPECT_EQ(CAccTextProcess().DoModal(), IDCANCEL);
  EXPECT_EQ(std::u16string(ProcessAccessoryTexts().texts[0][2].text), u"t0.c");  // kept, not cleared
}

TEST_F(AccTextProcessDlg, NoAccessoriesLeavesOnlyShortFreeTexts) {
  DialogDriver driver;
  driver
      .Expect(IDD_ACC_TEXT,
              [](DialogProbe& d) {
                // The unit reports no accessories. Reading stops and only the free text stays
                // available, with room for 30 characters here although SetUp stores 40 as f.
                Post(d, 1166);
                EXPECT_TRUE(d.Enabled(IDC_ACC_TEXT_BTN_ENVIAR_TEXTO_LIVRE));
                EXPECT_FALSE(d.Enabled(IDC_ACC_TEXT_BTN_EDITAR));
                // The click opens the free text dialog on top of this one. Its own script, the
                // last expectation below, closes it again.
                d.Click(IDC_ACC_TEXT_BTN_ENVIAR_TEXTO_LIVRE);
                CloseBox(d);
              })
      .ExpectMessage(IDS_NO_ACCESSORIES)
      .Expect(IDD_FREE_TEXT_SEND, [](DialogProbe& d) {
        EXPECT_EQ(d.Text(IDC_FREE_TEXT_SEND_TEXT1), L"Caracteres Disponiveis 30");
        CloseBox(d);
      });
  EXPECT_EQ(CAccTextProcess().DoModal(), IDCANCEL);
}

// Saving sends one marked text at a time and waits for the answer. 1160 clears the mark and moves
// to the next marked text; 1161 stops and leaves the remaining marks, so a second click goes on
// from there.
TEST_F(AccTextProcessDlg, SavesChangedTextsAndStopsOnABusyUnit) {
  ReadTable();
  AccessoryTextTable& t = ProcessAccessoryTexts();
  DialogDriver driver;
  driver
      .Expect(IDD_ACC_TEXT,
              [&](DialogProbe& d) {
                d.Click(IDC_ACC_TEXT_BTN_SALVAR_NO_MODULO);  // nothing changed: 882, nothing sent
                EXPECT_TRUE(g_requests.empty());
                // The marks are set straight in the table, without going through the editor, in
                // two groups, so the search for the next text has to cross the unmarked group 1.
                t.texts[0][4].modified = t.texts[2][1].modified = t.texts[2][7].modified = 1;
                d.Click(IDC_ACC_TEXT_BTN_SALVAR_NO_MODULO);
                EXPECT_EQ(d.Text(IDC_ACC_TEXT_TEXT1), L"Salvando texto, grupo 0 índice 4...");
                EXPECT_FALSE(d.Enabled(IDC_ACC_TEXT_BTN_EDITAR));
                Post(d, 1160);
                EXPECT_EQ(d.Text(IDC_ACC_TEXT_TEXT1), L"Salvando texto, grupo 2 índice 1...");
                Post(d, 1161);  // busy: the step ends, the marks stay
                EXPECT_TRUE(d.Enabled(IDC_ACC_TEXT_BTN_EDITAR));
                d.Click(IDC_ACC_TEXT_BTN_SALVAR_NO_MODULO);
                Post(d, 1160);
                Post(d, 1160);
                CloseBox(d);
              })
      .ExpectMessage(IDS_NO_TEXT_MODIFIED)
      .ExpectMessage(IDS_UNIT_BUSY)
      .ExpectMessage(IDS_TEXT_SAVED);
  EXPECT_EQ(CAccTextProcess().DoModal(), IDCANCEL);
  // Group 2, index 1 appears twice: once refused as busy and once sent again by the second click.
  // Group 0, index 4 was already saved and is not repeated.
  EXPECT_EQ(g_requests,
            (std::vector<Request>{{2, 0, 4, u"t0.e"}, {2, 2, 1, u"t2.b"}, {2, 2, 1, u"t2.b"}, {2, 2, 7, u"t2.h"}}));
  EXPECT_FALSE(t.texts[0][4].modified || t.texts[2][1].modified || t.texts[2][7].modified);
}

TEST_F(AccTextProcessDlg, DeletesAGroupAndSendsAStoredText) {
  ReadTable();
  DialogDriver driver;
  driver
      .Expect(IDD_ACC_TEXT,
              [](DialogProbe& d) {
                d.Select(IDC_ACC_TEXT_COMBO1, 1);
                d.Select(IDC_ACC_TEXT_LIST1, 5);
                // Sending a stored text passes only its group and index, with no characters: the
                // request is {1, 1, 5} with an empty text.
                d.Click(IDC_ACC_TEXT_BTN_ENVIAR_PARA_ACESSORIOS);
                Post(d, 1158);
                d.Click(IDC_ACC_TEXT_BTN_APAGAR_TODOS);
                // The button stays disabled while the deletion is under way, until 1164 confirms
                // it.
                EXPECT_FALSE(d.Enabled(IDC_ACC_TEXT_BTN_APAGAR_TODOS));
                Post(d, 1164);
                EXPECT_TRUE(d.Enabled(IDC_ACC_TEXT_BTN_APAGAR_TODOS));
                EXPECT_EQ(d.Cell(IDC_ACC_TEXT_LIST1, 5, 1), L"");
                CloseBox(d);
              })
      .ExpectMessage(IDS_TEXT_SENT)
      .ExpectMessage(IDS_GROUP_DELETED);
  EXPECT_EQ(CAccTextProcess().DoModal(), IDCANCEL);
  EXPECT_EQ(g_requests, (std::vector<Request>{{1, 1, 5, u""}, {5, 1, 0, u""}}));
  // Index 5 of group 0 still has its text, so the deletion emptied the selected group and not the
  // same rows of another one.
  EXPECT_EQ(std::u16string(ProcessAccessoryTexts().texts[0][5].text), u"t0.f");
}

TEST_F(AccTextProcessDlg, OfflineEditingAndGroupFiles) {
  {
    UnitStateGuard s;
    s->currentLinkKind = kLinkOffline;
    // The colon can't be part of a Windows file name, so the name offered for saving must turn
    // 12:34 into 12_34.
    const char16_t id[] = u"12:34";
    std::memcpy(s->unitInfoCopy + kModuleIdField.offset, id, sizeof id);
  }
  const std::wstring folder = kn_test::FreshFolder("konsol_acc_text");
  const std::wstring saved = folder + L"group.txt", loaded = folder + L"load.txt";
  {
    HANDLE f = CreateFileW(loaded.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // The file holds the group name, an empty line and then one text per line. The first text ends
    // in a bare line feed and the others in CR LF, so both endings have to be read.
    const std::string bytes = "Nomes\r\n\r\nprimeiro\nsegundo texto longo demais para m\r\n";
    DWORD n = 0;
    WriteFile(f, bytes.data(), DWORD(bytes.size()), &n, nullptr);
    CloseHandle(f);
  }
  DialogDriver driver;
  driver
      .Expect(IDD_ACC_TEXT,
              [](DialogProbe& d) {
                EXPECT_TRUE(g_requests.empty());
                EXPECT_FALSE(d.Enabled(IDC_ACC_TEXT_BTN_SALVAR_NO_MODULO));
                EXPECT_FALSE(d.Enabled(IDC_ACC_TEXT_BTN_ENVIAR_TEXTO_LIVRE));
                d.Select(IDC_ACC_TEXT_LIST1, 1);
                // The editor's script types the new text and presses OK during this click, so the
                // list already shows the change on the next line.
                d.Click(IDC_ACC_TEXT_BTN_EDITAR);
                EXPECT_EQ(d.Cell(IDC_ACC_TEXT_LIST1, 1, 1), L"novo");
                EXPECT_EQ(d.Cell(IDC_ACC_TEXT_LIST1, 1, 2), L"Sim");
                d.Click(IDC_ACC_TEXT_BTN_SALVAR_GRUPO);
                d.Click(IDC_ACC_TEXT_BTN_CARREGAR_GRUPO);
                EXPECT_EQ(d.Items(IDC_ACC_TEXT_COMBO1)[0], L"Nomes");
                // The loaded text is cut to m = 20 characters, which leaves the blank after longo
                // as the last one.
                EXPECT_EQ(d.Cell(IDC_ACC_TEXT_LIST1, 1, 1), L"segundo texto longo ");
                CloseBox(d);
              })
      .Expect(IDD_EDIT_ACC_TEXT,
              [](DialogProbe& d) {
                d.Type(IDC_EDIT_ACC_TEXT_EDIT1, L"novo");
                d.Click(IDOK);
              })
      .ExpectFile(fw::FileKind::Save, saved)
      .ExpectFile(fw::FileKind::Open, loaded);
  EXPECT_EQ(CAccTextProcess().DoModal(), IDCANCEL);
  ASSERT_EQ(driver.Files().size(), 2u);
  EXPECT_EQ(driver.Files()[0].initialName.substr(0, 6), L"12_34_");
  EXPECT_EQ(driver.Files()[0].filter, L"TEXT Files (*.txt)|*.txt||");
  std::string bytes(64, '\0');
  HANDLE f = CreateFileW(saved.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ReadFile(f, bytes.data(), DWORD(bytes.size()), &n, nullptr);
  CloseHandle(f);
  bytes.resize(n);
  // Twelve lines: the empty group name, the separating empty line and the ten texts, of which only
  // index 1 is filled. Empty texts still get their line, because a text's position gives its index
  // when the file is loaded.
  EXPECT_EQ(bytes, "\r\n\r\n\r\nnovo\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
  // The loaded name goes to the unit (type 4); its texts are marked for saving.
  ASSERT_EQ(g_requests.size(), 1u);
  EXPECT_EQ(g_requests[0], (Request{4, 0, 0, u"Nomes"}));
  EXPECT_TRUE(ProcessAccessoryTexts().texts[0][0].modified);
}

}  // namespace
}  // namespace konsol
