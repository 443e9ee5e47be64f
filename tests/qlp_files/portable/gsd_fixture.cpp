/*
 * Builds the inputs that position tests feed to the library and turns decoded fields back into
 * plain text. GsdImage and DecodeOne wrap a report in the same 10-byte record head, size then PC
 * time, so a report decodes alike alone or in an image.
 */
#include "qlp_files/portable/gsd_fixture.h"

#include <filesystem>

#include "legacy/qlp_protocol/pos_file.h"
#include "support/paths.h"

namespace qlp_test {

// The day number sits above 17 bits of time: 5 for the hour, 6 each for minute and second. For
// 2023-11-05 it is 8401 + 304 + 4 = 8709. Arguments are not range-checked.
uint32_t PackTime(int year, int month, int day, int hour, int minute, int second) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  uint32_t n = 0;
  // Every fourth year counts as a leap year, which holds from 2000 through 2099.
  for (int y = 2000; y < year; ++y) n += (y % 4 == 0) ? 366 : 365;
  for (int m = 1; m < month; ++m) n += days[m - 1] + ((m == 2 && year % 4 == 0) ? 1 : 0);
  n += uint32_t(day - 1);
  return (n << 17) | (uint32_t(hour) << 12) | (uint32_t(minute) << 6) | uint32_t(second);
}

std::vector<uint8_t> GsdImage(uint32_t deviceId, const std::vector<std::vector<uint8_t>>& reports, int64_t pcTime,
                              int64_t headerCount) {
  std::vector<uint8_t> f(kn::kGsdHeaderSize);
  // A negative headerCount means the real number of reports; another value lets a test make the
  // header disagree with the records.
  kn::BuildGsdHeader(deviceId, headerCount < 0 ? uint32_t(reports.size()) : uint32_t(headerCount), f.data());
  for (const auto& r : reports) {
    uint8_t head[10];
    // The size includes the head itself, so a 22-byte report gives 32.
    kn::Put16(head, uint16_t(r.size() + 10));
    kn::Put64(head + 2, uint64_t(pcTime));
    f.insert(f.end(), head, head + 10);
    Append(&f, r);
  }
  return f;
}

kn::PositionRow DecodeOne(const std::vector<uint8_t>& report, int64_t pcTime, uint32_t deviceId) {
  std::vector<uint8_t> rec(10);
  kn::Put16(rec.data(), uint16_t(report.size() + 10));
  kn::Put64(rec.data() + 2, uint64_t(pcTime));
  Append(&rec, report);
  kn::PositionRow row{};
  kn::DecodePositionRecord(rec.data(), rec.size(), deviceId, TestLabels(), &row);
  return row;
}

// Width is in bytes, two per character. Reading stops at a zero or at the width, so a full field
// needs no terminator.
std::string Text(const uint8_t* base, size_t offset, size_t width) {
  std::string s;
  for (size_t i = 0; i + 1 < width; i += 2) {
    const uint16_t c = kn::Get16(base + offset + i);
    if (!c) break;
    s += c < 0x80 ? char(c) : '?';
  }
  return s;
}

const kn::PositionLabels& TestLabels() {
  static const kn::PositionLabels labels = [] {
    static const char16_t* texts[18] = {u"N",  u"Y",  u"MASK", u"NONE", u"STOP", u"MOVE", u"A0", u"A1", u"A2",
                                        u"A3", u"H0", u"H1",   u"H2",   u"H3",   u"H4",   u"H5", u"H6", u"H7"};
    kn::PositionLabelSet set;
    // Labels are matched by position, so reordering the texts changes what decoded rows say.
    for (int i = 0; i < 18; ++i) set.texts[i] = texts[i];
    kn::PositionLabels l;
    l.Set(set);
    return l;
  }();
  return labels;
}

// Widens byte by byte, which is right for ASCII only.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string Scratch(const std::string& name) {
  std::string p = kn_test::WinPath(std::string(KN_BINARY_DIR) + "/scratch/qlp_files/" + name);
  // Emptying the folder first keeps files of an earlier run out of the test; tests sharing a name
  // would wipe each other's files.
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
#ifdef _WIN32
  p += "\\";
#else
  p += "/";
#endif
  return U16(p);
}

}  // namespace qlp_test
