#pragma once
// What the two export dialogs take from a session: the KML points of its records with a
// fix, and its records as CSV.
#include <cstdint>
#include <string>
#include <vector>

#include "console/positions/csv_writer.h"
#include "console/positions/kml_writer.h"

namespace kn {

struct DeviceSession;

// Field 0 (the unit's id) comes from the session, every other field from the record.
FieldTextSource FieldSourceOf(const DeviceSession* session, std::u16string (*loadString)(uint32_t));

// A record's point (sequence, date and time, position, distance).
KmlPoint KmlPointOf(const uint8_t* record);
// Points of the records with a fix (byte 76), in list order, then sorted by sequence number;
// the sort is stable, so of equal numbers the record received first comes first and stays.
std::vector<KmlPoint> BuildKmlPoints(DeviceSession* session);

bool ExportCsv(const char16_t* path, DeviceSession* session, const std::vector<int>& rows,
               const FieldTextSource& source, const AnsiConverter& ansi);

}  // namespace kn
