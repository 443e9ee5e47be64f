#pragma once
// NMEA 0183 text into the field test's 641-byte record: $--GGA, GSA, GSV, RMC and VTG with
// their checksums checked. Sentences may be cut between calls: the cut part is carried, per
// record, to the next call. Fields a sentence leaves empty are marked unknown (altitude
// -1000000.0, other values negative).
#include <cstddef>
#include <cstdint>
#include <string>

namespace kn {

// Longer than any sentence (82 characters); a longer run without an end is dropped.
constexpr size_t kMaxSentence = 120;

class NmeaParser {
 public:
  // Parses the bytes into the record (kNmeaFixSize bytes); returns the sentences taken.
  int Feed(const uint8_t* bytes, size_t n, uint8_t* fix);

 private:
  bool Sentence(const std::string& s, uint8_t* fix);
  bool Gga(const std::string* f, int n, uint8_t* fix);
  bool Gsa(const std::string* f, int n, uint8_t* fix);
  bool Gsv(const std::string* f, int n, uint8_t* fix);
  bool Rmc(const std::string* f, int n, uint8_t* fix);
  bool Vtg(const std::string* f, int n, uint8_t* fix);
  void MarkUsed(uint8_t* fix) const;

  std::string carry_;
  bool inSentence_ = false;
  int used_[12] = {};  // PRNs of the last GSA
  int usedCount_ = 0;
};

// The plug-in's state: one parser per record it is handed (the dialog's and the KML
// export's), the least recently used one given up beyond a few.
int ParseIntoRecord(const uint8_t* bytes, size_t n, uint8_t* fix);

}  // namespace kn
