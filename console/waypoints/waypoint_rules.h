#pragma once
// The waypoint editor's rules: the record bound to the form, the checks before a record is
// taken, which controls each state offers, and the list and file operations on a session.
#include <cstdint>
#include <string>
#include <vector>

#include "common/waypoint.h"

namespace kn {

struct DeviceSession;

enum WaypointEditorState : int32_t {
  WpNotLoaded = 0,
  WpBrowsing = 1,
  WpAdding = 2,
  WpModifying = 3,
  WpChoosingGroup = 4,
};

// The two-bit action combos in the order of `WaypointForm::actions`.
struct ActionCombo {
  int control;
  WaypointAction field;
};
constexpr int kWaypointActionCombos = 8;
extern const ActionCombo kActionCombos[kWaypointActionCombos];
constexpr int kDirectionEntries = 9;  // 0..7 the compass points, 8 any
constexpr int kActionEntries = 3;     // none, on, off
constexpr int kSpeedModeEntries = 3;  // none, inside, inside and kept

// What the form's edits and combos hold; a combo without a selection is -1.
struct WaypointForm {
  std::u16string id, group, latA, lonA, latB, lonB, speed;
  int direction = 8;
  int actions[kWaypointActionCombos] = {};
  int speedMode = 0;
};
// A cleared form for a new record.
WaypointForm NewWaypointForm();
// The record shown: ids "%lu", the rest "%d"; a stored value no combo entry names gives -1.
WaypointForm FormOfWaypoint(const WaypointRecord& record);

struct WaypointCheck {
  uint32_t message = 0;  // 0: taken; else the string to show
  int control = 0;       // where the focus goes
  WaypointRecord record{};
};
// Checks the form in the order the user is told about: id, group, duplicate, corners,
// speed. `skip` is the index of the record being modified (-1 when adding), whose fields
// stay where a combo has no selection.
WaypointCheck CheckWaypoint(const WaypointForm& form, const WaypointRecord* records, int count, int skip);

bool FindDuplicateWaypoint(int count, uint32_t id, int skip, uint16_t group, const WaypointRecord* records);

struct ControlState {
  int id;
  bool enabled;
};
struct WaypointView {
  int32_t state = WpBrowsing;
  bool connected = false;
  uint8_t capability0 = 0;    // DeviceInfo byte 248: how many outputs the unit switches
  uint8_t capability254 = 0;  // DeviceInfo byte 254: speed limits
  int32_t total = 0;
  bool modified = false;
  int speedMode = 0;  // 1026's selection
};
struct WaypointControlSet {
  std::vector<ControlState> controls;  // every control the states switch
  uint32_t addText, modifyText, groupText;
};
WaypointControlSet WaypointControls(const WaypointView& view);

// The selected record leaves the list; the selection stays at its index or moves to the
// new last record (0 for an empty list).
void RemoveWaypoint(DeviceSession* session);
void ClearWaypoints(DeviceSession* session);
// Appends or replaces (at `waypointCount`) and marks the list modified.
void StoreWaypoint(DeviceSession* session, const WaypointRecord& record, bool append);
// "0" then each other group of the list once, in list order.
std::vector<uint16_t> WaypointGroups(const WaypointRecord* records, int count);
// "%d/%d" of the selection and the total; empty for an empty list.
std::u16string WaypointStatusText(int32_t selected, int32_t total);
std::u16string DecimalText(int64_t value);

// .nwp files. Read by a path in the ANSI code page (null: the name has no such form, so the
// file cannot be opened): 0, -1 (a repeated id and group: refused, the list unchanged) or -2
// (cannot be opened). A file without a whole record leaves the list as it was.
int ReadWaypointFile(const char* ansiPath, DeviceSession* session);
// Written beside the target and moved over it when complete: 0, or -2 (the old file kept).
int WriteWaypointFile(const std::u16string& path, DeviceSession* session);

}  // namespace kn
