/*
 * Holds a configuration image and answers reads and writes from it, along with waypoint, log and
 * accessory queries. Respond runs as the unit's responder: a '2' frame goes to Encode, which walks
 * the group's layout over image_, and a '3' frame goes to ApplyItems, which stores into the same
 * image, so a later read shows what was written. The setters and Respond share m_, and Encode and
 * ApplyItems expect it held. The unit's lock is already taken when Respond runs, so nothing under
 * m_ may call the unit.
 */
#include "tests/sim/legacy_unit_config.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/bytes.h"
#include "common/hex_text.h"
#include "legacy/qlp_protocol/group_parser.h"
#include "legacy/qlp_protocol/param_write.h"

namespace kn_sim {

using qlp::FieldKind;
using qlp::GroupOp;
using Bytes = std::vector<uint8_t>;

namespace {

// The lookup result is dereferenced unchecked, so offset must be one that the field table
// contains.
const qlp::ImageField& Field(size_t offset) { return *qlp::FindImageField(offset); }

std::string FieldAnsi(const qlp::ConfigImage& im, const qlp::ImageField& f) {
  char16_t text[qlp::kMaxFieldChars];
  size_t n = qlp::ReadFieldText(im.bytes, f, text);
  std::string s;
  // One byte per character; anything above 0xFF has no single-byte form here and becomes '?'.
  for (size_t i = 0; i < n; ++i) s += char(text[i] <= 0xFF ? text[i] : '?');
  return s;
}

void SetAnsi(qlp::ConfigImage& im, const qlp::ImageField& f, const uint8_t* bytes, size_t n) {
  // Callers pass lengths that came from a single byte, at most 255, so 256 units are enough.
  char16_t text[256];
  for (size_t i = 0; i < n; ++i) text[i] = char16_t(bytes[i]);
  qlp::WriteFieldText(im.bytes, f, text, n);
}

void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void PutText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
// Writes exactly n bytes, cutting a longer text and filling a shorter one with zeros: "abc" with n
// = 5 gives a, b, c, 0, 0.
void PutFixed(Bytes& b, const std::string& s, size_t n) {
  for (size_t i = 0; i < n; ++i) b.push_back(i < s.size() ? uint8_t(s[i]) : 0);
}

Bytes HexBytes(const qlp::ConfigImage& im, size_t offset) {
  uint8_t out[16] = {};
  // The 33rd unit stays zero behind 32 digits and so ends the text for the parser.
  char16_t text[33] = {};
  qlp::ReadFieldText(im.bytes, Field(offset), text);
  kn::ParseHexBytes16(text, out);
  return Bytes(out, out + 16);
}

// The reverse of HexBytes, high nibble first: 0xA7 becomes 'a', '7'. The length is passed
// explicitly, so no terminator is needed.
void SetHex(qlp::ConfigImage& im, size_t offset, const uint8_t* b) {
  char16_t text[32];
  static const char* digits = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    text[2 * i] = char16_t(digits[b[i] >> 4]);
    text[2 * i + 1] = char16_t(digits[b[i] & 15]);
  }
  qlp::WriteFieldText(im.bytes, Field(offset), text, 32);
}

}  // namespace

// Whatever responder was there is replaced, not chained, so one that hands frames on to this
// object must be installed after it.
LegacyConfigUnit::LegacyConfigUnit(LegacyUnit& unit) : unit_(unit) {
  unit_.SetResponder([this](const LegacySeen& f, LegacyAnswers& a) { return Respond(f, a); });
}
// Empties the slot whoever holds it, so a responder installed in front of this one goes too.
// SetResponder waits for the unit's lock, under which responders run, so no Respond call is still
// in progress when it returns.
LegacyConfigUnit::~LegacyConfigUnit() { unit_.SetResponder(nullptr); }

void LegacyConfigUnit::SetImage(const qlp::ConfigImage& image) {
  std::lock_guard<std::mutex> l(m_);
  image_ = image;
}
qlp::ConfigImage LegacyConfigUnit::Image() {
  std::lock_guard<std::mutex> l(m_);
  return image_;
}
void LegacyConfigUnit::SetDefaults(const qlp::ConfigImage& image) {
  std::lock_guard<std::mutex> l(m_);
  defaults_ = image;
}
void LegacyConfigUnit::SetIdentity(const LegacyIdentity& identity) {
  std::lock_guard<std::mutex> l(m_);
  identity_ = identity;
}
void LegacyConfigUnit::AnswerIdentityWithAsk(bool on) {
  std::lock_guard<std::mutex> l(m_);
  askFixed_ = on;
}
void LegacyConfigUnit::RefuseWriteFrame(int k, uint8_t reason) {
  std::lock_guard<std::mutex> l(m_);
  // k counts from the frames seen so far: after 3 write frames, k = 1 refuses the 4th. The counter
  // then moves past that number, so the refusal happens once.
  refuseFrame_ = writeFrames_ + k;
  refuseReason_ = reason;
}
void LegacyConfigUnit::IgnoreWriteFrame(int k) {
  std::lock_guard<std::mutex> l(m_);
  // Counted in the same way; a repeat of the ignored frame has a new number and is handled
  // normally.
  ignoreFrame_ = writeFrames_ + k;
}
void LegacyConfigUnit::SetWaypoints(const std::vector<WaypointRuleBytes>& points) {
  std::lock_guard<std::mutex> l(m_);
  waypoints_ = points;
}
void LegacyConfigUnit::SetLogParts(const std::vector<std::vector<uint8_t>>& parts) {
  std::lock_guard<std::mutex> l(m_);
  logParts_ = parts;
  nextLogPart_ = 0;
}
void LegacyConfigUnit::SetExtendedWaypoints(uint16_t total) {
  std::lock_guard<std::mutex> l(m_);
  extendedTotal_ = total;
}
void LegacyConfigUnit::SetAccessories(const std::vector<uint64_t>& entries) {
  std::lock_guard<std::mutex> l(m_);
  accessories_ = entries;
}
int LegacyConfigUnit::WriteFrames() {
  std::lock_guard<std::mutex> l(m_);
  return writeFrames_;
}
int LegacyConfigUnit::Applies() {
  std::lock_guard<std::mutex> l(m_);
  return applies_;
}
Bytes LegacyConfigUnit::GroupReply(uint8_t group) {
  std::lock_guard<std::mutex> l(m_);
  return Encode(group);
}

// The reply opens with the group byte, and a group without a layout gets that byte alone.
Bytes LegacyConfigUnit::Encode(uint8_t group) {
  Bytes b{group};
  const qlp::GroupLayout* layout = qlp::FindGroupLayout(group);
  if (!layout) return b;
  const LegacyIdentity& id = identity_;
  auto firmware = [&](uint8_t major, uint8_t minor, uint32_t build, const std::string& name) {
    b.push_back(major);
    b.push_back(minor);
    PutU32(b, build);
    b.push_back(uint8_t(name.size()));
    PutText(b, name);
  };
  auto wireless = [&] {
    b.push_back(uint8_t(id.wireless.size()));
    PutText(b, id.wireless);
    // An empty name is sent as a single zero length byte, with no build word after it.
    if (!id.wireless.empty()) PutU32(b, id.wirelessBuild);
  };
  for (size_t i = 0; i < layout->count; ++i) {
    const qlp::GroupStep& s = layout->steps[i];
    switch (s.op) {
      case GroupOp::kValue:
      case GroupOp::kFlag:
      case GroupOp::kClamp: {
        const qlp::ImageField& f = Field(s.offset);
        // Values are copied in the image's own byte order and width, without conversion.
        b.insert(b.end(), image_.bytes + f.offset, image_.bytes + f.offset + f.width);
        break;
      }
      case GroupOp::kRange:
        // s.arg is the offset of the last field, inclusive. The walk steps through neighbouring
        // table entries, so it needs them in offset order: with fields at 8, 12 and 16 and arg 12,
        // the first two are copied.
        for (const qlp::ImageField* f = &Field(s.offset); f->offset <= s.arg; ++f)
          b.insert(b.end(), image_.bytes + f->offset, image_.bytes + f->offset + f->width);
        break;
      case GroupOp::kLengthText:
      case GroupOp::kKeepText: {
        std::string t = FieldAnsi(image_, Field(s.offset));
        b.push_back(uint8_t(t.size()));
        PutText(b, t);
        break;
      }
      case GroupOp::kFixedText:
        PutFixed(b, FieldAnsi(image_, Field(s.offset)), s.arg);
        break;
      case GroupOp::kHex: {
        Bytes h = HexBytes(image_, s.offset);
        b.insert(b.end(), h.begin(), h.end());
        break;
      }
      // Adds no bytes to the reply.
      case GroupOp::kPasswordFlag:
        break;
      case GroupOp::kIdentity:
      case GroupOp::kIdentityFull:
        PutU32(b, id.serial);
        firmware(id.mainMajor, id.mainMinor, id.mainBuild, id.mainName);
        firmware(id.secondMajor, id.secondMinor, id.secondBuild, id.secondName);
        b.push_back(id.simState);
        PutU32(b, id.identityWord);
        // The two identity forms differ only in this block, placed between the identity word and
        // the two fixed-width texts.
        if (s.op == GroupOp::kIdentityFull) wireless();
        PutFixed(b, id.simText, 32);
        PutFixed(b, id.modemText, 20);
        break;
      case GroupOp::kWireless:
        wireless();
        break;
    }
  }
  return b;
}

// The items of a write frame, each by its id's encoding; false when one is not understood.
bool LegacyConfigUnit::ApplyItems(const Bytes& p) {
  size_t at = 0;
  // Past the end it yields 0 without advancing, so values missing from a short item read as zero.
  auto byte = [&]() -> uint8_t { return at < p.size() ? p[at++] : 0; };
  while (at < p.size()) {
    const uint8_t id = byte();
    const qlp::WriteItem* item = nullptr;
    uint8_t sub = qlp::kNoSub;
    // For these ids the next byte selects among table rows that share the id. It is only peeked at
    // here; the item's form consumes it below.
    if (id == 6 || id == 31 || id == 166 || id == 90) sub = p[at];
    for (const qlp::WriteItem& w : qlp::kWriteItems)
      if (w.id == id && (sub == qlp::kNoSub || w.sub == sub || id == 85)) item = &w;
    // Items earlier in the same frame are already in the image and stay there when a later one is
    // unknown.
    if (!item) return false;
    auto text = [&](const qlp::ImageField& f, size_t n) {
      SetAnsi(image_, f, p.data() + at, std::min(n, p.size() - at));
      at += n;
    };
    switch (item->form) {
      case qlp::ItemForm::kValues:
        for (int i = 0; i < item->count; ++i) {
          const qlp::ImageField& f = Field(item->fields[i]);
          for (size_t k = 0; k < f.width; ++k) image_.bytes[f.offset + k] = byte();
        }
        break;
      case qlp::ItemForm::kTexts: {
        // A braced list is evaluated left to right, so the three lengths are read in order before
        // any of the texts.
        uint8_t n[3] = {byte(), byte(), byte()};
        for (int i = 0; i < 3; ++i) text(Field(item->fields[i]), n[i]);
        break;
      }
      case qlp::ItemForm::kText:
        // The length argument is evaluated before text runs, so at already stands on the first
        // character.
        text(Field(item->fields[0]), byte());
        break;
      case qlp::ItemForm::kTextPair: {
        // After the skipped byte comes the text's length, then two value bytes, then the text
        // itself, so n has to be held while the value is stored.
        byte();
        uint8_t n = byte();
        const qlp::ImageField& v = Field(item->fields[0]);
        image_.bytes[v.offset] = byte();
        image_.bytes[v.offset + 1] = byte();
        text(Field(item->fields[1]), n);
        break;
      }
      case qlp::ItemForm::kSubValue:
        byte();
        image_.bytes[item->fields[0]] = byte();
        break;
      case qlp::ItemForm::kSubTexts: {
        uint8_t k = byte();
        // The selector counts from 1, so k = 1 means fields[0]; the indexed form below counts from
        // 0.
        if (k < 1 || k > item->count) return false;
        text(Field(item->fields[k - 1]), byte());
        break;
      }
      case qlp::ItemForm::kIndexedTexts: {
        byte();
        uint8_t i = byte();
        if (i >= item->count) return false;
        text(Field(item->fields[i]), byte());
        break;
      }
      case qlp::ItemForm::kHex: {
        uint8_t h[16];
        // Sixteen raw bytes arrive, but the image keeps them as 32 hex digits.
        for (auto& x : h) x = byte();
        SetHex(image_, item->fields[0], h);
        break;
      }
    }
  }
  return true;
}

// Returning true with no answers makes the unit stay silent; returning false leaves the frame to
// the unit's own answer table.
bool LegacyConfigUnit::Respond(const LegacySeen& f, LegacyAnswers& answers) {
  std::lock_guard<std::mutex> l(m_);
  const Bytes& p = f.payload;
  const Bytes ack{uint8_t(f.crc), uint8_t(f.crc >> 8)};
  switch (f.command) {
    case '2': {
      if (p.empty()) return false;
      if (p[0] == qlp::kIdentityGroup && askFixed_) {
        answers.push_back({'2', {0x0E}});
        return true;
      }
      answers.push_back({'2', Encode(p[0])});
      return true;
    }
    case '3': {
      if (p.empty()) return false;
      if (p[0] == qlp::kApplySubCommand) {
        // The whole image gives way to defaults_, so earlier writes are lost. This frame counts in
        // applies_ and not in writeFrames_.
        image_ = defaults_;
        ++applies_;
        answers.push_back({0x02, ack});
        return true;
      }
      bool isItem = false;
      // Only the first id decides whether this is a write frame; the ids further in are checked by
      // ApplyItems.
      for (const qlp::WriteItem& w : qlp::kWriteItems) isItem = isItem || w.id == p[0];
      if (!isItem) return false;
      // Counted before the ignore and refuse checks, so those frames have numbers too, although
      // they leave the image untouched.
      const int k = ++writeFrames_;
      if (k == ignoreFrame_) return true;
      if (k == refuseFrame_) {
        answers.push_back({0x03, {refuseReason_, ack[0], ack[1]}});
        return true;
      }
      if (!ApplyItems(p)) {
        answers.push_back({0x03, {0x49, ack[0], ack[1]}});
        return true;
      }
      answers.push_back({0x02, ack});
      return true;
    }
    case '8': {
      if (p.empty()) return false;
      if (p[0] == 0) {
        uint16_t n = uint16_t(waypoints_.size());
        answers.push_back({'8', {0, uint8_t(n), uint8_t(n >> 8), 7, 0}});
        return true;
      }
      if (p[0] == 2 && p.size() >= 3) {
        // The index is low byte first; one past the last waypoint is left to the unit's table.
        size_t i = size_t(p[1] | (p[2] << 8));
        if (i >= waypoints_.size()) return false;
        Bytes r{2};
        r.insert(r.end(), waypoints_[i].begin(), waypoints_[i].end());
        answers.push_back({'8', r});
        return true;
      }
      return false;
    }
    case '<': {
      if (p.empty()) return false;
      if (p[0] == 0 || p[0] == 4) {  // the log's head: its number of parts
        // Asking for the head rewinds, so the log can be read again from its first part.
        nextLogPart_ = 0;
        const uint16_t n = uint16_t(logParts_.size());
        answers.push_back({'<', {p[0], 0, uint8_t(n), uint8_t(n >> 8)}});
        return true;
      }
      if (p[0] == 2 && nextLogPart_ < logParts_.size()) {
        const Bytes& part = logParts_[nextLogPart_++];
        // The index has already advanced, so the last part compares equal and is marked 1, earlier
        // ones 2: a log of two parts answers 2, then 1.
        Bytes r{uint8_t(nextLogPart_ == logParts_.size() ? 1 : 2), 0, uint8_t(part.size()), uint8_t(part.size() >> 8)};
        r.insert(r.end(), part.begin(), part.end());
        answers.push_back({'<', r});
        return true;
      }
      // A request for a part beyond the last one also ends here and gets a plain acknowledgement.
      answers.push_back({0x02, ack});  // the stop
      return true;
    }
    case '/': {
      if (p.size() < 3 || p[0] != 0) return false;
      // Blocks of up to two 28-byte records from `start`; the reply's words 2 and 3 give the
      // block's start and count.
      const uint16_t start = uint16_t(p[1] | (p[2] << 8));
      // With a total of 5, start 2 gives 2 records, start 4 gives 1 and start 5 gives 0; the
      // comparison keeps the difference from going negative.
      const uint16_t count = uint16_t(start < extendedTotal_ ? std::min(2, extendedTotal_ - start) : 0);
      Bytes r{1,
              uint8_t(extendedTotal_),
              uint8_t(extendedTotal_ >> 8),
              0,
              0,
              uint8_t(start),
              uint8_t(start >> 8),
              uint8_t(count),
              uint8_t(count >> 8)};
      // Each record is filled with its number counted from 1, so a block at start 2 holds 28 bytes
      // of 3 and then 28 of 4, which lets a reader tell records apart.
      for (uint16_t i = 0; i < count; ++i) r.insert(r.end(), 28, uint8_t(start + i + 1));
      answers.push_back({'/', r});
      return true;
    }
    case '=': {
      if (p.empty() || p[0] != 0) return false;
      // The list, then the query's own acknowledgement.
      Bytes r{0, uint8_t(accessories_.size())};
      for (uint64_t e : accessories_)
        for (int i = 0; i < 8; ++i) r.push_back(uint8_t(e >> (8 * i)));
      answers.push_back({'=', r});
      answers.push_back({0x02, ack});
      return true;
    }
    case 'A':
      answers.push_back({'A', {0x20, 0x23, 0, 0}});
      return true;
    case '>':
      answers.push_back({'>', Bytes{'8', '9', '5', '5', '0', '1'}});
      return true;
    case 0x88:
      answers.push_back({0x88, {}});
      return true;
    default:
      return false;
  }
}

}  // namespace kn_sim
