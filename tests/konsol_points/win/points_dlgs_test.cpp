// The point, id-list and alert dialogs on their real templates, driven as a user would, with
// the library's command call recorded.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/waypoint.h"
#include "framework/app.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/idlists/id_lists.h"
#include "legacy/console/idlists/win/id_list_dlgs.h"
#include "legacy/console/points/point_ex.h"
#include "legacy/console/points/win/waypoint_dlgs.h"
#include "legacy/console/points/win/waypoint_ex_dlg.h"
#include "legacy/console/points/win/wp_editor_dlg.h"
#include "legacy/console/points/wp_file.h"
#include "legacy/console/routing.h"
#include "support/paths.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// A copy of one command, made during the call, so a test can look at it after the caller's buffers
// are gone. Parts that a command does not use stay empty.
struct Sent {
  int32_t command;
  std::vector<uint8_t> record;   // the argument's fixed part
  qlp::WaypointEntry point{};    // command 15: the point pointed to
  std::vector<uint32_t> ids;     // command 21
  std::vector<uint8_t> records;  // command 51
};
// Global because the library's callback has no room for a context pointer; SetUp empties it before
// each test.
std::vector<Sent> g_sent;
// What the recorded call returns to the dialogs; it stays 0 throughout these tests.
int32_t g_result = 0;

// Takes the place of the library's command call. The arguments are packed, with a pointer right
// behind the fixed part, for example at offset 7 for command 21, so it is read with kn::Load and
// not through a cast. Commands without a case, such as 14 and 50, are kept by number alone.
int32_t QLP_STDCALL Record(int32_t command, void* argument) {
  Sent s{command, {}, {}, {}, {}};
  const uint8_t* a = static_cast<const uint8_t*>(argument);
  switch (command) {
    case 15:
      // Four fixed bytes, then a pointer to the 68-byte entry, which is copied whole.
      s.record.assign(a, a + 4);
      std::memcpy(&s.point, kn::Load<const uint8_t*>(a, 4), sizeof s.point);
      break;
    case 16:
      s.record.assign(a, a + 4);
      break;
    case 17:
      // Two 32-bit places counted from 1: where the point is and where it goes.
      s.record.assign(a, a + 8);
      break;
    case 18:
      s.record.assign(a, a + 2);
      break;
    case 21: {
      // Seven fixed bytes with the number of ids in this block at offset 3 and the list's total at
      // offset 5.
      s.record.assign(a, a + 7);
      const uint32_t* ids = kn::Load<const uint32_t*>(a, 7);
      s.ids.assign(ids, ids + kn::Get16(a + 3));
      break;
    }
    case 22:
      s.record.assign(a, a + 5);
      break;
    case 39:
      s.record.assign(a, a + 1);
      break;
    case 51: {
      // Ten fixed bytes: the total of records at 0, the first record of the block at 4, the
      // records in it at 6 and their size in bytes at 8. The size is what bounds the copy.
      s.record.assign(a, a + 10);
      const uint8_t* r = kn::Load<const uint8_t*>(a, 10);
      s.records.assign(r, r + kn::Get16(a + 8));
      break;
    }
    default:
      break;
  }
  g_sent.push_back(s);
  return g_result;
}

// The command numbers in the order sent, for tests that care about the sequence and not the
// arguments.
std::vector<int32_t> Commands() {
  std::vector<int32_t> c;
  for (const Sent& s : g_sent) c.push_back(s.command);
  return c;
}

// The third field gives the list a cell with a known text, -8.200000.
qlp::WaypointEntry Point(int32_t id) {
  qlp::WaypointEntry e{};
  e.field[0] = id;
  e.field[1] = 1;
  e.field[2] = -8200000;
  return e;
}

// Posts the event to the dialog's own queue and pumps, so its handler has run by the time this
// returns. Whatever the handler reads from the unit state must be set before.
void Notify(DialogProbe& d, uint32_t code) {
  PostMessageW(d.Hwnd(), kNotifyWindowMessage, code, 0);
  d.Pump();
}

// Sends just the button's release, which is enough for the editor's grids to open a cell.
void Release(DialogProbe& d, int x, int y) {
  PostMessageW(d.Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  d.Pump();
}

// Builds the notification a list control would send. It is sent and not posted, because the
// structure lives on this stack frame.
void DoubleClick(DialogProbe& d, int list, int row) {
  NMITEMACTIVATE n{};
  n.hdr.hwndFrom = d.Item(list);
  n.hdr.idFrom = UINT_PTR(list);
  n.hdr.code = NM_DBLCLK;
  n.iItem = row;
  SendMessageW(d.Hwnd(), WM_NOTIFY, WPARAM(list), LPARAM(&n));
  d.Pump();
}

// WM_CLOSE is what the title bar's close box ends in. Esc goes through d.Key instead, so the two
// ways out can be tested apart.
void CloseBox(DialogProbe& d) {
  PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
  d.Pump();
}

// CreateDirectoryA makes one level at a time, so the parent comes first. A folder that is already
// there makes the call fail, which does not matter here.
std::string Scratch(const std::string& name) {
  const std::string dir = kn_test::ScratchDir("konsol_points");
  CreateDirectoryA(kn_test::ScratchDir("").c_str(), nullptr);
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir + "\\" + name;
}

// Binary, so line ends are compared as written. A file that is missing reads as an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Gives each test a fresh unit state on a serial link, an empty command record and the dialogs'
// templates from res_lus.dll. The state is shared with the dialogs, so tests fill it first and
// then raise the event that makes a dialog read it. Offline tests change the link after this
// set-up.
class PointDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, so the library is loaded once and stays for the tests that follow.
    static HMODULE module = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
    ASSERT_NE(module, nullptr);
    module_ = module;
    old_ = AfxGetResourceHandle();
    // MFC looks up the dialog templates through this handle, so it must be set before a dialog is
    // created; TearDown puts the old one back.
    AfxSetResourceHandle(module);
    g_sent.clear();
    g_result = 0;
    ProtocolExports e;
    e.sendCommand = Record;
    // From here on, what the dialogs send ends in Record.
    SetBoundExports(e);
    UnitStateGuard s;
    ResetUnitState(*s);
    s->currentLinkKind = kLinkUart;
    s->modelIndex = 6;
  }
  void TearDown() override {
    // Empty exports take Record out again, so nothing after the test can add to its record.
    SetBoundExports({});
    AfxSetResourceHandle(old_);
  }
  // The unit's list as event 20 leaves it.
  static void UnitHolds(int n) {
    // Changes the table alone. An open dialog shows it after a kNotifyWaypointsRead.
    UnitStateGuard s;
    s->waypoints.count = uint16_t(n);
    for (int i = 0; i < n; ++i) s->waypoints.entries[i] = Point(i + 1);
  }
  // Reads the shared table and not the list control, so a test can check the data apart from what
  // is shown.
  static std::vector<int32_t> TableIds() {
    UnitStateGuard s;
    std::vector<int32_t> ids;
    for (int i = 0; i < s->waypoints.count; ++i) ids.push_back(s->waypoints.entries[i].field[0]);
    return ids;
  }
  HMODULE module_ = nullptr;
  HINSTANCE old_ = nullptr;
};

// A control missing from a template would otherwise show up only when a dialog reaches for it. A
// failed case does not stop the others, and the dialog's id is printed with it.
TEST_F(PointDialogs, TemplatesHoldEveryControlTheDialogsUse) {
  struct Case {
    UINT dialog;
    std::vector<int> ids;
  } cases[] = {
      {IDD_WAYPOINT, {IDC_WAYPOINT_LIST1}},
      {IDD_WP_MOVE_TO, {IDC_WP_MOVE_TO_EDIT1, IDOK}},
      {IDD_WP_FILTER, {IDC_WP_FILTER_EDIT1, IDOK}},
      {IDD_WP_EDITOR,
       {IDC_WP_EDITOR_EDIT1, IDC_WP_EDITOR_COMBO1, IDC_WP_EDITOR_BTN_SALVAR, IDC_WP_EDITOR_BTN_CANCELAR}},
      {IDD_WP_SAVE_FILE, {IDC_WP_SAVE_FILE_LIST1, IDC_WP_SAVE_FILE_BTN_SALVAR}},
      {IDD_WAYPOINT_EX, {IDC_WAYPOINT_EX_LIST1,          IDC_WAYPOINT_EX_EDIT1,
                         IDC_WAYPOINT_EX_EDIT2,          IDC_WAYPOINT_EX_EDIT3,
                         IDC_WAYPOINT_EX_EDIT4,          IDC_WAYPOINT_EX_EDIT5,
                         IDC_WAYPOINT_EX_EDIT6,          IDC_WAYPOINT_EX_EDIT7,
                         IDC_WAYPOINT_EX_COMBO1,         IDC_WAYPOINT_EX_COMBO2,
                         IDC_WAYPOINT_EX_COMBO3,         IDC_WAYPOINT_EX_COMBO4,
                         IDC_WAYPOINT_EX_COMBO5,         IDC_WAYPOINT_EX_COMBO6,
                         IDC_WAYPOINT_EX_COMBO7,         IDC_WAYPOINT_EX_COMBO8,
                         IDC_WAYPOINT_EX_COMBO9,         IDC_WAYPOINT_EX_COMBO10,
                         IDC_WAYPOINT_EX_COMBO11,        IDC_WAYPOINT_EX_TEXT1,
                         IDC_WAYPOINT_EX_BTN_SELECIONAR, IDC_WAYPOINT_EX_BTN_GRAVAR_NO_EQUIPAMENTO,
                         IDC_WAYPOINT_EX_BTN_NOVO,       IDC_WAYPOINT_EX_BTN_EDITAR,
                         IDC_WAYPOINT_EX_BTN_APAGAR,     IDC_WAYPOINT_EX_BTN_APAGAR_TODOS,
                         IDC_WAYPOINT_EX_BTN_ABRIR,      IDC_WAYPOINT_EX_BTN_SALVAR_COMO}},
      {IDD_ACC_ID_EDITOR,
       {IDC_ACC_ID_EDITOR_COMBO1, IDC_ACC_ID_EDITOR_LIST1, IDC_ACC_ID_EDITOR_EDIT1, IDC_ACC_ID_EDITOR_TEXT1,
        IDC_ACC_ID_EDITOR_BTN_ABRIR, IDC_ACC_ID_EDITOR_BTN_SALVAR_COMO, IDC_ACC_ID_EDITOR_BTN_NOVA_ENTRADA,
        IDC_ACC_ID_EDITOR_BTN_APAGAR, IDC_ACC_ID_EDITOR_BTN_MODIFICAR, IDC_ACC_ID_EDITOR_BTN_LENDO,
        IDC_ACC_ID_EDITOR_BTN_SALVAR}},
      {IDD_ZIGBEE_ALERT,
       {IDC_ZIGBEE_ALERT_BTN_ENVIAR, IDC_ZIGBEE_ALERT_RAD_DESATIVAR_ALERTA, IDC_ZIGBEE_ALERT_RAD_ATIVAR_ALERTA,
        IDC_ZIGBEE_ALERT_TEXT_INTERVALO_DE_ENVIO, IDC_ZIGBEE_ALERT_EDIT1}},
  };
  for (const Case& c : cases) EXPECT_TRUE(fw::test::ExpectTemplateControls(module_, c.dialog, c.ids)) << c.dialog;
}

// Reading, a delete with a click on another row before the answer, greyed items.
TEST_F(PointDialogs, ListReadsDeletesAndKeepsTheCommandsPoint) {
  // The script is queued before DoModal and used up in the order the boxes appear. The delete
  // question comes up inside the first step's d.Command and is answered there with IDOK, so the
  // step goes on after it.
  DialogDriver driver;
  driver
      .Expect(IDD_WAYPOINT,
              [](DialogProbe& d) {
                // Opening the dialog has already asked for the list.
                EXPECT_EQ(Commands(), std::vector<int32_t>{14});
                UnitHolds(3);
                Notify(d, kNotifyWaypointsRead);
                ASSERT_EQ(d.Rows(IDC_WAYPOINT_LIST1), 3);
                EXPECT_EQ(d.Cell(IDC_WAYPOINT_LIST1, 1, 2), L"-8.200000");
                EXPECT_EQ(d.Selected(IDC_WAYPOINT_LIST1), 0);
                // Row 1 is the second point, and the command below carries its place counted from
                // 1, which is 2.
                d.Select(IDC_WAYPOINT_LIST1, 1);
                d.Command(ID_WP_APAGAR);
                ASSERT_EQ(g_sent.size(), 2u);
                EXPECT_EQ(kn::Get32(g_sent[1].record.data()), 2u);
                d.Select(IDC_WAYPOINT_LIST1, 2);  // between send and answer
                // Everything else waits for the answer: nothing more is sent.
                HMENU menu = GetMenu(d.Hwnd());
                for (UINT id : {ID_WP_APAGAR_TODOS, ID_WP_EDITAR, ID_WP_ABRIR})
                  EXPECT_TRUE(GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) << id;
                // A double click does not go through the menu, so greyed items alone would not
                // stop it.
                DoubleClick(d, IDC_WAYPOINT_LIST1, 0);
                EXPECT_EQ(g_sent.size(), 2u);
                Notify(d, kNotifyWaypointDeleted);
                EXPECT_EQ(TableIds(), (std::vector<int32_t>{1, 3}));
                // The selection is row 1, the place of the deleted point, and not row 2, which the
                // click in between had chosen.
                EXPECT_EQ(d.Selected(IDC_WAYPOINT_LIST1), 1);
                CloseBox(d);
              })
      .ExpectMessage(IDS_ASK_DELETE_POINT, IDOK)
      .ExpectMessage(IDS_GROUP_DELETED);
  CWayPoint().DoModal();
  UnitStateGuard s;
  // The dialog was a temporary and is gone by now, so a slot still set would point to a dead
  // object.
  EXPECT_EQ(s->dialogSlots[kSlotWayPoint], nullptr);
}

TEST_F(PointDialogs, MenuItemsGreyedWhileReadingAndWithOnePoint) {
  DialogDriver driver;
  driver.Expect(IDD_WAYPOINT, [](DialogProbe& d) {
    // No answer has come yet, so the list is still reading and even new and open are off.
    HMENU menu = GetMenu(d.Hwnd());
    auto greyed = [menu](UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
    for (UINT id : {ID_WP_NOVO, ID_WP_ABRIR, ID_WP_SALVAR_COMO}) EXPECT_TRUE(greyed(id)) << id;
    // One point can be saved and others can be added, but it has no second place to move to.
    UnitHolds(1);
    Notify(d, kNotifyWaypointsRead);
    EXPECT_TRUE(greyed(ID_WP_PRIORIDADE));
    EXPECT_FALSE(greyed(ID_WP_NOVO));
    EXPECT_FALSE(greyed(ID_WP_SALVAR_COMO));
    CloseBox(d);
  });
  CWayPoint().DoModal();
}

// Priority and group prompts: range, 16 bits refused, the same value sends nothing.
TEST_F(PointDialogs, PriorityAndGroupPrompts) {
  DialogDriver driver;
  driver
      .Expect(IDD_WAYPOINT,
              [](DialogProbe& d) {
                UnitHolds(3);
                Notify(d, kNotifyWaypointsRead);
                // The prompt scripted below runs inside this call, which returns once 3 has been
                // accepted and sent.
                d.Command(ID_WP_PRIORIDADE);
                ASSERT_EQ(g_sent.size(), 2u);
                EXPECT_EQ(g_sent[1].command, 17);
                // The first point goes to place 3.
                EXPECT_EQ(kn::Get32(g_sent[1].record.data()), 1u);
                EXPECT_EQ(kn::Get32(g_sent[1].record.data() + 4), 3u);
                Notify(d, kNotifyWaypointPrioritySet);
                // The table changes when the answer arrives: point 1 moves to the end and the
                // others move up.
                EXPECT_EQ(TableIds(), (std::vector<int32_t>{2, 3, 1}));
                d.Command(ID_WP_GRUPO_DE_PESQUISA);
                ASSERT_EQ(g_sent.size(), 3u);
                EXPECT_EQ(g_sent[2].command, 18);
                EXPECT_EQ(kn::Get16(g_sent[2].record.data()), 7);
                Notify(d, kNotifyWaypointGroupSet);
                // The prompt is closed with the 7 it already holds. The user still gets the
                // message that the group is set, which is why the script ends with it a second
                // time.
                d.Command(ID_WP_GRUPO_DE_PESQUISA);  // unchanged: nothing sent
                EXPECT_EQ(g_sent.size(), 3u);
                CloseBox(d);
              })
      .Expect(IDD_WP_MOVE_TO,
              [](DialogProbe& d) {
                // The list has three points, so 4 is refused with a message. The prompt stays open
                // and its field is emptied for another try.
                d.Type(IDC_WP_MOVE_TO_EDIT1, L"4");
                d.Click(IDOK);
                EXPECT_EQ(d.Text(IDC_WP_MOVE_TO_EDIT1), L"");
                d.Type(IDC_WP_MOVE_TO_EDIT1, L"3");
                d.Click(IDOK);
              })
      .ExpectMessage(IDS_BAD_PRIORITY)
      .ExpectMessage(IDS_PRIORITY_SET)
      .Expect(IDD_WP_FILTER,
              [](DialogProbe& d) {
                // The prompt starts from the stored group, which is 0 after the reset.
                EXPECT_EQ(d.Text(IDC_WP_FILTER_EDIT1), L"0");
                // Cut to 16 bits this would become 4464 and pass, so it must be refused as a
                // whole.
                d.Type(IDC_WP_FILTER_EDIT1, L"70000");
                d.Click(IDOK);
                EXPECT_FALSE(d.Closed());
                d.Type(IDC_WP_FILTER_EDIT1, L"7");
                d.Click(IDOK);
              })
      .ExpectMessage(IDS_BAD_POINT_GROUP)
      .ExpectMessage(IDS_POINT_GROUP_SET)
      .Expect(IDD_WP_FILTER, [](DialogProbe& d) { d.Click(IDOK); })
      .ExpectMessage(IDS_POINT_GROUP_SET);
  CWayPoint().DoModal();
  UnitStateGuard s;
  EXPECT_EQ(s->waypoints.second, 7);
}

// The editor from the menu: cells clicked, typed, checked, chosen; Enter and Esc keep it open.
TEST_F(PointDialogs, EditorBuildsTheNewPoint) {
  DialogDriver driver;
  driver
      .Expect(IDD_WAYPOINT,
              [](DialogProbe& d) {
                Notify(d, kNotifyWaypointsRead);  // no points
                // The whole editor step below runs inside this call, so the new point has been
                // sent when it returns.
                d.Command(ID_WP_NOVO);
                ASSERT_EQ(g_sent.size(), 2u);
                EXPECT_EQ(g_sent[1].command, 15);
                // A new point has no place yet and carries 0.
                EXPECT_EQ(kn::Get32(g_sent[1].record.data()), 0u);
                const qlp::WaypointEntry& p = g_sent[1].point;
                EXPECT_EQ(p.field[0], 5);
                EXPECT_EQ(p.field[2], -8200000);
                EXPECT_EQ(p.field[3], 12);
                // The choice made in the combo box, entry 1, lands in the second byte of this
                // field. The cast to unsigned keeps a sign bit from spreading in the shift.
                EXPECT_EQ((uint32_t(p.field[11]) >> 8) & 0xFF, 1u);  // forbidden point
                Notify(d, kNotifyWaypointAdded);
                EXPECT_EQ(TableIds(), std::vector<int32_t>{5});
                EXPECT_EQ(d.Rows(IDC_WAYPOINT_LIST1), 1);
                CloseBox(d);
              })
      .Expect(IDD_WP_EDITOR,
              [](DialogProbe& d) {
                // The driver knows just the base dialog; the cast gives access to the grids and
                // the edit state.
                auto& editor = static_cast<CWP_editor&>(d.Dialog());
                // Takes the cell's place from the grid itself, 5 pixels in and halfway down, so
                // the clicks follow a change in layout.
                auto at = [&](int grid, int row) {
                  const GridRect r = ParamGridEditRect(editor.Grid(grid), row);
                  return std::pair<int, int>{r.left + 5, (r.top + r.bottom) / 2};
                };
                auto click = [&](int grid, int row) { Release(d, at(grid, row).first, at(grid, row).second); };
                EXPECT_FALSE(d.Visible(IDC_WP_EDITOR_EDIT1));
                click(1, 0);
                EXPECT_TRUE(d.Visible(IDC_WP_EDITOR_EDIT1));
                // Cut to 32 bits this would be 1, a valid id. The check comes when the user leaves
                // the cell, so the click on the next row brings the message.
                d.Type(IDC_WP_EDITOR_EDIT1, L"4294967297");
                click(1, 2);  // refused: the editor stays on the id
                EXPECT_EQ(editor.EditState(), 1);
                d.Type(IDC_WP_EDITOR_EDIT1, L"5");
                // Now the id is valid, so the same click stores it and moves the edit box to the
                // latitude.
                click(1, 2);
                d.Type(IDC_WP_EDITOR_EDIT1, L"-8.2");
                // By default Enter would end a dialog. Here it stores the cell and closes the edit
                // box, leaving the state at 0.
                d.Key(IDC_WP_EDITOR_EDIT1, VK_RETURN);
                EXPECT_FALSE(d.Closed());
                EXPECT_EQ(editor.EditState(), 0);
                click(1, 3);
                // No dot, so this is 12 millionths and not 12 degrees; the sent point has 12 in
                // field 3.
                d.Type(IDC_WP_EDITOR_EDIT1, L"12");
                // Leaving by a click on a choice cell stores the 12 and shows the combo box in
                // place of the edit box.
                click(2, 4);
                EXPECT_TRUE(d.Visible(IDC_WP_EDITOR_COMBO1));
                EXPECT_EQ(d.Items(IDC_WP_EDITOR_COMBO1), (std::vector<std::wstring>{L"FALSO", L"VERDADEIRO"}));
                EXPECT_EQ(d.Selected(IDC_WP_EDITOR_COMBO1), 0);
                d.Select(IDC_WP_EDITOR_COMBO1, 1);
                // The click stores VERDADEIRO for row 4 and fills the one combo box anew for row
                // 7.
                click(2, 7);
                EXPECT_EQ(d.Items(IDC_WP_EDITOR_COMBO1), std::vector<std::wstring>{L"NENHUM"});
                // Esc closes the combo box and nothing else.
                d.Key(IDC_WP_EDITOR_COMBO1, VK_ESCAPE);
                EXPECT_FALSE(d.Closed());
                EXPECT_FALSE(d.Visible(IDC_WP_EDITOR_COMBO1));
                d.Click(IDC_WP_EDITOR_BTN_SALVAR);
              })
      .ExpectMessage(IDS_BAD_POINT_ID)
      .ExpectMessage(IDS_POINT_ADDED);
  CWayPoint().DoModal();
  // The close box cancels the editor (Esc does not).
  driver
      .Expect(IDD_WAYPOINT,
              [](DialogProbe& d) {
                // The unit state is reset per test and not per dialog, so the table still holds
                // point 5 from the first run.
                Notify(d, kNotifyWaypointsRead);
                d.Command(ID_WP_NOVO);
                // The last command is the read from this second opening, so the cancelled editor
                // has sent nothing. The record still holds the first run's commands, hence back().
                EXPECT_EQ(g_sent.back().command, 14);
                // Cancelling has to take the list out of its editing mode, or new would stay
                // greyed.
                EXPECT_FALSE(GetMenuState(GetMenu(d.Hwnd()), ID_WP_NOVO, MF_BYCOMMAND) & MF_GRAYED);
                CloseBox(d);
              })
      .Expect(IDD_WP_EDITOR, [](DialogProbe& d) {
        d.Key(IDC_WP_EDITOR_BTN_SALVAR, VK_ESCAPE);
        EXPECT_FALSE(d.Closed());
        CloseBox(d);
      });
  CWayPoint().DoModal();
}

// A .wp load of 150 bytes: two points, one per answer, then 849; saving the table twice
// doubles the file.
TEST_F(PointDialogs, WpFileLoadAndSave) {
  const std::string in = Scratch("two.wp"), out = Scratch("saved.wp");
  // Saves append, so a file from an earlier run would spoil the size checked at the end.
  DeleteFileA(out.c_str());
  {
    // Two records of 68 bytes make 136, and the 14 bytes left over are no point.
    std::string bytes(150, '\0');
    for (int i = 0; i < 2; ++i) {
      uint8_t rec[68];
      EncodeWpRecord(Point(100 + i), rec);
      std::memcpy(bytes.data() + 68 * i, rec, 68);
    }
    // The stream is a temporary and closes at the end of this statement, so the dialog finds the
    // file complete.
    std::ofstream(in, std::ios::binary) << bytes;
  }
  const std::wstring win = kn_test::Widen(in), wout = kn_test::Widen(out);
  DialogDriver driver;
  driver
      .Expect(IDD_WAYPOINT,
              [](DialogProbe& d) {
                Notify(d, kNotifyWaypointsRead);
                // The file's first point is sent within this command; the second waits for the
                // answer to the first.
                d.Command(ID_WP_ABRIR);
                EXPECT_EQ(Commands(), (std::vector<int32_t>{14, 15}));
                EXPECT_EQ(g_sent[1].point.field[0], 100);
                Notify(d, kNotifyWaypointAdded);
                EXPECT_EQ(Commands(), (std::vector<int32_t>{14, 15, 15}));
                // With the second answer no whole record is left, so the load ends with its
                // message and sends nothing more.
                Notify(d, kNotifyWaypointAdded);
                EXPECT_EQ(TableIds(), (std::vector<int32_t>{100, 101}));
                // The first save leaves out point 101, which the double click below switches to
                // Não, and writes one record. The second writes both, so the file ends with 1 + 2
                // = 3.
                d.Command(ID_WP_SALVAR_COMO);
                d.Command(ID_WP_SALVAR_COMO);
                CloseBox(d);
              })
      .ExpectFile(fw::FileKind::Open, win)
      .ExpectMessage(IDS_POINT_FILE_LOADED)
      .Expect(IDD_WP_SAVE_FILE,
              [](DialogProbe& d) {
                EXPECT_EQ(d.Cell(IDC_WP_SAVE_FILE_LIST1, 1, 2), L"Sim");
                DoubleClick(d, IDC_WP_SAVE_FILE_LIST1, 1);
                EXPECT_EQ(d.Cell(IDC_WP_SAVE_FILE_LIST1, 1, 2), L"Não");
                d.Click(IDC_WP_SAVE_FILE_BTN_SALVAR);
              })
      .ExpectFile(fw::FileKind::Save, wout)
      .Expect(IDD_WP_SAVE_FILE, [](DialogProbe& d) { d.Click(IDC_WP_SAVE_FILE_BTN_SALVAR); })
      .ExpectFile(fw::FileKind::Save, wout);
  CWayPoint().DoModal();
  const std::string saved = ReadAll(out);
  ASSERT_EQ(saved.size(), 3u * 68);
  qlp::WaypointEntry e;
  // The second record is the start of the second save, so it is point 100 again.
  DecodeWpRecord(reinterpret_cast<const uint8_t*>(saved.data()) + 68, &e);
  EXPECT_EQ(e.field[0], 100);  // the second save had both
}

// Closing the list during a load closes the file: it can be deleted at once.
TEST_F(PointDialogs, ClosingDuringALoadClosesTheFile) {
  const std::string in = Scratch("open.wp");
  {
    // Three zeroed records: the first is sent at once and the other two keep the file in use.
    std::string bytes(3 * 68, '\0');
    std::ofstream(in, std::ios::binary) << bytes;
  }
  DialogDriver driver;
  driver
      .Expect(IDD_WAYPOINT,
              [&](DialogProbe& d) {
                Notify(d, kNotifyWaypointsRead);
                d.Command(ID_WP_ABRIR);
                EXPECT_EQ(Commands(), (std::vector<int32_t>{14, 15}));
                // Windows refuses to delete a file that is open without delete sharing, so the
                // failure shows the load still holds it.
                EXPECT_FALSE(DeleteFileA(in.c_str()));  // still being read
                // Closes while the first point's answer is still awaited.
                CloseBox(d);
              })
      .ExpectFile(fw::FileKind::Open, kn_test::Widen(in));
  CWayPoint().DoModal();
  EXPECT_TRUE(DeleteFileA(in.c_str()));
}

// The 28-byte list online: read in blocks, a new point, the write in blocks with a late answer.
TEST_F(PointDialogs, PointsExReadEditWrite) {
  DialogDriver driver;
  driver
      .Expect(
          IDD_WAYPOINT_EX,
          [](DialogProbe& d) {
            // This dialog reads with command 50, not the 14 of the 68-byte list.
            EXPECT_EQ(Commands(), std::vector<int32_t>{50});
            EXPECT_EQ(d.Text(IDC_WAYPOINT_EX_TEXT1), L"Carregando...");
            {
              // The inner braces end the guard before the event below runs the dialog's handler.
              UnitStateGuard s;
              s->waypointsEx.pointCount = 1;
              kn::WaypointRecord r{};
              r.id = 9;
              r.group = 4;
              SetExRecord(s->waypointsEx, 0, r);
              // As many records loaded as the unit has, so the read is complete and no second
              // block is asked for.
              s->waypointsEx.loaded = 1;
            }
            Notify(d, kNotifyWaypointsRead);
            EXPECT_EQ(d.Items(IDC_WAYPOINT_EX_LIST1), std::vector<std::wstring>{L"9"});
            EXPECT_EQ(d.Text(IDC_WAYPOINT_EX_TEXT1), L"1/1");
            // Nothing has changed yet, so there is nothing to write. The fields stay locked until
            // a point is being added or edited.
            EXPECT_FALSE(d.Enabled(IDC_WAYPOINT_EX_BTN_GRAVAR_NO_EQUIPAMENTO));
            EXPECT_FALSE(d.Enabled(IDC_WAYPOINT_EX_EDIT1));
            // The button changes its role: the first click opens the fields, and the next ones,
            // now on OK, try to take the point.
            d.Click(IDC_WAYPOINT_EX_BTN_NOVO);
            EXPECT_EQ(d.Text(IDC_WAYPOINT_EX_BTN_NOVO), L"OK");
            // The speed field stays off until entry 1 is chosen in the last combo box.
            EXPECT_FALSE(d.Enabled(IDC_WAYPOINT_EX_EDIT7));
            d.Type(IDC_WAYPOINT_EX_EDIT1, L"9");  // in use
            d.Type(IDC_WAYPOINT_EX_EDIT2, L"1");
            for (int id : {IDC_WAYPOINT_EX_EDIT3, IDC_WAYPOINT_EX_EDIT4, IDC_WAYPOINT_EX_EDIT5, IDC_WAYPOINT_EX_EDIT6})
              d.Type(id, L"-8.2");
            // Refused because of the id. The other fields keep what was typed, so only the id has
            // to be entered again.
            d.Click(IDC_WAYPOINT_EX_BTN_NOVO);
            d.Type(IDC_WAYPOINT_EX_EDIT1, L"10");
            d.Select(IDC_WAYPOINT_EX_COMBO11, 1);
            EXPECT_TRUE(d.Enabled(IDC_WAYPOINT_EX_EDIT7));
            // A speed must fit in one byte, so 300 is refused and the entry stays open for the 80.
            d.Type(IDC_WAYPOINT_EX_EDIT7, L"300");
            d.Click(IDC_WAYPOINT_EX_BTN_NOVO);
            d.Type(IDC_WAYPOINT_EX_EDIT7, L"80");
            d.Click(IDC_WAYPOINT_EX_BTN_NOVO);
            EXPECT_EQ(d.Items(IDC_WAYPOINT_EX_LIST1), (std::vector<std::wstring>{L"9", L"10"}));
            EXPECT_TRUE(d.Enabled(IDC_WAYPOINT_EX_BTN_GRAVAR_NO_EQUIPAMENTO));
            d.Click(IDC_WAYPOINT_EX_BTN_GRAVAR_NO_EQUIPAMENTO);
            ASSERT_EQ(g_sent.size(), 2u);
            EXPECT_EQ(g_sent[1].command, 51);
            EXPECT_EQ(kn::Get16(g_sent[1].record.data()), 2);      // count
            EXPECT_EQ(kn::Get16(g_sent[1].record.data() + 6), 2);  // block
            // Two records of 28 bytes. Both go out, the one read from the unit as well as the new
            // one.
            ASSERT_EQ(g_sent[1].records.size(), 56u);
            const kn::WaypointRecord added = kn::DecodeWaypoint(g_sent[1].records.data() + 28);
            EXPECT_EQ(added.id, 10u);
            EXPECT_EQ(added.latitudeA, -8);  // whole part only
            EXPECT_EQ(kn::GetWaypointAction(added.action, kn::ActMaxSpeed), 80u);
            // The list is locked while the block is awaited, so the records cannot change under
            // the write.
            EXPECT_FALSE(d.Enabled(IDC_WAYPOINT_EX_LIST1));
            // Both records fit in one block, so this answer completes the write and releases the
            // list.
            Notify(d, kNotifyWaypointChanged);
            Notify(d, kNotifyWaypointChanged);  // late: nothing more
            EXPECT_EQ(g_sent.size(), 2u);
            EXPECT_TRUE(d.Enabled(IDC_WAYPOINT_EX_LIST1));
            CloseBox(d);  // nothing changed since: closes
          })
      .ExpectMessage(IDS_POINT_ID_IN_USE)
      .ExpectMessage(IDS_BAD_POINT_SPEED)
      .ExpectMessage(IDS_POINTS_EX_WRITTEN);
  CWayPointEx().DoModal();
  UnitStateGuard s;
  EXPECT_EQ(s->waypointExState, kExIdle);
  EXPECT_EQ(s->waypointsEx.changed, 0);
}

// A write block that times out; closing asks 724; Yes restarts from record 0 only once the
// wait has ended, and a late answer of the old block does not count for the new one.
TEST_F(PointDialogs, PointsExRestartAfterAFailedBlock) {
  {
    UnitStateGuard s;
    s->waypointExState = kExIdle;  // a list kept from an earlier opening
    // More than one block: 20 records go in the first and 5 in the second.
    for (uint32_t i = 0; i < 25; ++i) {
      kn::WaypointRecord r{};
      r.id = i + 1;
      ExAppend(s->waypointsEx, r);
    }
    s->waypointsEx.loaded = 0;
  }
  DialogDriver driver;
  driver
      .Expect(IDD_WAYPOINT_EX,
              [](DialogProbe& d) {
                EXPECT_TRUE(g_sent.empty());  // kept list: no read
                // Sends the first block, whose answer does not come.
                d.Click(IDC_WAYPOINT_EX_BTN_GRAVAR_NO_EQUIPAMENTO);
                // The list still counts as changed, so closing asks; answered with Yes, it must
                // not put a second block beside the one on its way.
                CloseBox(d);  // Yes while the block is awaited: nothing new
                EXPECT_EQ(g_sent.size(), 1u);
                // Ends the wait, and with it the reason to hold back a new write.
                Notify(d, kNotifySendFailed);
                CloseBox(d);  // Yes: restart from 0
                ASSERT_EQ(g_sent.size(), 2u);
                // Offset 4 is the first record of the block. It is 0, so the whole list is written
                // again and the write does not go on at 20.
                EXPECT_EQ(kn::Get16(g_sent[1].record.data() + 4), 0);
                Notify(d, kNotifyWaypointChanged);
                ASSERT_EQ(g_sent.size(), 3u);
                EXPECT_EQ(kn::Get16(g_sent[2].record.data() + 4), 20);
                EXPECT_EQ(kn::Get16(g_sent[2].record.data() + 6), 5);
                // The 25th record is confirmed, so the list no longer counts as changed and the
                // close below asks nothing.
                Notify(d, kNotifyWaypointChanged);
                CloseBox(d);
              })
      .ExpectMessage(IDS_SAVE_CHANGES, IDYES)
      .ExpectMessage(IDS_SAVE_CHANGES, IDYES)
      .ExpectMessage(IDS_POINTS_EX_WRITTEN);
  CWayPointEx().DoModal();
}

// Offline: files. A 30-byte file is one record, a repeated id is refused, a save replaces.
TEST_F(PointDialogs, PointsExFilesOffline) {
  {
    // Overrides the serial link from SetUp before the dialog opens.
    UnitStateGuard s;
    s->currentLinkKind = kLinkOffline;
  }
  const std::string one = Scratch("one.nwp"), twice = Scratch("twice.nwp"), out = Scratch("out.nwp");
  kn::WaypointRecord r{};
  r.id = 77;
  std::vector<uint8_t> b = kn::EncodeNwp(&r, 1);
  // 28 bytes of record and 2 that belong to none.
  b.resize(30, 0xEE);
  std::ofstream(one, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  // The same id twice within one file, and it is also the id the list will hold by then.
  kn::WaypointRecord pair[2] = {r, r};
  std::vector<uint8_t> p = kn::EncodeNwp(pair, 2);
  std::ofstream(twice, std::ios::binary).write(reinterpret_cast<const char*>(p.data()), std::streamsize(p.size()));
  std::ofstream(out, std::ios::binary) << std::string(280, 'x');  // an older, longer file
  // Filled up to 300 characters before the extension, so the path is 304 long, past the Windows
  // limit of 260.
  std::string tooLong = Scratch("");
  tooLong += std::string(300 - tooLong.size(), 'n') + ".nwp";
  DialogDriver driver;
  driver
      .Expect(IDD_WAYPOINT_EX,
              [](DialogProbe& d) {
                EXPECT_FALSE(d.Enabled(IDC_WAYPOINT_EX_BTN_SELECIONAR));
                d.Click(IDC_WAYPOINT_EX_BTN_ABRIR);
                EXPECT_EQ(d.Items(IDC_WAYPOINT_EX_LIST1), std::vector<std::wstring>{L"77"});
                d.Click(IDC_WAYPOINT_EX_BTN_ABRIR);
                // The refused file must leave the earlier list standing, not an empty or
                // half-filled one.
                EXPECT_EQ(d.Items(IDC_WAYPOINT_EX_LIST1), std::vector<std::wstring>{L"77"});
                d.Click(IDC_WAYPOINT_EX_BTN_SALVAR_COMO);
                d.Click(IDC_WAYPOINT_EX_BTN_SALVAR_COMO);  // a path past 260 characters
                // Esc closes this dialog, unlike the point editor, and the save has left nothing
                // to ask about.
                d.Key(IDC_WAYPOINT_EX_LIST1, VK_ESCAPE);
              })
      .ExpectFile(fw::FileKind::Open, kn_test::Widen(one))
      .ExpectFile(fw::FileKind::Open, kn_test::Widen(twice))
      .ExpectMessage(IDS_POINT_ID_IN_USE)
      .ExpectFile(fw::FileKind::Save, kn_test::Widen(out))
      .ExpectFile(fw::FileKind::Save, kn_test::Widen(tooLong));
  CWayPointEx().DoModal();
  // Exactly one record: had the old 280 bytes been written over and not replaced, the size would
  // still be 280.
  EXPECT_EQ(ReadAll(out).size(), 28u);
  // Refused as it stands, never cut to a shorter name.
  EXPECT_EQ(GetFileAttributesW(kn_test::Widen(tooLong).c_str()), INVALID_FILE_ATTRIBUTES);
  // 259 characters is the longest name that fits in 260 with its ending zero, so this is where a
  // cut path would have ended up.
  EXPECT_EQ(GetFileAttributesW(kn_test::Widen(tooLong.substr(0, 259)).c_str()), INVALID_FILE_ATTRIBUTES);
  UnitStateGuard s;
  EXPECT_EQ(s->waypointsEx.changed, 0);
}

// The id lists: a read in blocks (45 in list 1), a write of every list, 906 set, timer 100.
TEST_F(PointDialogs, IdListsReadAndWrite) {
  // Fills the shared reply as the library would: total is the size of the whole list, count the
  // ids in this block, numbered upwards from first.
  auto reply = [](uint16_t total, uint16_t count, uint32_t first) {
    UnitStateGuard s;
    s->accessoryIdReply.total = total;
    s->accessoryIdReply.count = count;
    for (uint16_t i = 0; i < count; ++i) s->accessoryIdReply.ids[i] = first + i;
  };
  DialogDriver driver;
  driver
      .Expect(IDD_ACC_ID_EDITOR,
              [&](DialogProbe& d) {
                EXPECT_EQ(d.Text(IDC_ACC_ID_EDITOR_TEXT1), L"Carregando...");
                EXPECT_FALSE(d.Enabled(IDC_ACC_ID_EDITOR_BTN_ABRIR));
                // A total of 0 finishes the list in one answer, and the dialog goes on to the
                // next.
                reply(0, 0, 0);
                Notify(d, kNotifyAccessoryIdsRead);  // list 0 empty
                // Runs with got at 0, 20 and 40, giving blocks of 20, 20 and 5 ids.
                for (uint16_t got = 0; got < 45; got = uint16_t(got + 20)) {
                  reply(45, uint16_t(std::min(20, 45 - got)), 1000u + got);
                  Notify(d, kNotifyAccessoryIdsRead);
                }
                reply(0, 0, 0);
                Notify(d, kNotifyAccessoryIdsRead);
                // The total promises 12 ids but none come. Ending the list here keeps the dialog
                // from asking for the same block again and again.
                reply(12, 0, 0);  // a 0-block below the total ends list 3
                Notify(d, kNotifyAccessoryIdsRead);
                std::vector<std::vector<uint8_t>> asked;
                for (const Sent& s : g_sent) asked.push_back(s.record);
                // One request for each of lists 0, 2 and 3, and three for list 1.
                ASSERT_EQ(asked.size(), 6u);
                // The list, then the first id wanted and the block size as 16-bit numbers. The
                // last request still asks for 20, although 5 are left.
                EXPECT_EQ(asked[2], (std::vector<uint8_t>{1, 20, 0, 20, 0}));
                EXPECT_EQ(asked[3], (std::vector<uint8_t>{1, 40, 0, 20, 0}));
                EXPECT_EQ(d.Text(IDC_ACC_ID_EDITOR_TEXT1), L"Lista Carregamento");
                // Fires the timer by hand and so avoids a real wait; it clears the status text.
                d.Timer(100);
                EXPECT_EQ(d.Text(IDC_ACC_ID_EDITOR_TEXT1), L"");
                d.Select(IDC_ACC_ID_EDITOR_COMBO1, 1);
                ASSERT_EQ(d.Rows(IDC_ACC_ID_EDITOR_LIST1), 45);
                // The last of the 45 rows, with id 1000 + 44.
                EXPECT_EQ(d.Cell(IDC_ACC_ID_EDITOR_LIST1, 44, 1), L"1044");
                g_sent.clear();
                d.Click(IDC_ACC_ID_EDITOR_BTN_SALVAR);
                // Each answer sends the next block, and the sixth ends the write and brings the
                // message.
                for (int i = 0; i < 6; ++i) Notify(d, kNotifyAccessoryIdsWritten);
                std::vector<int> blocks;
                for (const Sent& s : g_sent) blocks.push_back(int(s.ids.size()));
                // List 0, then three blocks of list 1, then lists 2 and 3. An empty list still
                // gets a block of its own, with no ids in it.
                EXPECT_EQ(blocks, (std::vector<int>{0, 20, 20, 5, 0, 0}));
                // The third block of list 1 holds 5 ids but carries the full 45.
                EXPECT_EQ(kn::Get16(g_sent[3].record.data() + 5), 45);  // the list's total
                EXPECT_TRUE(d.Enabled(IDC_ACC_ID_EDITOR_BTN_ABRIR));
                CloseBox(d);
              })
      .ExpectMessage(IDS_ACCESSORIES_WRITTEN);
  CZigDevIDEditor().DoModal();
  UnitStateGuard s;
  // Just the bit with value 2 is checked, so the other bits of the byte may have any value.
  EXPECT_EQ(s->unitConfigImage.bytes[906] & 2, 2);
  // The total follows the ids received, not the 12 that was announced.
  EXPECT_EQ(s->accessoryIdLists.totals[3], 0);
}

// Offline: no reading; entries added through the prompt, a fifth expander refused, a
// change in place ended by Enter without closing, files.
TEST_F(PointDialogs, IdListsEditOfflineAndFiles) {
  {
    UnitStateGuard s;
    s->currentLinkKind = kLinkOffline;
    s->accessoryIdLists.readType = 0;
    AccessoryIdLists& l = s->accessoryIdLists;
    // Four expanders fill the quota, so one more must be refused while other kinds of id still
    // fit.
    for (uint32_t id : {100001u, 100002u, 100003u, 100004u}) AppendId(l, 2, id);
  }
  const std::string file = Scratch("ids.txt");
  // The list number, a tab and the id. List 7 does not exist and x is no entry, so both lines are
  // skipped and the load goes on to the last one.
  std::ofstream(file, std::ios::binary) << "2\t4294967295\r\n7\t5\r\nx\r\n1\t12\r\n";
  // Makes the step that answers the input prompt with a given id. Keeping the bare pointer is fine
  // because it is given string literals, which last as long as the program.
  auto prompt = [](const wchar_t* id) {
    return [id](DialogProbe& d) {
      d.Type(IDC_INPUT_PASSWORD_EDIT1, id);
      d.Click(IDC_INPUT_PASSWORD_BTN_OK);
    };
  };
  DialogDriver driver;
  driver
      .Expect(IDD_ACC_ID_EDITOR,
              [](DialogProbe& d) {
                EXPECT_TRUE(g_sent.empty());
                // Without a link there is nothing to read from or write to, so both buttons are
                // hidden.
                EXPECT_FALSE(d.Visible(IDC_ACC_ID_EDITOR_BTN_LENDO));
                EXPECT_FALSE(d.Visible(IDC_ACC_ID_EDITOR_BTN_SALVAR));
                d.Select(IDC_ACC_ID_EDITOR_COMBO1, 2);
                EXPECT_EQ(d.Rows(IDC_ACC_ID_EDITOR_LIST1), 4);
                d.Click(IDC_ACC_ID_EDITOR_BTN_NOVA_ENTRADA);  // fifth expander
                d.Click(IDC_ACC_ID_EDITOR_BTN_NOVA_ENTRADA);  // not an expander
                EXPECT_EQ(d.Rows(IDC_ACC_ID_EDITOR_LIST1), 5);
                // The added entry becomes the selection, so the change that follows applies to it.
                EXPECT_EQ(d.Selected(IDC_ACC_ID_EDITOR_LIST1), 4);
                d.Click(IDC_ACC_ID_EDITOR_BTN_MODIFICAR);
                EXPECT_TRUE(d.Visible(IDC_ACC_ID_EDITOR_EDIT1));
                // The highest id 32 unsigned bits can hold; it must be shown as such and not as
                // -1.
                d.Type(IDC_ACC_ID_EDITOR_EDIT1, L"4294967295");
                d.Key(IDC_ACC_ID_EDITOR_EDIT1, VK_RETURN);
                EXPECT_FALSE(d.Closed());
                EXPECT_FALSE(d.Visible(IDC_ACC_ID_EDITOR_EDIT1));
                EXPECT_EQ(d.Cell(IDC_ACC_ID_EDITOR_LIST1, 4, 1), L"4294967295");
                d.Select(IDC_ACC_ID_EDITOR_LIST1, 0);
                d.Click(IDC_ACC_ID_EDITOR_BTN_APAGAR);
                // The rows close up after the delete, and the first column is numbered again from
                // 1.
                EXPECT_EQ(d.Cell(IDC_ACC_ID_EDITOR_LIST1, 0, 1), L"100002");
                EXPECT_EQ(d.Cell(IDC_ACC_ID_EDITOR_LIST1, 0, 0), L"1");
                d.Click(IDC_ACC_ID_EDITOR_BTN_SALVAR_COMO);
                d.Click(IDC_ACC_ID_EDITOR_BTN_ABRIR);  // cancelled: nothing cleared
                EXPECT_EQ(d.Rows(IDC_ACC_ID_EDITOR_LIST1), 4);
                // A load that goes through replaces the lists: list 2 goes from four ids to the
                // one in the file.
                d.Click(IDC_ACC_ID_EDITOR_BTN_ABRIR);
                EXPECT_EQ(d.Rows(IDC_ACC_ID_EDITOR_LIST1), 1);
                EXPECT_EQ(d.Cell(IDC_ACC_ID_EDITOR_LIST1, 0, 1), L"4294967295");
                CloseBox(d);
              })
      .Expect(IDD_INPUT_PASSWORD, prompt(L"100005"))
      .ExpectMessage(IDS_TOO_MANY_EXPANDERS)
      .Expect(IDD_INPUT_PASSWORD, prompt(L"55"))
      .ExpectFile(fw::FileKind::Save, kn_test::Widen(Scratch("saved.txt")))
      .ExpectFile(fw::FileKind::Open, L"")
      .ExpectFile(fw::FileKind::Open, kn_test::Widen(file));
  CZigDevIDEditor().DoModal();
  // Written from the four ids list 2 held before the load, each line with the list number, a tab
  // and the id.
  EXPECT_EQ(ReadAll(Scratch("saved.txt")), "2\t100002\r\n2\t100003\r\n2\t100004\r\n2\t4294967295\r\n");
  // One save and two opens; the cancelled open counts as well.
  ASSERT_EQ(driver.Files().size(), 3u);
  EXPECT_EQ(driver.Files()[0].initialName.substr(0, 1), L"_");  // no module id yet
  UnitStateGuard s;
  EXPECT_EQ(s->accessoryIdLists.totals[1], 1);
  EXPECT_EQ(s->accessoryIdLists.totals[2], 1);
}

TEST_F(PointDialogs, AlertIntervalChecked) {
  DialogDriver driver;
  driver
      .Expect(IDD_ZIGBEE_ALERT,
              [](DialogProbe& d) {
                EXPECT_EQ(d.Checked(IDC_ZIGBEE_ALERT_RAD_ATIVAR_ALERTA), BST_CHECKED);
                EXPECT_TRUE(d.Visible(IDC_ZIGBEE_ALERT_EDIT1));
                // Both ends just outside the allowed 1 to 255. 0 cannot be an interval, since it
                // is what gets sent to turn the alert off.
                for (const wchar_t* bad : {L"0", L"256"}) {
                  d.Type(IDC_ZIGBEE_ALERT_EDIT1, bad);
                  d.Click(IDC_ZIGBEE_ALERT_BTN_ENVIAR);
                }
                d.Type(IDC_ZIGBEE_ALERT_EDIT1, L"5");
                d.Click(IDC_ZIGBEE_ALERT_BTN_ENVIAR);
                // Switching the alert off hides the interval, which then plays no part in what is
                // sent.
                d.Click(IDC_ZIGBEE_ALERT_RAD_DESATIVAR_ALERTA);
                EXPECT_FALSE(d.Visible(IDC_ZIGBEE_ALERT_EDIT1));
                EXPECT_FALSE(d.Visible(IDC_ZIGBEE_ALERT_TEXT_INTERVALO_DE_ENVIO));
                d.Click(IDC_ZIGBEE_ALERT_BTN_ENVIAR);
                // Sending leaves the dialog open, so the user can send again or close it.
                EXPECT_FALSE(d.Closed());
                CloseBox(d);
              })
      .ExpectMessage(IDS_BAD_ALERT_INTERVAL)
      .ExpectMessage(IDS_BAD_ALERT_INTERVAL);
  CZigbeeAlert().DoModal();
  // The two refused intervals have sent nothing, so there are just the 5 and the 0 for off.
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[0].record, std::vector<uint8_t>{5});
  EXPECT_EQ(g_sent[1].record, std::vector<uint8_t>{0});
}

}  // namespace
}  // namespace konsol
