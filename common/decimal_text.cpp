#include "common/decimal_text.h"

namespace kn {

DecimalNumber ParseDecimalSaturating(std::u16string_view t) {
  DecimalNumber out;
  size_t i = 0;
  while (i < t.size() && (t[i] == u' ' || t[i] == u'\t')) ++i;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) out.negative = t[i++] == u'-';
  uint64_t value = 0;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
    value = value * 10u + uint64_t(t[i] - u'0');
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
  }
  out.magnitude = uint32_t(value);
  return out;
}

}  // namespace kn
