#pragma once
// KML 2.2 export of a range of records of a position-record file.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kn {

// Argument of the export operation (1052 bytes).
struct KmlExportRequest {
  char16_t input[260];
  char16_t output[260];
  uint32_t colour;  // 0x00BBGGRR
  uint32_t first;   // record indices in file order, from 0
  uint32_t last;
};
static_assert(sizeof(KmlExportRequest) == 1052);
static_assert(offsetof(KmlExportRequest, output) == 520 && offsetof(KmlExportRequest, colour) == 1040 &&
              offsetof(KmlExportRequest, first) == 1044 && offsetof(KmlExportRequest, last) == 1048);

// The file indices an export takes from `count` records: [begin, end).
struct KmlRange {
  size_t begin, end;
};
KmlRange SelectKmlRange(size_t count, uint32_t first, uint32_t last);

// The KML document of the records of a file image; false when it holds no record.
bool BuildKml(const uint8_t* data, size_t size, uint32_t colour, uint32_t first, uint32_t last, std::string* out);

// The export result codes.
constexpr int kKmlOk = 0;
constexpr int kKmlFailed = -992;  // no input, no record, or the output could not be written
int ExportKml(const std::u16string& input, const std::u16string& output, uint32_t colour, uint32_t first,
              uint32_t last);

}  // namespace kn
