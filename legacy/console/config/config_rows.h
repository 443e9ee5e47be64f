#pragma once
// The configuration editor's rows as data: fifteen tabs, each row naming the image field it
// shows and changes, how it is stored, the values it accepts and the models that offer it.
#include <cstddef>
#include <cstdint>
#include <span>

namespace konsol {

constexpr size_t kConfigTabCount = 15;
constexpr size_t kConfigRowCount = 213;

enum class EditorKind : uint8_t { kText, kList, kDialog };

// How a row's value lives in its field.
enum class Storage : uint8_t {
  kU8,
  kU16,
  kU32,
  kOdometer,       // u32, checked as a text of at most 10 digits not above "4294967295"
  kText,           // wide text of at most maxChars characters
  kAccessoryKey,   // exactly 32 hex digits
  kPacketKey,      // empty (field cleared) or 32 hex digits without a "00" pair
  kPosition,       // list position
  kPositionPlus1,  // list position + 1
  kFlag,           // 1 for the first entry, 0 otherwise
  kBit882,         // one bit of the byte at 882: set for the first entry
  kDialogByte,     // a byte set by the row's own dialog
};

// Option lists; the variants are chosen by the unit model (OfferedOptions).
enum class OptionList : uint8_t {
  kNone,
  kYesNo,
  kProtocol,
  kPriorityIp,
  kFactor100,
  kFactor1000,
  kIgnitionFactor,
  kAxes,
  kOutputs,
  kSmsSending,
  kSmsSenders,
  kRole,
  kSirenOutput,
  kOdometer,
  kPanicInput,
  kInput,
  kRainSignal,
  kBlockingMode,
  kPreAlarm,
  kRingMode,
  kSerialMode,
  kBaudRate,
  kLogout,
  kGmt,
  kPanicMode,
  kResetButton,
  kRamp,
  // Variants.
  kOutputs12Modem200,
  kOutputs12,
  kSiren12,
  kOdometer14,
};

// Up to two closed intervals; the second is empty when lo2 > hi2.
struct ValueRange {
  uint32_t lo1, hi1, lo2, hi2;
  constexpr bool Contains(uint32_t v) const { return (v >= lo1 && v <= hi1) || (v >= lo2 && v <= hi2); }
  constexpr uint32_t Max() const { return lo2 <= hi2 && hi2 > hi1 ? hi2 : hi1; }
};

struct ConfigRowSpec {
  uint32_t rowId;
  uint32_t name;
  uint32_t help;
  EditorKind editor;
  OptionList list;
  bool digitsOnly;
  bool masked;
  Storage storage;
  uint16_t offset;
  uint8_t bit;         // kBit882
  uint8_t maxChars;    // kText
  ValueRange range;    // number rows
  uint32_t message;    // shown for a refused value
  uint32_t models;     // bit m: available for ModelIndex m
  uint32_t models200;  // bit m: available for ModelIndex m with modem version 200 or more
};

struct ConfigTab {
  uint32_t kind;
  uint32_t name;
  std::span<const ConfigRowSpec> rows;
};

std::span<const ConfigTab> ConfigTabTable();

// The row, or null for a tab or row out of range.
const ConfigRowSpec* FindConfigRow(int tab, int row);

// The zero-terminated string ids of a list.
const uint32_t* OptionStrings(OptionList list);
size_t OptionCount(OptionList list);

constexpr uint32_t kAllModels = (1u << 22) - 1;

}  // namespace konsol
