// The argument bytes of the output, expander, buzzer and pause commands, the checks of
// their fields, and the expander dialog's reactions to the unit's answers.
#include "legacy/console/outputs/output_rules.h"

#include <gtest/gtest.h>

#include "legacy/console/routing.h"

namespace konsol {
namespace {

using R = OutputRecord;

// Records are three bytes. For a single output the first is its number and the second is 1 for on
// or 0 for off.
TEST(OutputRules, OutputRecords) {
  EXPECT_EQ(OutputTestRecord(), (R{255, 1, 0}));
  EXPECT_EQ(CustomMacroRecord(true), (R{254, 1, 0}));
  EXPECT_EQ(CustomMacroRecord(false), (R{1, 0, 0}));
  EXPECT_EQ(OutputSwitchRecord(3, true), (R{3, 1, 0}));
  EXPECT_EQ(OutputSwitchRecord(1, false), (R{1, 0, 0}));
}

// Both values must fit a byte. The 1 and 2 passed beside them are control ids, which a refusal
// hands back to say which field to correct.
TEST(OutputRules, DefaultMacroValuesBelow256) {
  struct Case {
    std::u16string a, b;
    int control;  // 0: accepted
  };
  // 4294967296 is 2^32 and would become 0 in 32-bit arithmetic, so it checks that the text is
  // refused for its size instead of wrapping into range.
  for (const Case& c : {Case{u"255", u"0", 0}, Case{u"256", u"1", 1}, Case{u"1", u"256", 2}, Case{u"", u"1", 1},
                        Case{u"-1", u"1", 1}, Case{u"4294967296", u"1", 1}, Case{u"1", u"x", 2}}) {
    DefaultMacroResult r = DefaultMacroRecord(c.a, 1, c.b, 2);
    EXPECT_EQ(r.record.has_value(), c.control == 0);
    if (c.control) {
      EXPECT_EQ(r.refusal.control, c.control);
      EXPECT_EQ(r.refusal.message, 570u);
    }
  }
  // The values follow the leading 253 in the order of the fields.
  EXPECT_EQ(*DefaultMacroRecord(u"255", 1, u"20", 2).record, (R{253, 255, 20}));
}

TEST(OutputRules, PulseRecordAndItsLimits) {
  PulseFields f{u"65535", u"1", u"300", 1, 2, 3};
  PulseResult r = OutputPulseRecord(2, f);
  ASSERT_TRUE(r.record);
  // Each number goes low byte first: 65535 is FF FF, 1 is 01 00, and 300, which is 0x012C, is 2C
  // 01.
  EXPECT_EQ(*r.record, (R{2, 0xFF, 0xFF, 1, 0, 0x2C, 1}));
  struct Case {
    int field;
    std::u16string text;
    int control;
    uint32_t message;
  };
  for (const Case& c : {Case{0, u"65536", 1, 569}, Case{1, u"70000", 2, 569}, Case{2, u"65536", 3, 571},
                        Case{2, u"", 3, 571}, Case{0, u"4295032832", 1, 569}}) {
    // A fresh copy of the valid fields, so each case has one wrong field and the refusal can come
    // from that one alone.
    PulseFields g = f;
    std::u16string* fields[] = {&g.on, &g.off, &g.cycles};
    *fields[c.field] = c.text;
    PulseResult p = OutputPulseRecord(1, g);
    EXPECT_FALSE(p.record);
    EXPECT_EQ(p.refusal.control, c.control);
    EXPECT_EQ(p.refusal.message, c.message);
  }
}

TEST(OutputRules, ExpanderMasksAndRecords) {
  const bool first3[4] = {true, false, true, false};
  // Inputs 1 and 3 set bits 0 and 2, which is 5. That goes into the high half, 0x50, and the low
  // bit is set as well, giving 0x51.
  EXPECT_EQ(ExpanderMaskByte(first3), 0x51);
  EXPECT_EQ(StoredExpanderMask(0x51), 5);
  const bool none[4] = {};
  // Even with no input masked the low bit stays set, so this write differs from the 0 that the
  // dialog sends to read a mask.
  EXPECT_EQ(ExpanderMaskByte(none), 0x01);
  const uint32_t ids[] = {99999, 100000, 199998, 199999, 150000};
  const uint8_t masks[] = {0xFF, 3, 0xFF, 0xFF, 0xFF};
  // 0xFF marks a mask not yet known. Index 0 is no expander and index 1 is known, so 2 is the
  // first to ask.
  EXPECT_EQ(NextUnknownMask(ids, 5, masks, 5), 2);
  EXPECT_EQ(NextUnknownMask(ids, 2, masks, 5), -1);
  // With just two masks available, the devices from index 2 on are not considered even though
  // their ids are expanders.
  EXPECT_EQ(NextUnknownMask(ids, 5, masks, 2), -1);
  const bool asked[] = {false, false, true, false, false};  // device 2 answered 0xFF once
  // Index 2 is skipped as already asked and index 3 because 199999 is outside the range, which
  // leaves 4.
  EXPECT_EQ(NextUnknownMask(ids, 5, masks, 5, asked), 4);
  EXPECT_FALSE(IsExpanderId(99999));
  EXPECT_TRUE(IsExpanderId(100000));
  EXPECT_TRUE(IsExpanderId(199998));
  EXPECT_FALSE(IsExpanderId(199999));
  EXPECT_EQ(ExioOutputRecord(4, 2, true), (R{4, 2, 1}));
  EXPECT_EQ(ExioMaskRecord(1, 0), (R{1, 0}));
}

TEST(OutputRules, ExpanderReactions) {
  struct Case {
    uint32_t code;
    uint8_t state;
    uint32_t message;
    bool reenable, store, show, next, idle;
  };
  // A message of 0 means none is shown. The same mask refusal reports 988 after a write but stays
  // silent after a read, which the user did not ask for.
  const Case cases[] = {
      {kNotifyOutputSet, kExioIdle, 344, true, false, false, false, false},
      {kNotifyExioOutputRefused, kExioIdle, 715, true, false, false, false, false},
      {kNotifyExioMaskStored, kExioMaskWrite, 987, true, true, false, false, true},
      {kNotifyExioMaskRead, kExioMaskRead, 0, false, false, true, true, true},
      {kNotifyExioMaskRefused, kExioMaskWrite, 988, true, false, false, false, true},
      {kNotifyExioMaskRefused, kExioMaskRead, 0, true, false, false, false, true},
      // No answer will come: the controls come back.
      {kNotifyTimeout, kExioMaskWrite, 0, true, false, false, false, true},
      {kNotifySendFailed, kExioIdle, 0, true, false, false, false, true},
      {kNotifyIdentityRead, kExioIdle, 0, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    ExioReaction r = ExioNotification(c.code, c.state);
    EXPECT_EQ(r.message, c.message) << c.code;
    EXPECT_EQ(r.reenable, c.reenable) << c.code;
    EXPECT_EQ(r.storeMask, c.store) << c.code;
    EXPECT_EQ(r.showMask, c.show) << c.code;
    EXPECT_EQ(r.askNext, c.next) << c.code;
    EXPECT_EQ(r.toIdle, c.idle) << c.code;
  }
}

TEST(OutputRules, BuzzerAndPauseFields) {
  EXPECT_EQ(*BuzzerRecord(u"1", 1, u"255", 2, u"10", 3).record, (R{1, 255, 10}));
  struct Case {
    std::u16string c, on, off;
    int control;
    uint32_t message;
  };
  // 4294967297 would wrap to 1, a valid cycle count, so it must be refused by its full value.
  for (const Case& c : {Case{u"0", u"1", u"1", 1, 407}, Case{u"1", u"256", u"1", 2, 408}, Case{u"1", u"1", u"", 3, 409},
                        Case{u"4294967297", u"1", u"1", 1, 407}}) {
    BuzzerResult r = BuzzerRecord(c.c, 1, c.on, 2, c.off, 3);
    EXPECT_FALSE(r.record);
    EXPECT_EQ(r.refusal.control, c.control);
    EXPECT_EQ(r.refusal.message, c.message);
  }
  struct Pause {
    std::u16string number, minutes;
    int control;  // 0: accepted
    uint32_t message;
  };
  // The number may be empty or 3 to 31 characters long, and the minutes run from 1 to 255.
  // 4294967306 would wrap to 10 and has to be refused.
  for (const Pause& p :
       {Pause{u"", u"10", 0, 0}, Pause{u"123", u"1", 0, 0}, Pause{std::u16string(31, u'9'), u"255", 0, 0},
        Pause{u"12", u"10", 1, 241}, Pause{std::u16string(32, u'9'), u"10", 1, 241}, Pause{u"", u"0", 2, 242},
        Pause{u"", u"256", 2, 242}, Pause{u"", u"4294967306", 2, 242}}) {
    PauseResult r = ReadPauseGprs(p.number, 1, p.minutes, 2);
    EXPECT_EQ(r.minutes.has_value(), p.control == 0);
    if (p.control) {
      EXPECT_EQ(r.refusal.control, p.control);
      EXPECT_EQ(r.refusal.message, p.message);
    }
  }
  EXPECT_EQ(*ReadPauseGprs(u"", 1, u"10", 2).minutes, 10);
}

}  // namespace
}  // namespace konsol
