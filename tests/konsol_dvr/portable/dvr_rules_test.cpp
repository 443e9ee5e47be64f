// The recorder dialog's rules: controls by state, each action's command, the answers' effects
// and storing edited cells at their bounds.
#include "legacy/console/dvr/dvr_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace konsol {
namespace {

// Four states open some of the controls; in the others everything is closed, so no action can
// start there.
TEST(DvrRules, ControlsByState) {
  struct Case {
    int32_t state;
    DvrControls c;
  };
  // The last value is the string id that goes with the power button: 1042 when idle, 1041 when
  // off, and 0 where the button is closed.
  const Case cases[] = {
      {kDvrIdle, {true, true, false, true, true, true, true, true, 1042}},
      {kDvrOff, {true, true, false, false, false, false, false, false, 1041}},
      {kDvrRecording, {false, false, true, true, false, false, false, true, 0}},
      {kDvrDisplaying, {false, false, true, true, false, false, false, true, 0}},
  };
  for (const Case& k : cases) {
    const DvrControls c = DvrControlsFor(k.state);
    // Compares the structure as a whole, so a new field is covered as soon as the table fills it.
    EXPECT_EQ(std::memcmp(&c, &k.c, sizeof c), 0) << k.state;
  }
  for (int32_t s : {0, 5, 6, 7, 8, 9, 10, 11}) {
    const DvrControls c = DvrControlsFor(s);
    EXPECT_FALSE(c.enableDvr || c.save || c.stop || c.switchCamera || c.capture || c.record || c.display || c.camera)
        << s;
  }
}

// Checks what each action sends and the state it leaves behind. Most move to a state that waits
// for the answer; Start and ReadSettings stay in the opened state.
TEST(DvrRules, EachActionSendsItsKindAndWaits) {
  struct Case {
    DvrAction action;
    int32_t state;
    uint8_t kind;
    DvrPointer pointer;
    uint8_t byte;
    int32_t next;
  };
  // Stop repeats the kind of whatever is running, 1 for recording and 2 for display, with byte 0.
  // EnableDvr sends the opposite of the present power state: 0 from idle, 1 from off.
  const Case cases[] = {
      {DvrAction::Start, kDvrOpened, 6, DvrPointer::Byte, 1, kDvrOpened},
      {DvrAction::ReadSettings, kDvrOpened, 7, DvrPointer::None, 0, kDvrOpened},
      {DvrAction::Record, kDvrIdle, 1, DvrPointer::Byte, 1, kDvrRecordSent},
      {DvrAction::Display, kDvrIdle, 2, DvrPointer::Byte, 1, kDvrDisplaySent},
      {DvrAction::Stop, kDvrRecording, 1, DvrPointer::Byte, 0, kDvrStopSent},
      {DvrAction::Stop, kDvrDisplaying, 2, DvrPointer::Byte, 0, kDvrStopSent},
      {DvrAction::Capture, kDvrIdle, 3, DvrPointer::None, 0, kDvrCaptureSent},
      {DvrAction::Switch, kDvrIdle, 4, DvrPointer::Byte, 3, kDvrSwitchSent},
      {DvrAction::Switch, kDvrRecording, 4, DvrPointer::Byte, 3, kDvrSwitchSent},
      {DvrAction::Save, kDvrIdle, 5, DvrPointer::Settings, 0, kDvrWriteSent},
      {DvrAction::Save, kDvrOff, 5, DvrPointer::Settings, 0, kDvrWriteSent},
      {DvrAction::EnableDvr, kDvrIdle, 6, DvrPointer::Byte, 0, kDvrPowerSent},
      {DvrAction::EnableDvr, kDvrOff, 6, DvrPointer::Byte, 1, kDvrPowerSent},
  };
  for (const Case& k : cases) {
    // The last argument is the camera, and 3 comes back as the byte of Switch. The other actions
    // ignore it.
    const DvrCommand c = DvrActionCommand(k.action, k.state, 0, 3);
    EXPECT_TRUE(c.send) << int(k.action);
    EXPECT_EQ(c.kind, k.kind) << int(k.action);
    EXPECT_EQ(c.pointer, k.pointer) << int(k.action);
    EXPECT_EQ(c.byte, k.byte) << int(k.action);
    EXPECT_EQ(c.state, k.next) << int(k.action);
  }
  // The state before is the one the action left.
  EXPECT_EQ(DvrActionCommand(DvrAction::Stop, kDvrDisplaying, 0, 0).before, kDvrDisplaying);
  // Not open in these states: nothing sent, nothing changes.
  const std::pair<DvrAction, int32_t> closed[] = {
      {DvrAction::Record, kDvrOff},     {DvrAction::Stop, kDvrIdle},         {DvrAction::Capture, kDvrWriteSent},
      {DvrAction::Save, kDvrRecording}, {DvrAction::ReadSettings, kDvrIdle}, {DvrAction::EnableDvr, kDvrOpened}};
  for (const auto& [action, state] : closed) {
    // Starts from an earlier state of 2, to show that a refused action leaves that value as it was
    // too.
    const DvrCommand c = DvrActionCommand(action, state, 2, 0);
    EXPECT_FALSE(c.send) << int(action) << " in " << state;
    EXPECT_EQ(c.state, state);
    EXPECT_EQ(c.before, 2);
  }
}

// The answer depends on the waiting state and on the one before it, because a failure usually has
// to lead back to where the action began.
TEST(DvrRules, AnswersMoveTheState) {
  struct Case {
    int32_t state, before;
    uint16_t notify;
    // In order: the next state, the message id or 0, whether to request the settings, and whether
    // to take the data that came.
    DvrAnswer want;
  };
  // Opening runs in two steps: OK asks for the settings, and their data then leads to idle. Data
  // is taken in the opened state only. A failed action returns to the earlier state, except
  // Switch, which ends in idle either way. Power flips the earlier state on OK.
  const Case cases[] = {
      {kDvrOpened, 0, kDvrNotifyOk, {kDvrOpened, 0, true, false}},
      {kDvrOpened, 0, kDvrNotifyFailed, {kDvrOpened, 1043, false, false}},
      {kDvrOpened, 0, kDvrNotifyData, {kDvrIdle, 0, false, true}},
      {kDvrIdle, 0, kDvrNotifyData, {kDvrIdle, 0, false, false}},
      {kDvrWriteSent, kDvrIdle, kDvrNotifyData, {kDvrWriteSent, 0, false, false}},
      {kDvrRecordSent, kDvrIdle, kDvrNotifyOk, {kDvrRecording, 1007, false, false}},
      {kDvrDisplaySent, kDvrIdle, kDvrNotifyOk, {kDvrDisplaying, 1007, false, false}},
      {kDvrPowerSent, kDvrIdle, kDvrNotifyOk, {kDvrOff, 1007, false, false}},
      {kDvrPowerSent, kDvrOff, kDvrNotifyOk, {kDvrIdle, 1007, false, false}},
      {kDvrSwitchSent, kDvrRecording, kDvrNotifyOk, {kDvrIdle, 1007, false, false}},
      {kDvrWriteSent, kDvrIdle, kDvrNotifyOk, {kDvrIdle, 1007, false, false}},
      {kDvrCaptureSent, kDvrIdle, kDvrNotifyOk, {kDvrIdle, 1007, false, false}},
      {kDvrStopSent, kDvrRecording, kDvrNotifyOk, {kDvrIdle, 1007, false, false}},
      {kDvrStopSent, kDvrRecording, kDvrNotifyFailed, {kDvrRecording, 1008, false, false}},
      {kDvrPowerSent, kDvrOff, kDvrNotifyFailed, {kDvrOff, 1008, false, false}},
      {kDvrRecordSent, kDvrIdle, kDvrNotifyFailed, {kDvrIdle, 1008, false, false}},
      {kDvrSwitchSent, kDvrDisplaying, kDvrNotifyFailed, {kDvrIdle, 1008, false, false}},
  };
  for (const Case& k : cases) {
    const DvrAnswer a = DvrAnswerFor(k.state, k.before, k.notify);
    EXPECT_EQ(a.state, k.want.state) << k.state << "/" << k.notify;
    EXPECT_EQ(a.message, k.want.message) << k.state << "/" << k.notify;
    EXPECT_EQ(a.readSettings, k.want.readSettings) << k.state << "/" << k.notify;
    EXPECT_EQ(a.takeData, k.want.takeData) << k.state << "/" << k.notify;
  }
}

// Each limit is tried on both sides where it matters: the last value accepted and the first one
// refused.
TEST(DvrRules, StoringCellsAtTheirBounds) {
  struct Case {
    int row;
    std::u16string text;
    uint16_t message;  // 0: stored
    std::u16string shown;
  };
  // The longest texts that the address and folder fields accept; one more character is refused
  // rather than cut off.
  const std::u16string ip63(63, u'1'), folder127(127, u'f');
  // Three behaviours meet here. Most numbers are refused outside their range, the port keeps its
  // low 16 bits (70000 - 65536 = 4464), and the duration turns bad text into 0 and stops at
  // 2147483647.
  const Case cases[] = {
      {kDvrRowWidth, u"720", 0, u"720"},
      {kDvrRowWidth, u"120", 0, u"120"},
      {kDvrRowWidth, u"721", 1005, {}},
      {kDvrRowWidth, u"119", 1005, {}},
      {kDvrRowWidth, u"4294967416", 1005, {}},  // 2^32 + 120 never wraps into range
      {kDvrRowHeight, u"480", 0, u"480"},
      {kDvrRowHeight, u"481", 1006, {}},
      {kDvrRowCameraType, u"1", 0, u"1"},
      {kDvrRowCameraType, u"2", 1058, {}},
      {kDvrRowFrameRate, u"30", 0, u"30"},
      {kDvrRowFrameRate, u"0", 1059, {}},
      {kDvrRowFrameRate, u"31", 1059, {}},
      {kDvrRowBitrate, u"600", 1060, {}},
      {kDvrRowBitrate, u"601", 0, u"601"},
      {kDvrRowBitrate, u"2147483648", 1060, {}},
      {kDvrRowPort, u"8080", 0, u"8080"},
      {kDvrRowPort, u"70000", 0, u"4464"},  // the cell shows what the field keeps
      {kDvrRowDuration, u"-30", 0, u"-30"},
      {kDvrRowDuration, u"abc", 0, u"0"},
      {kDvrRowDuration, u"99999999999", 0, u"2147483647"},
      {kDvrRowIp, ip63, 0, ip63},
      {kDvrRowIp, ip63 + u"1", 1004, {}},
      {kDvrRowFolder0 + 3, folder127, 0, folder127},
      {kDvrRowFolder0, folder127 + u"f", 1061, {}},
  };
  for (const Case& k : cases) {
    DvrSettings s{};
    // A value that no row below stores, so the comparison after a refusal also covers a field that
    // is not zero.
    s.width = 333;
    const DvrSettings before = s;
    const DvrStoreResult r = StoreDvrCell(k.row, k.text, &s);
    EXPECT_EQ(r.message, k.message) << k.row;
    EXPECT_EQ(r.stored, k.message == 0) << k.row;
    if (k.message) {
      EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << "refused but stored, row " << k.row;
      // A refusal has no shown text to compare.
      continue;
    }
    EXPECT_EQ(r.shown.text, k.shown) << k.row;
    // What is shown is what the settings now hold.
    EXPECT_EQ(DvrCellValue(s, k.row).text, k.shown) << k.row;
  }
}

// Overwriting a long address with a short one must clear the rest of the field, not just end the
// text early, since the whole structure is what gets sent.
TEST(DvrRules, ShorterTextLeavesNoOldTail) {
  DvrSettings s{};
  ASSERT_TRUE(StoreDvrCell(kDvrRowIp, u"192.168.100.200", &s).stored);
  ASSERT_TRUE(StoreDvrCell(kDvrRowIp, u"10.0.0.1", &s).stored);
  EXPECT_EQ(DvrCellValue(s, kDvrRowIp).text, u"10.0.0.1");
  // The new text takes indexes 0 to 7 and its closing zero index 8. Index 10 held a '0' digit of
  // the first address, so a zero there proves that the tail was cleared.
  EXPECT_EQ(s.ip[10], u'\0');
}

// Pairs each row with the offset of its field, so the test can look at the raw byte and notice a
// row that writes to its neighbour.
TEST(DvrRules, SwitchRowsStoreTheirByteAndShowTheChoice) {
  const std::pair<int, size_t> rows[] = {{kDvrRowStreaming, offsetof(DvrSettings, streaming)},
                                         {kDvrRowRecording, offsetof(DvrSettings, recording)},
                                         {kDvrRowDebug, offsetof(DvrSettings, debug)},
                                         {kDvrRowDvrMode, offsetof(DvrSettings, dvrMode)}};
  for (const auto& [row, offset] : rows) {
    DvrSettings s{};
    EXPECT_EQ(DvrCellValue(s, row).stringId, kDvrSwitchOff);
    const DvrStoreResult r = StoreDvrChoice(row, 1, &s);
    EXPECT_TRUE(r.stored);
    EXPECT_EQ(r.shown.stringId, kDvrSwitchOn);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&s)[offset], 1) << row;
    EXPECT_EQ(DvrCellValue(s, row).stringId, kDvrSwitchOn);
    // Puts in a value that the dialog itself cannot store, as a unit might report. It has no
    // matching string, so the plain number is shown.
    reinterpret_cast<uint8_t*>(&s)[offset] = 7;
    EXPECT_EQ(DvrCellValue(s, row).stringId, 0);
    EXPECT_EQ(DvrCellValue(s, row).text, u"7");
  }
  DvrSettings s{};
  // Width is a typed number and not a choice, so this call has to refuse the row.
  EXPECT_FALSE(StoreDvrChoice(kDvrRowWidth, 1, &s).stored);
  // A switch row takes 0 or 1; 2 is the first value beyond its choices.
  EXPECT_FALSE(StoreDvrChoice(kDvrRowDebug, 2, &s).stored);
}

}  // namespace
}  // namespace konsol
