// Device-information reply (0x50) and the capability flags derived from it.
#include <algorithm>
#include <cstring>

#include "plugins/protocol/reader.h"
#include "plugins/protocol/records.h"

namespace kn {
namespace {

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
  std::memcpy(field, text, std::min(n, width - 1));
}

}  // namespace

void BlAddressToText(const uint8_t a[6], char out[18]) {
  static const char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < 6; ++i) {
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
  if (!row) return;
  info->capability0 = row->cap0;
  std::memcpy(info->capability, row->bytes, sizeof row->bytes);
  std::memcpy(c->capability, row->context, sizeof row->context);
}

void DecodeDeviceInfo(ProtocolContext* c, const uint8_t* payload, int length, DeviceInfo* info) {
  std::memset(info, 0, sizeof *info);
  info->family = c->header == 0xAC ? 1 : c->header == 0xAD ? 2 : 0;
  info->deviceId = c->deviceId;
  Reader in(payload, length > 0 ? size_t(length) : 0);
  const uint8_t* m = in.Take(4);
  if (!m) return;
  const uint32_t mask = Get32(m);
  // A field that runs past the reply ends decoding; the fields before it stay.
  for (int i = 0; i < 16; ++i) {
    if (!(mask & (1u << i))) continue;
    const uint8_t* v = nullptr;
    size_t n = 1;
    switch (i) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 8:
      case 9:
      case 10:
      case 13:
      case 14: {
        const uint8_t* l = in.Take(1);
        if (!l) return;
        n = l[0];
        break;
      }
      case 11:
        n = 4;
        break;
      case 15:
        n = 8;
        break;
      default:
        break;
    }
    v = in.Take(n);
    if (!v) return;
    switch (i) {
      case 0:
        CopyText(info->text0, sizeof info->text0, v, n);
        break;
      case 1:
        CopyText(info->text1, sizeof info->text1, v, n);
        break;
      case 2:
        CopyText(info->text2, sizeof info->text2, v, n);
        break;
      case 3:
        CopyText(info->text3, sizeof info->text3, v, n);
        break;
      case 8:
        CopyText(info->text8, sizeof info->text8, v, n);
        break;
      case 13:
        if (n && v[0]) CopyText(info->text13, sizeof info->text13, v, n);
        break;
      case 14:
        if (n && v[0]) CopyText(info->text14, sizeof info->text14, v, n);
        break;
      case 4:
        info->value4 = v[0];
        break;
      case 5:
        info->value5 = v[0];
        break;
      case 6:
        info->deviceType = v[0];
        SetCapabilityFlags(c, info, v[0]);
        break;
      case 7:
        info->flag7 = v[0] ? 1 : 0;
        break;
      case 9:
        if (n == 6) {
          std::memcpy(info->blAddress, v, 6);
          BlAddressToText(info->blAddress, info->blAddressText);
        }
        break;
      case 10:
        if (n == 16 && v[0]) std::memcpy(info->key, v, 16);
        break;
      case 11:
        info->value11 = Get32(v);
        break;
      case 12:
        info->value12 = v[0];
        break;
      case 15:
        std::memcpy(info->bytes15, v, 8);
        info->hasField15 = 1;
        break;
    }
  }
}

void DeliverDeviceInfo(ProtocolContext* c, const uint8_t* payload, int length) {
  DeviceInfo info;
  DecodeDeviceInfo(c, payload, length, &info);
  Emit(c, EvtDeviceInfo, &info, int(sizeof info));
}

}  // namespace kn
