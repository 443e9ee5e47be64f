#pragma once
// The GPS field test's rules: its states and menu, the NMEA log (records of u32 length and
// bytes), the screen it draws from the parser's record, and the points of a KML track.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "console/fieldtest/nmea_fix.h"
#include "console/positions/kml_writer.h"

namespace kn {

enum FieldTestState : int {
  GftIdle = 0,
  GftLive = 1,
  GftReplay = 2,
  GftLivePaused = 3,
  GftReplayPaused = 4,
};

struct MenuCommandState {
  unsigned command;
  bool enabled;
};
struct FieldTestMenu {
  std::vector<MenuCommandState> commands;
  bool resume;  // 32827 reads "Resume" (else "Pause")
};
FieldTestMenu FieldTestMenuStates(int state, bool connected, bool hasLogPath);
// 32827: live and replay each swap running and paused; other states stay.
int PauseToggled(int state);
// "GPS Field Test - %s", or the bare title without a log path.
std::u16string FieldTestTitle(const std::u16string& logPath);
// "%sGft\NMEA_%04d%02d%02d_%02d%02d%02d.txt".
std::u16string LiveLogPath(const std::u16string& programFolder, int year, int month, int day, int hour, int minute,
                           int second);

constexpr uint32_t kMaxNmeaRecord = 8192;
// The next record of a log: false at the end, on a short record, or on a length above
// 8192 (which ends the log).
bool ReadNmeaRecord(std::FILE* file, std::vector<uint8_t>* bytes);
// Appends {u32 n, n bytes}; false when not all was written.
bool AppendNmeaRecord(std::FILE* file, const uint8_t* bytes, uint32_t n);

// What one redraw paints, in client pixels; colours 0x00BBGGRR.
struct ScreenRect {
  int x, y, w, h;
};
enum ScreenAlign { AlignLeft, AlignCentre, AlignRight };
struct ScreenText {
  ScreenRect rect;
  std::u16string text;
  uint32_t colour;
  ScreenAlign align;
};
struct ScreenFill {
  ScreenRect rect;
  uint32_t colour;
};
struct FieldTestScreen {
  std::vector<ScreenFill> fills;  // after the background, before the texts
  std::vector<ScreenText> texts;
};
constexpr uint32_t kLabelColour = 0x000000;
constexpr uint32_t kValueColour = 0xC02020;  // red 32, green 32, blue 192
constexpr uint32_t kFixedColour = 0x00FFFF;  // yellow
constexpr uint32_t kUsedBarColour = 0xFF0000;
constexpr uint32_t kUnusedBarColour = 0x505050;
constexpr int kScreenColumns = 16;

// Timing of the fix: the start tick (0: none yet) and the time to fix once fixed.
struct FixClock {
  uint32_t startTick = 0;
  uint32_t timeToFix = 0;  // ms
};
// Builds the screen; caps SNRs above 50 in the record and settles the time to fix.
FieldTestScreen BuildFieldTestScreen(NmeaFix& fix, FixClock& clock, uint32_t now);

// The points of a log's fixed records, parsed into a zeroed record of the caller's.
using NmeaParseFn = std::function<void(const uint8_t* bytes, int n, NmeaFix* fix)>;
std::vector<KmlPoint> KmlPointsOfLog(std::FILE* file, const NmeaParseFn& parse);
KmlPoint KmlPointOfFix(const NmeaFix& fix, uint16_t sequence);
// The sequence range that writes every point once: the first and last point's numbers, or
// the whole range when a track of more than 65536 points wrapped them.
void KmlRangeOf(const std::vector<KmlPoint>& points, uint16_t* first, uint16_t* last);
// "%.*skml": the path with its last three characters replaced.
std::u16string KmlPathOfLog(const std::u16string& logPath);
// ".kml" appended unless the path ends in it (case-sensitive).
std::u16string WithKmlExtension(const std::u16string& path);

}  // namespace kn
