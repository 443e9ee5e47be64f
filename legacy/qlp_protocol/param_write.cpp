/*
 * Sends the differences between two configuration images as items in '3' frames and tracks their
 * answers. WriteParameters walks kWriteItems through BuildParameterPayloads and AppendWriteItem,
 * reserves the whole frame count with BeginParameterWrite, and only then queues the payloads.
 * ParameterFrameAcknowledged and ParameterFrameFailed bring that count, kept in the link's
 * markers, back to zero. A compile-time check ties the entry table to the image's field table.
 */
#include "legacy/qlp_protocol/param_write.h"

#include <mutex>

#include "common/bytes.h"
#include "common/hex_text.h"

namespace qlp {

using kn::CodePage;
namespace {

// Dereferences the lookup unchecked, so pass only offsets taken from kWriteItems; the
// static_assert below proves that each of those exists.
constexpr const ImageField& Field(uint16_t offset) { return *FindImageField(offset); }

// Every written field of the image is sent by exactly one entry, under its own id.
constexpr bool ItemsCoverImage() {
  for (const WriteItem& item : kWriteItems) {
    // Ten is the size of WriteItem::fields, so this test must precede the loop that indexes it.
    if (item.count == 0 || item.count > 10) return false;
    for (int i = 0; i < item.count; ++i) {
      const ImageField* f = FindImageField(item.fields[i]);
      if (!f || f->id != item.id) return false;
    }
  }
  for (const ImageField& f : kConfigImageFields) {
    if (f.id <= 3) continue;  // 1-3 have commands of their own
    int uses = 0;
    for (const WriteItem& item : kWriteItems)
      for (int i = 0; i < item.count; ++i) uses += item.fields[i] == f.offset;
    // Uses are counted by offset because an id may span entries, as 6 and 90 do. A field left out
    // gives 0, one listed twice gives 2, and both stop the build.
    if (uses != 1) return false;
  }
  return true;
}
static_assert(ItemsCoverImage(), "write entries and image fields disagree");

bool Differs(const uint8_t* a, const uint8_t* b, const ImageField& f) {
  return IsTextKind(f.kind) ? !FieldTextsEqual(a, b, f) : ReadFieldValue(a, f) != ReadFieldValue(b, f);
}

// Copies the raw bytes, so a value travels in the byte order the image holds.
void PutValue(std::vector<uint8_t>& out, const uint8_t* image, const ImageField& f) {
  const uint8_t* p = image + f.offset;
  out.insert(out.end(), p, p + f.width);
}

// The field's text in the code page; its length in characters.
size_t TextBytes(const uint8_t* image, const ImageField& f, const CodePage& cp, uint8_t* out) {
  char16_t text[kMaxFieldChars];
  size_t n = ReadFieldText(image, f, text);
  // Callers take n as the byte count too, so the code page must give one byte per character.
  cp.FromWide(text, n, out);
  return n;
}

void PutText(std::vector<uint8_t>& out, const uint8_t* image, const ImageField& f, const CodePage& cp) {
  uint8_t bytes[kMaxFieldChars];
  size_t n = TextBytes(image, f, cp, bytes);
  out.push_back(uint8_t(n));
  out.insert(out.end(), bytes, bytes + n);
}

void PutHex(std::vector<uint8_t>& out, const uint8_t* image, const ImageField& f) {
  // 32 hex digits and a zero; the item carries the 16 bytes without a length.
  char16_t text[33] = {};
  ReadFieldText(image, f, text);
  uint8_t bytes[16] = {};
  kn::ParseHexBytes16(text, bytes);
  out.insert(out.end(), bytes, bytes + 16);
}

}  // namespace

size_t AppendWriteItem(const WriteItem& item, const uint8_t* oldImage, const uint8_t* newImage, const CodePage& cp,
                       std::vector<std::vector<uint8_t>>& items) {
  bool any = false;
  // One changed field is enough to send a value entry whole: if only 685 differs, item 11 still
  // carries 684 and 685.
  for (int i = 0; i < item.count; ++i) any = any || Differs(oldImage, newImage, Field(item.fields[i]));
  if (!any) return 0;
  if (item.form == ItemForm::kSubTexts || item.form == ItemForm::kIndexedTexts) {
    size_t added = 0;
    for (int i = 0; i < item.count; ++i) {
      const ImageField& f = Field(item.fields[i]);
      if (!Differs(oldImage, newImage, f)) continue;
      std::vector<uint8_t> out{item.id};
      if (item.form == ItemForm::kSubTexts) {
        // Counts from 1 here but from 0 in the indexed form: a change at 1067 sends {85, 2, ...},
        // a change at 1182 sends {90, 1, 1, ...}.
        out.push_back(uint8_t(i + 1));
      } else {
        out.push_back(item.sub);
        out.push_back(uint8_t(i));
      }
      PutText(out, newImage, f, cp);
      items.push_back(std::move(out));
      ++added;
    }
    return added;
  }
  std::vector<uint8_t> out{item.id};
  switch (item.form) {
    case ItemForm::kValues:
      for (int i = 0; i < item.count; ++i) PutValue(out, newImage, Field(item.fields[i]));
      break;
    case ItemForm::kTexts: {
      uint8_t bytes[3][kMaxFieldChars];
      size_t n[3];
      // All texts are converted first because the three lengths precede the first text. Every
      // entry of this form must have three fields.
      for (int i = 0; i < 3; ++i) n[i] = TextBytes(newImage, Field(item.fields[i]), cp, bytes[i]);
      for (int i = 0; i < 3; ++i) out.push_back(uint8_t(n[i]));
      for (int i = 0; i < 3; ++i) out.insert(out.end(), bytes[i], bytes[i] + n[i]);
      break;
    }
    case ItemForm::kText:
      PutText(out, newImage, Field(item.fields[0]), cp);
      break;
    case ItemForm::kTextPair: {
      uint8_t bytes[kMaxFieldChars];
      size_t n = TextBytes(newImage, Field(item.fields[1]), cp, bytes);
      out.push_back(item.sub);
      // Counts the text only, not the number that is placed between the length and the text.
      out.push_back(uint8_t(n));
      PutValue(out, newImage, Field(item.fields[0]));
      out.insert(out.end(), bytes, bytes + n);
      break;
    }
    case ItemForm::kSubValue:
      out.push_back(item.sub);
      PutValue(out, newImage, Field(item.fields[0]));
      break;
    case ItemForm::kHex:
      PutHex(out, newImage, Field(item.fields[0]));
      break;
    default:
      break;
  }
  items.push_back(std::move(out));
  return 1;
}

std::vector<std::vector<uint8_t>> BuildParameterPayloads(const ConfigImage& oldImage, const ConfigImage& newImage,
                                                         size_t limit, const CodePage& cp) {
  std::vector<std::vector<uint8_t>> payloads;
  std::vector<uint8_t> current;
  std::vector<std::vector<uint8_t>> items;
  for (const WriteItem& item : kWriteItems) {
    items.clear();
    AppendWriteItem(item, oldImage.bytes, newImage.bytes, cp, items);
    for (const auto& it : items) {
      current.insert(current.end(), it.begin(), it.end());
      // Tested after a whole item is added, so items are never split. With limit 50, a 44-byte
      // payload stays open (6 + 44 = 50) and a 45-byte one is closed.
      if (kMessageHeadSize + current.size() > limit) {
        payloads.push_back(std::move(current));
        // A moved-from vector has no promised content; clearing it makes it surely empty for the
        // next payload.
        current.clear();
      }
    }
  }
  if (!current.empty()) payloads.push_back(std::move(current));
  return payloads;
}

namespace {
std::mutex& WriteLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

bool BeginParameterWrite(LinkMarkers& m, uint32_t frames) {
  std::lock_guard<std::mutex> hold(WriteLock());
  if (m.writesInFlight != 0) return false;
  m.lastWriteFrame = true;
  m.writesInFlight = int32_t(frames);
  return true;
}

bool ParameterFrameAcknowledged(LinkMarkers& m) {
  std::lock_guard<std::mutex> hold(WriteLock());
  if (m.writesInFlight <= 0) return false;  // a stray acknowledgement ends nothing
  if (--m.writesInFlight != 0) return false;
  // Reached only by the frame that brings the count to zero. Of three frames with one failed, the
  // count runs 2, 1, 0, but the flag is already false, so no end is reported.
  return m.lastWriteFrame.exchange(false);
}

void ParameterFrameFailed(LinkMarkers& m) {
  std::lock_guard<std::mutex> hold(WriteLock());
  if (m.writesInFlight <= 0) return;
  // Stays false for the rest of the write, since only BeginParameterWrite sets it again.
  m.lastWriteFrame = false;
  --m.writesInFlight;
}

int32_t WriteParameters(LinkServices& link, const ConfigImage& oldImage, const ConfigImage& newImage,
                        const CodePage& cp) {
  LinkMarkers& m = link.Markers();
  // Saves building payloads in vain; the test that decides is the one BeginParameterWrite makes
  // under the lock.
  if (m.writesInFlight != 0) return LERR_WRITE_PENDING;
  auto payloads = BuildParameterPayloads(oldImage, newImage, ParameterFrameLimit(link.Kind()), cp);
  // Must come before the write begins: with zero frames, no acknowledgement would ever clear the
  // flag.
  if (payloads.empty()) return 0;
  if (!BeginParameterWrite(m, uint32_t(payloads.size()))) return LERR_WRITE_PENDING;
  // A frame that could not be queued gets no answer, so it is counted as failed at once. Otherwise
  // the count would never reach zero and later writes would stay refused as pending.
  for (const auto& p : payloads)
    if (link.SendFrame('3', p.data(), p.size(), kKeyParameterWrite) != 0) ParameterFrameFailed(m);
  return 0;
}

int32_t WriteParameterImages(LinkServices& link, const void* oldImage, const void* newImage) {
  return WriteParameters(link, *static_cast<const ConfigImage*>(oldImage), *static_cast<const ConfigImage*>(newImage),
                         UnitCodePage());
}

}  // namespace qlp
