#pragma once
// KML 2.2 export of position points: one placemark per point of a sequence range and one
// line through all of them. Used by the position exports and the GPS field test.
#include <cstdint>
#include <string>

namespace kn {

struct KmlPoint {
  uint16_t sequence;
  uint16_t year;
  uint8_t month, day, hour, minute, second;
  int32_t latitude;   // micro-degrees
  int32_t longitude;  // micro-degrees
  uint32_t distance;  // metres
};

// Placemark names.
enum KmlNameStyle : int { KmlNameDateTime = 0, KmlNameTime = 1, KmlNameDistance = 2 };

// The document text (ANSI, CR LF lines). first < last takes the points whose sequence lies
// in [first, last]; otherwise [first, 65535] and then [0, last], so first == last takes
// every point and those of that number twice. A point repeating the sequence number of the
// point before it in the array is left out.
std::string KmlDocument(const KmlPoint* points, int count, uint16_t first, uint16_t last, uint32_t colour, int style);

// Writes the document to a wide path; false when it could not be written whole (an existing
// file is then kept).
bool WriteKml(const KmlPoint* points, int count, uint16_t first, uint16_t last, const char16_t* path, uint32_t colour,
              int style);

}  // namespace kn
