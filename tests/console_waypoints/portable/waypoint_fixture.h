/*
 * Gives the waypoint tests a session with its two lists initialised, records with predictable
 * values, and raw access to file bytes. A test makes a ListSession, puts Wp records in it with
 * Fill, runs a rule on it, and compares fields or the bytes Slurp returns. FreshScratch empties
 * its folder first, so files of an earlier run cannot affect the result.
 */
#pragma once
// A session with its lists only, and scratch files.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/waypoint.h"
#include "console/sessions/sessions.h"
#include "support/paths.h"

namespace kn_test {

class ListSession {
 public:
  ListSession() : s(new kn::DeviceSession()) {
    kn::ListInit(&s->sendQueue);
    kn::ListInit(&s->positions);
  }
  ~ListSession() {
    kn::ListFree(&s->positions);
    kn::ListFree(&s->sendQueue);
    delete s;
  }
  // The raw pointer is owned here; a copy would free the lists and the session twice.
  ListSession(const ListSession&) = delete;
  ListSession& operator=(const ListSession&) = delete;
  kn::DeviceSession* operator->() const { return s; }
  kn::DeviceSession* s;
};

// Coordinates follow from the id, so Wp(7) has latitudeA 1007 and longitudeA -2007 and mixed-up
// records differ in more than the id.
inline kn::WaypointRecord Wp(uint32_t id, uint16_t group = 0) {
  kn::WaypointRecord r{};
  r.id = id;
  r.group = group;
  r.direction = 8;
  r.latitudeA = 1000 + int32_t(id);
  r.longitudeA = -2000 - int32_t(id);
  r.latitudeB = 500;
  r.longitudeB = 600;
  return r;
}

// There is no bounds check: the list must fit the session's array. Slots past its end keep their
// old contents.
inline void Fill(kn::DeviceSession* s, const std::vector<kn::WaypointRecord>& list) {
  for (size_t i = 0; i < list.size(); ++i) s->waypoints[i] = list[i];
  s->waypointTotal = int32_t(list.size());
  s->waypointCount = 0;
}

inline std::string FreshScratch(const std::string& name) {
  std::string d = ScratchDir(name);
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}

// A file that cannot be opened reads as an empty string.
inline std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

// Widens char by char, which is right for ASCII text and paths only.
inline std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace kn_test
