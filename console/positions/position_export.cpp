/*
 * Feeds the two exporters from a session's records. A PositionCursor walks the session once per
 * export: the KML side collects and sorts points in memory, while the CSV side passes records on
 * one at a time as the writer asks for them.
 */
#include "console/positions/position_export.h"

#include <algorithm>

#include "common/bytes.h"
#include "console/sessions/sessions.h"

namespace kn {

// Without a session the device id is 0.
FieldTextSource FieldSourceOf(const DeviceSession* session, std::u16string (*loadString)(uint32_t)) {
  FieldTextSource source;
  source.currentDeviceId = session ? Get32(session->deviceInfo + 4) : 0;
  source.loadString = loadString;
  return source;
}

KmlPoint KmlPointOf(const uint8_t* r) {
  KmlPoint p{};
  p.sequence = Get16(r + 44);
  p.year = Get16(r + 46);
  p.month = r[48];
  p.day = r[49];
  p.hour = r[50];
  p.minute = r[51];
  p.second = r[52];
  p.latitude = GetI32(r + 56);
  p.longitude = GetI32(r + 60);
  p.distance = Get32(r + 108);
  return p;
}

std::vector<KmlPoint> BuildKmlPoints(DeviceSession* session) {
  std::vector<KmlPoint> points;
  PositionCursor at(session);
  // Next has to succeed before record() is read, so the fix test comes inside the loop.
  while (at.Next())
    if (at.record()[76] != 0) points.push_back(KmlPointOf(at.record()));
  std::stable_sort(points.begin(), points.end(),
                   [](const KmlPoint& a, const KmlPoint& b) { return a.sequence < b.sequence; });
  return points;
}

bool ExportCsv(const char16_t* path, DeviceSession* session, const std::vector<int>& rows,
               const FieldTextSource& source, const AnsiConverter& ansi) {
  PositionCursor at(session);
  // The callback holds the cursor by reference and may be called only while this function runs. At
  // the end it returns false and leaves *record untouched.
  RecordSource next = [&](const uint8_t** record) {
    if (!at.Next()) return false;
    *record = at.record();
    return true;
  };
  return WriteCsv(path, rows, next, source, ansi);
}

}  // namespace kn
