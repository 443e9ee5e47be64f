// Device-information reply (0x50) and the capability flags derived from it.
#include <algorithm>
#include <cstring>

#include "plugins/protocol/reader.h"
#include "plugins/protocol/records.h"

namespace kn {
namespace {

// One set of flags with two destinations: cap0 and bytes go into the DeviceInfo record, context
// goes into the ProtocolContext, where the parameter decoder later reads it. SetCapabilityFlags
// copies by these array sizes, so both destinations must be at least as long.
struct CapabilityRow {
  uint32_t cap0;
  uint8_t bytes[13];  // capabilities 1-13
  uint8_t context[6];
};
constexpr CapabilityRow kFamily0Type1 = {1, {1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1}, {2, 1, 0, 0, 0, 1}};
constexpr CapabilityRow kFamily0Type2 = {1, {0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1}, {0, 1, 0, 0, 0, 1}};
constexpr CapabilityRow kFamily1 = {1, {1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 0}, {1, 1, 1, 0, 0, 1}};
constexpr CapabilityRow kFamily2 = {0, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1}, {0, 0, 0, 0, 1, 0}};

// Copies a text of n bytes, keeping the terminating zero of the field.
void CopyText(char* field, size_t width, const uint8_t* text, size_t n) {
  // The last byte of the field is never written, so it still holds the zero from
  // DecodeDeviceInfo's memset. A 40-byte text for a 32-byte field keeps its first 31 bytes.
  std::memcpy(field, text, std::min(n, width - 1));
}

// The reply's fields by number (bit of its mask): how long the value is and where it goes.
using StoreField = void (*)(ProtocolContext* c, DeviceInfo* info, const uint8_t* v, size_t n);
struct FieldRule {
  uint8_t size;  // bytes of the value, or kLengthFirst: a length byte comes first
  StoreField store;
};
constexpr uint8_t kLengthFirst = 0;
constexpr int kDeviceInfoFields = 16;

template <auto Field>
void Text(ProtocolContext*, DeviceInfo* info, const uint8_t* v, size_t n) {
  CopyText(info->*Field, sizeof(info->*Field), v, n);
}
// An empty or zero-led text leaves the field as it was.
template <auto Field>
void TextIfAny(ProtocolContext* c, DeviceInfo* info, const uint8_t* v, size_t n) {
  if (n && v[0]) Text<Field>(c, info, v, n);
}
template <auto Field>
void Byte(ProtocolContext*, DeviceInfo* info, const uint8_t* v, size_t) {
  info->*Field = v[0];
}

// The index is both the mask bit and the position in the reply, so moving a row changes which
// bytes the later rows read.
const FieldRule kFieldRules[kDeviceInfoFields] = {
    {kLengthFirst, Text<&DeviceInfo::text0>},
    {kLengthFirst, Text<&DeviceInfo::text1>},
    {kLengthFirst, Text<&DeviceInfo::text2>},
    {kLengthFirst, Text<&DeviceInfo::text3>},
    {1, Byte<&DeviceInfo::value4>},
    {1, Byte<&DeviceInfo::value5>},
    {1,
     [](ProtocolContext* c, DeviceInfo* info, const uint8_t* v, size_t) {
       info->deviceType = v[0];
       // Needs info->family, which DecodeDeviceInfo sets before it walks the fields.
       SetCapabilityFlags(c, info, v[0]);
     }},
    {1, [](ProtocolContext*, DeviceInfo* info, const uint8_t* v, size_t) { info->flag7 = v[0] ? 1 : 0; }},
    {kLengthFirst, Text<&DeviceInfo::text8>},
    {kLengthFirst,
     [](ProtocolContext*, DeviceInfo* info, const uint8_t* v, size_t n) {
       // A wrong length drops only this value: the reader has already moved past its n bytes, so
       // the next field still starts in the right place.
       if (n != sizeof info->blAddress) return;
       std::memcpy(info->blAddress, v, sizeof info->blAddress);
       BlAddressToText(info->blAddress, info->blAddressText);
     }},
    {kLengthFirst,
     [](ProtocolContext*, DeviceInfo* info, const uint8_t* v, size_t n) {
       if (n == sizeof info->key && v[0]) std::memcpy(info->key, v, sizeof info->key);
     }},
    {4, [](ProtocolContext*, DeviceInfo* info, const uint8_t* v, size_t) { info->value11 = Get32(v); }},
    {1, [](ProtocolContext*, DeviceInfo* info, const uint8_t* v, size_t) { info->value12 = v[0]; }},
    {kLengthFirst, TextIfAny<&DeviceInfo::text13>},
    {kLengthFirst, TextIfAny<&DeviceInfo::text14>},
    {sizeof(DeviceInfo::bytes15),
     [](ProtocolContext*, DeviceInfo* info, const uint8_t* v, size_t) {
       std::memcpy(info->bytes15, v, sizeof info->bytes15);
       // Tells a field that was sent as zeros from one that was absent.
       info->hasField15 = 1;
     }},
};

}  // namespace

void BlAddressToText(const uint8_t a[6], char out[18]) {
  static const char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < 6; ++i) {
    // The address bytes are stored last first: 01 02 03 04 05 06 becomes 06:05:04:03:02:01, which
    // is 17 characters and the ending zero.
    const uint8_t b = a[5 - i];
    out[3 * i] = kHex[b >> 4];
    out[3 * i + 1] = kHex[b & 0xF];
    out[3 * i + 2] = i < 5 ? ':' : '\0';
  }
}

void SetCapabilityFlags(ProtocolContext* c, DeviceInfo* info, uint8_t deviceType) {
  const CapabilityRow* row = nullptr;
  switch (info->family) {
    case 0:
      row = deviceType == 1 ? &kFamily0Type1 : deviceType == 2 ? &kFamily0Type2 : nullptr;
      break;
    case 1:
      row = &kFamily1;
      break;
    case 2:
      row = &kFamily2;
      break;
  }
  // Without a matching row the record keeps its values and the context keeps the flags it had
  // before. Only family 0 looks at the device type.
  if (!row) return;
  info->capability0 = row->cap0;
  std::memcpy(info->capability, row->bytes, sizeof row->bytes);
  std::memcpy(c->capability, row->context, sizeof row->context);
}

void DecodeDeviceInfo(ProtocolContext* c, const uint8_t* payload, int length, DeviceInfo* info) {
  std::memset(info, 0, sizeof *info);
  // ReceiveFrame has already turned an encrypted header back into its plain form, so 0xBC arrives
  // here as 0xAC and gives family 1.
  info->family = c->header == 0xAC ? 1 : c->header == 0xAD ? 2 : 0;
  info->deviceId = c->deviceId;
  Reader in(payload, length > 0 ? size_t(length) : 0);
  const uint8_t* m = in.Take(4);
  if (!m) return;
  const uint32_t mask = Get32(m);
  // A field that runs past the reply ends decoding; the fields before it stay.
  for (int i = 0; i < kDeviceInfoFields; ++i) {
    // Absent fields take no bytes. Mask 0x41 means a counted text0 followed directly by the
    // one-byte device type; bits 16 and up are ignored.
    if (!(mask & (1u << i))) continue;
    size_t n = kFieldRules[i].size;
    if (n == kLengthFirst) {
      const uint8_t* l = in.Take(1);
      if (!l) return;
      n = l[0];
    }
    const uint8_t* v = in.Take(n);
    if (!v) return;
    kFieldRules[i].store(c, info, v, n);
  }
}

void DeliverDeviceInfo(ProtocolContext* c, const uint8_t* payload, int length) {
  DeviceInfo info;
  // A reply that is cut off is still emitted, with zeros where no value arrived.
  DecodeDeviceInfo(c, payload, length, &info);
  Emit(c, EvtDeviceInfo, &info, int(sizeof info));
}

}  // namespace kn
