// The accessory configuration dialogs on their real templates: states and their controls,
// the target, the record shown and sent back, refused fields, results, Cancel, the address
// list menu with its nested prompts, and the settings list's edits.
#include "legacy/console/accessory/win/acc_configure_dlg.h"

#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "framework/app.h"
#include "framework/test_driver/click_at.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/routing.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "support/paths.h"
#include "support/program_folder.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// One call made through the bound sendCommand export. The bytes are copied during the call, so a
// test can look at them without depending on how long the dialog keeps its own buffer.
struct Sent {
  int32_t command;
  std::vector<uint8_t> argument;  // command 24: the record head, then the pointed bytes
};
// Global because Record is handed over as a plain function pointer and has no object to write to.
// SetUp empties it, so counts such as "two sent" start from zero in each test.
std::vector<Sent> g_sent;

// Takes the place of the library's sendCommand. Command 23 passes 20 bytes, a 4-byte address and
// the 16-byte key; command 24 passes an 8-byte head followed by a pointer to the record. Other
// commands are kept with an empty argument.
int32_t QLP_STDCALL Record(int32_t command, void* argument) {
  Sent s{command, {}};
  const uint8_t* a = static_cast<const uint8_t*>(argument);
  if (command == 23) s.argument.assign(a, a + 20);
  if (command == 24) {
    s.argument.assign(a, a + 8);
    // The pointer follows the 8-byte head. When it is null only the head is stored, which is how
    // the tests tell Cancel's write (8 bytes) from one that carries a record.
    const uint8_t* block = kn::Load<const uint8_t*>(a, 8);
    // Byte 3 of the head is the record's length, so a 248-byte record gives an argument of 8 + 248
    // = 256 bytes.
    if (block) s.argument.insert(s.argument.end(), block, block + a[3]);
  }
  g_sent.push_back(s);
  return 0;
}

// What the process writes to its standard output while it lives.
class StdoutCapture {
 public:
  StdoutCapture() : path_(kn_test::FreshFolder("acc_stdout") + L"out.txt") {
    // Text still buffered from before belongs to the old output; without this flush it would end
    // up in the file.
    std::fflush(stdout);
    // A second descriptor for the original output, kept because _dup2 below replaces the one
    // stdout uses.
    saved_ = _dup(_fileno(stdout));
    file_ = _wfopen(path_.c_str(), L"wb");
    _dup2(_fileno(file_), _fileno(stdout));
  }
  // Puts stdout back and returns what was written meanwhile. Call it exactly once for each object:
  // it closes both saved_ and file_, and no destructor restores the output.
  std::string Take() {
    // Flushed while the descriptor still points at the file; after the switch back, the buffered
    // text would go to the real output and be lost to the test.
    std::fflush(stdout);
    _dup2(saved_, _fileno(stdout));
    _close(saved_);
    std::fclose(file_);
    std::string text;
    if (FILE* in = _wfopen(path_.c_str(), L"rb")) {
      char buffer[256];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
      std::fclose(in);
    }
    return text;
  }

 private:
  std::wstring path_;
  int saved_ = -1;
  FILE* file_ = nullptr;
};

// A type 36 record of 248 bytes with a distinct value in most of the fields the dialogs show, so
// that a mixed-up field is noticed. The check byte is left at zero; tests that compare a whole
// record compute it themselves.
AccessoryRecord Type36() {
  AccessoryRecord r{};
  r[kAccLength] = 248;
  r[kAccProtocol] = 2;
  r[kAccType] = 36;
  // Channel in the top three bits, radio output in the low five: 0x27 is shown as channel 1 and
  // output 7.
  r[kAccRadio] = uint8_t((1 << 5) | 7);
  kn::Put32(&r[kAccAddress], 305419896);
  // Gives 0x00, 0x11, 0x22 up to 0xFF, the same sixteen bytes that kKey spells out.
  for (int i = 0; i < 16; ++i) r[kAccKey + size_t(i)] = uint8_t(0x10 * i + i);
  kn::Put16(&r[kAccCalibration], 99);
  kn::Put16(&r[kAccVoltageLimit], 1200);
  r[kAccListCounts] = 0x12;  // broadcast 1, sync 2
  // Interval 5 in the low bits, and 0x20 for the user key review box. The parent link box is 0x10,
  // which is clear here until a test ticks it.
  r[kAccBroadcast] = 0x20 | 5;
  kn::Put32(&r[kAccParent], 42);
  kn::Put32(&r[kAccSyncList], 1001);
  kn::Put32(&r[kAccSyncList + 4], 1002);
  kn::Put32(&r[kAccBroadcastList], 2001);
  r[kAccViolation] = 10;
  kn::Put16(&r[kAccAutoArm], 30);
  return r;
}

// Runs the dialogs on the templates of res_lus.dll with Record as the only export set and a
// freshly reset unit state. No unit is present: Deliver and Result play its answers by changing
// the shared state and posting the notification.
class AccConfigureDlg : public ::testing::Test {
 protected:
  static HMODULE Module() {
    // Loaded at the first call and shared by all tests of the fixture; nothing here unloads it.
    static HMODULE module = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
    return module;
  }
  void SetUp() override {
    ASSERT_NE(Module(), nullptr);
    old_ = AfxGetResourceHandle();
    AfxSetResourceHandle(Module());
    g_sent.clear();
    ProtocolExports e;
    e.sendCommand = Record;
    SetBoundExports(e);
    UnitStateGuard s;
    ResetUnitState(*s);
  }
  void TearDown() override {
    SetBoundExports({});
    AfxSetResourceHandle(old_);
  }
  // Plays the arrival of a record. The message itself carries no data, so the dialog has to find
  // the bytes in the shared block, which must be filled before the post. The inner scope drops the
  // guard before messages are pumped, so the dialog's handler never runs while the test holds it.
  static void Deliver(DialogProbe& d, const uint8_t* bytes, uint8_t length) {
    {
      UnitStateGuard s;
      s->accessoryConfigBlock.length = length;
      std::memcpy(s->accessoryConfigBlock.bytes, bytes, length);
    }
    PostMessageW(d.Hwnd(), kNotifyWindowMessage, kNotifyAccessoryConfigRead, 0);
    d.Pump();
  }
  // Plays the unit's verdict on a written record. Unlike Deliver, the message's LPARAM is the
  // address of the result byte within the unit state, not its value.
  static void Result(DialogProbe& d, uint8_t result) {
    uintptr_t at;
    {
      UnitStateGuard s;
      s->accessoryConfigResult = result;
      at = uintptr_t(&s->accessoryConfigResult);
    }
    PostMessageW(d.Hwnd(), kNotifyWindowMessage, kNotifyAccessoryConfigResult, LPARAM(at));
    d.Pump();
  }
  // Fills in address and key and presses the send button. It does not check that they were
  // accepted, since some tests use it with values that are refused.
  static void Target(DialogProbe& d, const std::wstring& address, const std::wstring& key) {
    d.Type(IDC_ACC_CONFIG_INFO_EDIT7, address);
    d.Type(IDC_ACC_CONFIG_INFO_EDIT8, key);
    d.Click(IDC_ACC_CONFIG_INFO_BTN_ENVIAR);
  }
  // Hands the dialog the notification a list sends its parent on a right click. No mouse position
  // is involved, so the row meant must be selected first, and an expected menu must be queued
  // before the call because it is answered before this returns.
  static void RightClick(DialogProbe& d, int list) {
    NMHDR h{d.Item(list), UINT_PTR(list), UINT(NM_RCLICK)};
    SendMessageW(d.Hwnd(), WM_NOTIFY, WPARAM(list), LPARAM(&h));
    d.Pump();
  }
  // The controls of the state rules that are enabled.
  static std::vector<int> Enabled(DialogProbe& d) {
    std::vector<int> on;
    // The result follows the order of kAccRuledControls, so expected lists must name the controls
    // in that order. Cancel is not in the table and has to be checked on its own.
    for (int id : kAccRuledControls)
      if (d.Enabled(id)) on.push_back(id);
    return on;
  }
  HINSTANCE old_ = nullptr;
};

const std::wstring kKey = L"00112233445566778899aabbccddeeff";

TEST_F(AccConfigureDlg, TemplatesHoldEveryControlTheDialogsUse) {
  std::vector<int> ids(std::begin(kAccRuledControls), std::end(kAccRuledControls));
  // These three buttons are not part of the ruled table, so they are added by hand to be looked
  // for in the template.
  ids.insert(ids.end(), {kAccButtonSpec, kAccButtonOk, kAccButtonCancel});
  EXPECT_TRUE(fw::test::ExpectTemplateControls(Module(), IDD_ACC_CONFIG_INFO, ids));
  EXPECT_TRUE(
      fw::test::ExpectTemplateControls(Module(), IDD_ACC_CONFIG_SPEC, {IDC_ACC_CONFIG_SPEC_LIST1, IDOK, IDCANCEL}));
  DialogDriver driver;
  // Scripts are queued before DoModal, which does not return until the dialog closes; each script
  // therefore has to close its dialog itself.
  driver.Expect(IDD_ACC_CONFIG_INFO, [](DialogProbe& d) {
    // Three independent bits: check boxes, which a click can clear.
    for (int id : {kAccCheckParentLink, kAccCheckReviewUserKey, kAccCheckReviewDefaultKey})
      EXPECT_EQ(GetWindowLongW(d.Item(id), GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX) << id;
    d.Click(IDC_ACC_CONFIG_INFO_BTN_CANCELAR);
  });
  EXPECT_EQ(CAccConfigureInfo().DoModal(), IDCANCEL);
  // Cancel in state 0 still tells the unit: command 24, nothing applied, no record.
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].command, 24);
  EXPECT_EQ(g_sent[0].argument, std::vector<uint8_t>(8, 0));
}

// One full round: target, wait for the record, edit, wait for the result, done, and back to the
// target. The three message boxes at the end are expected in the order they come up: bad address,
// short key, success.
TEST_F(AccConfigureDlg, ExchangeThroughEveryState) {
  AccessoryRecord sent;
  DialogDriver driver;
  driver
      .Expect(IDD_ACC_CONFIG_INFO,
              [&](DialogProbe& d) {
                {
                  // The dialog keeps its window in this slot while it is open; the last line of
                  // the test checks that closing it clears the slot.
                  UnitStateGuard s;
                  EXPECT_EQ(s->dialogSlots[kSlotAccConfigureInfo], d.Hwnd());
                }
                EXPECT_EQ(Enabled(d), (std::vector<int>{kAccEditTarget, kAccEditTargetKey, kAccButtonSend}));
                EXPECT_EQ(d.Text(kAccButtonOk), L"OK");
                EXPECT_FALSE(d.Enabled(kAccButtonOk));
                EXPECT_TRUE(d.Enabled(kAccButtonCancel));
                EXPECT_FALSE(d.Visible(kAccEditCalibration));
                EXPECT_FALSE(d.Visible(kAccButtonSpec));
                EXPECT_EQ(d.ColumnTitle(kAccListSync, 0), L"Índice");
                EXPECT_EQ(d.ColumnTitle(kAccListBroadcast, 1), L"ID do acessório");
                Target(d, L"4294967296", kKey);  // past 32 bits: refused, never wrapped
                EXPECT_EQ(GetFocus(), d.Item(kAccEditTarget));
                // Two digits short: 30 hex digits make 15 bytes where the key needs 16. The focus
                // goes to the field at fault, and neither refusal may have sent anything.
                Target(d, L"305419896", kKey.substr(2));
                EXPECT_EQ(GetFocus(), d.Item(kAccEditTargetKey));
                EXPECT_TRUE(g_sent.empty());
                Target(d, L"305419896", kKey);
                ASSERT_EQ(g_sent.size(), 1u);
                EXPECT_EQ(g_sent[0].command, 23);
                EXPECT_EQ(kn::Get32(g_sent[0].argument.data()), 305419896u);
                // The first and last key bytes sit at offsets 4 and 19, so the key follows the
                // 4-byte address in the order it was typed.
                EXPECT_EQ(g_sent[0].argument[4], 0x00);
                EXPECT_EQ(g_sent[0].argument[19], 0xFF);
                // While the record is awaited no ruled control can be used, and the button already
                // has its new caption but stays disabled until the record is in.
                EXPECT_TRUE(Enabled(d).empty());
                EXPECT_EQ(d.Text(kAccButtonOk), L"Configurar");
                EXPECT_FALSE(d.Enabled(kAccButtonOk));

                const AccessoryRecord in = Type36();
                Deliver(d, in.data(), 248);
                EXPECT_EQ(d.Text(kAccEditAddress), L"305419896");
                EXPECT_EQ(d.Text(kAccEditType), L"36");
                EXPECT_EQ(d.Text(kAccEditProtocol), L"2");
                EXPECT_EQ(d.Text(kAccEditRadioOutput), L"7");
                EXPECT_EQ(d.Text(kAccEditChannel), L"1");
                EXPECT_EQ(d.Text(kAccEditVoltageLimit), L"1200");
                EXPECT_EQ(d.Text(kAccEditKey), L"00112233445566778899aabbccddeeff");
                EXPECT_EQ(d.Text(kAccEditParent), L"42");
                EXPECT_EQ(d.Text(kAccEditInterval), L"5");
                EXPECT_EQ(d.Checked(kAccCheckReviewUserKey), BST_CHECKED);
                EXPECT_EQ(d.Checked(kAccCheckParentLink), BST_UNCHECKED);
                // The first column is a running number from 1, the second the address.
                EXPECT_EQ(d.Items(kAccListSync), (std::vector<std::wstring>{L"1", L"2"}));
                EXPECT_EQ(d.Cell(kAccListSync, 1, 1), L"1002");
                EXPECT_EQ(d.Cell(kAccListBroadcast, 0, 1), L"2001");
                EXPECT_TRUE(d.Visible(kAccButtonSpec));
                EXPECT_TRUE(d.Enabled(kAccListSync));
                // The interval is locked for type 36, while type 33 has it open and the lists
                // locked, as a later test shows.
                EXPECT_FALSE(d.Enabled(kAccEditInterval));
                EXPECT_TRUE(d.Enabled(kAccButtonOk));

                // The only two edits. Channel 1 to 3 turns the radio byte from 0x27 into 0x67, and
                // the parent link adds 0x10 to the broadcast byte, 0x25 to 0x35.
                d.Type(kAccEditChannel, L"3");
                d.Click(kAccCheckParentLink);
                {
                  // Held only around the click, and Take restores the output before a failed
                  // comparison would print, so the test's own report stays out of the capture.
                  StdoutCapture out;
                  d.Click(kAccButtonOk);
                  EXPECT_EQ(out.Take(), "vek_sendCfgResult");
                }
                ASSERT_EQ(g_sent.size(), 2u);
                const std::vector<uint8_t>& a = g_sent[1].argument;
                ASSERT_EQ(a.size(), 8u + 248u);
                // Head of command 24: byte 2 asks for the record to be applied, byte 3 is its
                // length, bytes 4 to 7 its address.
                EXPECT_EQ(a[2], 1);
                EXPECT_EQ(a[3], 248);
                EXPECT_EQ(kn::Get32(&a[4]), 305419896u);
                std::copy(a.begin() + 8, a.end(), sent.begin());
                EXPECT_TRUE(Enabled(d).empty());
                EXPECT_FALSE(d.Enabled(kAccButtonOk));
                Result(d, 7);  // no such result: ignored
                EXPECT_FALSE(d.Enabled(kAccButtonOk));
                // Result 0 is success: it brings up message 388 and turns the button into the way
                // back to the first state.
                Result(d, 0);
                EXPECT_EQ(d.Text(kAccButtonOk), L"Continuar");
                d.Click(kAccButtonOk);
                EXPECT_EQ(Enabled(d), (std::vector<int>{kAccEditTarget, kAccEditTargetKey, kAccButtonSend}));
                d.Click(kAccButtonCancel);
              })
      .ExpectMessage(kStrAccBadTarget)
      .ExpectMessage(555)
      .ExpectMessage(388);
  EXPECT_EQ(CAccConfigureInfo().DoModal(), IDCANCEL);
  EXPECT_EQ(driver.Messages()[2].type & MB_ICONMASK, UINT(MB_ICONINFORMATION));
  // Starts from the record delivered and changes only what was edited, so the comparison also
  // fails if the dialog disturbs any other byte. The check byte comes last because it covers the
  // two bytes set just before.
  AccessoryRecord want = Type36();
  want[kAccRadio] = uint8_t((3 << 5) | 7);
  want[kAccBroadcast] = 0x30 | 5;
  want[kAccCheck] = AccessoryCheckByte(want);
  EXPECT_EQ(sent, want);
  UnitStateGuard s;
  EXPECT_EQ(s->dialogSlots[kSlotAccConfigureInfo], nullptr);
}

TEST_F(AccConfigureDlg, RefusedFieldsKeepEditingAndSendNothing) {
  struct Case {
    int control;
    std::wstring text;
    UINT message;
  };
  // The channel can be refused in two ways: 10 gives message 205 and 5 gives 559. The parent value
  // is 2^32, one more than a 32-bit field can hold.
  const Case cases[] = {{kAccEditChannel, L"10", 205},
                        {kAccEditChannel, L"5", 559},
                        {kAccEditRadioOutput, L"17", 558},
                        {kAccEditVoltageLimit, L"3501", 560},
                        {kAccEditParent, L"4294967296", 562}};
  DialogDriver driver;
  driver.Expect(IDD_ACC_CONFIG_INFO, [&](DialogProbe& d) {
    Target(d, L"305419896", kKey);
    const AccessoryRecord in = Type36();
    Deliver(d, in.data(), 248);
    for (const Case& c : cases) {
      // The good text goes back in after each case; otherwise the next press of the button could
      // stop at the previous field and show the wrong message.
      const std::wstring before = d.Text(c.control);
      d.SetTextDirectly(c.control, c.text);
      d.Click(kAccButtonOk);
      EXPECT_EQ(GetFocus(), d.Item(c.control)) << c.control;
      EXPECT_TRUE(d.Enabled(kAccButtonOk));
      d.SetTextDirectly(c.control, before);
    }
    d.Click(kAccButtonCancel);
  });
  // One message for each case, queued in the order in which the loop above provokes them.
  for (const Case& c : cases) driver.ExpectMessage(c.message);
  EXPECT_EQ(CAccConfigureInfo().DoModal(), IDCANCEL);
  for (const fw::MessageRequest& m : driver.Messages()) EXPECT_EQ(m.type & MB_ICONMASK, UINT(MB_ICONWARNING));
  ASSERT_EQ(g_sent.size(), 2u);  // the target, then Cancel's zeroed write
  EXPECT_EQ(g_sent[1].argument, std::vector<uint8_t>(8, 0));
}

// Delivers three records to one open dialog, to show that each replaces the one before and leaves
// nothing of it behind.
TEST_F(AccConfigureDlg, RecordsOfOtherLengthsAndTypes) {
  DialogDriver driver;
  driver.Expect(IDD_ACC_CONFIG_INFO, [&](DialogProbe& d) {
    Target(d, L"1", kKey);
    const AccessoryRecord in = Type36();
    Deliver(d, in.data(), 43);  // too short: the state moves on, nothing else
    EXPECT_EQ(d.Text(kAccEditType), L"");
    EXPECT_FALSE(d.Enabled(kAccButtonOk));
    Deliver(d, in.data(), 248);
    EXPECT_EQ(d.Rows(kAccListSync), 2);
    // The next accessory is of type 33: the lists of the last one go with it.
    AccessoryRecord other = in;
    // The copy still has 0x12 as its list counts, so the empty lists below follow from the type
    // and not from the counts.
    other[kAccType] = 33;
    other[kAccLength] = 60;
    Deliver(d, other.data(), 60);
    EXPECT_EQ(d.Rows(kAccListSync), 0);
    EXPECT_EQ(d.Rows(kAccListBroadcast), 0);
    EXPECT_FALSE(d.Enabled(kAccListSync));
    EXPECT_TRUE(d.Enabled(kAccEditInterval));
    EXPECT_FALSE(d.Visible(kAccButtonSpec));
    d.Click(kAccButtonOk);
    ASSERT_EQ(g_sent.size(), 2u);
    const std::vector<uint8_t>& a = g_sent[1].argument;
    ASSERT_EQ(a.size(), 8u + 60u);
    EXPECT_EQ(a[8 + kAccListCounts], 0);  // no list of a type-36 accessory passes to this one
    // Worked out here rather than with AccessoryCheckByte, so that function is tested too: the XOR
    // of record bytes 1 to 59 is stored in byte 0. The 8 skips the head of the command.
    uint8_t x = 0;
    for (size_t i = 1; i < 60; ++i) x ^= a[8 + i];
    EXPECT_EQ(a[8], x);
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);  // the close box cancels like 1130
    d.Pump();
  });
  EXPECT_EQ(CAccConfigureInfo().DoModal(), IDCANCEL);
  ASSERT_EQ(g_sent.size(), 3u);
  EXPECT_EQ(g_sent[2].command, 24);
  EXPECT_EQ(g_sent[2].argument, std::vector<uint8_t>(8, 0));
}

// Adds, changes and deletes list entries. Each menu choice and prompt is queued from within the
// running script, right before the right click that opens it.
TEST_F(AccConfigureDlg, AddressListMenuWithNestedPrompts) {
  DialogDriver driver;
  driver.Expect(IDD_ACC_CONFIG_INFO, [&](DialogProbe& d) {
    RightClick(d, kAccListSync);  // state 0: no menu
    Target(d, L"1", kKey);
    AccessoryRecord in = Type36();
    Deliver(d, in.data(), 248);
    driver.ExpectPopup(ID_ACCLIST_NOVA_ENTRADA).Expect(IDD_INPUT_PASSWORD, [](DialogProbe& p) {
      p.Type(IDC_INPUT_PASSWORD_EDIT1, L"3003");
      p.Click(IDC_INPUT_PASSWORD_BTN_OK);
    });
    RightClick(d, kAccListBroadcast);
    EXPECT_EQ(d.Items(kAccListBroadcast), (std::vector<std::wstring>{L"1", L"2"}));
    EXPECT_EQ(d.Cell(kAccListBroadcast, 1, 1), L"3003");
    // The menu commands work on the selected row; here that is the second one, and the prompt must
    // open with its present address, 1002.
    d.Select(kAccListSync, 1);
    driver.ExpectPopup(ID_ACCLIST_MODIFICAR).Expect(IDD_INPUT_PASSWORD, [](DialogProbe& p) {
      EXPECT_EQ(p.Text(IDC_INPUT_PASSWORD_EDIT1), L"1002");
      p.Type(IDC_INPUT_PASSWORD_EDIT1, L"4004");
      p.Click(IDC_INPUT_PASSWORD_BTN_OK);
    });
    RightClick(d, kAccListSync);
    EXPECT_EQ(d.Cell(kAccListSync, 1, 1), L"4004");
    // Deleting the first row moves 4004 up and numbers it 1 again.
    d.Select(kAccListSync, 0);
    driver.ExpectPopup(ID_ACCLIST_APAGAR);
    RightClick(d, kAccListSync);
    EXPECT_EQ(d.Items(kAccListSync), (std::vector<std::wstring>{L"1"}));
    EXPECT_EQ(d.Cell(kAccListSync, 0, 1), L"4004");
    d.Click(kAccButtonOk);
    ASSERT_EQ(g_sent.size(), 2u);
    const uint8_t* r = g_sent[1].argument.data() + 8;
    // Two broadcast entries in the high nibble, one sync entry in the low one.
    EXPECT_EQ(r[kAccListCounts], 0x21);
    EXPECT_EQ(kn::Get32(r + kAccSyncList), 4004u);
    // The slot freed by the deletion is cleared, so no old address is left after the end of the
    // list.
    EXPECT_EQ(kn::Get32(r + kAccSyncList + 4), 0u);
    EXPECT_EQ(kn::Get32(r + kAccBroadcastList + 4), 3003u);
    d.Click(kAccButtonCancel);
  });
  EXPECT_EQ(CAccConfigureInfo().DoModal(), IDCANCEL);
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(AccConfigureDlg, FullListTakesNoNewEntry) {
  DialogDriver driver;
  driver.Expect(IDD_ACC_CONFIG_INFO, [&](DialogProbe& d) {
    Target(d, L"1", kKey);
    AccessoryRecord in = Type36();
    // Fifteen broadcast entries, the most a nibble can count; a sixteenth would not fit. Only the
    // first has an address in the record, so the rows shown follow from the count and not from the
    // contents.
    in[kAccListCounts] = 0xF0;
    Deliver(d, in.data(), 248);
    EXPECT_EQ(d.Rows(kAccListBroadcast), 15);
    driver.ExpectPopup(ID_ACCLIST_NOVA_ENTRADA);  // and no prompt follows
    RightClick(d, kAccListBroadcast);
    EXPECT_EQ(d.Rows(kAccListBroadcast), 15);
    d.Click(kAccButtonCancel);
  });
  EXPECT_EQ(CAccConfigureInfo().DoModal(), IDCANCEL);
}

// Opens the editor of a cell of the settings list, types and ends it with Enter.
void EditCell(DialogProbe& p, int row, const std::wstring& text) {
  HWND list = p.Item(IDC_ACC_CONFIG_SPEC_LIST1);
  // A row scrolled out of view has its rectangle outside the visible list, and the click would
  // miss it.
  SendMessageW(list, LVM_ENSUREVISIBLE, WPARAM(row), FALSE);
  // For this message the rectangle is also input: left says which part is wanted and top holds the
  // column. The answer overwrites both.
  RECT r{LVIR_BOUNDS, 1, 0, 0};  // column 1
  SendMessageW(list, LVM_GETSUBITEMRECT, WPARAM(row), LPARAM(&r));
  SetForegroundWindow(p.Hwnd());
  fw::test::ClickListAt(list, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  p.Pump();
  HWND editor = ::GetDlgItem(list, kEditItemId);
  // A failed assertion leaves only this helper; the calling script goes on.
  ASSERT_NE(editor, nullptr) << row;
  // Selects the old text so that the first character typed replaces it.
  SendMessageW(editor, EM_SETSEL, 0, -1);
  for (wchar_t c : text) SendMessageW(editor, WM_CHAR, c, 1);
  // Posted rather than sent, so that Enter passes through the message loop and its keyboard
  // handling as a real key would.
  PostMessageW(editor, WM_KEYDOWN, VK_RETURN, 1);
  PostMessageW(editor, WM_KEYUP, VK_RETURN, 0xC0000001);
  p.Pump();
}

TEST_F(AccConfigureDlg, SettingsListShowsEditsAndHandsBackItsPart) {
  DialogDriver driver;
  driver.Expect(IDD_ACC_CONFIG_INFO, [&](DialogProbe& d) {
    Target(d, L"1", kKey);
    const AccessoryRecord in = Type36();
    Deliver(d, in.data(), 248);
    driver
        .Expect(IDD_ACC_CONFIG_SPEC,
                [](DialogProbe& p) {
                  EXPECT_EQ(p.Title(), L"LQ 500");
                  EXPECT_EQ(p.Rows(IDC_ACC_CONFIG_SPEC_LIST1), 17);
                  EXPECT_EQ(p.ColumnTitle(IDC_ACC_CONFIG_SPEC_LIST1, 2), L"Informações");
                  EXPECT_EQ(p.Cell(IDC_ACC_CONFIG_SPEC_LIST1, 0, 0), L"PORTA VÁLIDA");
                  EXPECT_EQ(p.Cell(IDC_ACC_CONFIG_SPEC_LIST1, 0, 1), L"FALSO");
                  // Row 12 shows kAccViolation, a single byte in the record, so the 300 typed
                  // below cannot be stored in it.
                  EXPECT_EQ(p.Cell(IDC_ACC_CONFIG_SPEC_LIST1, 12, 1), L"10");
                  EXPECT_EQ(p.Cell(IDC_ACC_CONFIG_SPEC_LIST1, 12, 2), L"em segundos");
                  EXPECT_EQ(p.Cell(IDC_ACC_CONFIG_SPEC_LIST1, 0, 2), L"");
                  EditCell(p, 12, L"300");  // refused silently: the cell shows what is kept
                  EXPECT_EQ(p.Cell(IDC_ACC_CONFIG_SPEC_LIST1, 12, 1), L"10");
                  // Row 14 is kAccAutoArm. Zero is refused with a message and the cell returns to
                  // 30, whereas 200 is then accepted.
                  EditCell(p, 14, L"0");
                  EXPECT_EQ(p.Cell(IDC_ACC_CONFIG_SPEC_LIST1, 14, 1), L"30");
                  EditCell(p, 14, L"200");
                  EditCell(p, 11, L"Carro 7");
                  EXPECT_EQ(p.Cell(IDC_ACC_CONFIG_SPEC_LIST1, 11, 1), L"Carro 7");
                  p.Click(IDOK);
                })
        .ExpectMessage(kStrAccBadAutoArm);
    d.Click(kAccButtonSpec);
    // Cancel hands nothing back.
    driver.Expect(IDD_ACC_CONFIG_SPEC, [](DialogProbe& p) {
      EditCell(p, 13, L"77");
      p.Click(IDCANCEL);
    });
    d.Click(kAccButtonSpec);
    d.Click(kAccButtonOk);
    ASSERT_EQ(g_sent.size(), 2u);
    const uint8_t* r = g_sent[1].argument.data() + 8;
    // Set in the first visit, which ended with OK, and still there after the second one was
    // cancelled.
    EXPECT_EQ(kn::Get16(r + kAccAutoArm), 200);
    // The 77 typed before Cancel must not have reached the record.
    EXPECT_EQ(kn::Get16(r + kAccSleep), 0);
    EXPECT_EQ(r[kAccViolation], 10);
    // The text field has a fixed 18 bytes: seven characters and eleven zeros. The length is given
    // explicitly so that the zeros are compared as well.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + kAccModuleText), 18),
              std::string("Carro 7") + std::string(11, '\0'));
    d.Click(kAccButtonCancel);
  });
  EXPECT_EQ(CAccConfigureInfo().DoModal(), IDCANCEL);
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(AccConfigureDlg, ModuleTextInADoubleByteCodePage) {
  AccessoryRecord in = Type36();
  // Fills the field to its last byte, so anything left over after a shorter text would show up as
  // a z.
  std::memset(&in[kAccModuleText], 'z', 18);
  in[kAccRetries] = 3;
  CAccConfigureSpec spec(in);
  // Set before the dialog opens, so the conversion does not depend on the code page of the machine
  // that runs the test.
  spec.m_codePage = 936;
  DialogDriver driver;
  driver
      .Expect(IDD_ACC_CONFIG_SPEC,
              [](DialogProbe& p) {
                // The limit counts bytes, not characters: ten characters would pass a limit of 18
                // characters but need 20 bytes. The refusal leaves the old text in the cell.
                EditCell(p, 11, std::wstring(10, L'\x4E2D'));  // 20 bytes in code page 936
                EXPECT_EQ(p.Cell(IDC_ACC_CONFIG_SPEC_LIST1, 11, 1), std::wstring(18, L'z'));
                EditCell(p, 11, std::wstring(4, L'\x4E2D'));
                EXPECT_EQ(p.Cell(IDC_ACC_CONFIG_SPEC_LIST1, 11, 1), std::wstring(4, L'\x4E2D'));
                p.Click(IDOK);
              })
      .ExpectMessage(kStrAccModuleTextTooLong);
  ASSERT_EQ(spec.DoModal(), IDOK);
  const AccessoryRecord& r = spec.Record();
  const uint8_t gbk[] = {0xD6, 0xD0};  // the character in code page 936
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r[kAccModuleText + size_t(2 * i)], gbk[0]);
    EXPECT_EQ(r[kAccModuleText + size_t(2 * i + 1)], gbk[1]);
  }
  for (size_t i = 8; i < 18; ++i) EXPECT_EQ(r[kAccModuleText + i], 0) << i;  // no old tail
  EXPECT_EQ(r[kAccRetries], 3);
}

}  // namespace
}  // namespace konsol
