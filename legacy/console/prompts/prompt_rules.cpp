/*
 * Decides what the password, PIN and number prompts accept without touching a window: callers pass
 * in the typed text and get back a verdict to carry out. CheckPromptEntry picks the rule by mode,
 * and when checking a password it may leave the decision to the unit, whose answer
 * PromptVerifyAnswer turns into a second verdict. CheckPinCode judges PIN and PUK in one call.
 * ImageSecret and SetImageSecret move such texts in and out of the packed configuration image. No
 * function here keeps state between calls.
 */
#include "legacy/console/prompts/prompt_rules.h"

#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAlnum(char16_t c) { return IsDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// An empty text passes, so callers check the length first.
bool AllOf(const std::u16string& text, bool (*pred)(char16_t)) {
  for (char16_t c : text) {
    if (!pred(c)) return false;
  }
  return true;
}

PromptVerdict Refuse(uint32_t message, bool errorIcon) {
  PromptVerdict v{PromptAction::Refuse};
  v.message = message;
  v.errorIcon = errorIcon;
  return v;
}

// Both ends are included: 4 and 8 characters pass, 3 and 9 fail.
bool LengthOk(const std::u16string& text) { return text.size() >= kSecretMinChars && text.size() <= kSecretMaxChars; }

}  // namespace

uint32_t PromptCaption(int32_t mode) {
  switch (mode) {
    case kPromptCheckPassword:
      return IDS_PROMPT_PASSWORD;
    case kPromptNewPassword:
      return IDS_PROMPT_NEW_PASSWORD;
    case kPromptRepeatPassword:
      return IDS_PROMPT_REPEAT_PASSWORD;
    case kPromptNewSmsPassword:
      return IDS_PROMPT_NEW_SMS_PASSWORD;
    case kPromptRepeatSmsPassword:
      return IDS_PROMPT_REPEAT_SMS_PASSWORD;
    case kPromptNewAddress:
      return IDS_PROMPT_NEW_ADDRESS;
    case kPromptNewAddress2:
      return IDS_PROMPT_NEW_ADDRESS_2;
    case kPromptChangeAddress:
      return IDS_PROMPT_CHANGE_ADDRESS;
    case kPromptChangeAddress2:
      return IDS_PROMPT_CHANGE_ADDRESS_2;
    default:
      return 0;
  }
}

// A range test is enough because the four number modes are the consecutive values 9 to 12. A
// number mode added outside that range would be hidden like a password and close unread.
bool IsNumberMode(int32_t mode) { return mode >= kPromptNewAddress && mode <= kPromptChangeAddress2; }

std::u16string PromptInitialText(int32_t mode, uint32_t currentValue) {
  if (mode != kPromptChangeAddress && mode != kPromptChangeAddress2) return {};
  std::string digits = std::to_string(currentValue);
  return std::u16string(digits.begin(), digits.end());
}

PromptVerdict CheckPromptEntry(int32_t mode, const std::u16string& entry, const std::u16string& kept,
                               const std::u16string& unitPassword) {
  switch (mode) {
    case kPromptCheckPassword:
      // A text of impossible length is refused here, so no command goes to the unit for it.
      if (!LengthOk(entry)) return Refuse(IDS_PASSWORD_FORGOTTEN, true);
      if (entry == unitPassword) return {PromptAction::Close};
      // A mismatch with the image is not yet a refusal: the unit has the last word.
      return {PromptAction::VerifyWithUnit};
    case kPromptNewPassword:
    case kPromptNewSmsPassword:
      if (!LengthOk(entry)) return Refuse(IDS_PASSWORD_LENGTH, false);
      if (!AllOf(entry, IsAlnum)) return Refuse(IDS_PASSWORD_CHARACTERS, false);
      return {PromptAction::KeepAndClose};
    case kPromptRepeatPassword:
    case kPromptRepeatSmsPassword:
      // An empty kept text means the first run never succeeded: nothing to repeat.
      if (kept.empty() || entry != kept) return Refuse(IDS_PASSWORD_DIFFERS, false);
      return {mode == kPromptRepeatPassword ? PromptAction::SetPassword : PromptAction::SetSmsPassword};
    default:
      if (IsNumberMode(mode)) {
        std::optional<uint32_t> n = ReadPromptNumber(entry);
        if (!n) return Refuse(IDS_BAD_ADDRESS, true);
        PromptVerdict v{PromptAction::Close};
        v.number = *n;
        return v;
      }
      // Modes outside the enum, such as 5, close without a check and report number 0.
      return {PromptAction::Close};
  }
}

std::optional<PromptVerdict> PromptVerifyAnswer(intptr_t lParam) {
  if (lParam == 57) return PromptVerdict{PromptAction::Close};
  if (lParam == 58) return Refuse(IDS_PASSWORD_FORGOTTEN, true);
  return std::nullopt;
}

std::optional<uint32_t> ReadPromptNumber(const std::u16string& text) {
  // Ten digits at most keep the value at or below 9999999999, far inside 64 bits, so one range
  // test after the loop is enough: 4294967296 has ten digits and fails there. Leading zeros count
  // towards the ten.
  if (text.empty() || text.size() > 10 || !AllOf(text, IsDigit)) return std::nullopt;
  uint64_t value = 0;
  for (char16_t c : text) value = value * 10 + static_cast<uint64_t>(c - u'0');
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

uint32_t ReadDecimalSaturating(const std::u16string& text) {
  uint64_t value = 0;
  for (char16_t c : text) {
    if (!IsDigit(c)) break;
    value = value * 10 + static_cast<uint64_t>(c - u'0');
    // Testing after each digit keeps the value below 2^32 before the next multiplication, so the
    // 64-bit sum cannot wrap however long the text is.
    if (value > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<uint32_t>(value);
}

PinVerdict CheckPinCode(bool enabled, const std::u16string& pin, const std::u16string& puk) {
  // Switched off, the texts are not looked at, so empty ones are fine.
  if (!enabled) return {true};
  struct Field {
    const std::u16string& text;
    PinField field;
    uint32_t lengthMessage, digitsMessage;
  };
  const Field fields[] = {{pin, PinField::Pin, IDS_PIN_LENGTH, IDS_PIN_DIGITS},
                          {puk, PinField::Puk, IDS_PUK_LENGTH, IDS_PUK_DIGITS}};
  // PIN comes before PUK and length before digits; the first failure ends the check, so one
  // message names one field.
  for (const Field& f : fields) {
    if (!LengthOk(f.text)) return {false, f.lengthMessage, f.field};
    if (!AllOf(f.text, IsDigit)) return {false, f.digitsMessage, f.field};
  }
  return {true};
}

std::u16string ImageSecret(const qlp::ConfigImage& image, SecretField field) {
  std::u16string text;
  for (size_t i = 0; i < kSecretFieldChars; ++i) {
    const uint8_t* p = image.bytes + field + 2 * i;
    // Low byte first: the bytes 0x31 0x00 give the character 1.
    char16_t c = static_cast<char16_t>(p[0] | (p[1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

void SetImageSecret(qlp::ConfigImage& image, SecretField field, const std::u16string& text) {
  for (size_t i = 0; i < kSecretFieldChars; ++i) {
    // Index 8 is zero for any text, which leaves room for the terminator. "1234" writes four
    // characters and five zeros, so nothing of a longer earlier secret stays behind.
    char16_t c = i < text.size() && i < kSecretMaxChars ? text[i] : 0;
    image.bytes[field + 2 * i] = static_cast<uint8_t>(c & 0xFF);
    image.bytes[field + 2 * i + 1] = static_cast<uint8_t>(c >> 8);
  }
}

}  // namespace konsol
