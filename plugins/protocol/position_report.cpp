// Position reports (live 0x31 frames and the stored lists of 0x3C/6) into PositionRecords.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "common/device_time.h"
#include "plugins/protocol/reader.h"
#include "plugins/protocol/records.h"

namespace kn {
namespace {

// Bits of the status word to record bytes 64-90: {shift, width}.
constexpr uint8_t kStatusBits[pos::StatusCount][2] = {{0, 1},  {1, 1},  {2, 1},  {3, 1},  {4, 2},  {6, 1},  {7, 1},
                                                      {8, 1},  {9, 1},  {10, 3}, {13, 1}, {14, 1}, {15, 1}, {16, 1},
                                                      {17, 1}, {18, 1}, {19, 1}, {20, 1}, {21, 1}, {22, 1}, {23, 1},
                                                      {24, 1}, {25, 1}, {26, 1}, {27, 2}, {29, 1}, {30, 1}};

// Report bytes copied, in order, to record offsets.
struct Field {
  // Bytes taken from the report; 0 (kPackedTime) marks a time that takes 4 bytes there and fills
  // 8.
  uint8_t width;
  // Counted from the record's start for block 7 fields, but from the entry's start for samples.
  uint16_t at;
};

// Block 7 optional fields in the order they follow the head, by mask bit.
struct MaskField {
  uint8_t bit;
  Field field;
};
// The order here is the order on the wire, not that of the bits: with mask 0x3 the first two bytes
// go to 5928 (bit 1) and the next two to 5930 (bit 0). Sorting the table by bit would shift every
// value after the first misplaced one.
constexpr MaskField kBlock7Fields[] = {{1, {2, 5928}},  {0, {2, 5930}},  {2, {4, 5932}},  {7, {1, 5936}},
                                       {8, {1, 5937}},  {10, {2, 5938}}, {17, {2, 5940}}, {18, {2, 5942}},
                                       {19, {1, 5944}}, {20, {1, 5945}}, {21, {1, 5946}}, {22, {1, 5947}},
                                       {23, {1, 5948}}, {24, {1, 5949}}, {25, {1, 5950}}, {9, {1, 5951}},
                                       {27, {2, 5952}}, {29, {1, 5954}}, {26, {4, 5956}}};

// Sample entries: bytes after the two-byte head and where they go in the 32-byte entry.
struct SampleKind {
  uint8_t code;
  // Must equal the sum of the field widths, a packed time counting as 4: for 0xA3 that is
  // 4+2+2+4+4+4+4 = 24. The entry is taken by this size while Copy walks it by the widths.
  uint8_t size;
  uint8_t fieldCount;
  Field fields[10];
};
constexpr uint8_t kPackedTime = 0;  // width 0: a packed time to the 8-byte date-time form
// Targets leave gaps to align wider fields: 0xA1 skips entry bytes 6, 7 and 9, which keep the 0
// from clearing the area. No target may end past byte 32, where the next entry starts.
constexpr SampleKind kSamples[] = {
    {0xA0, 16, 10, {{2, 4}, {1, 6}, {2, 8}, {1, 10}, {2, 12}, {1, 14}, {2, 16}, {1, 18}, {2, 20}, {2, 22}}},
    {0xA1, 5, 4, {{1, 4}, {1, 5}, {2, 8}, {1, 10}}},
    {0xA2, 12, 8, {{2, 4}, {1, 6}, {2, 8}, {1, 10}, {2, 12}, {1, 14}, {2, 16}, {1, 18}}},
    {0xA3, 24, 7, {{kPackedTime, 4}, {2, 12}, {2, 14}, {4, 16}, {4, 20}, {4, 24}, {4, 28}}},
    {0xA4, 12, 6, {{2, 4}, {2, 6}, {2, 8}, {2, 10}, {2, 12}, {2, 14}}},
};
// Holds for every event code, however few bytes it uses: of a 0xC0 event only the code and one
// more byte are read, and the other eight are passed over.
constexpr size_t kEventEntryBytes = 10;

// Digit-coded words of the four words C.
uint16_t DecodeDigits(uint16_t v) {
  // The two digits of the high byte come swapped and bits 4-7 are ignored: 0x2143 gives (2 +
  // 10*1)*10 + 3 = 123.
  if (v > 0xFF) return uint16_t(((v >> 12) + 10 * ((v >> 8) & 0xF)) * 10 + (v & 0xF));
  // Swapped digits again: 0x21 gives 2 + 10*1 = 12.
  return uint16_t((v >> 4) + 10 * (v & 0xF));
}

// Widens a 4-byte packed time to 8 bytes; the hour takes two of them, so minute and second land at
// 6 and 7.
void PutDateTime(uint8_t* at, uint32_t packed) {
  const DeviceDateTime t = UnpackDeviceTime(packed);
  Put16(at, t.year);
  at[2] = t.month;
  at[3] = t.day;
  Put16(at + 4, t.hour);
  at[6] = t.minute;
  at[7] = t.second;
}

// How the block list goes on after one block.
enum class After {
  Here,      // the next block starts where decoding of this one ended
  BlockEnd,  // at the block's declared end: it was cut short inside
  Stop,      // decoding of the report ends
};

// Decodes one report in a single forward pass. The parts carry no offsets, so Head, Options and
// Blocks must run in this order on the shared cursor in_, and each part has to consume exactly its
// bytes. Failure is not reported: decoding just ends, and the fields written so far stay in the
// record. The record must be zeroed beforehand, as DecodePositionReport does.
class ReportDecoder {
 public:
  ReportDecoder(const ProtocolContext* c, const uint8_t* report, size_t length, PositionRecord* record,
                std::vector<uint8_t>* extra)
      : cap_(c->capability), in_(report, length), rec_(record), r_(record->bytes), extra_(extra) {}

  // Options runs even when no block list follows, and its failure rules out the blocks, since
  // their start is then unknown.
  void Run() {
    if (!Head() || !Options()) return;
    if (r_[pos::ContentFlags] & 0x10) Blocks();
  }

 private:
  void Bit(unsigned k) {
    // The bitmap has 256 bits. A capability count of 255 would ask for bits up to 22 + 254 = 276,
    // which would land in the receive time behind the bitmap, so those are dropped.
    if (k < 256) r_[pos::Presence + k / 8] |= uint8_t(1u << (k % 8));
  }
  // Both ends are included.
  void Bits(unsigned first, unsigned last) {
    for (unsigned k = first; k <= last; ++k) Bit(k);
  }
  // Advances src by what was read, not by what was written, so that the caller can go straight on
  // to the next field.
  void Copy(const uint8_t*& src, const Field& f, uint8_t* entry) {
    if (f.width == kPackedTime) {
      PutDateTime(entry + f.at, Get32(src));
      src += 4;
    } else {
      std::memcpy(entry + f.at, src, f.width);
      src += f.width;
    }
  }
  // The end is exclusive. Callers pass the start of the following area as the end, which relies on
  // the areas being adjacent.
  void Clear(size_t from, size_t to) { std::memset(r_ + from, 0, to - from); }

  bool Head() {
    const uint8_t* h = in_.Take(22);
    if (!h) return false;
    r_[pos::ContentFlags] = h[0];
    r_[pos::OptionFlags] = h[1];
    Put16(r_ + pos::ReportWord, Get16(h + 2));
    const DeviceDateTime t = UnpackDeviceTime(Get32(h + 4));
    Put16(r_ + pos::Year, t.year);
    r_[pos::Month] = t.month;
    r_[pos::Day] = t.day;
    r_[pos::Hour] = t.hour;
    r_[pos::Minute] = t.minute;
    r_[pos::Second] = t.second;
    // Latitude and longitude in one copy, as they are adjacent in the record too.
    std::memcpy(r_ + pos::Latitude, h + 8, 8);
    // Kept whole because bit 31 has no status byte; Options tests it for the digit-coded words.
    status_ = Get32(h + 16);
    for (size_t i = 0; i < pos::StatusCount; ++i)
      r_[pos::Status + i] = uint8_t((status_ >> kStatusBits[i][0]) & ((1u << kStatusBits[i][1]) - 1));
    r_[pos::Speed] = h[20];
    const uint8_t items = h[21];
    // Low four bits of the item byte force status bytes 2-5 to 3, so this must come after the loop
    // that fills them. An item byte of 0x21 sets status byte 2 to 3 and announces two items.
    for (int b = 0; b < 4; ++b)
      if (items & (1 << b)) r_[pos::Status + 2 + b] = 3;
    itemCount_ = items >> 4;

    std::memset(r_ + pos::Presence, 0, 32);
    Bit(0);
    Bits(3, 6);
    Bits(8, 16);
    Bit(18);
    Bit(32);
    if (cap_[2]) Bit(7);
    if (cap_[3]) Bit(17);
    // A nonzero cap_[4] leaves these fields unmarked. Otherwise cap_[0] and cap_[1] are counts:
    // cap_[0] = 2 marks bits 22 and 23. The zero tests matter, as there is then nothing to mark.
    if (!cap_[4]) {
      Bits(19, 21);
      if (cap_[0]) Bits(22, 22 + cap_[0] - 1);
      if (cap_[1]) Bits(26, 26 + cap_[1] - 1);
      Bits(29, 31);
    }
    return true;
  }

  // Optional parts follow the head in the order tested here. A part that is cut short returns
  // false and ends the whole report, because nothing after it can be located.
  bool Options() {
    const uint8_t opt = r_[pos::OptionFlags];
    if (opt & 0x01) {
      const uint8_t* a = in_.Take(8);
      if (!a) return false;
      // Six bytes fill the u32 at 92 and the u16 at 96 together.
      std::memcpy(r_ + pos::BlockA0, a, 6);
      r_[pos::BlockA6Bit6] = (a[6] >> 6) & 1;
      r_[pos::BlockA6Bit7] = (a[6] >> 7) & 1;
      r_[pos::BlockA6Bit5] = (a[6] >> 5) & 1;
      r_[pos::BlockA7Low] = a[7] & 0x0F;
      r_[pos::BlockA7High] = a[7] >> 4;
      r_[pos::BlockA6Low] = uint8_t((a[6] & 0x0F) * 5);
      Bits(33, 36);
      if (!cap_[4]) Bits(37, 42);
    }
    if (opt & 0x02) {
      for (unsigned i = 0; i < itemCount_; ++i) {
        const uint8_t* it = in_.Take(8);
        if (!it) return false;
        // The fifth byte selects the target. An item with another code is still consumed, which
        // keeps the next one aligned. 0xF5 and 0xF6 share Option7, so the later of them wins,
        // though each keeps its own byte.
        switch (it[4]) {
          case 0xF5:
            std::memcpy(r_ + pos::Option7, it, 4);
            r_[pos::ItemF5Byte] = it[5];
            Bits(58, 59);
            break;
          case 0xF6:
            std::memcpy(r_ + pos::Option7, it, 4);
            r_[pos::ItemF6Byte] = it[5];
            Bits(60, 61);
            break;
          case 0xF7:
            std::memcpy(r_ + pos::ItemF7, it, 4);
            Bit(63);
            break;
          default:
            break;
        }
      }
    }
    if (opt & 0x04) {
      const uint8_t* b = in_.Take(8);
      if (!b) return false;
      std::memcpy(r_ + pos::BlockB0, b, 4);
      std::memcpy(r_ + pos::BlockBWord, b + 4, 2);
      // The product fits a u16 even at the top: 255 * 200 = 51000.
      Put16(r_ + pos::Option6A, uint16_t(b[6] * 200));
      r_[pos::BlockBByte7] = b[7];
      Bits(43, 49);
    }
    static const struct {
      uint8_t mask;
      uint16_t at;
      uint8_t bit;
    } kWords[] = {{0x08, pos::Option3, 55}, {0x10, pos::Option4, 56}, {0x20, pos::Option5, 50}};
    for (const auto& w : kWords) {
      if (!(opt & w.mask)) continue;
      const uint8_t* v = in_.Take(4);
      if (!v) return false;
      std::memcpy(r_ + w.at, v, 4);
      Bit(w.bit);
    }
    // Comes after block B on the wire, so when both are sent this value replaces the one computed
    // from b[6].
    if (opt & 0x40) {
      const uint8_t* v = in_.Take(4);
      if (!v) return false;
      std::memcpy(r_ + pos::Option6A, v, 4);  // both u16, 120 and 122
      Bit(49);
      Bit(57);
    }
    // Likewise replaces what an 0xF5 or 0xF6 item put into Option7.
    if (opt & 0x80) {
      const uint8_t* v = in_.Take(4);
      if (!v) return false;
      std::memcpy(r_ + pos::Option7, v, 4);
      Bit(58);
    }
    if (status_ & 0x80000000u) {
      const uint8_t* w = in_.Take(8);
      if (!w) return false;
      Put16(r_ + pos::DigitA, DecodeDigits(Get16(w)));
      Put16(r_ + pos::DigitB, DecodeDigits(Get16(w + 2)));
      // Fills WordC and WordD, which are not digit-coded.
      std::memcpy(r_ + pos::WordC, w + 4, 4);
      Bits(51, 54);
    }
    if (r_[pos::ContentFlags] & 0x02) {
      const uint8_t* l = in_.Take(2);
      if (!l) return false;
      const uint16_t n = Get16(l);
      const uint8_t* d = in_.Take(n);
      if (!d) return false;
      // Copied because the record may refer to the block by address: extra must stay alive and
      // unchanged as long as the record is in use.
      extra_->assign(d, d + n);
      Put16(r_ + pos::ExtraLength, n);
      // An empty block gives a null address and length 0, yet bit 62 is still set, so presence
      // alone does not mean there are bytes.
      SetExtraData(*rec_, n ? extra_->data() : nullptr);
      Bit(62);
    }
    return true;
  }

  // A count byte, then blocks of type, u16 length and data. Types 2, 5 and 6 use the length to
  // find how many entries there are; 7, 8, 9 and 18 find their end from their own content.
  void Blocks() {
    const uint8_t* count = in_.Take(1);
    if (!count) return;
    for (unsigned i = 0; i < count[0]; ++i) {
      const uint8_t* h = in_.Take(3);
      if (!h) return;
      const uint16_t length = Get16(h + 1);
      // Remembered before decoding moves the cursor, as the declared end is measured from here.
      const uint8_t* data = in_.Here();
      After next;
      switch (h[0]) {
        case 2:
          next = Cells(length);
          break;
        case 5:
          next = EventsBlock(length);
          break;
        case 6:
          next = SamplesBlock(length);
          break;
        case 7:
          next = Block7();
          break;
        case 8:
          next = Block8();
          break;
        case 9:
          next = Block9();
          break;
        case 18:
          next = Block18();
          break;
        default:
          // An unknown type is skipped by its declared length, so the blocks behind it are still
          // decoded.
          next = After::BlockEnd;
          break;
      }
      if (next == After::Stop) return;
      if (next == After::BlockEnd && !in_.Seek(data, length)) return;
    }
  }

  After Cells(uint16_t length) {
    const uint8_t* f = in_.Take(6);
    if (!f) return After::Stop;
    r_[pos::CellByte0] = f[0];
    std::memcpy(r_ + pos::CellWord, f + 1, 4);
    r_[pos::CellByte5] = f[5];
    // Six head bytes, then 11 per cell: a length of 523 means 47 cells, of which 46 are kept and
    // the last is skipped through BlockEnd.
    const size_t sent = length >= 6 ? (length - 6) / 11 : 0;
    const size_t keep = std::min(sent, pos::MaxCells);
    for (size_t i = 0; i < keep; ++i) {
      const uint8_t* e = in_.Take(11);
      if (!e) return After::Stop;
      uint8_t* entry = r_ + pos::Cells + i * pos::CellSize;
      std::memcpy(entry, e, 11);
      // Entries are 12 bytes but 11 are sent; this area is not cleared first, so the last byte is
      // set here.
      entry[11] = 0;
      // Counting after each stored cell keeps the count right when the report ends in the middle
      // of the list.
      r_[pos::CellCount] = uint8_t(i + 1);
    }
    // Without this, an empty block after a filled one would leave the earlier count standing.
    if (keep == 0) r_[pos::CellCount] = 0;
    return sent > keep ? After::BlockEnd : After::Here;
  }

  After EventsBlock(uint16_t length) {
    // A repeated block replaces the earlier one entirely instead of mixing with it.
    Clear(pos::EventPresent, pos::SamplePresent);
    r_[pos::EventPresent] = 1;
    size_t taken = 0, count = 0;
    After next = After::Here;
    while (taken < length && count < pos::MaxEvents) {
      // Needed before peeking at the code, since Here does no bounds check.
      if (in_.Left() == 0) return After::Stop;
      const uint8_t code = in_.Here()[0];
      // The layout behind an unknown code is not known, so the rest of the block is passed over
      // and the events before it are kept.
      if (code < 0xC0 || code > 0xC4) {
        next = After::BlockEnd;
        break;
      }
      const uint8_t* e = in_.Take(kEventEntryBytes);
      if (!e) return After::Stop;
      uint8_t* entry = r_ + pos::Events + count * pos::EventSize;
      Put32(entry, code);
      // 0xC0: u8; 0xC1-0xC3: three u16 and a u8; 0xC4: three u16; all from entry byte 4 on.
      std::memcpy(entry + 4, e + 1, code == 0xC0 ? 1 : code == 0xC4 ? 6 : 7);
      Put16(r_ + pos::EventCount, uint16_t(++count));
      taken += kEventEntryBytes;
    }
    // A length of 1010 holds 101 events: 100 fill the area, and the remaining 10 bytes are
    // skipped.
    if (count == pos::MaxEvents && taken < length) next = After::BlockEnd;
    return next;
  }

  After SamplesBlock(uint16_t length) {
    Clear(pos::SamplePresent, pos::Block7Present);
    r_[pos::SamplePresent] = 1;
    const uint8_t* h = in_.Take(2);
    if (!h) return After::Stop;
    r_[pos::SampleHead0] = h[0];
    r_[pos::SampleHead1] = h[1];
    // The length includes the two head bytes: 16 covers the head and two 0xA1 entries of 2 + 5
    // bytes.
    size_t taken = 2, count = 0;
    After next = After::Here;
    while (taken < length && count < pos::MaxSamples) {
      if (in_.Left() == 0) return After::Stop;
      const uint8_t code = in_.Here()[0];
      const SampleKind* kind = nullptr;
      for (const SampleKind& k : kSamples)
        if (k.code == code) kind = &k;
      if (!kind) {
        next = After::BlockEnd;
        break;
      }
      // Taken whole before anything is stored, so a cut entry leaves no partial data and is not
      // counted.
      const uint8_t* e = in_.Take(2u + kind->size);
      if (!e) return After::Stop;
      uint8_t* entry = r_ + pos::Samples + count * pos::SampleSize;
      entry[0] = code;
      entry[1] = e[1];
      const uint8_t* src = e + 2;
      for (int f = 0; f < kind->fieldCount; ++f) Copy(src, kind->fields[f], entry);
      r_[pos::SampleCount] = uint8_t(++count);
      taken += 2u + kind->size;
    }
    if (count == pos::MaxSamples && taken < length) next = After::BlockEnd;
    return next;
  }

  // The mask alone decides what follows the 12-byte head; fields whose bit is clear take no bytes
  // and stay 0 in the record.
  After Block7() {
    Clear(pos::Block7Present, pos::Block8Present);
    r_[pos::Block7Present] = 1;
    const uint8_t* h = in_.Take(12);
    if (!h) return After::Stop;
    const uint32_t mask = Get32(h);
    // Covers the mask and the two u32 values after it, adjacent in the record.
    std::memcpy(r_ + pos::Block7Mask, h, 12);
    for (const MaskField& m : kBlock7Fields) {
      if (!(mask & (1u << m.bit))) continue;
      const uint8_t* v = in_.Take(m.field.width);
      if (!v) return After::Stop;
      std::memcpy(r_ + m.field.at, v, m.field.width);
    }
    if (mask & (1u << 30)) {
      const uint8_t* b = in_.Take(2);
      if (!b) return After::Stop;
      r_[pos::Block7Bit30] = b[0];
      // n bytes follow; the record keeps the first 40 of them and says how many it kept.
      const uint8_t* d = in_.Take(b[1]);
      if (!d) return After::Stop;
      // With b[1] = 60 the cursor has passed all 60 bytes while 40 are stored, so the next block
      // is still found.
      const size_t keep = std::min<size_t>(b[1], pos::Block7DataSize);
      std::memcpy(r_ + pos::Block7Data, d, keep);
      r_[pos::Block7Count] = uint8_t(keep);
    }
    return After::Here;
  }

  After Block8() {
    Clear(pos::Block8Present, pos::Block9Present);
    r_[pos::Block8Present] = 1;
    const uint8_t* h = in_.Take(10);
    if (!h) return After::Stop;
    PutDateTime(r_ + pos::Block8TimeA, Get32(h));
    PutDateTime(r_ + pos::Block8TimeB, Get32(h + 4));
    r_[pos::Block8Byte] = h[8];
    const uint8_t count = h[9];
    // 31 gives 2*31 + 2 = 64 bytes, exactly the data area; more would run into block 9. A larger
    // count withdraws the block, presence byte included, and ends decoding.
    if (count > pos::MaxBlock8Count) {
      Clear(pos::Block8Present, pos::Block9Present);
      return After::Stop;
    }
    const uint8_t* d = in_.Take(2u * count + 2);
    if (!d) return After::Stop;
    std::memcpy(r_ + pos::Block8Data, d, 2u * count + 2);
    // Set last: if the data was cut short, the block is marked present with its times but a count
    // of 0.
    r_[pos::Block8Count] = count;
    return After::Here;
  }

  After Block9() {
    Clear(pos::Block9Present, pos::Block18Present);
    r_[pos::Block9Present] = 1;
    const uint8_t* h = in_.Take(2);
    if (!h) return After::Stop;
    // Checked before any entry is stored; a rejected block reads as absent, not as empty.
    if (h[0] > pos::MaxBlock9Entries) {
      Clear(pos::Block9Present, pos::Block18Present);
      return After::Stop;
    }
    r_[pos::Block9Byte] = h[1];
    for (unsigned i = 0; i < h[0]; ++i) {
      const uint8_t* e = in_.Take(14);
      if (!e) return After::Stop;
      // The slot is 16 bytes for 14 sent; the last two stay 0 from the clearing.
      std::memcpy(r_ + pos::Block9Entries + i * pos::Block9EntrySize, e, 14);
      r_[pos::Block9Count] = uint8_t(i + 1);
    }
    return After::Here;
  }

  After Block18() {
    // Must stop at ItemF7: Options has already stored that value, and it lies directly behind this
    // area.
    Clear(pos::Block18Present, pos::ItemF7);
    r_[pos::Block18Present] = 1;
    const uint8_t* h = in_.Take(10);
    if (!h) return After::Stop;
    if (h[9] > pos::MaxBlock18Entries) {
      Clear(pos::Block18Present, pos::ItemF7);
      return After::Stop;
    }
    // Both u32 values at once.
    std::memcpy(r_ + pos::Block18Value1, h, 8);
    r_[pos::Block18Byte] = h[8];
    for (unsigned i = 0; i < h[9]; ++i) {
      const uint8_t* e = in_.Take(3);
      if (!e) return After::Stop;
      // Three bytes sent per 4-byte slot, the fourth staying 0.
      std::memcpy(r_ + pos::Block18Entries + i * pos::Block18EntrySize, e, 3);
      r_[pos::Block18Count] = uint8_t(i + 1);
    }
    return After::Here;
  }

  // Capabilities 1-6, so cap_[0] is capability 1. Points into the context, which must outlive the
  // decoder.
  const uint8_t* cap_;
  Reader in_;
  PositionRecord* rec_;
  // Same storage as rec_->bytes; rec_ itself is needed only for SetExtraData.
  uint8_t* r_;
  std::vector<uint8_t>* extra_;
  uint32_t status_ = 0;
  unsigned itemCount_ = 0;
};

}  // namespace

void DecodePositionReport(const ProtocolContext* c, const uint8_t* report, int length, int64_t receivedAt,
                          PositionRecord* record, std::vector<uint8_t>* extra) {
  std::memset(record, 0, sizeof *record);
  extra->clear();
  Put64(record->bytes + pos::ReceivedAt, uint64_t(receivedAt));
  // A zero or negative length becomes an empty report: Head fails at once and the record holds
  // nothing but the receive time.
  ReportDecoder(c, report, length > 0 ? size_t(length) : 0, record, extra).Run();
}

// The event is sent even when the report was cut short, with whatever could be decoded.
void DeliverPositionReport(ProtocolContext* c, const uint8_t* payload, int length) {
  PositionRecord record;
  std::vector<uint8_t> extra;  // freed once the callback has returned
  DecodePositionReport(c, payload, length, int64_t(std::time(nullptr)), &record, &extra);
  // Has to follow the decoding, which zeroes the record.
  Put16(record.bytes + pos::FrameCrc, c->receivedCrc);
  Emit(c, EvtPositionReport, &record, int(sizeof record));
}

void DecodeStoredPositions(ProtocolContext* c, const uint8_t* payload, int length) {
  // Without the count there is no list: the reply is not taken as an empty one.
  if (length < 2) return;
  // Number of reports announced; each comes as a u16 length and that many bytes.
  const uint8_t count = payload[1];
  Reader in(payload + 2, size_t(length - 2));
  PositionRecord record;
  std::vector<uint8_t> extra;
  // Read once, so the reports of one reply share the same receive time.
  const int64_t now = int64_t(std::time(nullptr));
  for (unsigned i = 0; i < count; ++i) {
    const uint8_t* l = in.Take(2);
    if (!l) break;
    const uint16_t n = Get16(l);
    const uint8_t* report = in.Take(n);
    if (!report) break;
    // record and extra are reused on each pass, so a receiver has to copy what it needs before its
    // callback returns.
    DecodePositionReport(c, report, n, now, &record, &extra);
    Emit(c, EvtStoredPosition, &record, int(sizeof record));
  }
  // Ends the list, also after a cut one. The length argument carries the announced count, not the
  // delivered one: if 5 were announced and the third is incomplete, two records arrive and then
  // this event with 5.
  Emit(c, EvtStoredPosition, nullptr, count);
}

}  // namespace kn
