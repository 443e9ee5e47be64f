/*
 * Turns a command number and the host's raw argument record into a frame for the link, and builds
 * the acknowledgements and follow-up requests that reply handling sends. DispatchCommand reads
 * fields at fixed record offsets, collects the body in a Payload and passes it on through Send or
 * SendSub; some commands just change a marker or go to an installed hook. The link's markers carry
 * state from a request to later steps, so they are set before the frame goes out. Clock, text
 * converter and hooks are process-wide atomics that the setters can replace at run time.
 */
#include "legacy/qlp_protocol/builders.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "common/bytes.h"
#include "legacy/qlp_protocol/transport.h"

namespace qlp {

namespace {

// Longer than any text a frame can carry: the framing refuses what does not fit.
constexpr size_t kBuildTextRoom = 1280;

uint8_t AsciiOnly(char16_t c) { return c < 0x80 ? uint8_t(c) : uint8_t('?'); }

LocalTime SystemLocalTime() {
  static std::mutex m;  // localtime's result is shared
  std::lock_guard<std::mutex> l(m);
  const std::time_t now = std::time(nullptr);
  const std::tm* t = std::localtime(&now);
  // The fallback is a valid date, so callers need no error path. Below it, tm_year counts from
  // 1900 and tm_mon from 0, hence the two corrections.
  if (!t) return {2000, 1, 1, 0, 0, 0};
  return {t->tm_year + 1900, t->tm_mon + 1, t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec};
}

// The converter and the clock start with a default and their setters put it back on null, so both
// can be called unchecked. The two hooks may be null and are tested before use.
std::atomic<AnsiConverter> g_ansi{&AsciiOnly};
std::atomic<LocalClock> g_clock{&SystemLocalTime};
std::atomic<decltype(CommandHooks::writeParameters)> g_writeParameters{nullptr};
std::atomic<decltype(CommandHooks::startDownload)> g_startDownload{nullptr};

// A payload being assembled; any refusal along the way (a text too long, a missing
// pointer) marks it bad so that nothing is sent.
class Payload {
 public:
  // Keeps the low 8 bits and drops the rest, which is what lets U16 and U32 pass shifted values
  // straight through.
  Payload& U8(uint32_t v) {
    bytes_.push_back(uint8_t(v));
    return *this;
  }
  // Low byte first: 0x0233 is appended as 33 02. U32 builds on this, so its low half goes out
  // first as well.
  Payload& U16(uint32_t v) {
    U8(v);
    return U8(v >> 8);
  }
  Payload& U32(uint32_t v) {
    U16(v);
    return U16(v >> 16);
  }
  // A zero length is accepted before the pointer is looked at, so an empty block may come with a
  // null pointer. A null pointer with a nonzero length refuses the whole payload.
  Payload& Raw(const void* p, size_t n) {
    if (!n) return *this;
    if (!p) {
      bad_ = true;
      return *this;
    }
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
    return *this;
  }
  Payload& Bytes(const std::vector<uint8_t>& v) { return Raw(v.data(), v.size()); }
  void Refuse() { bad_ = true; }
  bool bad() const { return bad_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  // Nothing clears this once it is set, so a chain of appends needs no checks in between: Send
  // looks at it once at the end.
  bool bad_ = false;
};

// Reads a zero-terminated wide text of at most `maxChars` characters (the field's room,
// when it has one); false when the text runs past `limit` characters.
bool ReadWide(const uint8_t* at, size_t maxChars, size_t limit, std::u16string& out) {
  out.clear();
  for (size_t i = 0; i < maxChars; ++i) {
    const char16_t c = kn::Load<char16_t>(at, 2 * i);
    if (c == 0) break;
    // Tested after the terminator check, so a text of exactly `limit` characters passes if a zero
    // or the end of the field follows. With maxChars equal to limit the loop ends first, and the
    // function cannot return false.
    if (out.size() == limit) return false;
    out.push_back(c);
  }
  return true;
}

// Gives one byte per character, so callers can write text.size() as the length prefix before
// converting. The converter is loaded once, which keeps one text on one converter even if it is
// replaced meanwhile.
std::vector<uint8_t> ToAnsi(const std::u16string& text) {
  const AnsiConverter conv = g_ansi.load();
  std::vector<uint8_t> out;
  out.reserve(text.size());
  for (char16_t c : text) out.push_back(conv(c));
  return out;
}

// A text of a u8-length field: its length byte and code-page bytes.
bool AnsiField(Payload& p, const uint8_t* at, size_t maxChars = size_t(-1) / 4) {
  // The default maxChars stands for a field without a fixed room; dividing by 4 keeps the byte
  // offset 2 * i from overflowing. The kMaxAnsiText limit of 255 is what makes the length fit its
  // single byte.
  std::u16string text;
  if (!at || !ReadWide(at, maxChars, kMaxAnsiText, text)) {
    p.Refuse();
    return false;
  }
  p.U8(uint32_t(text.size())).Bytes(ToAnsi(text));
  return true;
}

// Pointer slots can sit at odd offsets, such as 1 in the DVR record and 7 in command 21, so they
// are read through Load and not by a cast.
const uint8_t* LoadPointer(const uint8_t* record, size_t offset) { return kn::Load<const uint8_t*>(record, offset); }

// Every refusal comes back as LERR_NULL_ARGUMENT, a text that is too long included. The key's low
// byte is the command character's code, but its high byte need not match the first payload byte:
// command 6 sends 36 under key 0x0533.
int32_t Send(LinkServices& link, uint8_t command, const Payload& p, uint16_t key) {
  if (p.bad()) return LERR_NULL_ARGUMENT;
  return link.SendFrame(command, p.bytes().data(), p.bytes().size(), key);
}

int32_t SendSub(LinkServices& link, uint8_t command, uint8_t sub, uint16_t key) {
  return link.SendFrame(command, &sub, 1, key);
}

int HexDigit(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr uint8_t kDvrHead[2] = {0x20, 0x23};

// Record layout: type, group, value and length in bytes 0 to 3, then the text pointer. With a null
// pointer the text stays all zeros, yet `length` bytes of it are still sent by the types that
// carry text.
int32_t AccessoryText(LinkServices& link, const uint8_t* a) {
  const uint8_t type = a[0], group = a[1], value = a[2], length = a[3];
  const uint8_t* textPtr = LoadPointer(a, 4);
  uint8_t text[300] = {};
  if (textPtr) {
    // The text is read within its own length, never past its terminator.
    std::u16string t;
    ReadWide(textPtr, length, length, t);
    // FoldToUnitCharset reads exactly `length` characters and does not stop at a zero, so a
    // shorter text has to be padded first. A length of 5 with the text "AB" becomes two letters
    // and three zeros.
    t.resize(length, u'\0');
    FoldToUnitCharset(text, length, t.c_str());
    for (size_t i = 0; i < length; ++i)
      if (t[i] == 0) text[i] = 0;
  }
  uint8_t stamp[8];
  PutTextTimeStamp(stamp, g_clock.load()());
  Payload p;
  switch (type) {
    case 0:
      p.U8(8).Raw(stamp, 8).U8(length).U8(value).Raw(text, length);
      return Send(link, '=', p, 0x083D);
    case 1:
      p.U8(9).Raw(stamp, 8).U8(group).U8(value);
      return Send(link, '=', p, 0x093D);
    case 2:
      p.U8(10).U8(group).U8(value).U8(length).Raw(text, length);
      return Send(link, '=', p, 0x0A3D);
    case 3:
      // A nonzero value goes out as sub-command 11. Zero selects sub-command 13, and the group is
      // first kept in the markers for later use.
      if (value) {
        p.U8(11).U8(group).U8(value);
        return Send(link, '=', p, 0x0B3D);
      }
      link.Markers().accessoryGroup = group;
      p.U8(13).U8(group);
      return Send(link, '=', p, 0x0D3D);
    case 4:
      p.U8(12).U8(group).U8(length).Raw(text, length);
      return Send(link, '=', p, 0x0C3D);
    case 5:
      // The group becomes a bit mask: group 3 sends 0x08. Groups from 8 up have no bit in the byte
      // and send 0.
      p.U8(14).U8(group < 8 ? 1u << group : 0u);
      return Send(link, '=', p, 0x0E3D);
    default:
      return LERR_NULL_ARGUMENT;
  }
}

// The pointer follows the kind byte directly. Kinds 3 and 7 ignore it, kinds 1, 2, 4, 5 and 6
// refuse null, and an unlisted kind sends just the two head bytes and the kind.
int32_t Dvr(LinkServices& link, const uint8_t* a) {
  const uint8_t kind = a[0];
  const uint8_t* ptr = LoadPointer(a, 1);
  Payload p;
  p.Raw(kDvrHead, 2).U8(kind);
  switch (kind) {
    case 1:
      if (!ptr) return LERR_NULL_ARGUMENT;
      if (*ptr)
        p.U8(1).U8(0);
      else
        p.U8(0);
      break;
    case 3:
      p.U8(1).U8(0);
      break;
    case 4:
      if (!ptr) return LERR_NULL_ARGUMENT;
      p.U8(*ptr).U8(10);
      break;
    case 2:
    case 6:
      if (!ptr) return LERR_NULL_ARGUMENT;
      p.U8(*ptr != 0);
      break;
    case 7:
      p.U8(0);
      break;
    case 5: {
      if (!ptr) return LERR_NULL_ARGUMENT;
      // Kind 5 starts a chain of frames. The markers keep the host's pointer, not a copy, so the
      // record must stay valid and unchanged until the last step has been read from it. If the
      // first step cannot be sent, both markers are reset so that no later step finds a
      // half-started chain.
      LinkMarkers& m = link.Markers();
      m.dvrRecord = ptr;
      m.dvrStep = 1;
      if (SendDvrStep(link)) return 0;
      m.dvrStep = 0;
      m.dvrRecord = nullptr;
      return LERR_NULL_ARGUMENT;
    }
    default:
      break;
  }
  return Send(link, 'A', p, 0x0041);
}

int32_t Coordinator(LinkServices& link, uint8_t command, const uint8_t* payload, uint16_t length, uint16_t key) {
  // Coordinator messages use the wrap area of their own step; the engine copies them.
  uint8_t msg[9 + 22] = {'Z', 'i', 'G', 0, command, 0};
  // The buffer holds 8 head bytes, up to 22 payload bytes and the closing 0x0D, so `length` must
  // not exceed 22. Command 37 passes 0 with a null payload, and command 38 passes the full 22.
  kn::Put16(msg + 6, length);
  if (length) std::memcpy(msg + 8, payload, length);
  msg[8 + length] = 0x0D;
  return link.EnqueueFrame(msg, size_t(length) + 9, key, 0);
}

}  // namespace

// ---- Shared routines ----------------------------------------------------------------------
void FoldToUnitCharset(uint8_t* out, size_t count, const char16_t* text) {
  struct Range {
    char16_t first, last, minus;
  };
  // The ranges do not overlap, and each `minus` closes the gap before it, so together they fill
  // 0x80 to 0xB1 without holes: 0xC4 becomes 0x84, 0xC7 becomes 0x85 and 0xFD becomes 0xB1.
  static constexpr Range kRanges[] = {{0xC0, 0xC4, 0x40}, {0xC7, 0xCF, 0x42}, {0xD1, 0xD6, 0x43}, {0xD9, 0xDD, 0x45},
                                      {0xE0, 0xE4, 0x47}, {0xE7, 0xEF, 0x49}, {0xF1, 0xF6, 0x4A}, {0xF9, 0xFD, 0x4C}};
  for (size_t i = 0; i < count; ++i) {
    const char16_t c = text[i];
    // Stays '?' for a character outside ASCII and the table, such as 0xC5. The strict comparison
    // below sends 0x7F here too.
    uint8_t b = '?';
    if (c < 0x7F) {
      b = uint8_t(c);
    } else {
      for (const Range& r : kRanges)
        if (c >= r.first && c <= r.last) b = uint8_t(c - r.minus);
    }
    out[i] = b;
  }
}

void PutTextTimeStamp(uint8_t out[8], const LocalTime& t) {
  // Seconds take bits 0 to 5, minutes 6 to 11, hours 12 to 16 and the year starts at bit 17. For
  // 2024 at 13:05:09 the word is 0x0FD0D149. Nothing is masked, so a field out of range would
  // spill into its neighbour.
  kn::Put32(out, (uint32_t(t.year) << 17) | (uint32_t(t.hour) << 12) | (uint32_t(t.minute) << 6) | uint32_t(t.second));
  kn::Put16(out + 4, uint16_t(t.month));
  kn::Put16(out + 6, uint16_t(t.day));
}

void SetLocalClock(LocalClock clock) { g_clock = clock ? clock : &SystemLocalTime; }
void SetAnsiConverter(AnsiConverter converter) { g_ansi = converter ? converter : &AsciiOnly; }
void SetCommandHooks(const CommandHooks& hooks) {
  g_writeParameters = hooks.writeParameters;
  g_startDownload = hooks.startDownload;
}

namespace {
// WaypointRule flag bits per entry field: (first bit, width).
struct FlagField {
  // Both directions loop over this one table, so a change here keeps packing and unpacking in
  // step. Fields 8 and 11 need their own handling: field 8 uses bits 16 to 18 and 29, field 11
  // uses the single bits of kField11Bits.
  int field, bit, width;
};
constexpr FlagField kFlagFields[] = {{9, 19, 5},  {10, 24, 5}, {12, 1, 2}, {13, 3, 2},
                                     {14, 12, 2}, {15, 6, 2},  {16, 8, 2}};
constexpr int kField11Bits[4] = {0, 5, 10, 11};
}  // namespace

void UnpackWaypointRule(const uint8_t rule[kWaypointRuleSize], WaypointEntry& e) {
  std::memset(&e, 0, sizeof e);
  e.field[0] = int32_t(kn::Get32(rule));
  e.field[1] = kn::Get16(rule + 4);
  for (int i = 0; i < 4; ++i) e.field[2 + i] = kn::GetI32(rule + 12 + 4 * i);
  e.field[6] = rule[6];
  e.field[7] = rule[7];
  const uint32_t flags = kn::Get32(rule + 8);
  // Bit 29 tells whether the three bits from bit 16 hold a value. Flags of 0x20030000 give 3; with
  // bit 29 clear the field reads 8, which three bits cannot express.
  e.field[8] = (flags & (1u << 29)) ? int32_t((flags >> 16) & 7) : 8;
  for (const FlagField& f : kFlagFields) e.field[f.field] = int32_t((flags >> f.bit) & ((1u << f.width) - 1));
  // Field 11 is not a number but four separate bytes, each 0 or 1, so it is filled by a byte copy.
  uint8_t four[4];
  for (int i = 0; i < 4; ++i) four[i] = uint8_t((flags >> kField11Bits[i]) & 1);
  std::memcpy(&e.field[11], four, 4);
}

void PackWaypointRule(const WaypointEntry& e, uint8_t rule[kWaypointRuleSize]) {
  std::memset(rule, 0, kWaypointRuleSize);
  kn::Put32(rule, uint32_t(e.field[0]));
  kn::Put16(rule + 4, uint16_t(e.field[1]));
  for (int i = 0; i < 4; ++i) kn::Put32(rule + 12 + 4 * i, uint32_t(e.field[2 + i]));
  rule[6] = uint8_t(e.field[6]);
  rule[7] = uint8_t(e.field[7]);
  uint32_t flags = 0;
  // The reverse of unpacking: 3 sets 0x20030000, while 8 leaves bit 29 and the value bits clear.
  if (e.field[8] != 8) flags |= (1u << 29) | ((uint32_t(e.field[8]) & 7) << 16);
  // Values wider than their field are cut, not refused: 33 in the five-bit field 9 is stored as 1.
  // Without the mask it would overwrite the next field's bits.
  for (const FlagField& f : kFlagFields) flags |= (uint32_t(e.field[f.field]) & ((1u << f.width) - 1)) << f.bit;
  uint8_t four[4];
  std::memcpy(four, &e.field[11], 4);
  for (int i = 0; i < 4; ++i) flags |= uint32_t(four[i] & 1) << kField11Bits[i];
  kn::Put32(rule + 8, flags);
}

// ---- Answers and chained requests -------------------------------------------------------
void SendAck(LinkServices& link) {
  uint8_t p[2];
  kn::Put16(p, link.LastReceivedCrc());
  link.SendFrame(kCmdAck, p, 2, 0x0002);
}

void SendNak(LinkServices& link, uint8_t reason) {
  // The reason comes first and the CRC after it, unlike SendAck, which sends the CRC alone.
  uint8_t p[3] = {reason};
  kn::Put16(p + 1, link.LastReceivedCrc());
  link.SendFrame(kCmdNak, p, 3, 0x0003);
}

void SendStarAnswer(LinkServices& link) { link.SendFrame(kCmdStar, nullptr, 0, 0x002A); }

// Takes the group from the markers, so currentGroup must be set before the call.
void RequestParameterGroup(LinkServices& link) { SendSub(link, '2', link.Markers().currentGroup, 0x0032); }
void SendParameterApply(LinkServices& link) { SendSub(link, '3', 0xFF, 0x0833); }

void RequestWaypoint(LinkServices& link, uint16_t index) {
  Payload p;
  // Way points count from 1 on the host's side and from 0 in the frame: index 5 is sent as 4.
  p.U8(2).U16(uint16_t(index - 1));
  Send(link, '8', p, 0x0238);
}

void RequestLogPart(LinkServices& link) { SendSub(link, '<', 2, 0x003C); }
void SendLogStop(LinkServices& link) { SendSub(link, '<', 3, 0x003C); }

void RequestWaypointsExBlock(LinkServices& link, uint16_t next) {
  Payload p;
  p.U8(0).U16(next);
  Send(link, '/', p, 0x002F);
}

void RequestAccessoryText(LinkServices& link, uint8_t group) {
  Payload p;
  p.U8(11).U8(group).U8(0);
  Send(link, '=', p, 0x0B3D);
}

// Sends the step held in the markers and leaves the step number alone, so advancing it is up to
// the caller. The result is false outside steps 1 to 10, without a record, or when the send fails.
bool SendDvrStep(LinkServices& link) {
  LinkMarkers& m = link.Markers();
  const int32_t step = m.dvrStep;
  const uint8_t* r = m.dvrRecord;
  if (!r || step < 1 || step > 10) return false;
  Payload p;
  p.Raw(kDvrHead, 2).U8(5);
  switch (step) {
    case 1:
      p.U8(1).U16(kn::Load<uint16_t>(r, 0x82)).U16(kn::Load<uint16_t>(r, 0x84)).U8(r[0x86]).U8(r[0x87]);
      break;
    case 2:
      p.U8(2);
      // The text has room for 64 characters, 128 bytes, and so ends where the next field starts at
      // 0x80. The return value can be ignored because a refused text marks the payload bad and
      // Send then returns an error.
      AnsiField(p, r, 64);
      p.U32(kn::Load<uint16_t>(r, 0x80)).U32(kn::Load<uint32_t>(r, 0x88));
      break;
    case 3:
    case 4:
    case 5:
    case 6:
      // Four steps share sub-command 3 and differ by an index from 0 to 3. Each text slot is 0x100
      // bytes, or 128 characters: step 4 sends index 1 and reads from 0x18C.
      p.U8(3).U8(uint32_t(step - 3));
      AnsiField(p, r + 0x8C + 0x100 * size_t(step - 3), 128);
      break;
    case 7:
      p.U8(4).U32(kn::Load<uint32_t>(r, 0x48C));
      break;
    case 8:
      p.U8(5).U8(r[0x491]).U8(r[0x490]);
      break;
    case 9:
      p.U8(6).U8(r[0x492]);
      break;
    case 10:
      p.U8(7).U8(r[0x493]);
      break;
  }
  return Send(link, 'A', p, 0x0041) == 0;
}

// ---- Dispatcher ---------------------------------------------------------------------------
int32_t DispatchCommand(LinkServices& link, int32_t command, void* argument) {
  // Null is legal for some commands and an error for others, so each case decides for itself. The
  // record's size cannot be checked here: the host must supply as many bytes as the command reads.
  const uint8_t* a = static_cast<const uint8_t*>(argument);
  LinkMarkers& m = link.Markers();
  Payload p;
  switch (command) {
    case 2:
      m.currentGroup = 0xFE;
      m.groupFromSequence = false;
      // The readout is gathered apart and cleared by its first reply; the result area may be
      // in the host's hands. A defaults marker left by a re-read that timed out goes.
      m.defaultsMarker = false;
      return SendSub(link, '2', 0xFE, 0x0032);
    case 3:
      if (!a) {
        // Without a record this is a cancel request: it raises a marker and sends nothing.
        m.downloadCancel = 1;
        return 0;
      }
      if (auto hook = g_startDownload.load()) return hook(link, a);
      return LERR_UNKNOWN_COMMAND;
    case 4: {
      if (!a) return LERR_NULL_ARGUMENT;
      if (a[0] == 0) {
        m.logStop = 1;
        return 0;
      }
      // Lowered before the new request goes out, or a stop left from an earlier readout would
      // still be standing.
      m.logStop = 0;
      // The frame carries the two numbers in the opposite order to the record. A zero `first`
      // selects the plain request, and `second` is then ignored.
      const uint16_t first = kn::Get16(a + 1), second = kn::Get16(a + 3);
      if (first)
        p.U8(4).U16(second).U16(first);
      else
        p.U8(0);
      return Send(link, '<', p, 0x003C);
    }
    case 5: {
      const uint8_t* oldImage = a ? LoadPointer(a, 0) : nullptr;
      const uint8_t* newImage = a ? LoadPointer(a, kPtr) : nullptr;
      // Either both images or neither: two pointers mean a write through the hook, none means just
      // the apply frame. Both are refused while writes are in flight.
      if (!oldImage != !newImage) return LERR_NULL_ARGUMENT;
      if (m.writesInFlight > 0) return LERR_WRITE_PENDING;
      if (!oldImage) return SendParameterApply(link), 0;
      if (auto hook = g_writeParameters.load()) return hook(link, oldImage, newImage);
      return LERR_UNKNOWN_COMMAND;
    }
    case 6:
      return SendSub(link, '3', 36, 0x0533);
    case 7:
      return SendSub(link, '3', 35, 0x0633);
    case 8:
    case 9:
      if (!a) return LERR_NULL_ARGUMENT;
      return SendSub(link, command == 8 ? '4' : '5', a[0], command == 8 ? 0x0034 : 0x0035);
    case 10:
      if (!a) return LERR_NULL_ARGUMENT;
      p.U8(a[0]).U8(1).U8(a[1] ? 1 : 0);
      AnsiField(p, a + 2);
      return Send(link, '+', p, 0x002B);
    case 11: {
      if (!a) return LERR_NULL_ARGUMENT;
      if (a[0] == 0) {
        p.U8(2).U8(0).U8(0).U8(0);
        return Send(link, '3', p, 0x0333);
      }
      std::u16string t1, t2;
      // The first text fills bytes 1 to 18, so the second starts at 19. A full nine-character
      // field needs no terminator. In the frame both lengths come first, then both texts.
      ReadWide(a + 1, kPinTextChars, kPinTextChars, t1);
      ReadWide(a + kPinText2Offset, kPinTextChars, kPinTextChars, t2);
      p.U8(2).U8(a[0]).U8(uint32_t(t1.size())).U8(uint32_t(t2.size())).Bytes(ToAnsi(t1)).Bytes(ToAnsi(t2));
      return Send(link, '3', p, 0x0333);
    }
    case 12:
      // A null argument is valid here and sends an empty text. Command 13 refuses it, because
      // AnsiField does.
      p.U8(1);
      if (a)
        AnsiField(p, a);
      else
        p.U8(0);
      return Send(link, '3', p, 0x0233);
    case 13:
      p.U8(3);
      AnsiField(p, a);
      return Send(link, '3', p, 0x0433);
    case 14:
      return SendSub(link, '8', 0, 0x0038);
    case 15: {
      if (!a) return LERR_NULL_ARGUMENT;
      const int32_t index = kn::Load<int32_t>(a, 0);
      const uint8_t* entry = LoadPointer(a, 4);
      if (!entry) return LERR_NULL_ARGUMENT;
      WaypointEntry e;
      std::memcpy(&e, entry, sizeof e);
      uint8_t rule[kWaypointRuleSize];
      PackWaypointRule(e, rule);
      // Index 0 sends the rule without a position. Any other index counts from 1 and is sent less
      // one, so 1 becomes position 0.
      if (index == 0) {
        p.U8(1).Raw(rule, sizeof rule);
        return Send(link, '8', p, 0x0138);
      }
      p.U8(3).U16(uint32_t(index - 1)).Raw(rule, sizeof rule);
      return Send(link, '8', p, 0x0338);
    }
    case 16: {
      if (!a) return LERR_NULL_ARGUMENT;
      const int32_t index = kn::Load<int32_t>(a, 0);
      if (index == 0) return SendSub(link, '8', 5, 0x0538);
      p.U8(4).U16(uint32_t(index - 1));
      return Send(link, '8', p, 0x0438);
    }
    case 17:
      if (!a) return LERR_NULL_ARGUMENT;
      p.U8(6).U16(uint32_t(kn::Load<int32_t>(a, 0) - 1)).U16(uint32_t(kn::Load<int32_t>(a, 4) - 1));
      return Send(link, '8', p, 0x0638);
    case 18:
      if (!a) return LERR_NULL_ARGUMENT;
      p.U8(7).U16(kn::Get16(a));
      return Send(link, '8', p, 0x0738);
    case 19: {
      if (!a) return LERR_NULL_ARGUMENT;
      // The 40 bytes are a four-letter mark and 36 bytes from the record. They go through
      // SubmitEncoded instead of SendFrame.
      uint8_t raw[40] = {'G', 'P', 'S', 'D'};
      std::memcpy(raw + 4, a, 36);
      return link.SubmitEncoded(raw, sizeof raw, 0x00FE);
    }
    case 20:
      if (!a) return LERR_NULL_ARGUMENT;
      return a[0] == 1 ? SendSub(link, '=', 1, 0x043D) : SendSub(link, '=', 0, 0x013D);
    case 21: {
      if (!a) return LERR_NULL_ARGUMENT;
      const uint16_t count = kn::Get16(a + 3);
      const uint8_t* ids = LoadPointer(a, 7);
      // The record's words at 1, 3 and 5 are sent in the order 5, 1, 3. Each id takes four bytes,
      // and a null id pointer is accepted when the count is 0.
      p.U8(16).U8(a[0]).U16(kn::Get16(a + 5)).U16(kn::Get16(a + 1)).U16(count).Raw(ids, size_t(count) * 4);
      return Send(link, '=', p, 0x023D);
    }
    case 22:
      if (!a) return LERR_NULL_ARGUMENT;
      p.U8(15).U8(a[0]).U16(kn::Get16(a + 1)).U16(kn::Get16(a + 3));
      return Send(link, '=', p, 0x033D);
    case 23:
      if (!a) return 0;
      p.U8(4).Raw(a, 20);
      return Send(link, '=', p, 0x053D);
    case 24: {
      if (!a) return 0;
      const uint8_t length = a[3];
      p.U8(5).U8(a[2]).U8(length).U32(kn::Get32(a + 4)).Raw(LoadPointer(a, 8), length);
      return Send(link, '=', p, 0x063D);
    }
    case 26:
      return link.SendFrame('1', nullptr, 0, 0x0031);
    case 27: {
      if (!a) return LERR_NULL_ARGUMENT;
      // Values 253 to 255 of the first byte pick sub-commands of their own; any lower value is
      // itself sent after sub-command 32.
      const uint8_t n = a[0], v = a[1], w = a[2];
      if (n == 253)
        p.U8(70).U8(v).U8(w);
      else if (n == 254)
        p.U8(51);
      else if (n == 255)
        p.U8(50);
      else
        p.U8(32).U8(n).U8(v);
      return Send(link, '3', p, 0x0733);
    }
    case 28:
      return SendSub(link, '3', 55, 0x0933);
    case 29:
      if (!a) return LERR_NULL_ARGUMENT;
      p.U8(56).U8(a[0] ? 1 : 0);
      return Send(link, '3', p, 0x0A33);
    case 30:
      // No null check is needed: Raw marks the payload bad, and Send answers LERR_NULL_ARGUMENT.
      // Commands 31, 46 and 47 rely on the same rule.
      p.U8(59).Raw(a, 3);
      return Send(link, '3', p, 0x0B33);
    case 31:
      p.U8(62).Raw(a, 16);
      return Send(link, '3', p, 0x0C33);
    case 32:
      if (!a) return LERR_NULL_ARGUMENT;
      p.U8(66).U16(kn::Get16(a)).U16(kn::Get16(a + 2));
      return Send(link, '3', p, 0x0D33);
    case 33:
      if (!a) return LERR_NULL_ARGUMENT;
      m.refusePositions = a[0];
      return 0;
    case 34:
      if (link.Kind() != LKIND_USB) return LERR_USB_ONLY;
      link.WriteNow(reinterpret_cast<const uint8_t*>(kHandshakeText), kHandshakeLength);
      return 0;
    case 35:
      if (!a) return LERR_NULL_ARGUMENT;
      p.U8(87).U8(a[0]).U16(kn::Get16(a + 1)).U16(kn::Get16(a + 3)).U16(kn::Get16(a + 5));
      return Send(link, '3', p, 0x0733);
    case 36:
      // Starts the walk through kGroupReadSequence at its first entry. Position, group and the
      // sequence marker have to agree before the request leaves.
      m.sequencePosition = 0;
      m.currentGroup = kGroupReadSequence[0];
      m.groupFromSequence = true;
      m.defaultsMarker = false;
      return SendSub(link, '2', kGroupReadSequence[0], 0x0032);
    case 37:
      return Coordinator(link, 0x3D, nullptr, 0, 37);
    case 38: {
      if (!a) return LERR_NULL_ARGUMENT;
      uint8_t msg[22];
      kn::Put32(msg, kn::Get32(a));
      // Turns 32 wide hex digits into 16 bytes, two characters or four record bytes at a time:
      // "1F" gives 0x1F. The digits end at offset 68, and the last word is read at 70. One
      // character that is not a hex digit refuses the command before anything is sent.
      for (size_t i = 0; i < 16; ++i) {
        const int hi = HexDigit(kn::Load<char16_t>(a, 4 + 4 * i));
        const int lo = HexDigit(kn::Load<char16_t>(a, 6 + 4 * i));
        if (hi < 0 || lo < 0) return LERR_NULL_ARGUMENT;
        msg[4 + i] = uint8_t(hi << 4 | lo);
      }
      kn::Put16(msg + 20, kn::Get16(a + 70));
      return Coordinator(link, 0x3E, msg, sizeof msg, 38);
    }
    case 39:
      if (!a) return LERR_NULL_ARGUMENT;
      p.U8(98).U8(a[0]);
      return Send(link, '3', p, 0x0E33);
    case 40:
      return link.SendFrame('>', nullptr, 0, 0x003E);
    case 41:
      if (!a) return LERR_NULL_ARGUMENT;
      return AccessoryText(link, a);
    case 42:
      if (!a) return LERR_NULL_ARGUMENT;
      m.encryption = a[0];
      return 0;
    case 43: {
      if (!a) return LERR_NULL_ARGUMENT;
      CipherFunctions f;
      std::memcpy(&f, a, sizeof f);
      link.SetCipher(f);
      return 0;
    }
    case 44: {
      std::u16string text;
      if (!a) return LERR_NULL_ARGUMENT;
      // Bounded by what a frame can carry; a longer text is refused by the framing.
      if (!ReadWide(a, kBuildTextRoom, kBuildTextRoom, text) || text.size() == kBuildTextRoom)
        return LERR_NULL_ARGUMENT;
      p.U8('$').U16(uint32_t(text.size())).Bytes(ToAnsi(text));
      return Send(link, '?', p, 0x003F);
    }
    case 45: {
      std::u16string text;
      // Looks at up to 16 characters but accepts 15, so a sixteenth that is not zero is an error.
      // The length then fits the low four bits beside 0xF0: eight characters give 0xF8.
      if (!a || !ReadWide(a, kMaxPasswordCheckText + 1, kMaxPasswordCheckText, text)) return LERR_NULL_ARGUMENT;
      p.U8(1).U8(uint32_t(text.size()) | 0xF0).Bytes(ToAnsi(text));
      return Send(link, '3', p, 0x0F33);
    }
    case 46:
      p.U8(126).Raw(a, 3);
      return Send(link, '3', p, 0x1033);
    case 47:
      p.U8(127).Raw(a, 2);
      return Send(link, '3', p, 0x1133);
    case 48:
      if (!a) return LERR_NULL_ARGUMENT;
      return Dvr(link, a);
    case 49:
      return link.SendFrame(kCmdHeartbeat, nullptr, 0, 0x0088);
    case 50:
      // Asks from number 0; RequestWaypointsExBlock sends the same frame with a later number.
      p.U8(0).U16(0);
      return Send(link, '/', p, 0x002F);
    case 51: {
      if (!a) return LERR_NULL_ARGUMENT;
      const uint16_t length = kn::Get16(a + 8);
      p.U8(2).U16(kn::Get16(a)).U16(kn::Get16(a + 2)).U16(kn::Get16(a + 4)).U16(kn::Get16(a + 6));
      p.Raw(LoadPointer(a, 10), length);
      return Send(link, '/', p, 0x002F);
    }
    case 52:
      return SendSub(link, '3', 146, 0x1233);
    case 53:
      p.U8(35).U8(1);
      return Send(link, '3', p, 0x1333);
    case 54:
    case 55:
      p.U8(174).U8(command == 54 ? 1 : 0);
      return Send(link, '3', p, command == 54 ? 0x1433 : 0x1533);
    default:
      return LERR_UNKNOWN_COMMAND;
  }
}

}  // namespace qlp
