/*
 * Turns waypoint records into form text and back, and keeps the session's waypoint array, its
 * total, its selection index and its modified flag in step. FormOfWaypoint fills the form,
 * CheckWaypoint rebuilds a record from it, and StoreWaypoint is called with that record only once
 * the check gives message 0. The functions touch no window: WaypointControls returns the wanted
 * control states as data for the dialog to apply. Array positions count from 0, and the total is
 * clamped or tested before it is used as a bound for deleting, appending or saving.
 */
#include "console/waypoints/waypoint_rules.h"

#include <algorithm>
#include <cstring>

#include "console/lang/ids_waypoints.h"
#include "console/positions/export_file.h"
#include "console/sessions/sessions.h"
#include "console/waypoints/decimal_read.h"

namespace kn {

// Position in this table is the index into WaypointForm::actions, and the dialog binds its combos
// by the same index, so a reordered entry moves the control and its field together.
const ActionCombo kActionCombos[kWaypointActionCombos] = {
    {IDC_WP_PANIC_IN, ActPanicIn},    {IDC_WP_OUT1_IN, ActOutput1In},   {IDC_WP_OUT2_IN, ActOutput2In},
    {IDC_WP_OUT3_IN, ActOutput3In},   {IDC_WP_PANIC_OUT, ActPanicOut},  {IDC_WP_OUT1_OUT, ActOutput1Out},
    {IDC_WP_OUT2_OUT, ActOutput2Out}, {IDC_WP_OUT3_OUT, ActOutput3Out},
};

// Decimal digits and '-' are single ASCII characters, so widening them one by one gives correct
// UTF-16.
std::u16string DecimalText(int64_t value) {
  std::string s = std::to_string(value);
  return std::u16string(s.begin(), s.end());
}

WaypointForm NewWaypointForm() { return WaypointForm(); }

WaypointForm FormOfWaypoint(const WaypointRecord& r) {
  WaypointForm f;
  f.id = DecimalText(r.id);
  f.group = DecimalText(r.group);
  f.latA = DecimalText(r.latitudeA);
  f.lonA = DecimalText(r.longitudeA);
  f.latB = DecimalText(r.latitudeB);
  f.lonB = DecimalText(r.longitudeB);
  f.speed = DecimalText(GetWaypointAction(r.action, ActMaxSpeed));
  // A combo's index is the stored value itself. A direction of 8 selects the last entry, while 9
  // or more gives -1, which CheckWaypoint later takes as "keep the old value".
  f.direction = r.direction < kDirectionEntries ? r.direction : -1;
  for (int i = 0; i < kWaypointActionCombos; ++i) {
    const unsigned v = GetWaypointAction(r.action, kActionCombos[i].field);
    f.actions[i] = v < kActionEntries ? int(v) : -1;
  }
  const unsigned mode = GetWaypointAction(r.action, ActSpeedMode);
  f.speedMode = mode < kSpeedModeEntries ? int(mode) : -1;
  return f;
}

// An id may repeat as long as the group differs. A skip of -1 matches no index, so adding compares
// against the whole list, while modifying leaves out the record's own old copy.
bool FindDuplicateWaypoint(int count, uint32_t id, int skip, uint16_t group, const WaypointRecord* records) {
  for (int i = 0; i < count; ++i)
    if (i != skip && records[i].id == id && records[i].group == group) return true;
  return false;
}

// On failure the record in the result may be half filled, so callers must test message before
// using it.
WaypointCheck CheckWaypoint(const WaypointForm& f, const WaypointRecord* records, int count, int skip) {
  WaypointCheck c;
  const WaypointRecord* old = (skip >= 0 && skip < count) ? &records[skip] : nullptr;
  auto fail = [&](uint32_t message, int control) {
    c.message = message;
    c.control = control;
    return c;
  };
  const UnsignedRead id = ReadUnsigned(std::u16string_view(f.id));
  // Empty text reads as a valid 0, so a blank id is refused here by the zero test, while a blank
  // group passes below as group 0.
  if (!id.valid || id.value == 0) return fail(IDS_WP_BAD_ID, IDC_WP_ID);
  const UnsignedRead group = ReadUnsigned(std::u16string_view(f.group));
  if (!group.valid || group.value > 65535) return fail(IDS_WP_BAD_GROUP, IDC_WP_GROUP);
  // The cast to 16 bits loses nothing because larger groups were refused just above; without that
  // test 65536 would be compared as group 0.
  if (FindDuplicateWaypoint(count, id.value, skip, uint16_t(group.value), records))
    return fail(IDS_WP_DUPLICATE, IDC_WP_ID);
  WaypointRecord& r = c.record;
  r = WaypointRecord{};
  r.id = id.value;
  r.group = uint16_t(group.value);
  const struct {
    const std::u16string* text;
    int64_t limit;
    int32_t* out;
    uint32_t message;
    int control;
  } corners[] = {
      {&f.latA, 90000000, &r.latitudeA, IDS_WP_BAD_LATITUDE, IDC_WP_LAT_A},
      {&f.lonA, 180000000, &r.longitudeA, IDS_WP_BAD_LONGITUDE, IDC_WP_LON_A},
      {&f.latB, 90000000, &r.latitudeB, IDS_WP_BAD_LATITUDE, IDC_WP_LAT_B},
      {&f.lonB, 180000000, &r.longitudeB, IDS_WP_BAD_LONGITUDE, IDC_WP_LON_B},
  };
  // Each accepted corner is written straight into the record through its out pointer. The limits
  // are inclusive: a latitude of "-90000000" passes and "90000001" stops here with the focus on
  // its own edit.
  for (const auto& k : corners)
    if (!ReadSignedInRange(std::u16string_view(*k.text), -k.limit, k.limit, k.out)) return fail(k.message, k.control);
  // A combo left without an entry (a stored value none names) keeps the old field.
  if (f.direction >= 0 && f.direction < kDirectionEntries)
    r.direction = uint8_t(f.direction);
  else
    r.direction = old ? old->direction : 8;
  uint32_t word = 0;
  for (int i = 0; i < kWaypointActionCombos; ++i) {
    const WaypointAction at = kActionCombos[i].field;
    const int sel = f.actions[i];
    // A selection outside the entries falls back to the old record's field, or to 0 when adding.
    // The word is rebuilt from 0, so a field not set here does not carry over from the old record.
    const unsigned v =
        (sel >= 0 && sel < kActionEntries) ? unsigned(sel) : (old ? GetWaypointAction(old->action, at) : 0);
    word = SetWaypointAction(word, at, v);
  }
  const unsigned mode = (f.speedMode >= 0 && f.speedMode < kSpeedModeEntries)
                            ? unsigned(f.speedMode)
                            : (old ? GetWaypointAction(old->action, ActSpeedMode) : 0);
  word = SetWaypointAction(word, ActSpeedMode, mode);
  // With mode 0 the speed text is not read, so leftover text there cannot block the record, and
  // the speed field stays 0. A missing selection (-1) still has its speed checked and stored.
  if (f.speedMode != 0) {
    const UnsignedRead speed = ReadUnsigned(std::u16string_view(f.speed));
    if (!speed.valid || speed.value > 255) return fail(IDS_WP_BAD_SPEED, IDC_WP_SPEED);
    word = SetWaypointAction(word, ActMaxSpeed, speed.value);
  }
  r.action = word;  // bits 26-31 and byte 7 stay 0
  return c;
}

// The control set depends on the state: while adding or modifying, the Add and Modify buttons
// serve as OK and Cancel and the file, delete and send buttons are off. Otherwise the edits are
// off and the buttons follow the total, the link and the modified flag.
WaypointControlSet WaypointControls(const WaypointView& v) {
  WaypointControlSet s{};
  const bool listed = v.total > 0;
  auto add = [&](int id, bool on) { s.controls.push_back({id, on}); };
  const int edits[] = {IDC_WP_ID, IDC_WP_GROUP, IDC_WP_LAT_A, IDC_WP_LON_A, IDC_WP_LAT_B, IDC_WP_LON_B};
  if (v.state == WpAdding || v.state == WpModifying) {
    add(IDC_WP_LIST, false);
    for (int id : edits) add(id, true);
    add(IDC_WP_DIRECTION, true);
    add(IDC_WP_PANIC_IN, true);
    add(IDC_WP_PANIC_OUT, true);
    // Outputs the unit can switch: none, output 1, outputs 1-2, all three.
    const int outputs = v.connected ? std::min<int>(v.capability0, 3) : 3;
    // With a connected unit reporting 2, outputs 1 and 2 are enabled and output 3 is not. Without
    // a connection all three can be edited.
    add(IDC_WP_OUT1_IN, outputs >= 1);
    add(IDC_WP_OUT1_OUT, outputs >= 1);
    add(IDC_WP_OUT2_IN, outputs >= 2);
    add(IDC_WP_OUT2_OUT, outputs >= 2);
    add(IDC_WP_OUT3_IN, outputs >= 3);
    add(IDC_WP_OUT3_OUT, outputs >= 3);
    const bool speedMode = v.capability254 != 0;
    add(IDC_WP_SPEED_MODE, speedMode);
    add(IDC_WP_SPEED, speedMode && v.speedMode != 0);
    add(IDC_WP_ADD, true);
    add(IDC_WP_MODIFY, true);
    for (int id :
         {IDC_WP_DELETE, IDC_WP_CLEAR, IDC_WP_OPEN, IDC_WP_SAVE, IDC_WP_GROUP_BUTTON, IDC_WP_SEND, IDC_WP_GROUPS})
      add(id, false);
    s.addText = IDS_WP_OK_TEXT;
    s.modifyText = IDS_WP_CANCEL_TEXT;
    s.groupText = IDS_WP_GROUP_TEXT;
    return s;
  }
  const bool choosing = v.state == WpChoosingGroup;
  add(IDC_WP_LIST, !choosing);
  for (int id : edits) add(id, false);
  for (int id : {IDC_WP_DIRECTION, IDC_WP_SPEED, IDC_WP_SPEED_MODE}) add(id, false);
  for (const ActionCombo& a : kActionCombos) add(a.control, false);
  add(IDC_WP_ADD, !choosing && v.total < int32_t(kMaxWaypoints));
  add(IDC_WP_MODIFY, !choosing && listed);
  add(IDC_WP_DELETE, !choosing && listed);
  add(IDC_WP_CLEAR, !choosing && listed);
  add(IDC_WP_SAVE, !choosing && listed);
  add(IDC_WP_OPEN, !choosing);
  // While a group is being chosen this button is the OK that ends the choice, so it stays enabled
  // even if the link has dropped.
  add(IDC_WP_GROUP_BUTTON, choosing || v.connected);
  add(IDC_WP_SEND, !choosing && v.connected && v.modified);
  add(IDC_WP_GROUPS, choosing);
  s.addText = IDS_WP_ADD_TEXT;
  s.modifyText = IDS_WP_MODIFY_TEXT;
  s.groupText = choosing ? IDS_WP_OK_TEXT : IDS_WP_GROUP_TEXT;
  return s;
}

void RemoveWaypoint(DeviceSession* s) {
  const int32_t total = std::clamp<int32_t>(s->waypointTotal, 0, int32_t(kMaxWaypoints));
  const int32_t at = s->waypointCount;
  if (at < 0 || at >= total) return;
  // Closes the gap by moving the later records down one place. With 5 records and index 1, three
  // records move; with index 4, none do and the selection becomes 3.
  std::memmove(&s->waypoints[at], &s->waypoints[at + 1], size_t(total - at - 1) * sizeof(WaypointRecord));
  s->waypointTotal = total - 1;
  s->waypointModified = 1;
  if (s->waypointCount >= s->waypointTotal) s->waypointCount = s->waypointTotal > 0 ? s->waypointTotal - 1 : 0;
}

void ClearWaypoints(DeviceSession* s) {
  s->waypointTotal = 0;
  s->waypointCount = 0;
  // The active group goes back to 0, the one group WaypointGroups offers for an empty list.
  s->waypointHeader2 = 0;
  s->waypointModified = 1;
}

void StoreWaypoint(DeviceSession* s, const WaypointRecord& r, bool append) {
  if (append) {
    if (s->waypointTotal < 0 || s->waypointTotal >= int32_t(kMaxWaypoints)) return;
    // The new record's index is the total before it grows: with 3 records it lands at index 3 and
    // the total becomes 4. A full list returns above with nothing changed, the modified flag
    // included.
    s->waypointCount = s->waypointTotal++;
  } else if (s->waypointCount < 0 || s->waypointCount >= s->waypointTotal) {
    return;
  }
  s->waypoints[s->waypointCount] = r;
  s->waypointModified = 1;
}

std::vector<uint16_t> WaypointGroups(const WaypointRecord* records, int count) {
  // Group 0 is offered even when no record uses it. Records in groups 3, 0, 3, 7 give 0, 3, 7.
  std::vector<uint16_t> groups{0};
  for (int i = 0; i < count; ++i)
    if (std::find(groups.begin(), groups.end(), records[i].group) == groups.end()) groups.push_back(records[i].group);
  return groups;
}

std::u16string WaypointStatusText(int32_t selected, int32_t total) {
  if (total <= 0) return std::u16string();
  return DecimalText(selected + 1) + u"/" + DecimalText(total);
}

int ReadWaypointFile(const char* ansiPath, DeviceSession* s) {
  if (!ansiPath) return -2;
  std::vector<WaypointRecord> records;
  if (ReadNwpFile(ansiPath, &records) != 0) return -2;
  if (records.empty()) return 0;
  const int n = int(records.size());
  std::vector<uint64_t> keys;
  keys.reserve(records.size());
  // The id sits above the 16 group bits, so two keys are equal only when both parts are: id 5 in
  // group 2 gives 327682. Sorting then brings equal keys side by side for adjacent_find.
  for (const WaypointRecord& r : records) keys.push_back((uint64_t(r.id) << 16) | r.group);
  std::sort(keys.begin(), keys.end());
  if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) return -1;
  // The session is first changed here, after every refusal, so a failed open leaves the list,
  // selection and flag as they were.
  std::copy(records.begin(), records.end(), s->waypoints);
  s->waypointTotal = n;
  s->waypointCount = 0;
  s->waypointHeader2 = 0;
  s->waypointModified = 1;
  return 0;
}

// Saving leaves waypointModified alone, because the flag stands for changes not yet sent to the
// unit.
int WriteWaypointFile(const std::u16string& path, DeviceSession* s) {
  const int32_t total = std::clamp<int32_t>(s->waypointTotal, 0, int32_t(kMaxWaypoints));
  const std::vector<uint8_t> bytes = EncodeNwp(s->waypoints, size_t(total));
  ExportFile file(path);
  file.Write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return file.Commit() ? 0 : -2;
}

}  // namespace kn
