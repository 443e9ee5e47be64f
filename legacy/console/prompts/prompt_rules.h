#pragma once
// The rules of the password, PIN and number prompts: what each mode shows and what its OK
// does with the entry, as plain functions the dialogs map onto their controls.
#include <cstdint>
#include <optional>
#include <string>

#include "legacy/qlp_protocol/config_image.h"

namespace konsol {

// Modes of the one-line prompt in use.
enum PromptMode : int32_t {
  kPromptCheckPassword = 0,
  kPromptNewPassword = 1,
  kPromptRepeatPassword = 2,
  kPromptNewSmsPassword = 3,
  kPromptRepeatSmsPassword = 4,
  kPromptNewAddress = 9,
  kPromptNewAddress2 = 10,
  kPromptChangeAddress = 11,
  kPromptChangeAddress2 = 12,
};

// The caption string of a mode; 0 for a mode not in use.
uint32_t PromptCaption(int32_t mode);
bool IsNumberMode(int32_t mode);
// The edit hides its characters except in the number modes.
inline bool PromptHidesEntry(int32_t mode) { return !IsNumberMode(mode); }
// The text the edit starts with: the current value for modes 11 and 12, else empty.
std::u16string PromptInitialText(int32_t mode, uint32_t currentValue);

// What OK does with the entry.
enum class PromptAction {
  Refuse,          // show message (warning or error icon), clear and focus the edit, stay open
  Close,           // close with OK
  KeepAndClose,    // keep the text for the repeat run, close with OK
  SetPassword,     // module password := text, flag := 1, send command 12, close
  SetSmsPassword,  // SMS password := text, send command 13, close
  VerifyWithUnit,  // send command 45 with the text and wait for 1165
};
struct PromptVerdict {
  PromptAction action;
  uint32_t message = 0;    // Refuse: the string shown
  bool errorIcon = false;  // Refuse: error icon, else warning
  uint32_t number = 0;     // number modes: the value read
};
// `kept` is the text the first run of the same object kept; `unitPassword` the module
// password of the unit's configuration image (mode 0).
PromptVerdict CheckPromptEntry(int32_t mode, const std::u16string& entry, const std::u16string& kept,
                               const std::u16string& unitPassword);

// The unit's answer to command 45 (lParam of 1165): 57 accepted closes, 58 refused keeps the
// prompt open with 124; anything else changes nothing (nullopt).
std::optional<PromptVerdict> PromptVerifyAnswer(intptr_t lParam);

// A decimal of 1 to 10 digits up to 4294967295; anything else is no number.
std::optional<uint32_t> ReadPromptNumber(const std::u16string& text);
// A decimal read as far as its digits go, held at the u32 maximum instead of wrapping; an
// empty or non-digit start reads as 0.
uint32_t ReadDecimalSaturating(const std::u16string& text);

// The longest password and PIN texts (the configuration image holds 9 wide characters).
constexpr size_t kSecretMinChars = 4;
constexpr size_t kSecretMaxChars = 8;

// The PIN dialog's "Salvar".
enum class PinField { None, Pin, Puk };
struct PinVerdict {
  bool ok;
  uint32_t message = 0;  // warning icon
  PinField field = PinField::None;
};
PinVerdict CheckPinCode(bool enabled, const std::u16string& pin, const std::u16string& puk);

// The secrets of the configuration image: 9 wide characters each (8 and a terminator), at
// odd offsets, so read and written byte by byte.
enum SecretField : size_t {
  kModulePasswordAt = 5,
  kPinAt = 0x17,
  kPukAt = 0x29,
  kSmsPasswordAt = 0x3B,
};
constexpr size_t kPasswordFlagAt = 4;
constexpr size_t kSecretFieldChars = kSecretMaxChars + 1;
static_assert(kPinAt == kModulePasswordAt + 2 * kSecretFieldChars);
static_assert(kPukAt == kPinAt + 2 * kSecretFieldChars && kSmsPasswordAt == kPukAt + 2 * kSecretFieldChars);
static_assert(kSmsPasswordAt + 2 * kSecretFieldChars <= qlp::kConfigImageSize);
// Up to the first zero, at most 9 characters.
std::u16string ImageSecret(const qlp::ConfigImage& image, SecretField field);
// At most 8 characters, the rest of the field zeroed.
void SetImageSecret(qlp::ConfigImage& image, SecretField field, const std::u16string& text);

}  // namespace konsol
