/*
 * Checks the rules behind the password, address and PIN prompts as plain function calls, without a
 * window or a unit. Most tests are tables: a row pairs an input with the outcome it must give, one
 * loop runs the rows, and SCOPED_TRACE names the row that failed. The mode number ties the first
 * two tests together, since it selects the caption, the hiding, the start text and the way an
 * entry is judged. The last test works on the bytes of a configuration image instead.
 */
#include "legacy/console/prompts/prompt_rules.h"

#include <gtest/gtest.h>

#include <cstring>

#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {
namespace {

// Modes 11 and 12 start with the number passed in, written in decimal; the other rows start empty
// although they get the same number. Mode 5 has caption 0 and still hides its entry.
TEST(PromptRules, CaptionsHidingAndStartText) {
  struct Case {
    int32_t mode;
    uint32_t caption;
    bool hides;
    std::u16string start;
  } cases[] = {
      {0, IDS_PROMPT_PASSWORD, true, u""},
      {1, IDS_PROMPT_NEW_PASSWORD, true, u""},
      {2, IDS_PROMPT_REPEAT_PASSWORD, true, u""},
      {3, IDS_PROMPT_NEW_SMS_PASSWORD, true, u""},
      {4, IDS_PROMPT_REPEAT_SMS_PASSWORD, true, u""},
      {9, IDS_PROMPT_NEW_ADDRESS, false, u""},
      {10, IDS_PROMPT_NEW_ADDRESS_2, false, u""},
      {11, IDS_PROMPT_CHANGE_ADDRESS, false, u"4294967295"},
      {12, IDS_PROMPT_CHANGE_ADDRESS_2, false, u"4294967295"},
      {5, 0, true, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(PromptCaption(c.mode), c.caption);
    EXPECT_EQ(PromptHidesEntry(c.mode), c.hides);
    // The largest 32-bit value is passed so that a signed conversion would show up as -1 instead
    // of 4294967295.
    EXPECT_EQ(PromptInitialText(c.mode, 4294967295u), c.start);
  }
}

TEST(PromptRules, EntryVerdictsByMode) {
  struct Case {
    int32_t mode;
    // kept is the first entry of a new password, which modes 2 and 4 compare with the repeat. Two
    // empty strings are equal but still refused.
    std::u16string entry, kept;
    PromptAction action;
    uint32_t message;
    bool errorIcon;
  } cases[] = {
      // mode 0: local match closes without the unit, else the unit decides; length first
      {0, u"abcd1234", u"", PromptAction::Close, 0, false},
      {0, u"abcd1235", u"", PromptAction::VerifyWithUnit, 0, false},
      {0, u"abc", u"", PromptAction::Refuse, IDS_PASSWORD_FORGOTTEN, true},
      {0, u"abcd12345", u"", PromptAction::Refuse, IDS_PASSWORD_FORGOTTEN, true},
      // new passwords: 4-8 characters of 0-9, a-z, A-Z
      {1, u"Ab12", u"", PromptAction::KeepAndClose, 0, false},
      {3, u"12345678", u"", PromptAction::KeepAndClose, 0, false},
      {1, u"ab1", u"", PromptAction::Refuse, IDS_PASSWORD_LENGTH, false},
      {3, u"123456789", u"", PromptAction::Refuse, IDS_PASSWORD_LENGTH, false},
      {1, u"ab 12", u"", PromptAction::Refuse, IDS_PASSWORD_CHARACTERS, false},
      {1, u"caf\u00e9", u"", PromptAction::Refuse, IDS_PASSWORD_CHARACTERS, false},
      // repeats
      {2, u"Ab12", u"Ab12", PromptAction::SetPassword, 0, false},
      {4, u"Ab12", u"Ab12", PromptAction::SetSmsPassword, 0, false},
      {2, u"ab12", u"Ab12", PromptAction::Refuse, IDS_PASSWORD_DIFFERS, false},
      {4, u"Ab123", u"Ab12", PromptAction::Refuse, IDS_PASSWORD_DIFFERS, false},
      {2, u"", u"", PromptAction::Refuse, IDS_PASSWORD_DIFFERS, false},
      // numbers
      {9, u"4294967295", u"", PromptAction::Close, 0, false},
      {12, u"0", u"", PromptAction::Close, 0, false},
      {10, u"4294967296", u"", PromptAction::Refuse, IDS_BAD_ADDRESS, true},
      {11, u"9999999999", u"", PromptAction::Refuse, IDS_BAD_ADDRESS, true},
      {9, u"12345678901", u"", PromptAction::Refuse, IDS_BAD_ADDRESS, true},
      {9, u"", u"", PromptAction::Refuse, IDS_BAD_ADDRESS, true},
      {9, u"12a", u"", PromptAction::Refuse, IDS_BAD_ADDRESS, true},
  };
  for (const Case& c : cases) {
    // Narrowing the characters to char serves only the trace label; the check below gets the full
    // UTF-16 entry.
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::string(c.entry.begin(), c.entry.end()));
    // The last argument is the locally known password, which decides the mode 0 rows: abcd1234
    // matches and closes, abcd1235 has a valid length but differs and goes to the unit, and abc or
    // abcd12345 fail on length before any comparison.
    PromptVerdict v = CheckPromptEntry(c.mode, c.entry, c.kept, u"abcd1234");
    EXPECT_EQ(v.action, c.action);
    EXPECT_EQ(v.message, c.message);
    EXPECT_EQ(v.errorIcon, c.errorIcon);
  }
  EXPECT_EQ(CheckPromptEntry(9, u"4294967295", u"", u"").number, 4294967295u);
  // Leading zeros are accepted and the text stays decimal: 0070 gives 70, not the 56 of an octal
  // reading.
  EXPECT_EQ(CheckPromptEntry(11, u"0070", u"", u"").number, 70u);
}

// Code 57 accepts the password and 58 refuses it. Another code, here 0, gives an empty optional,
// so a caller must test the result before using it.
TEST(PromptRules, UnitAnswerToPasswordCheck) {
  EXPECT_EQ(PromptVerifyAnswer(57)->action, PromptAction::Close);
  std::optional<PromptVerdict> refused = PromptVerifyAnswer(58);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->action, PromptAction::Refuse);
  EXPECT_EQ(refused->message, static_cast<uint32_t>(IDS_PASSWORD_FORGOTTEN));
  EXPECT_FALSE(PromptVerifyAnswer(0));
}

// The strict read gives a number only if the whole text is one that fits 32 bits. The saturating
// read takes the leading digits and stops at the maximum: 256x gives 256, -1 gives 0, and a
// twenty-digit text, too large even for 64 bits, gives 4294967295.
TEST(PromptRules, DecimalReads) {
  struct Case {
    std::u16string text;
    std::optional<uint32_t> strict;
    uint32_t saturating;
  } cases[] = {
      {u"0", 0u, 0},
      {u"65535", 65535u, 65535},
      {u"4294967295", 4294967295u, 4294967295u},
      {u"4294967296", std::nullopt, 4294967295u},
      {u"99999999999999999999", std::nullopt, 4294967295u},
      {u"256x", std::nullopt, 256},
      {u"", std::nullopt, 0},
      {u"-1", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(ReadPromptNumber(c.text), c.strict);
    EXPECT_EQ(ReadDecimalSaturating(c.text), c.saturating);
  }
}

// The rows fix the order of the checks: disabled skips them all, then the PIN comes before the
// PUK, and length before digits. So 12a4, with its valid length of 4, reports the digits, and an
// empty PUK reports its length.
TEST(PromptRules, PinAndPukChecks) {
  struct Case {
    bool enabled;
    std::u16string pin, puk;
    bool ok;
    uint32_t message;
    PinField field;
  } cases[] = {
      {true, u"1234", u"87654321", true, 0, PinField::None},
      {false, u"", u"x", true, 0, PinField::None},
      {true, u"123456789", u"1234", false, IDS_PIN_LENGTH, PinField::Pin},
      {true, u"123", u"1234", false, IDS_PIN_LENGTH, PinField::Pin},
      {true, u"12a4", u"1234", false, IDS_PIN_DIGITS, PinField::Pin},
      {true, u"1234", u"", false, IDS_PUK_LENGTH, PinField::Puk},
      {true, u"1234", u"12 34", false, IDS_PUK_DIGITS, PinField::Puk},
  };
  for (const Case& c : cases) {
    PinVerdict v = CheckPinCode(c.enabled, c.pin, c.puk);
    EXPECT_EQ(v.ok, c.ok);
    EXPECT_EQ(v.message, c.message);
    EXPECT_EQ(v.field, c.field);
  }
}

TEST(PromptRules, ImageSecretsStayInTheirFields) {
  qlp::ConfigImage image;
  // The 0xEE fill makes untouched bytes recognizable, so the checks can tell a field that was
  // zeroed from one that was never written.
  std::memset(image.bytes, 0xEE, sizeof image.bytes);
  SetImageSecret(image, kPinAt, u"123456789");  // cut to 8, terminated
  SetImageSecret(image, kModulePasswordAt, u"ab");
  EXPECT_EQ(ImageSecret(image, kPinAt), u"12345678");
  EXPECT_EQ(ImageSecret(image, kModulePasswordAt), u"ab");
  EXPECT_EQ(image.bytes[kModulePasswordAt + 4], 0);  // the rest zeroed
  EXPECT_EQ(image.bytes[kPinAt - 1], 0);
  EXPECT_EQ(image.bytes[kPukAt], 0xEE);  // the PUK untouched
  EXPECT_EQ(image.bytes[kPasswordFlagAt], 0xEE);
  image.bytes[kSmsPasswordAt] = 'x';
  image.bytes[kSmsPasswordAt + 1] = 0;
  // a field without a terminator reads 9 characters, never past it
  EXPECT_EQ(ImageSecret(image, kSmsPasswordAt).size(), 9u);
}

}  // namespace
}  // namespace konsol
