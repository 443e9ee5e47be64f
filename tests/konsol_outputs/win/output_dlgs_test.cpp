// The output, expander, buzzer and GPRS pause dialogs on their real templates: modes and
// their controls, each command's argument bytes, refusals with their icons and focus, the
// unit's answers and the output test's timer.
#include "legacy/console/outputs/win/output_dlgs.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/outputs/output_rules.h"
#include "legacy/console/routing.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "support/paths.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// Holds a copy of the argument bytes, since the dialog's buffer need not outlive the send.
struct Sent {
  int32_t command;
  std::vector<uint8_t> argument;
};
std::vector<Sent> g_sent;

// The export receives a bare pointer with no length, so the size has to come from the command. It
// must match the real record: too large a value would read past the dialog's buffer. A new command
// whose record is not three bytes long needs its own case.
size_t ArgumentSize(int32_t command) {
  switch (command) {
    case kCmdOutputPulse:
      return kPulseRecordSize;
    case kCmdExioMask:
      return 2;
    case 10:
      return kPauseGprsSize;
    default:
      return 3;
  }
}

// Copies the full record at the time of the call. Unlike a recorder that allows for null, it needs
// an argument with every command, which the commands of these dialogs give.
int32_t QLP_STDCALL Record(int32_t command, void* argument) {
  const uint8_t* a = static_cast<const uint8_t*>(argument);
  g_sent.push_back({command, std::vector<uint8_t>(a, a + ArgumentSize(command))});
  return 0;
}

// Delivers a unit's answer the way the dialog gets it, as a posted message, and pumps so that its
// effects can be checked on return.
void Notify(DialogProbe& d, uint32_t code) {
  PostMessageW(d.Hwnd(), kNotifyWindowMessage, code, 0);
  d.Pump();
}

// Loads the real templates, binds the recorder as the send export and resets the unit state, so
// each test starts with unknown masks and empty lists.
class OutputDlgs : public ::testing::Test {
 protected:
  static HMODULE Module() {
    // A static local: the library is loaded on first use and stays loaded for all tests, so
    // TearDown has just the resource handle to put back.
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
    // Held until SetUp returns, so the dialogs find the lock free.
    UnitStateGuard s;
    ResetUnitState(*s);
  }
  void TearDown() override {
    SetBoundExports({});
    AfxSetResourceHandle(old_);
  }
  // Puts the ids into the third accessory list, which begins at kAccessoryListStart[2] in the
  // shared id array. A readType of 4 is the value under which the expander dialog accepts the
  // lists as read.
  static void Expanders(std::vector<uint32_t> ids, uint8_t readType = 4) {
    UnitStateGuard s;
    AccessoryIdLists& l = s->accessoryIdLists;
    l.readType = readType;
    l.totals[2] = uint16_t(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) l.ids[kAccessoryListStart[2] + i] = ids[i];
  }
  HINSTANCE old_ = nullptr;
};

constexpr int kRadios[] = {IDC_OUTPUT_SET_RAD_TESTAR_SAIDA, IDC_OUTPUT_SET_RAD_CUSTOM_MACRO,
                           IDC_OUTPUT_SET_RAD_MACRO_PADRAO, IDC_OUTPUT_SET_RAD_ATIVAR_SAIDA_ESPECIFICA};
// The order matters: EnabledWorking returns the ids in this order, and the tests compare the
// result as a whole vector.
constexpr int kWorking[] = {IDC_OUTPUT_SET_BTN_INICIAR, IDC_OUTPUT_SET_BTN_INICIAR2,  IDC_OUTPUT_SET_BTN_ENVIAR,
                            IDC_OUTPUT_SET_EDIT1,       IDC_OUTPUT_SET_EDIT2,         IDC_OUTPUT_SET_COMBO1,
                            IDC_OUTPUT_SET_BTN_ATIVAR,  IDC_OUTPUT_SET_BTN_DESATIVAR, IDC_OUTPUT_SET_CHK_AVANCADO,
                            IDC_OUTPUT_SET_EDIT3,       IDC_OUTPUT_SET_EDIT4,         IDC_OUTPUT_SET_EDIT5};

// Reports everything that is enabled, so a comparison also catches a control that should have been
// disabled.
std::vector<int> EnabledWorking(DialogProbe& d) {
  std::vector<int> on;
  for (int id : kWorking)
    if (d.Enabled(id)) on.push_back(id);
  return on;
}

// A check of the resources alone; the dialogs are not opened. The radio buttons and working
// controls are joined because they share one template.
TEST_F(OutputDlgs, TemplatesHoldEveryControlTheDialogsUse) {
  std::vector<int> out(std::begin(kRadios), std::end(kRadios));
  out.insert(out.end(), std::begin(kWorking), std::end(kWorking));
  EXPECT_TRUE(fw::test::ExpectTemplateControls(Module(), IDD_OUTPUT_SET, out));
  EXPECT_TRUE(fw::test::ExpectTemplateControls(
      Module(), IDD_EXIO_OUTPUT,
      {IDC_EXIO_OUTPUT_LIST1, IDC_EXIO_OUTPUT_COMBO1, IDC_EXIO_OUTPUT_BTN_ATIVAR, IDC_EXIO_OUTPUT_BTN_DESATIVAR,
       IDC_EXIO_OUTPUT_CHK_MASCARAR_ENTRADA_1, IDC_EXIO_OUTPUT_CHK_MASCARAR_ENTRADA_2,
       IDC_EXIO_OUTPUT_CHK_MASCARAR_ENTRADA_3, IDC_EXIO_OUTPUT_CHK_MASCARAR_ENTRADA_4, IDC_EXIO_OUTPUT_BTN_MASCARAR}));
  EXPECT_TRUE(fw::test::ExpectTemplateControls(
      Module(), IDD_BUZZER, {IDC_BUZZER_BTN_INICIAR, IDC_BUZZER_EDIT1, IDC_BUZZER_EDIT2, IDC_BUZZER_EDIT3}));
  EXPECT_TRUE(fw::test::ExpectTemplateControls(
      Module(), IDD_PAUSE_GPRS, {IDOK, IDC_PAUSE_GPRS_EDIT1, IDC_PAUSE_GPRS_EDIT2, IDC_PAUSE_GPRS_CHK_SPEAKER_ENABLE}));
}

// Walks through the modes without sending: each one enables its own controls and disables those of
// the others.
TEST_F(OutputDlgs, OutputModesAndTheirControls) {
  DialogDriver driver;
  driver.Expect(IDD_OUTPUT_SET, [](DialogProbe& d) {
    EXPECT_EQ(d.Items(IDC_OUTPUT_SET_COMBO1), (std::vector<std::wstring>{L"Saída1", L"Saída2", L"Saída3"}));
    EXPECT_EQ(d.Selected(IDC_OUTPUT_SET_COMBO1), 0);
    EXPECT_EQ(d.Checked(IDC_OUTPUT_SET_RAD_TESTAR_SAIDA), BST_CHECKED);
    EXPECT_EQ(d.Text(IDC_OUTPUT_SET_EDIT1), L"20");
    EXPECT_EQ(d.Text(IDC_OUTPUT_SET_EDIT2), L"20");
    EXPECT_EQ(EnabledWorking(d), (std::vector<int>{IDC_OUTPUT_SET_BTN_INICIAR}));
    struct Mode {
      int radio;
      std::vector<int> enabled;
    };
    // Ends with the mode the dialog opened in, so the way back to it is checked too.
    const Mode modes[] = {
        {IDC_OUTPUT_SET_RAD_CUSTOM_MACRO, {IDC_OUTPUT_SET_BTN_INICIAR2}},
        {IDC_OUTPUT_SET_RAD_MACRO_PADRAO, {IDC_OUTPUT_SET_BTN_ENVIAR, IDC_OUTPUT_SET_EDIT1, IDC_OUTPUT_SET_EDIT2}},
        {IDC_OUTPUT_SET_RAD_ATIVAR_SAIDA_ESPECIFICA,
         {IDC_OUTPUT_SET_COMBO1, IDC_OUTPUT_SET_BTN_ATIVAR, IDC_OUTPUT_SET_BTN_DESATIVAR, IDC_OUTPUT_SET_CHK_AVANCADO}},
        {IDC_OUTPUT_SET_RAD_TESTAR_SAIDA, {IDC_OUTPUT_SET_BTN_INICIAR}},
    };
    for (const Mode& m : modes) {
      d.Click(m.radio);
      EXPECT_EQ(EnabledWorking(d), m.enabled) << m.radio;
    }
    d.Click(IDC_OUTPUT_SET_RAD_ATIVAR_SAIDA_ESPECIFICA);
    d.Click(IDC_OUTPUT_SET_CHK_AVANCADO);
    EXPECT_TRUE(d.Enabled(IDC_OUTPUT_SET_EDIT5));
    // Ticking the advanced box moves the focus to the first pulse field, ready for typing.
    EXPECT_EQ(GetFocus(), d.Item(IDC_OUTPUT_SET_EDIT3));
    d.Click(IDC_OUTPUT_SET_CHK_AVANCADO);
    EXPECT_FALSE(d.Enabled(IDC_OUTPUT_SET_EDIT3));
    // Ticked once more, so that leaving the mode has something to clear.
    d.Click(IDC_OUTPUT_SET_CHK_AVANCADO);
    d.Click(IDC_OUTPUT_SET_RAD_TESTAR_SAIDA);  // leaving the mode clears "Avançado"
    EXPECT_EQ(d.Checked(IDC_OUTPUT_SET_CHK_AVANCADO), BST_UNCHECKED);
    EXPECT_FALSE(d.Enabled(IDC_OUTPUT_SET_EDIT3));
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  EXPECT_EQ(COutputSet().DoModal(), IDCANCEL);
  // Changing modes and ticking the box must not send anything to the unit.
  EXPECT_TRUE(g_sent.empty());
}

// Follows a running test from start to finish: the button turns into a stop button, the mode
// choice is locked, the unit's answer starts the timer and its tick restores the dialog.
TEST_F(OutputDlgs, OutputTestTogglesAndEndsFortySecondsAfterTheAnswer) {
  DialogDriver driver;
  driver
      .Expect(IDD_OUTPUT_SET,
              [](DialogProbe& d) {
                {
                  // The dialog keeps its window handle in its slot while it is open; the end of
                  // the test checks that closing clears it.
                  UnitStateGuard s;
                  EXPECT_EQ(s->dialogSlots[kSlotOutputSet], d.Hwnd());
                }
                d.Click(IDC_OUTPUT_SET_BTN_INICIAR);
                EXPECT_EQ(d.Text(IDC_OUTPUT_SET_BTN_INICIAR), L"Parar");
                // While the test runs the mode cannot be changed, so the stop button stays within
                // reach.
                for (int r : kRadios) EXPECT_FALSE(d.Enabled(r));
                Notify(d, kNotifyOutputSet);
                // The answer started timer 100: it is there to kill, and its tick ends the test.
                EXPECT_TRUE(KillTimer(d.Hwnd(), COutputSet::kTestTimer));
                // The real timer has just been removed, so the driver hands over the tick; the
                // handler must end the test all the same.
                d.Timer(COutputSet::kTestTimer);
                EXPECT_EQ(d.Text(IDC_OUTPUT_SET_BTN_INICIAR), L"Iniciar");
                for (int r : kRadios) EXPECT_TRUE(d.Enabled(r));
                Notify(d, kNotifyOutputSet);  // not running: no timer
                // KillTimer fails when there is no such timer, which shows that an answer outside
                // a running test starts none.
                EXPECT_FALSE(KillTimer(d.Hwnd(), COutputSet::kTestTimer));
                d.Click(IDC_OUTPUT_SET_BTN_INICIAR);
                d.Click(IDC_OUTPUT_SET_BTN_INICIAR);  // stopping sends the same frame
                // A failed send shows the error message, the third one expected below.
                Notify(d, kNotifySendFailed);
                d.Click(IDC_OUTPUT_SET_RAD_CUSTOM_MACRO);
                d.Click(IDC_OUTPUT_SET_BTN_INICIAR2);
                EXPECT_EQ(d.Text(IDC_OUTPUT_SET_BTN_INICIAR2), L"Parar");
                EXPECT_FALSE(d.Enabled(IDC_OUTPUT_SET_RAD_TESTAR_SAIDA));
                d.Click(IDC_OUTPUT_SET_BTN_INICIAR2);
                EXPECT_EQ(d.Text(IDC_OUTPUT_SET_BTN_INICIAR2), L"Iniciar");
                PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
                d.Pump();
              })
      .ExpectMessage(kStrOutputSet)
      .ExpectMessage(kStrOutputSet)
      .ExpectMessage(kStrOutputFailed);
  EXPECT_EQ(COutputSet().DoModal(), IDCANCEL);
  using R = std::vector<uint8_t>;
  std::vector<R> args;
  for (const Sent& s : g_sent) {
    EXPECT_EQ(s.command, kCmdOutputSet);
    args.push_back(s.argument);
  }
  // Five sends for five button clicks; the timer's tick sent none. The first three are the output
  // test, and the custom macro has different records for start and stop.
  EXPECT_EQ(args, (std::vector<R>{{255, 1, 0}, {255, 1, 0}, {255, 1, 0}, {254, 1, 0}, {1, 0, 0}}));
  UnitStateGuard s;
  EXPECT_EQ(s->dialogSlots[kSlotOutputSet], nullptr);
}

// Each refused value shows its message, puts the focus on the field to correct and sends nothing;
// the same click then works with a valid value.
TEST_F(OutputDlgs, DefaultMacroAndSingleOutputs) {
  DialogDriver driver;
  driver
      .Expect(IDD_OUTPUT_SET,
              [](DialogProbe& d) {
                d.Click(IDC_OUTPUT_SET_RAD_MACRO_PADRAO);
                // One above the byte limit. The first field keeps its initial 20, which is why the
                // record sent later begins with 253, 20.
                d.Type(IDC_OUTPUT_SET_EDIT2, L"256");
                d.Click(IDC_OUTPUT_SET_BTN_ENVIAR);
                EXPECT_EQ(GetFocus(), d.Item(IDC_OUTPUT_SET_EDIT2));
                d.Type(IDC_OUTPUT_SET_EDIT2, L"255");
                d.Click(IDC_OUTPUT_SET_BTN_ENVIAR);
                d.Click(IDC_OUTPUT_SET_RAD_ATIVAR_SAIDA_ESPECIFICA);
                // Selection 2 is the third entry, and the record carries output number 3: this
                // dialog counts outputs from 1.
                d.Select(IDC_OUTPUT_SET_COMBO1, 2);
                d.Click(IDC_OUTPUT_SET_BTN_ATIVAR);
                d.Click(IDC_OUTPUT_SET_BTN_DESATIVAR);
                d.Click(IDC_OUTPUT_SET_CHK_AVANCADO);
                d.Type(IDC_OUTPUT_SET_EDIT3, L"65536");
                d.Type(IDC_OUTPUT_SET_EDIT4, L"10");
                d.Type(IDC_OUTPUT_SET_EDIT5, L"5");
                d.Click(IDC_OUTPUT_SET_BTN_ATIVAR);
                EXPECT_EQ(GetFocus(), d.Item(IDC_OUTPUT_SET_EDIT3));
                d.Type(IDC_OUTPUT_SET_EDIT3, L"1000");
                // The on time is valid now, so the check goes on to the cycles and refuses those.
                d.Type(IDC_OUTPUT_SET_EDIT5, L"65536");
                d.Click(IDC_OUTPUT_SET_BTN_ATIVAR);
                EXPECT_EQ(GetFocus(), d.Item(IDC_OUTPUT_SET_EDIT5));
                d.Type(IDC_OUTPUT_SET_EDIT5, L"65535");
                d.Click(IDC_OUTPUT_SET_BTN_ATIVAR);
                d.Click(IDC_OUTPUT_SET_BTN_DESATIVAR);  // "Desativar" never pulses
                PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
                d.Pump();
              })
      .ExpectMessage(kStrDurationByte)
      .ExpectMessage(kStrDurationWord)
      .ExpectMessage(kStrCyclesWord);
  EXPECT_EQ(COutputSet().DoModal(), IDCANCEL);
  // Refused values are errors here, while the expander dialog uses warnings when its list is
  // missing.
  for (const fw::MessageRequest& m : driver.Messages()) EXPECT_EQ(m.type & MB_ICONMASK, UINT(MB_ICONERROR));
  using R = std::vector<uint8_t>;
  // Macro, on, off, pulse, off: the three refused clicks have left no record.
  ASSERT_EQ(g_sent.size(), 5u);
  EXPECT_EQ(g_sent[0].argument, (R{253, 20, 255}));
  EXPECT_EQ(g_sent[1].argument, (R{3, 1, 0}));
  EXPECT_EQ(g_sent[2].argument, (R{3, 0, 0}));
  EXPECT_EQ(g_sent[3].command, kCmdOutputPulse);
  // Output 3, then low byte first: 1000 is 0x03E8, sent as E8 03; 10 is 0A 00; 65535 is FF FF.
  EXPECT_EQ(g_sent[3].argument, (R{3, 0xE8, 0x03, 10, 0, 0xFF, 0xFF}));
  EXPECT_EQ(g_sent[4].command, kCmdOutputSet);
  EXPECT_EQ(g_sent[4].argument, (R{3, 0, 0}));
}

// Without a usable list the dialog gives a warning and ends with IDCANCEL. No template is
// expected, so it must stop before it is shown.
TEST_F(OutputDlgs, ExpandersNeedTheirList) {
  struct Case {
    uint8_t readType;
    std::vector<uint32_t> ids;
    UINT message;
  };
  // The first case does have an expander but a readType of 2, so the read state is what is
  // refused; the second has been read and is empty.
  for (const Case& c : {Case{2, {150000}, kStrExioListsNotRead}, Case{4, {}, kStrExioListEmpty}}) {
    Expanders(c.ids, c.readType);
    DialogDriver driver;
    driver.ExpectMessage(c.message);
    EXPECT_EQ(CExioOutput().DoModal(), IDCANCEL);
    EXPECT_EQ(driver.Messages()[0].type & MB_ICONMASK, UINT(MB_ICONWARNING));
  }
  EXPECT_TRUE(g_sent.empty());
}

std::vector<int> MaskChecks() {
  return {IDC_EXIO_OUTPUT_CHK_MASCARAR_ENTRADA_1, IDC_EXIO_OUTPUT_CHK_MASCARAR_ENTRADA_2,
          IDC_EXIO_OUTPUT_CHK_MASCARAR_ENTRADA_3, IDC_EXIO_OUTPUT_CHK_MASCARAR_ENTRADA_4};
}

// Takes three devices, of which the middle one, 5, is no expander, through reading masks,
// switching an output and storing a mask, and answers each request as the unit would.
TEST_F(OutputDlgs, ExpanderMasksOutputsAndAnswers) {
  Expanders({150000, 5, 120000});
  DialogDriver driver;
  driver
      .Expect(
          IDD_EXIO_OUTPUT,
          [](DialogProbe& d) {
            using R = std::vector<uint8_t>;
            EXPECT_EQ(d.Items(IDC_EXIO_OUTPUT_LIST1), (std::vector<std::wstring>{L"150000", L"5", L"120000"}));
            EXPECT_EQ(d.Items(IDC_EXIO_OUTPUT_COMBO1), (std::vector<std::wstring>{L"Saída1", L"Saída2", L"Saída3"}));
            // Unknown mask: its controls wait for the read the dialog asked.
            EXPECT_FALSE(d.Enabled(IDC_EXIO_OUTPUT_BTN_MASCARAR));
            ASSERT_EQ(g_sent.size(), 1u);
            EXPECT_EQ(g_sent[0].command, kCmdExioMask);
            // Device index 0 and a second byte of 0, which asks for the mask instead of setting
            // it.
            EXPECT_EQ(g_sent[0].argument, (R{0, 0}));
            {
              // Puts the mask into the state before the notice, since the notice itself carries no
              // data and the dialog reads the state.
              UnitStateGuard s;
              s->expanderMasks[0] = 0x5;
            }
            Notify(d, kNotifyExioMaskRead);
            EXPECT_TRUE(d.Enabled(IDC_EXIO_OUTPUT_BTN_MASCARAR));
            // 5 is binary 101, so inputs 1 and 3 are ticked and input 2 is not.
            EXPECT_EQ(d.Checked(IDC_EXIO_OUTPUT_CHK_MASCARAR_ENTRADA_1), BST_CHECKED);
            EXPECT_EQ(d.Checked(IDC_EXIO_OUTPUT_CHK_MASCARAR_ENTRADA_2), BST_UNCHECKED);
            EXPECT_EQ(d.Checked(IDC_EXIO_OUTPUT_CHK_MASCARAR_ENTRADA_3), BST_CHECKED);
            ASSERT_EQ(g_sent.size(), 2u);
            // Index 1 is passed over because its id is no expander.
            EXPECT_EQ(g_sent[1].argument, (R{2, 0}));  // the next unknown expander
            Notify(d, kNotifyExioMaskRead);            // device 2 still unknown: not asked again
            EXPECT_EQ(g_sent.size(), 2u);
            d.Select(IDC_EXIO_OUTPUT_LIST1, 1);  // no expander
            for (int id : MaskChecks()) EXPECT_FALSE(d.Enabled(id));
            d.Click(IDC_EXIO_OUTPUT_BTN_ATIVAR);
            // The click on a device that is no expander brings a message but no send, so the count
            // stays at 2.
            EXPECT_EQ(g_sent.size(), 2u);
            d.Select(IDC_EXIO_OUTPUT_LIST1, 0);
            d.Select(IDC_EXIO_OUTPUT_COMBO1, 1);
            d.Click(IDC_EXIO_OUTPUT_BTN_ATIVAR);
            // From the request until its answer the list and the buttons are locked, so a second
            // request cannot overlap the first.
            EXPECT_FALSE(d.Enabled(IDC_EXIO_OUTPUT_LIST1));
            EXPECT_FALSE(d.Enabled(IDC_EXIO_OUTPUT_BTN_DESATIVAR));
            EXPECT_FALSE(d.Enabled(IDC_EXIO_OUTPUT_BTN_MASCARAR));
            Notify(d, kNotifyExioOutputRefused);
            EXPECT_TRUE(d.Enabled(IDC_EXIO_OUTPUT_LIST1));
            d.Click(IDC_EXIO_OUTPUT_BTN_DESATIVAR);
            Notify(d, kNotifyOutputSet);
            // Inputs 1 and 3 masked.
            d.Click(IDC_EXIO_OUTPUT_CHK_MASCARAR_ENTRADA_1);
            d.Click(IDC_EXIO_OUTPUT_CHK_MASCARAR_ENTRADA_1);
            // The two clicks before have cancelled each other out, so the mask sent is again 5, as
            // 0x51.
            d.Click(IDC_EXIO_OUTPUT_BTN_MASCARAR);
            Notify(d, kNotifyExioMaskStored);
            {
              UnitStateGuard s;
              EXPECT_EQ(s->expanderMasks[0], 5);
            }
            EXPECT_TRUE(d.Enabled(IDC_EXIO_OUTPUT_BTN_ATIVAR));
            PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
            d.Pump();
          })
      .ExpectMessage(kStrExioNotExpander)
      .ExpectMessage(kStrOutputFailed)
      .ExpectMessage(kStrOutputSet)
      .ExpectMessage(kStrExioMasked);
  EXPECT_EQ(CExioOutput().DoModal(), IDCANCEL);
  using R = std::vector<uint8_t>;
  ASSERT_EQ(g_sent.size(), 5u);
  EXPECT_EQ(g_sent[2].command, kCmdExioOutput);
  // Device 0, output 1, on. The output is the list selection itself, counted from 0, unlike in the
  // output dialog, where the third entry is sent as 3.
  EXPECT_EQ(g_sent[2].argument, (R{0, 1, 1}));
  EXPECT_EQ(g_sent[3].argument, (R{0, 1, 0}));
  EXPECT_EQ(g_sent[4].command, kCmdExioMask);
  EXPECT_EQ(g_sent[4].argument, (R{0, 0x51}));
}

// Whatever ends a request, a refusal, a timeout or a failed send, has to unlock the controls and
// return the dialog to idle; otherwise it could not be used until reopened.
TEST_F(OutputDlgs, ExpanderComesBackAfterEveryEndOfARequest) {
  Expanders({150000});
  {
    UnitStateGuard s;
    // 0 is a known mask with nothing masked, so the dialog has no reason to ask for it on opening
    // and each send counted below comes from a click.
    s->expanderMasks[0] = 0;
  }
  struct Case {
    int button;
    uint32_t answer;
  };
  // Mixes mask writes with output commands, because an output command runs in the idle state and
  // has to be unlocked by the same answers.
  const Case cases[] = {{IDC_EXIO_OUTPUT_BTN_MASCARAR, kNotifyExioMaskRefused},
                        {IDC_EXIO_OUTPUT_BTN_MASCARAR, kNotifyTimeout},
                        {IDC_EXIO_OUTPUT_BTN_ATIVAR, kNotifySendFailed},
                        {IDC_EXIO_OUTPUT_BTN_DESATIVAR, kNotifyTimeout}};
  DialogDriver driver;
  driver
      .Expect(IDD_EXIO_OUTPUT,
              [&](DialogProbe& d) {
                // The driver hands out the base dialog; the cast gives access to the request state
                // checked after each answer.
                auto& dlg = static_cast<CExioOutput&>(d.Dialog());
                for (const Case& c : cases) {
                  d.Click(c.button);
                  EXPECT_FALSE(d.Enabled(IDC_EXIO_OUTPUT_BTN_ATIVAR));
                  Notify(d, c.answer);
                  for (int id : {IDC_EXIO_OUTPUT_BTN_ATIVAR, IDC_EXIO_OUTPUT_BTN_DESATIVAR, IDC_EXIO_OUTPUT_LIST1,
                                 IDC_EXIO_OUTPUT_BTN_MASCARAR})
                    EXPECT_TRUE(d.Enabled(id)) << c.answer << " " << id;
                  EXPECT_EQ(dlg.State(), kExioIdle);
                }
                PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
                d.Pump();
              })
      .ExpectMessage(kStrExioMaskFailed);
  EXPECT_EQ(CExioOutput().DoModal(), IDCANCEL);
  EXPECT_EQ(g_sent.size(), 4u);  // the known mask is not read again
}

// Corrects one field at a time, so the checks are seen to run in field order: cycles, on time, off
// time.
TEST_F(OutputDlgs, BuzzerChecksEachValue) {
  DialogDriver driver;
  driver
      .Expect(IDD_BUZZER,
              [](DialogProbe& d) {
                EXPECT_EQ(GetFocus(), d.Item(IDC_BUZZER_EDIT1));
                d.Type(IDC_BUZZER_EDIT1, L"0");
                d.Click(IDC_BUZZER_BTN_INICIAR);
                EXPECT_EQ(GetFocus(), d.Item(IDC_BUZZER_EDIT1));
                d.Type(IDC_BUZZER_EDIT1, L"3");
                d.Type(IDC_BUZZER_EDIT2, L"256");
                d.Click(IDC_BUZZER_BTN_INICIAR);
                EXPECT_EQ(GetFocus(), d.Item(IDC_BUZZER_EDIT2));
                d.Type(IDC_BUZZER_EDIT2, L"5");
                // The third field has not been typed into yet, and its initial content is refused.
                d.Click(IDC_BUZZER_BTN_INICIAR);
                EXPECT_EQ(GetFocus(), d.Item(IDC_BUZZER_EDIT3));
                d.Type(IDC_BUZZER_EDIT3, L"255");
                d.Click(IDC_BUZZER_BTN_INICIAR);
              })
      .ExpectMessage(kStrBuzzerCycles)
      .ExpectMessage(kStrBuzzerOn)
      .ExpectMessage(kStrBuzzerOff);
  // A valid send closes the dialog with IDOK; each refusal before it left the dialog open.
  EXPECT_EQ(CBuzzerCtrl().DoModal(), IDOK);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].command, kCmdBuzzer);
  EXPECT_EQ(g_sent[0].argument, (std::vector<uint8_t>{3, 5, 255}));
}

// Checks the number before the minutes, then the layout of the accepted record.
TEST_F(OutputDlgs, GprsPauseChecksNumberAndMinutes) {
  DialogDriver driver;
  driver
      .Expect(IDD_PAUSE_GPRS,
              [](DialogProbe& d) {
                EXPECT_EQ(GetFocus(), d.Item(IDC_PAUSE_GPRS_EDIT1));
                // Two characters are too few, as a number needs at least three; the minutes are
                // valid, so the refusal is about the number.
                d.Type(IDC_PAUSE_GPRS_EDIT1, L"12");
                d.Type(IDC_PAUSE_GPRS_EDIT2, L"10");
                d.Click(IDOK);
                EXPECT_EQ(GetFocus(), d.Item(IDC_PAUSE_GPRS_EDIT1));
                // Five characters with a leading plus are accepted, which lets the check reach the
                // minutes, one above their limit of 255.
                d.Type(IDC_PAUSE_GPRS_EDIT1, L"+5511");
                d.Type(IDC_PAUSE_GPRS_EDIT2, L"256");
                d.Click(IDOK);
                EXPECT_EQ(GetFocus(), d.Item(IDC_PAUSE_GPRS_EDIT2));
                d.Type(IDC_PAUSE_GPRS_EDIT2, L"10");
                d.Click(IDC_PAUSE_GPRS_CHK_SPEAKER_ENABLE);
                d.Click(IDOK);
              })
      .ExpectMessage(kStrPauseNumber)
      .ExpectMessage(kStrPauseMinutes);
  EXPECT_EQ(CPauseGprs().DoModal(), IDOK);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].command, 10);
  const std::vector<uint8_t>& a = g_sent[0].argument;
  // The record starts with the minutes, then the check box as 0 or 1, then the number.
  EXPECT_EQ(a[0], 10);
  EXPECT_EQ(a[1], 1);
  // The number is UTF-16, low byte first: five characters and a zero terminator make 12 bytes,
  // from offset 2 up to 14.
  const std::vector<uint8_t> text = {'+', 0, '5', 0, '5', 0, '1', 0, '1', 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(a.begin() + 2, a.begin() + 14), text);

  // An empty number is a pause without a call back.
  driver.Expect(IDD_PAUSE_GPRS, [](DialogProbe& d) {
    d.Type(IDC_PAUSE_GPRS_EDIT2, L"10");
    d.Click(IDOK);
  });
  EXPECT_EQ(CPauseGprs().DoModal(), IDOK);
  // The list still holds the first pause, so the second one is the entry at index 1.
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[1].argument[0], 10);
  // The text begins at offset 2, so a 0 there is an empty number.
  EXPECT_EQ(g_sent[1].argument[2], 0);
}

}  // namespace
}  // namespace konsol
