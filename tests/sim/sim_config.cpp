/*
 * Keeps a byte image of the unit's parameters and translates between it and the wire through one
 * table, which gives each wire id its kind and its places in the image. ReadReply walks the whole
 * table to build an answer; ApplyWrite looks up each item's id and parses by its kind. Several
 * kinds are laid out differently in a read and in a write, so a change to one side does not carry
 * over to the other. Both expect the caller to hold mu_, which Handle, ReadPayload and TakeWrite
 * do. Handle sends its replies and acknowledgements after the lock is released.
 */
#include "tests/sim/sim_config.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace kn_sim {

namespace {

// How a wire id's value is read and written.
enum class K { Fixed, Text, FlagText, Text2, Text3, Text3U16, Id6, Bits48, Elems, List64, List63, List62, Id85, Bare };

// A byte range in the image; numbers wider than a byte lie there low byte first, as on the wire.
struct Field {
  int offset, width;
};
// The order of the fields is their order on the wire, which may differ from the image: id 11 sends
// offset 950 before 948.
struct Wire {
  int id;
  K kind;
  std::vector<Field> fields;
};

// The offsets must stay inside kSimImageSize, since readers and writers index the image with them
// unchecked. The last entry, id 206, ends at 1364 + 60 = 1424, and the highest byte used is 1435,
// by id 168.
std::vector<Wire> BuildTable() {
  std::vector<Wire> t;
  auto u8 = [&](int id, int off) { t.push_back({id, K::Fixed, {{off, 1}}}); };
  auto u16 = [&](int id, int off) { t.push_back({id, K::Fixed, {{off, 2}}}); };
  const int u8s[][2] = {{4, 475},    {15, 960},   {29, 1154},  {34, 474},   {38, 210},   {40, 1112},  {52, 1095},
                        {53, 1097},  {54, 1096},  {58, 468},   {61, 1098},  {67, 1113},  {68, 1126},  {69, 1114},
                        {71, 209},   {72, 965},   {78, 961},   {79, 962},   {80, 963},   {81, 964},   {83, 1094},
                        {88, 469},   {100, 1099}, {101, 1100}, {102, 976},  {107, 977},  {108, 1122}, {110, 1123},
                        {113, 470},  {114, 471},  {115, 938},  {119, 1106}, {121, 1115}, {123, 951},  {135, 1139},
                        {139, 1105}, {141, 1124}, {145, 1125}, {147, 939},  {148, 1111}, {149, 1140}, {150, 1141},
                        {151, 1142}, {152, 1143}, {153, 1144}, {154, 1147}, {155, 1148}, {156, 1149}, {157, 1150},
                        {158, 1151}, {159, 1152}, {162, 1145}, {163, 1146}, {167, 1428}, {169, 1153}, {170, 1155},
                        {175, 1432}, {179, 1320}, {181, 1321}, {183, 1430}, {185, 1431}, {186, 1424}, {187, 1429},
                        {200, 1348}, {201, 1349}, {203, 1352}, {205, 1353}};
  const int u16s[][2] = {{7, 936},  {8, 940},  {9, 942},  {10, 944},  {12, 954}, {13, 956},  {14, 958},   {16, 966},
                         {17, 968}, {18, 970}, {65, 952}, {84, 1092}, {97, 946}, {165, 472}, {184, 1324}, {202, 1350}};
  for (auto& e : u8s) u8(e[0], e[1]);
  for (auto& e : u16s) u16(e[0], e[1]);
  // Ten 16-bit values in a row: id 188 is at 1326 and id 197 at 1344, right up to id 199 at 1346.
  for (int id = 188; id <= 197; ++id) u16(id, 1326 + 2 * (id - 188));
  t.push_back({1, K::FlagText, {{160, 8}}});
  t.push_back({2, K::Text2, {{168, 8}, {176, 8}}});
  t.push_back({3, K::FlagText, {{184, 8}}});
  t.push_back({5, K::Text3, {{476, 100}, {676, 32}, {740, 32}}});
  t.push_back({6, K::Id6, {{804, 64}, {868, 64}, {932, 2}, {934, 2}}});
  t.push_back({11, K::Fixed, {{950, 1}, {948, 2}}});
  t.push_back({19, K::Fixed, {{972, 2}, {974, 2}}});
  t.push_back({20, K::Text, {{980, 32}}});
  t.push_back({21, K::Text, {{1012, 16}}});
  t.push_back({22, K::Fixed, {{978, 1}, {979, 1}}});
  t.push_back({31, K::Elems, {{1107, 4}}});
  t.push_back({48, K::Bits48, {{208, 1}}});
  t.push_back({62, K::List62, {{211, 1}, {212, 102}}});
  t.push_back({63, K::List63, {{1127, 9}}});
  t.push_back({64, K::List64, {{1119, 3}}});
  t.push_back({85, K::Id85, {{1028, 16}, {1044, 16}, {1060, 16}}});
  t.push_back({86, K::Text, {{128, 32}}});
  t.push_back({116, K::Fixed, {{192, 16}}});
  t.push_back({117, K::Text3, {{576, 100}, {708, 32}, {772, 32}}});
  t.push_back({118, K::Fixed, {{1136, 1}, {1137, 1}, {1138, 1}}});
  t.push_back({120, K::Fixed, {{1116, 1}, {1117, 1}, {1118, 1}}});
  t.push_back({132, K::Fixed, {{1101, 1}, {1102, 1}, {1103, 1}, {1104, 1}}});
  t.push_back({137, K::Text, {{1076, 16}}});
  t.push_back({166, K::Elems, {{1425, 3}}});
  t.push_back({168, K::Fixed, {{1433, 1}, {1434, 1}, {1435, 1}}});
  t.push_back({177, K::Fixed, {{1156, 2}, {1158, 2}}});
  t.push_back({180, K::Text3U16, {{1160, 64}, {1224, 32}, {1256, 64}, {1322, 2}}});
  t.push_back({198, K::Bare, {}});
  t.push_back({199, K::Fixed, {{1346, 1}, {1347, 1}}});
  t.push_back({204, K::Fixed, {{1356, 4}, {1360, 4}}});
  t.push_back({206, K::Fixed, {{1364, 60}}});
  // A read reply carries no ids beside its values, only a bitmap, so the values must come in
  // rising id order to be matched with their bits.
  std::sort(t.begin(), t.end(), [](const Wire& a, const Wire& b) { return a.id < b.id; });
  return t;
}

// Built once on first use and unchanged after that, so the pointers Find returns stay valid.
const std::vector<Wire>& Table() {
  static const std::vector<Wire> t = BuildTable();
  return t;
}

// Null means an unknown id: ApplyWrite then rejects the payload, and Handle lets a frame that
// begins with such an id go on.
const Wire* Find(int id) {
  for (const Wire& w : Table())
    if (w.id == id) return &w;
  return nullptr;
}

// A text that fills its field has no closing zero, so the width ends the count as well.
size_t TextLength(const uint8_t* field, int width) {
  size_t n = 0;
  while (n < size_t(width) && field[n]) ++n;
  return n;
}

// The length goes in one byte, which is enough because the widest text field in the table is 100.
void PutText(std::vector<uint8_t>* out, const uint8_t* field, int width) {
  size_t n = TextLength(field, width);
  out->push_back(uint8_t(n));
  out->insert(out->end(), field, field + n);
}

// Reads the write items from a payload, bounded by it.
class Cursor {
 public:
  // Holds a reference, so the payload must outlive the cursor.
  explicit Cursor(const std::vector<uint8_t>& p) : p_(p) {}
  bool Byte(uint8_t* b) {
    if (at_ >= p_.size()) return false;
    *b = p_[at_++];
    return true;
  }
  bool Bytes(uint8_t* dest, size_t n) {
    // at_ does not pass the size, so the subtraction cannot wrap. On a short payload nothing is
    // copied or consumed.
    if (p_.size() - at_ < n) return false;
    std::memcpy(dest, p_.data() + at_, n);
    at_ += n;
    return true;
  }
  bool Done() const { return at_ >= p_.size(); }

 private:
  const std::vector<uint8_t>& p_;
  size_t at_ = 0;
};

// Consumes all the bytes announced even when the field is narrower, so the next item is read from
// the right place: 40 bytes for a 32-byte field keep 32 and skip 8. The field is cleared first, or
// a shorter text would leave the end of the old one behind.
bool TakeText(Cursor& c, uint8_t* image, Field f, uint8_t length) {
  std::vector<uint8_t> text(length);
  if (!c.Bytes(text.data(), length)) return false;
  std::memset(image + f.offset, 0, size_t(f.width));
  std::memcpy(image + f.offset, text.data(), std::min<size_t>(length, size_t(f.width)));
  return true;
}

std::vector<uint8_t> DefaultImage() {
  std::vector<uint8_t> d(kSimImageSize, 0);
  const char apn[] = "apn.default";
  std::memcpy(d.data() + 476, apn, sizeof apn - 1);
  d[954] = 30;   // id 12
  d[211] = 102;  // every on/off element
  // Elements 0, 3, 6 and so on up to 99 are on, so a read shows a mix of both states.
  for (int i = 0; i < 102; ++i) d[size_t(212 + i)] = uint8_t(i % 3 == 0);
  d[1128] = 5;  // id 63's first value
  d[1425] = 1;  // id 166's first element
  return d;
}

}  // namespace

SimConfig::SimConfig(const UnitConfig& unit, SimExtension* next) : next_(next), defaults_(DefaultImage()) {
  // The unit's own values go only into store_. Restoring the defaults therefore loses parameters
  // 4, 7 and 20, while Handle carries the key over.
  store_ = defaults_;
  store_[475] = unit.param4;
  // Low byte first, as the read reply copies these two bytes out as they stand: 300 is stored as
  // 44, 1.
  store_[936] = uint8_t(unit.param7);
  store_[937] = uint8_t(unit.param7 >> 8);
  std::memset(store_.data() + 980, 0, 32);
  // A longer text is cut to the 32 bytes of the field, so that it cannot run into id 21 at 1012.
  std::memcpy(store_.data() + 980, unit.param20.data(), std::min<size_t>(unit.param20.size(), 32));
  std::memcpy(store_.data() + 192, unit.key, 16);
}

std::vector<uint8_t> SimConfig::Store() const {
  std::lock_guard<std::mutex> g(mu_);
  return store_;
}
size_t SimConfig::Writes() const {
  std::lock_guard<std::mutex> g(mu_);
  return writes_;
}
size_t SimConfig::DefaultsRestored() const {
  std::lock_guard<std::mutex> g(mu_);
  return defaultsRestored_;
}
std::vector<int> SimConfig::LastWriteIds() const {
  std::lock_guard<std::mutex> g(mu_);
  return lastIds_;
}

std::vector<uint8_t> SimConfig::ReadPayload() const {
  std::lock_guard<std::mutex> g(mu_);
  return ReadReply();
}

bool SimConfig::TakeWrite(const std::vector<uint8_t>& payload) {
  std::lock_guard<std::mutex> g(mu_);
  return ApplyWrite(payload);
}

// The reply is 0xFF, a 32-byte bitmap of the ids present, then their values one after another. The
// caller holds mu_.
std::vector<uint8_t> SimConfig::ReadReply() const {
  const uint8_t* s = store_.data();
  std::vector<uint8_t> r = {0xFF};
  uint8_t bitmap[32] = {};
  // Id 11 sets bit 3 of byte 1. A Bare id has no value to send, so its bit stays clear and a
  // reader does not look for one.
  for (const Wire& w : Table())
    if (w.kind != K::Bare) bitmap[w.id / 8] = uint8_t(bitmap[w.id / 8] | (1u << (w.id % 8)));
  r.insert(r.end(), bitmap, bitmap + 32);
  for (const Wire& w : Table()) {
    const std::vector<Field>& f = w.fields;
    switch (w.kind) {
      case K::Fixed:
        for (const Field& x : f) r.insert(r.end(), s + x.offset, s + x.offset + x.width);
        break;
      case K::Text:
        PutText(&r, s + f[0].offset, f[0].width);
        break;
      case K::FlagText:
        // A read tells only whether the text is set, by its first byte; a write of the same id
        // carries the text itself.
        r.push_back(s[f[0].offset] ? 1 : 0);
        break;
      case K::Text2:
      case K::Text3:
      case K::Id85:
        for (const Field& x : f) PutText(&r, s + x.offset, x.width);
        break;
      case K::Text3U16:
        for (int i = 0; i < 3; ++i) PutText(&r, s + f[size_t(i)].offset, f[size_t(i)].width);
        r.insert(r.end(), s + f[3].offset, s + f[3].offset + 2);
        break;
      case K::Id6:
        PutText(&r, s + f[0].offset, f[0].width);
        PutText(&r, s + f[1].offset, f[1].width);
        r.insert(r.end(), s + 932, s + 936);
        break;
      case K::Bits48:
        // The read puts a 0xFF before the value, while a write of this id has the value alone.
        r.push_back(0xFF);
        r.push_back(s[208]);
        break;
      case K::Elems:
      case K::List64:
        r.push_back(uint8_t(f[0].width));
        r.insert(r.end(), s + f[0].offset, s + f[0].offset + f[0].width);
        break;
      case K::List63: {
        // The four bytes from 1129 come last here behind their count, but in a write they come
        // third and without a count.
        for (int off : {1128, 1135, 1133, 1134, 1127}) r.push_back(s[off]);
        r.push_back(4);
        r.insert(r.end(), s + 1129, s + 1133);
        break;
      }
      case K::List62: {
        // Two bitmaps of the same size follow the count: the first marks the elements that exist,
        // the second those that are off. With 102 elements each takes 13 bytes, and the last byte
        // of the first is 0x3F.
        const int n = std::min<int>(s[211], 102), bytes = (n + 7) / 8;
        r.push_back(uint8_t(n));
        std::vector<uint8_t> a(size_t(bytes), 0), b(size_t(bytes), 0);
        for (int i = 0; i < n; ++i) {
          a[size_t(i / 8)] = uint8_t(a[size_t(i / 8)] | (1u << (i % 8)));
          // Inverted: a set bit means off. In the defaults elements 0, 3 and 6 are on, so the
          // first byte is 0xB6.
          if (s[212 + i] != 1) b[size_t(i / 8)] = uint8_t(b[size_t(i / 8)] | (1u << (i % 8)));
        }
        r.insert(r.end(), a.begin(), a.end());
        r.insert(r.end(), b.begin(), b.end());
        break;
      }
      case K::Bare:
        break;
    }
  }
  return r;
}

// Parses items of an id and its value until the payload ends. All changes go to a copy, so any
// failure on the way leaves store_, lastIds_ and the write count as they were. The caller holds
// mu_.
bool SimConfig::ApplyWrite(const std::vector<uint8_t>& p) {
  std::vector<uint8_t> s = store_;
  std::vector<int> ids;
  Cursor c(p);
  while (!c.Done()) {
    uint8_t id = 0;
    c.Byte(&id);
    const Wire* w = Find(id);
    if (!w) return false;
    ids.push_back(id);
    const std::vector<Field>& f = w->fields;
    uint8_t len[3] = {}, sub = 0;
    switch (w->kind) {
      case K::Fixed:
        for (const Field& x : f)
          if (!c.Bytes(s.data() + x.offset, size_t(x.width))) return false;
        break;
      case K::Text:
      case K::FlagText:
        if (!c.Byte(&len[0]) || !TakeText(c, s.data(), f[0], len[0])) return false;
        break;
      case K::Text2:
        // The first byte has to be taken to reach the lengths, but its value has no effect here.
        // Both lengths come before both texts.
        if (!c.Byte(&sub) || !c.Byte(&len[0]) || !c.Byte(&len[1])) return false;
        if (!TakeText(c, s.data(), f[0], len[0]) || !TakeText(c, s.data(), f[1], len[1])) return false;
        break;
      case K::Text3:
        if (!c.Byte(&len[0]) || !c.Byte(&len[1]) || !c.Byte(&len[2])) return false;
        for (int i = 0; i < 3; ++i)
          if (!TakeText(c, s.data(), f[size_t(i)], len[i])) return false;
        break;
      case K::Text3U16:
        // The 16-bit value stands between the lengths and the texts, whereas the read reply sends
        // it after the texts.
        if (!c.Byte(&len[0]) || !c.Byte(&len[1]) || !c.Byte(&len[2]) || !c.Bytes(s.data() + 1322, 2)) return false;
        for (int i = 0; i < 3; ++i)
          if (!TakeText(c, s.data(), f[size_t(i)], len[i])) return false;
        break;
      case K::Id6:
        // The selector picks one text and the number that belongs to it: 0 writes offsets 804 and
        // 932, 1 writes 868 and 934. The other pair is left alone.
        if (!c.Byte(&sub) || sub > 1 || !c.Byte(&len[0]) || !c.Bytes(s.data() + (sub ? 934 : 932), 2) ||
            !TakeText(c, s.data(), f[sub], len[0]))
          return false;
        break;
      case K::Id85:
        // Counted from 1, so selector 3 is f[2]; the range check keeps the index inside the three
        // fields.
        if (!c.Byte(&sub) || sub < 1 || sub > 3 || !c.Byte(&len[0]) ||
            !TakeText(c, s.data(), f[size_t(sub - 1)], len[0]))
          return false;
        break;
      case K::Bits48:
        if (!c.Byte(&s[208])) return false;
        break;
      case K::Elems:
        // One element per item, counted from 1: for id 31, element 2 is the byte at 1107 + 2 - 1 =
        // 1108.
        if (!c.Byte(&sub) || sub < 1 || sub > f[0].width || !c.Byte(&s[size_t(f[0].offset + sub - 1)])) return false;
        break;
      case K::List64:
        if (!c.Bytes(s.data() + 1119, 3)) return false;
        break;
      case K::List63: {
        uint8_t v[9];
        if (!c.Bytes(v, 9)) return false;
        // Image offsets in the order the nine bytes arrive.
        const int order[9] = {1128, 1135, 1129, 1130, 1131, 1132, 1133, 1134, 1127};
        for (int i = 0; i < 9; ++i) s[size_t(order[i])] = v[i];
        break;
      }
      case K::List62: {
        uint8_t bits[16];
        // A write has 16 bytes whatever the element count; 102 elements use the first 13, and the
        // rest are read only to reach the next item.
        if (!c.Bytes(bits, 16)) return false;
        for (int i = 0; i < std::min<int>(s[211], 102); ++i) s[size_t(212 + i)] = (bits[i / 8] >> (i % 8)) & 1 ? 0 : 1;
        break;
      }
      case K::Bare:
        break;
    }
  }
  // Reached only when every item was known and complete, so the whole write takes effect at once.
  store_ = s;
  lastIds_ = ids;
  ++writes_;
  return true;
}

bool SimConfig::Handle(SimUnit& unit, const Seen& f) {
  const std::vector<uint8_t>& p = f.payload;
  const bool mine =
      (f.type == 0x29 && !p.empty() && p[0] == 0xFF) || (f.type == 0x33 && !p.empty() && (p[0] == 0xFF || Find(p[0])));
  // Sleeps before taking mu_, so the getters are not held up during the delay.
  if (mine && answerDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answerDelayMs));
  if (f.type == 0x29 && !p.empty() && p[0] == 0xFF) {
    std::vector<uint8_t> reply;
    {
      std::lock_guard<std::mutex> g(mu_);
      reply = ReadReply();
    }
    unit.Reply(0x29, reply);
    return true;
  }
  // Only the single byte 0xFF restores; the table has no id 255, so this cannot be confused with a
  // write item.
  if (f.type == 0x33 && p.size() == 1 && p[0] == 0xFF) {
    {
      std::lock_guard<std::mutex> g(mu_);
      // The frame key is the link's, not a setting to restore.
      std::vector<uint8_t> key(store_.begin() + 192, store_.begin() + 208);
      store_ = defaults_;
      std::copy(key.begin(), key.end(), store_.begin() + 192);
      ++defaultsRestored_;
    }
    unit.AckFrame(f.crc);
    return true;
  }
  if (f.type == 0x33 && !p.empty() && Find(p[0])) {
    uint8_t oldKey[16], newKey[16];
    bool ok;
    {
      std::lock_guard<std::mutex> g(mu_);
      // The key is an ordinary item (id 116) within the image, so comparing it before and after
      // shows whether this write changed it.
      std::memcpy(oldKey, store_.data() + 192, 16);
      ok = ApplyWrite(p);
      std::memcpy(newKey, store_.data() + 192, 16);
    }
    if (!ok) {
      unit.NakFrame('P', f.crc);
      return true;
    }
    unit.AckFrame(f.crc);
    // Acknowledged under the old key; every frame after it uses the new one.
    if (std::memcmp(oldKey, newKey, 16) != 0) unit.UseKey(newKey);
    return true;
  }
  return next_ && next_->Handle(unit, f);
}

}  // namespace kn_sim
