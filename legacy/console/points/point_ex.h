#pragma once
// The 28-byte point list kept in the console: its states, its controls, the point read from
// the fields, and the write in blocks of 20.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/waypoint.h"
#include "legacy/console/unit_state.h"

namespace konsol {

enum PointExState : int32_t {
  kExNothingRead = 0,
  kExIdle = 1,
  kExReading = 2,
  kExNew = 3,
  kExEditing = 4,
  kExChoosingGroup = 5,
  kExWriting = 6,
};
constexpr uint32_t kExBlock = 20;

kn::WaypointRecord ExRecord(const WaypointExTable& t, uint32_t index);
void SetExRecord(WaypointExTable& t, uint32_t index, const kn::WaypointRecord& r);
// The records the list holds: the point count, never past the table.
uint32_t ExCount(const WaypointExTable& t);

// Which controls are enabled in a state, and the texts of the three buttons that become "OK".
struct PointExControls {
  std::vector<int> enabled;
  uint32_t selectText, newText, editText;  // string ids for 1280, 1282, 1283
};
PointExControls PointExControlsFor(int32_t state, const WaypointExTable& t, bool online, int speedMode);

// Static 1288: loading / saving with counts, else "selected/count", empty with no points.
struct PointExTemplates {
  std::u16string loading, loadingOf, saving, savingOf;  // 1086, 1087, 1093, 1094
};
std::u16string PointExStatus(int32_t state, const WaypointExTable& t, const PointExTemplates& templates);

// The point's controls as typed and chosen.
struct PointExFields {
  std::u16string id, group, latitudeA, longitudeA, latitudeB, longitudeB, speed;
  int direction = 8, speedMode = 0;
  std::array<int, 8> actions{};  // 1270 to 1277
};
struct PointExCheck {
  uint32_t message = 0;  // 0: record is set
  int control = 0;       // the control to focus
};
// excluded: the record being edited (-1 for a new one), not tested for a repeated id.
PointExCheck ReadPointExFields(const PointExFields& fields, const WaypointExTable& t, int32_t excluded,
                               kn::WaypointRecord* record);
PointExFields FieldsOf(const kn::WaypointRecord& r);

// Editing the list. Append: false at 2000. Delete keeps the selection on the row or the new last.
bool ExAppend(WaypointExTable& t, const kn::WaypointRecord& r);
void ExReplace(WaypointExTable& t, uint32_t index, const kn::WaypointRecord& r);
void ExDelete(WaypointExTable& t, uint32_t index);
void ExDeleteAll(WaypointExTable& t);
// "0", then each group once in list order.
std::vector<uint32_t> ExGroupChoices(const WaypointExTable& t);
// A loaded file: refused (false, list untouched) when an id repeats.
bool ExTakeFile(WaypointExTable& t, const std::vector<kn::WaypointRecord>& records);

// Writing: one block is awaited at a time; a reply that is not awaited (late, or after a
// restart) is ignored, a failed send ends the wait.
struct ExWriteStep {
  enum Kind { Ignored, Send, Done } kind;
};
void StartExWrite(WaypointExTable& t, int32_t& state, uint8_t& awaiting);
ExWriteStep OnExBlockWritten(WaypointExTable& t, int32_t& state, uint8_t& awaiting);

}  // namespace konsol
