#include "legacy/console/points/point_ex.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "common/decimal_text.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {
namespace {

constexpr int kActionControls[8] = {IDC_WAYPOINT_EX_COMBO2, IDC_WAYPOINT_EX_COMBO3, IDC_WAYPOINT_EX_COMBO4,
                                    IDC_WAYPOINT_EX_COMBO5, IDC_WAYPOINT_EX_COMBO7, IDC_WAYPOINT_EX_COMBO8,
                                    IDC_WAYPOINT_EX_COMBO9, IDC_WAYPOINT_EX_COMBO10};
constexpr kn::WaypointAction kActionBits[8] = {kn::ActPanicIn,    kn::ActOutput1In, kn::ActOutput2In,
                                               kn::ActOutput3In,  kn::ActPanicOut,  kn::ActOutput1Out,
                                               kn::ActOutput2Out, kn::ActOutput3Out};

std::u16string Number(long long v) {
  char text[24];
  std::snprintf(text, sizeof text, "%lld", v);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string Fill(std::u16string s, long long a, long long b) {
  for (long long v : {a, b}) {
    const size_t at = s.find(u"%d");
    if (at == std::u16string::npos) break;
    s.replace(at, 2, Number(v));
  }
  return s;
}

// A whole number; a fraction after '.' is read and dropped, as the field always did.
std::optional<int64_t> WholeNumber(std::u16string_view text, int64_t min, int64_t max) {
  const size_t dot = text.find(u'.');
  if (dot != std::u16string_view::npos) {
    for (char16_t c : text.substr(dot + 1))
      if (c < u'0' || c > u'9') return std::nullopt;
    text = text.substr(0, dot);
    if (text == u"-") text = u"0";
  }
  return kn::ParseBoundedDecimal(text, min, max);
}

}  // namespace

uint32_t ExCount(const WaypointExTable& t) { return std::min<uint32_t>(t.pointCount, kMaxWaypointEntries); }

kn::WaypointRecord ExRecord(const WaypointExTable& t, uint32_t index) {
  return kn::DecodeWaypoint(t.records[std::min<uint32_t>(index, kMaxWaypointEntries - 1)]);
}

void SetExRecord(WaypointExTable& t, uint32_t index, const kn::WaypointRecord& r) {
  if (index < kMaxWaypointEntries) kn::EncodeWaypoint(r, t.records[index]);
}

PointExControls PointExControlsFor(int32_t state, const WaypointExTable& t, bool online, int speedMode) {
  PointExControls c{{}, IDS_POINTS_EX_SELECT, IDS_POINTS_EX_NEW, IDS_POINTS_EX_EDIT};
  const uint32_t n = ExCount(t);
  auto fields = [&](bool speed) {
    for (int id = IDC_WAYPOINT_EX_EDIT1; id <= IDC_WAYPOINT_EX_EDIT6; ++id) c.enabled.push_back(id);
    c.enabled.push_back(IDC_WAYPOINT_EX_COMBO1);
    c.enabled.push_back(IDC_WAYPOINT_EX_COMBO11);
    for (int id : kActionControls) c.enabled.push_back(id);
    if (speed) c.enabled.push_back(IDC_WAYPOINT_EX_EDIT7);
  };
  switch (state) {
    case kExIdle:
      c.enabled.push_back(IDC_WAYPOINT_EX_LIST1);
      if (n < kMaxWaypointEntries) c.enabled.push_back(IDC_WAYPOINT_EX_BTN_NOVO);
      if (n > 0) {
        for (int id : {IDC_WAYPOINT_EX_BTN_EDITAR, IDC_WAYPOINT_EX_BTN_APAGAR, IDC_WAYPOINT_EX_BTN_APAGAR_TODOS,
                       IDC_WAYPOINT_EX_BTN_SALVAR_COMO})
          c.enabled.push_back(id);
      }
      c.enabled.push_back(IDC_WAYPOINT_EX_BTN_ABRIR);
      if (online) {
        c.enabled.push_back(IDC_WAYPOINT_EX_BTN_SELECIONAR);
        if (t.changed) c.enabled.push_back(IDC_WAYPOINT_EX_BTN_GRAVAR_NO_EQUIPAMENTO);
      }
      break;
    case kExNew:
      fields(false);
      c.enabled.push_back(IDC_WAYPOINT_EX_BTN_NOVO);
      c.newText = IDS_POINTS_EX_OK;
      break;
    case kExEditing:
      fields(speedMode != 0);
      c.enabled.push_back(IDC_WAYPOINT_EX_BTN_EDITAR);
      c.editText = IDS_POINTS_EX_OK;
      break;
    case kExChoosingGroup:
      c.enabled.push_back(IDC_WAYPOINT_EX_COMBO6);
      c.enabled.push_back(IDC_WAYPOINT_EX_BTN_SELECIONAR);
      c.selectText = IDS_POINTS_EX_OK;
      break;
    default:
      break;
  }
  return c;
}

std::u16string PointExStatus(int32_t state, const WaypointExTable& t, const PointExTemplates& m) {
  const uint32_t n = ExCount(t);
  if (state == kExReading) return t.pointCount ? Fill(m.loadingOf, t.loaded, t.pointCount) : m.loading;
  if (state == kExWriting) return n ? Fill(m.savingOf, t.writeStart, n) : m.saving;
  if (n == 0) return u"";
  return Fill(u"%d/%d", (long long)t.loaded + 1, n);
}

PointExCheck ReadPointExFields(const PointExFields& f, const WaypointExTable& t, int32_t excluded,
                               kn::WaypointRecord* out) {
  kn::WaypointRecord r{};
  const std::optional<int64_t> id = kn::ParseBoundedDecimal(std::u16string_view(f.id).substr(0, 40), 0, 0xFFFFFFFFll);
  if (!id || *id == 0) return {IDS_BAD_POINT_ID, IDC_WAYPOINT_EX_EDIT1};
  r.id = uint32_t(*id);
  const uint32_t n = ExCount(t);
  for (uint32_t i = 0; i < n; ++i)
    if (int64_t(i) != excluded && ExRecord(t, i).id == r.id) return {IDS_POINT_ID_IN_USE, IDC_WAYPOINT_EX_EDIT1};
  const std::optional<int64_t> group = kn::ParseBoundedDecimal(f.group, 0, 65535);
  if (!group) return {IDS_BAD_POINT_GROUP, IDC_WAYPOINT_EX_EDIT2};
  r.group = uint16_t(*group);
  struct Corner {
    const std::u16string* text;
    int control;
    int64_t limit;
    uint32_t message;
    int32_t* into;
  };
  const Corner corners[4] = {
      {&f.latitudeA, IDC_WAYPOINT_EX_EDIT3, 90000000, IDS_BAD_LATITUDE, &r.latitudeA},
      {&f.longitudeA, IDC_WAYPOINT_EX_EDIT5, 180000000, IDS_BAD_LONGITUDE, &r.longitudeA},
      {&f.latitudeB, IDC_WAYPOINT_EX_EDIT4, 90000000, IDS_BAD_LATITUDE, &r.latitudeB},
      {&f.longitudeB, IDC_WAYPOINT_EX_EDIT6, 180000000, IDS_BAD_LONGITUDE, &r.longitudeB},
  };
  for (const Corner& c : corners) {
    const std::optional<int64_t> v = WholeNumber(*c.text, -c.limit, c.limit);
    if (!v) return {c.message, c.control};
    *c.into = int32_t(*v);
  }
  r.direction = uint8_t(std::clamp(f.direction, 0, 8));
  const unsigned mode = unsigned(std::clamp(f.speedMode, 0, 2));
  uint32_t action = kn::SetWaypointAction(0, kn::ActSpeedMode, mode);
  if (mode != 0) {
    const std::optional<int64_t> speed = kn::ParseBoundedDecimal(f.speed, 0, 255);
    if (!speed) return {IDS_BAD_POINT_SPEED, IDC_WAYPOINT_EX_EDIT7};
    action = kn::SetWaypointAction(action, kn::ActMaxSpeed, unsigned(*speed));
  }
  for (int i = 0; i < 8; ++i)
    action = kn::SetWaypointAction(action, kActionBits[i], unsigned(std::clamp(f.actions[i], 0, 2)));
  r.action = action;
  *out = r;
  return {};
}

PointExFields FieldsOf(const kn::WaypointRecord& r) {
  PointExFields f;
  f.id = Number(r.id);
  f.group = Number(r.group);
  f.latitudeA = Number(r.latitudeA);
  f.longitudeA = Number(r.longitudeA);
  f.latitudeB = Number(r.latitudeB);
  f.longitudeB = Number(r.longitudeB);
  f.speed = Number(kn::GetWaypointAction(r.action, kn::ActMaxSpeed));
  f.direction = r.direction;
  f.speedMode = int(kn::GetWaypointAction(r.action, kn::ActSpeedMode));
  for (int i = 0; i < 8; ++i) f.actions[i] = int(kn::GetWaypointAction(r.action, kActionBits[i]));
  return f;
}

bool ExAppend(WaypointExTable& t, const kn::WaypointRecord& r) {
  const uint32_t n = ExCount(t);
  if (n >= kMaxWaypointEntries) return false;
  SetExRecord(t, n, r);
  t.pointCount = n + 1;
  t.loaded = n;
  t.changed = 1;
  return true;
}

void ExReplace(WaypointExTable& t, uint32_t index, const kn::WaypointRecord& r) {
  if (index >= ExCount(t)) return;
  SetExRecord(t, index, r);
  t.changed = 1;
}

void ExDelete(WaypointExTable& t, uint32_t index) {
  const uint32_t n = ExCount(t);
  if (index >= n) return;
  std::copy(t.records[index + 1], t.records[n], t.records[index]);
  t.pointCount = n - 1;
  if (t.loaded >= t.pointCount) t.loaded = t.pointCount ? t.pointCount - 1 : 0;
  t.changed = 1;
}

void ExDeleteAll(WaypointExTable& t) {
  t.pointCount = 0;
  t.loaded = 0;
  t.searchGroup = 0;
  t.changed = 1;
}

std::vector<uint32_t> ExGroupChoices(const WaypointExTable& t) {
  std::vector<uint32_t> groups{0};
  const uint32_t n = ExCount(t);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t g = ExRecord(t, i).group;
    if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
  }
  return groups;
}

bool ExTakeFile(WaypointExTable& t, const std::vector<kn::WaypointRecord>& records) {
  const size_t n = std::min(records.size(), kMaxWaypointEntries);
  std::vector<uint32_t> ids;
  ids.reserve(n);
  for (size_t i = 0; i < n; ++i) ids.push_back(records[i].id);
  std::sort(ids.begin(), ids.end());
  if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) return false;
  for (size_t i = 0; i < n; ++i) SetExRecord(t, uint32_t(i), records[i]);
  t.pointCount = uint32_t(n);
  t.loaded = 0;
  t.searchGroup = 0;
  t.changed = 1;
  return true;
}

namespace {
void NextBlock(WaypointExTable& t, uint8_t& awaiting) {
  t.writeBlock = std::min<uint32_t>(ExCount(t) - t.writeStart, kExBlock);
  awaiting = 1;
}
}  // namespace

void StartExWrite(WaypointExTable& t, int32_t& state, uint8_t& awaiting) {
  t.writeStart = 0;
  NextBlock(t, awaiting);
  state = kExWriting;
}

ExWriteStep OnExBlockWritten(WaypointExTable& t, int32_t& state, uint8_t& awaiting) {
  if (state != kExWriting || !awaiting) return {ExWriteStep::Ignored};
  awaiting = 0;
  t.writeStart += t.writeBlock;
  if (t.writeStart >= ExCount(t)) {
    t.changed = 0;
    state = kExIdle;
    return {ExWriteStep::Done};
  }
  NextBlock(t, awaiting);
  return {ExWriteStep::Send};
}

}  // namespace konsol
