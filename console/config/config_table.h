#pragma once
// The console's 333 configuration parameters: where each one lies in a ParameterImage, how it
// is listed (tab, name, help, editor) and which values it takes. Parameter k is also presence
// bit k of the image.
#include <cstddef>
#include <cstdint>

namespace kn {

constexpr int kConfigParameterCount = 333;
constexpr int kConfigTabCount = 13;
constexpr int kBasicParameterCount = 21;
constexpr int kTimeZoneCount = 33;
constexpr int kTimeZoneUtcEntry = 13;  // the 0-minute entry
constexpr int kConfigImageSize = 1436;
constexpr int kConfigPresenceBytes = 128;  // bitmap and its unused tail

// How a row is edited.
enum ConfigEditKind : uint32_t {
  EditNumber = 0,
  EditOptions = 1,
  EditSecret = 2,
  EditText = 3,
  EditPassword = 4,
  EditDigits = 5,
  EditNone = 6,  // no editor open (dialog state)
};

struct ConfigParameterRow {
  uint32_t id;
  uint32_t tab;
  uint32_t nameId;
  uint32_t helpId;
  uint32_t editKind;
  const uint32_t* options;  // 0-terminated string ids; on kind-1 rows only
};

// kConfigParameterCount rows in display order.
extern const ConfigParameterRow* const ConfigParameterTable;
extern const uint32_t ConfigTabNames[kConfigTabCount];
extern const uint32_t BasicParameterList[kBasicParameterCount];
extern const int16_t TimeZoneMinutes[kTimeZoneCount];

// Where a value lies and how it is kept.
enum class FieldType : uint8_t { None, U8, U16, I16, Text, Key, Bit208, Bit64 };
// What StoreConfigParameter accepts.
enum class StoreRule : uint8_t {
  Nothing,    // accepts anything, stores nothing
  Range,      // lo..hi, and 0 when zeroToo
  LowBits,    // no range test: the low bits of the value
  Index,      // the option index as a byte
  OneOrZero,  // 1 for index 1, else 0
  Bit,        // index 1 sets the bit, else cleared
  TimeZone,   // TimeZoneMinutes[index], else 0
  Text,       // length rule, then character rule
  Key,        // empty, or 32 hexadecimal digits
};
enum class Shown : uint8_t { Empty, Decimal, Text, Masked, List, Key };
enum class TextChars : uint8_t { Any, Digits, Alnum };

struct ConfigField {
  FieldType type = FieldType::None;
  uint16_t offset = 0;
  uint8_t width = 0;  // bytes of the field (bit fields: the byte or u64 holding the bit)
  uint8_t bit = 0;    // Bit208, Bit64
  StoreRule store = StoreRule::Nothing;
  Shown shown = Shown::Empty;
  int32_t lo = 0, hi = 0;  // Range
  bool zeroToo = false;    // Range: 0 is accepted besides lo..hi
  // Text: the empty text, or minChars..maxChars characters of the class.
  uint8_t minChars = 0, maxChars = 0;
  TextChars chars = TextChars::Any;
};

const ConfigField& ConfigFieldOf(int id);
// The row of a parameter id (0..332), or null.
const ConfigParameterRow* ConfigRowOf(int id);
// Index of the row in ConfigParameterTable, or -1.
int ConfigRowIndexOf(int id);

constexpr uint32_t kFamilyOneHelp68 = 874;
constexpr int32_t kParameter68FamilyOneMax = 2000;
constexpr int32_t kParameter68Max = 10000;
constexpr int kKeyParameter = 94;
constexpr int kKeyOffset = 192;

}  // namespace kn
