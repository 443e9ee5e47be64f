#pragma once
// Records, a bare session holding them, language texts and the independent readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "console/sessions/sessions.h"
#include "support/paths.h"

namespace kn_test {

// Language texts: "S<id>".
inline std::u16string TestString(uint32_t id) {
  std::string s = "S" + std::to_string(id);
  return std::u16string(s.begin(), s.end());
}

inline std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
inline std::string Narrow(const std::u16string& s) {
  std::string o;
  for (char16_t c : s) o.push_back(char(c));
  return o;
}

struct Rec {
  std::vector<uint8_t> b = std::vector<uint8_t>(kn::kPositionRecordSize, 0);
  Rec& Seq(uint16_t s) {
    kn::Put16(&b[44], s);
    return *this;
  }
  Rec& Fix(bool on = true) {
    b[76] = on;
    return *this;
  }
  Rec& Present(std::initializer_list<int> fields) {
    for (int k : fields) b[size_t(k / 8)] |= uint8_t(1u << (k % 8));
    return *this;
  }
  Rec& U8(size_t at, uint8_t v) {
    b[at] = v;
    return *this;
  }
  Rec& U16(size_t at, uint16_t v) {
    kn::Put16(&b[at], v);
    return *this;
  }
  Rec& U32(size_t at, uint32_t v) {
    kn::Put32(&b[at], v);
    return *this;
  }
  const uint8_t* data() const { return b.data(); }
};

// A session with only its position list, for the walks the exports make.
class BareSession {
 public:
  BareSession() {
    s = new kn::DeviceSession();
    kn::ListInit(&s->sendQueue);
    kn::ListInit(&s->positions);
    s->positions.elementSize = int32_t(sizeof(kn::PositionEntry));
  }
  ~BareSession() {
    kn::ClearPositionList(s);
    kn::ListFree(&s->positions);
    kn::ListFree(&s->sendQueue);
    delete s;
  }
  BareSession(const BareSession&) = delete;
  BareSession& operator=(const BareSession&) = delete;
  void Add(const Rec& r, const uint8_t* extra = nullptr) { kn::AppendPositionEntry(s, r.data(), extra); }
  kn::DeviceSession* s;
};

inline std::string FreshDir(const std::string& name) {
  std::string d = ScratchDir("positions_" + name);
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

#ifndef _WIN32
// The independent readers of the host run.
inline bool XmlWellFormed(const std::string& path) {
  return std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
}
// Rows of a CSV file as Python's csv module reads them, one line per row, cells joined by
// a tab; the trailing empty cell of every row is kept.
inline std::string PythonCsvRows(const std::string& path) {
  std::string out = path + ".rows";
  std::string cmd =
      "python3 -c \"import csv,sys\nwith open(sys.argv[1], newline='', encoding='latin-1') as f:\n"
      "  rows=list(csv.reader(f))\nopen(sys.argv[2],'w',encoding='latin-1',newline='').write("
      "''.join(chr(9).join(r)+chr(10) for r in rows))\" '" +
      path + "' '" + out + "'";
  if (std::system(cmd.c_str()) != 0) return "<python failed>";
  return ReadText(out);
}
#endif

}  // namespace kn_test
